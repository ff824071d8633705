/*
 * Watches a folder tree recursively with one Linux inotify instance and turns its raw events into
 * signals: files written, paths moved or removed, folders left unwatched, loss of the root, and
 * debounced batches of touched paths. start opens the instance and walks the tree, adding a watch
 * per folder and recording each descriptor's path in m_paths. A socket notifier then calls
 * readEvents whenever the descriptor is readable. handleEvent pairs move-from and move-to by
 * cookie through m_pendingMove and tracks files created or modified but not yet closed in
 * m_beingWritten. addToBatch feeds a single-shot timer that emits batchReady after the latency,
 * and stop closes the instance and clears all of this state.
 */
#include "InotifyWatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What each folder's watch listens for. Opening and reading are left out on
// purpose; a plain write only marks the file as being written.
constexpr quint32 watchMask = IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MODIFY
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

bool isLimitError(int error)
{
    // These errors mean a kernel or process limit rather than a problem with one folder; watchTree
    // stops walking on them and start fails the whole watch.
    return error == ENOSPC || error == ENOMEM || error == EMFILE || error == ENFILE;
}

// A name that is not valid UTF-8 cannot be named by a path text; the scan of
// a run passes such items over, and so does the watch.
bool decodeName(const QByteArray &raw, QString *name)
{
    *name = QString::fromUtf8(raw);
    // Invalid UTF-8 decodes to replacement characters that encode back to other bytes, so the
    // round trip fails for exactly those names.
    return name->toUtf8() == raw;
}

QString childPath(const QString &folder, const QString &name)
{
    // Avoids a double slash at the file system root: "/" and "a" give "/a", while "/x" and "a"
    // give "/x/a".
    return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
}

bool isUnder(const QString &path, const QString &folder)
{
    // Strictly below: "/a/b" is under "/a", but "/a" itself and "/ab" are not.
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

} // namespace

// A move-from waiting for its move-to; the kernel gives both halves of one rename the same cookie.
struct InotifyWatcher::PendingMove {
    quint32 cookie = 0;
    QString path;
    bool isFolder = false;
};

InotifyWatcher::InotifyWatcher(QObject *parent) : QObject(parent)
{
    // Single-shot, so the first path after a flush arms the timer and it fires once per batch.
    m_batchTimer.setSingleShot(true);
    connect(&m_batchTimer, &QTimer::timeout, this, &InotifyWatcher::flushBatch);
}

InotifyWatcher::~InotifyWatcher()
{
    stop();
}

void InotifyWatcher::setLatency(int milliseconds)
{
    // Negative values clamp to zero, which flushes the batch on the next pass of the event loop.
    m_latencyMs = qMax(0, milliseconds);
}

QString InotifyWatcher::errorText(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("the folder does not exist");
    case ENOTDIR:
        return QStringLiteral("it is not a folder");
    case EACCES:
    case EPERM:
        return QStringLiteral("permission denied");
    case ENOSPC:
        return QStringLiteral("the system limit on watched folders is reached (fs.inotify.max_user_watches)");
    case EMFILE:
        return QStringLiteral("the system limit on inotify instances or open files is reached "
                              "(fs.inotify.max_user_instances)");
    case ENFILE:
        return QStringLiteral("the system limit on open files is reached");
    case ENOMEM:
        return QStringLiteral("not enough kernel memory");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool InotifyWatcher::start(const QString &root, QString *error)
{
    // Calling start again first drops the previous instance and all its state.
    stop();
    // Non-blocking lets readEvents read until the queue is drained without stalling; close-on-exec
    // keeps the descriptor out of child processes.
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        const int initError = errno;
        if (error)
            *error = errorText(initError);
        return false;
    }
    m_root = root;

    // The root must be watched, and a system limit anywhere leaves part of
    // the tree unwatched: either fails the whole watch.
    QList<TreeProblem> problems;
    // report is false: the first walk only adds watches and does not batch files that already
    // exist.
    watchTree(root, false, &problems);
    for (const TreeProblem &problem : std::as_const(problems)) {
        if (problem.path == root || isLimitError(problem.error)) {
            if (error)
                *error = errorText(problem.error);
            stop();
            return false;
        }
    }
    // The root's descriptor is looked up by path so that events about the root itself can be told
    // apart; -1 if it is absent.
    m_rootWd = m_paths.key(root, -1);
    // The notifier is made only after the walk, so events queued during it are read on its first
    // activation.
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &InotifyWatcher::readEvents);
    reportProblems(problems);
    return isActive();
}

void InotifyWatcher::stop()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd); // closing the instance removes every watch
    m_fd = -1;
    // Every piece of per-instance state is reset; an unpaired move is dropped without a
    // pathRemoved.
    m_rootWd = -1;
    m_paths.clear();
    m_beingWritten.clear();
    m_batch.clear();
    m_batchSet.clear();
    m_batchTimer.stop();
    m_pendingMove.reset();
}

bool InotifyWatcher::isIgnored(const QString &path, const QString &name) const
{
    // Hidden names, and the excluded path with everything below it, are skipped; an empty
    // m_excluded excludes nothing.
    if (name.startsWith(QLatin1Char('.')))
        return true;
    return !m_excluded.isEmpty() && (path == m_excluded || isUnder(path, m_excluded));
}

void InotifyWatcher::watchTree(const QString &folder, bool report, QList<TreeProblem> *problems)
{
    // An explicit stack instead of recursion, so deep trees cost no call depth; entered is local
    // to this walk.
    QStringList pending{folder};
    QSet<int> entered;
    while (!pending.isEmpty() && isActive()) {
        const QString current = pending.takeLast();
        const QByteArray encoded = QFile::encodeName(current);
        // The root may be a link to a folder; below it links are never followed.
        const quint32 mask = watchMask | (current == m_root ? 0u : quint32(IN_DONT_FOLLOW));
        const int wd = inotify_add_watch(m_fd, encoded.constData(), mask);
        if (wd < 0) {
            const int addError = errno;
            problems->append(TreeProblem{current, addError});
            if (isLimitError(addError))
                break; // every further folder would fail the same way
            continue;
        }
        // inotify returns the existing descriptor when a folder already has a watch, so a folder
        // reached twice in this walk is listed only once.
        if (entered.contains(wd))
            continue;
        entered.insert(wd);
        const auto known = m_paths.constFind(wd);
        if (known != m_paths.constEnd() && *known != current)
            continue; // the same folder reached again under another path (bind mount)
        m_paths.insert(wd, current);

        // A folder that cannot be listed keeps its watch, but nothing below it is walked.
        DIR *dir = ::opendir(encoded.constData());
        if (!dir)
            continue;
        const int dirFd = ::dirfd(dir);
        while (const dirent *item = ::readdir(dir)) {
            const QByteArray rawName(item->d_name);
            if (rawName.startsWith('.'))
                continue; // ".", ".." and hidden items
            QString name;
            if (!decodeName(rawName, &name))
                continue;
            const QString path = childPath(current, name);
            if (isIgnored(path, name))
                continue;
            unsigned char type = item->d_type;
            // Some file systems report DT_UNKNOWN. Then fstatat on the folder descriptor decides
            // without following links, so links are neither walked nor reported.
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(dirFd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            // Only folders are walked, and regular files are batched only when report is set (a
            // new folder or an overflow rescan).
            if (type == DT_DIR)
                pending.append(path);
            else if (type == DT_REG && report)
                addToBatch(path);
        }
        ::closedir(dir);
    }
}

void InotifyWatcher::watchNewFolder(const QString &folder)
{
    QList<TreeProblem> problems;
    watchTree(folder, true, &problems);
    reportProblems(problems);
}

void InotifyWatcher::reportProblems(const QList<TreeProblem> &problems)
{
    for (const TreeProblem &problem : problems) {
        // A folder that vanished before its watch stood needs no word.
        if (problem.error != ENOENT && isActive())
            emit folderNotWatched(problem.path, errorText(problem.error));
    }
}

void InotifyWatcher::unwatchTree(const QString &folder)
{
    // Drops the folder's watch and every watch below it; all of m_paths is scanned because it is
    // keyed by descriptor, not by path.
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (*it == folder || isUnder(*it, folder)) {
            inotify_rm_watch(m_fd, it.key());
            it = m_paths.erase(it);
        } else {
            ++it;
        }
    }
}

void InotifyWatcher::readEvents()
{
    // Aligned so each event header can be read in place; 64 KiB takes many events per read call.
    alignas(inotify_event) char buffer[64 * 1024];
    while (isActive()) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break; // drained (EAGAIN)
        for (const char *at = buffer; at < buffer + length && isActive();) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            // The name is padded with NULs; the byte array stops at the first.
            const QByteArray rawName = event->len > 0 ? QByteArray(event->name) : QByteArray();
            handleEvent(event->wd, event->mask, event->cookie, rawName);
            // Each record is a fixed header followed by len bytes of padded name, so the next
            // record starts right after it.
            at += sizeof(inotify_event) + event->len;
        }
    }
    // A move-from and its move-to are queued together; one left without a
    // partner now went out of the tree.
    if (isActive())
        settleMove();
}

void InotifyWatcher::handleEvent(int wd, quint32 mask, quint32 cookie, const QByteArray &rawName)
{
    if (mask & IN_Q_OVERFLOW) {
        // Events were lost: watch whatever folders are new and report every
        // file, so that the next run looks at the whole tree.
        settleMove();
        if (isActive())
            watchNewFolder(m_root);
        return;
    }
    const auto found = m_paths.constFind(wd);
    if (found == m_paths.constEnd())
        return; // a watch already removed
    const QString folder = *found;

    // Root events come before the IN_IGNORED check, so losing the root's watch ends the whole
    // watch instead of just forgetting one descriptor.
    if (wd == m_rootWd && handleRootEvent(mask))
        return;
    if (mask & IN_IGNORED) {
        // The kernel dropped this watch (folder deleted, moved off the file system, or removed by
        // unwatchTree); its descriptor may be reused, so the path is forgotten.
        m_paths.remove(wd);
        return;
    }
    if (rawName.isEmpty())
        return; // about a subfolder itself: its parent reports it
    QString name;
    if (!decodeName(rawName, &name))
        return;
    const QString path = childPath(folder, name);
    if (isIgnored(path, name))
        return;
    const bool isFolder = mask & IN_ISDIR;
    // A move-to is split off because it may complete the pending move-from; handleChange settles
    // any pending move first.
    if (mask & IN_MOVED_TO)
        handleMovedTo(path, cookie, isFolder);
    else
        handleChange(path, mask, cookie, isFolder);
}

bool InotifyWatcher::handleRootEvent(quint32 mask)
{
    // Any of these on the root ends the watch through lose; other root events are handled like
    // those of any folder.
    if (mask & IN_DELETE_SELF)
        lose(QStringLiteral("the folder was deleted"));
    else if (mask & IN_MOVE_SELF)
        lose(QStringLiteral("the folder was moved or renamed"));
    else if (mask & IN_UNMOUNT)
        lose(QStringLiteral("its volume was unmounted"));
    else if (mask & IN_IGNORED)
        lose(QStringLiteral("the folder can no longer be watched"));
    else
        return false;
    return true;
}

void InotifyWatcher::handleMovedTo(const QString &path, quint32 cookie, bool isFolder)
{
    // A matching cookie means a move within the tree, reported as one pathMoved. Otherwise a
    // pending move is settled as a removal and the item came from outside, so an arriving file
    // counts as written.
    if (m_pendingMove && m_pendingMove->cookie == cookie) {
        const PendingMove move = *m_pendingMove;
        m_pendingMove.reset();
        emit pathMoved(move.path, path, isFolder);
    } else {
        settleMove();
        if (!isFolder && isActive())
            emit fileWritten(path);
    }
    // Slots connected to the signals above may stop the watch, so state is touched again only
    // while it is active.
    if (!isActive())
        return;
    m_beingWritten.remove(path);
    addToBatch(path);
    // A folder moved in is walked with report on, so its files are batched and its subfolders
    // watched; after a move within the tree, this re-adds the watches removed at its move-from.
    if (isFolder)
        watchNewFolder(path);
}

void InotifyWatcher::handleChange(const QString &path, quint32 mask, quint32 cookie, bool isFolder)
{
    // Any move-from still waiting had no partner, so it is reported as a removal before this
    // event.
    settleMove();
    if (!isActive())
        return;
    if (mask & IN_MOVED_FROM) {
        // The moved-away folder's watches are dropped at once; a matching move-to watches it again
        // under its new path.
        if (isFolder)
            unwatchTree(path);
        removeBeingWritten(path, isFolder);
        // Kept only until the next event: a matching move-to turns it into pathMoved, anything
        // else into pathRemoved.
        m_pendingMove = std::make_unique<PendingMove>(PendingMove{cookie, path, isFolder});
    } else if (mask & IN_CREATE) {
        if (isFolder) {
            addToBatch(path);
            watchNewFolder(path);
        } else {
            // A new file is only marked as being written; it joins the batch at IN_CLOSE_WRITE or
            // when it is deleted.
            m_beingWritten.insert(path);
        }
    } else if (mask & IN_MODIFY) {
        if (!isFolder)
            m_beingWritten.insert(path);
    } else if (mask & IN_CLOSE_WRITE) {
        // A closed writer finishes the file: it leaves m_beingWritten, joins the batch and is
        // announced.
        m_beingWritten.remove(path);
        addToBatch(path);
        emit fileWritten(path);
    } else if (mask & IN_DELETE) {
        removeBeingWritten(path, isFolder);
        addToBatch(path);
        emit pathRemoved(path, isFolder);
    }
}

void InotifyWatcher::settleMove()
{
    if (!m_pendingMove)
        return;
    // Copied and reset before emitting, so a slot that calls back into the watcher finds no
    // pending move.
    const PendingMove move = *m_pendingMove;
    m_pendingMove.reset();
    addToBatch(move.path);
    emit pathRemoved(move.path, move.isFolder);
}

void InotifyWatcher::addToBatch(const QString &path)
{
    // m_batchSet keeps each path once per batch while m_batch keeps first-seen order. The timer
    // starts only at the first path, so the latency counts from the first change, not the last.
    if (m_batchSet.contains(path))
        return;
    m_batchSet.insert(path);
    m_batch.append(path);
    if (!m_batchTimer.isActive())
        m_batchTimer.start(m_latencyMs);
}

void InotifyWatcher::flushBatch()
{
    m_batchTimer.stop();
    if (m_batch.isEmpty())
        return;
    // The list is taken out and the set cleared before emitting, so paths added by slots during
    // batchReady start a new batch and timer.
    const QStringList batch = std::exchange(m_batch, {});
    m_batchSet.clear();
    emit batchReady(batch);
}

void InotifyWatcher::removeBeingWritten(const QString &path, bool isFolder)
{
    m_beingWritten.remove(path);
    if (!isFolder)
        return;
    // For a folder, every file below it that was being written is dropped as well, since none of
    // those paths exists there any more.
    for (auto it = m_beingWritten.begin(); it != m_beingWritten.end();) {
        if (isUnder(*it, path))
            it = m_beingWritten.erase(it);
        else
            ++it;
    }
}

void InotifyWatcher::lose(const QString &reason)
{
    // stop runs before the signal, so slots see an inactive watcher and may call start again.
    stop();
    emit watchLost(reason);
}
