/*
 * Shifts the EXIF dates of the photos under a set of target folders by a whole number of hours,
 * with at most one shift at a time in the process. A run claims a process-wide guard, then takes
 * the record lock and compares any unfinished record with the request. It then walks the targets
 * through open folder descriptors into a Collection of photos with their folder and file
 * identities, counting what it passes over. Each photo is handled in turn: a photo already in the
 * record is only counted; any other is checked again against the walk, rewritten by the runner
 * into a hidden new file beside it, given the photo's mode and times, and renamed over it only
 * while its folder and name still hold what was walked. Every outcome is written to the record
 * before the next photo, the record is removed when the pass ends, and the text helpers turn
 * counts and passed-over items into the sheet's messages.
 */
#include "ExifDateShift.h"

#include "DirectoryWalk.h"
#include "ExifDateShiftRecord.h"
#include "ExifTool.h"
#include "Options.h"
#include "PathWalk.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ExifDateShift {
namespace {

// The process-wide shift guard: held is true while one shift runs, and the condition variable
// wakes waitUntilIdle() when it is released.
struct Guard {
    std::mutex mutex;
    std::condition_variable idle;
    bool held = false;
};

Guard &guard()
{
    // A function-local static, made on first use, so every thread reaches the same guard.
    static Guard instance;
    return instance;
}

// Cleared by each claimGuard() and set by stopAfterCurrentFile(). The walk reads it between
// entries and the pass reads it between photos.
std::atomic<bool> g_stopRequested{false};

QString plural(int n, const QString &word)
{
    // Adds "s" for every count but 1: 0 gives "0 files", 1 gives "1 file".
    return QString::number(n) + QLatin1Char(' ') + word + (n == 1 ? QString() : QStringLiteral("s"));
}

// "a", "a and b", "a, b and c".
QString spokenList(const QStringList &parts)
{
    // With fewer than two parts no "and" is needed: an empty list gives empty text, and a single
    // part is returned alone.
    if (parts.size() < 2)
        return parts.join(QString());
    // Example: {"a","b","c"} joins "a, b" and then adds " and c".
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last();
}

// --- The walk -------------------------------------------------------------

struct NodeId {
    // A file or folder identified by device and inode, so each one is met once across links, hard
    // links and overlapping targets.
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const NodeId &) const = default;
};

size_t qHash(const NodeId &id, size_t seed = 0)
{
    // The inode is hashed with a different seed, so an equal device and inode do not cancel out in
    // the XOR.
    return ::qHash(id.device, seed) ^ ::qHash(id.inode, seed + 1);
}

NodeId nodeOf(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// Walks the targets depth-first from open descriptors and collects the images into result with
// what it passed over. m_folders and m_files span every target of one walk, so a folder or file
// reached twice is taken once.
class PhotoWalk
{
public:
    explicit PhotoWalk(const std::function<bool()> &stop) : m_stop(stop) {}

    void walkTarget(const QString &target)
    {
        // A target named through a link is walked: the user chose it. Below
        // it, every folder is reached from this open folder.
        int error = 0;
        // openRoot resolves the target's own path. A target that cannot be opened adds nothing,
        // not even a passed-over entry.
        auto root = std::make_shared<FolderHandle>(FolderHandle::openRoot(target, error));
        if (!root->isOpen())
            return;
        QString path = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
        // The root folder "/" gets an empty path and an empty shown name, so its children become
        // "/name" and "name" instead of "//name".
        const QString shown = path == QLatin1String("/") ? QString() : QFileInfo(path).fileName();
        if (path == QLatin1String("/"))
            path.clear();
        // The root handle is kept in the collection: the shift later reaches each photo's folder
        // again from it, by the index stored in PhotoPlace.root.
        result.roots.push_back(root);
        walkFolder(int(result.roots.size()) - 1, {}, path, {root->device(), root->inode()}, shown);
    }

    Collection result;

private:
    struct Subfolder {
        QString name;
        NodeId id;
    };

    // Without a stop function the walk never ends early.
    bool stopped() const { return m_stop && m_stop(); }

    // Takes one item of `folder`; a folder to walk later goes to `subfolders`.
    void take(int folderFd, const QByteArray &rawName, const PhotoPlace &where, const QString &folder,
              const QString &shown, QList<Subfolder> &subfolders)
    {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW looks at a link as a link, never at what it points to. An entry
        // removed since readdir is dropped without a count.
        if (::fstatat(folderFd, rawName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        const QString name = QFile::decodeName(rawName);
        // No path text names it unchanged: it can be neither reached again
        // nor recorded, so it is passed over by its bytes.
        const bool badName = QFile::encodeName(name) != rawName;
        // A bad name is shown through printableName(rawName), never through its lossy decoded
        // text.
        const QString shownItem = shownChild(shown, badName ? printableName(rawName) : name);
        PassedOver &passed = result.passedOver;
        // Hidden means a leading dot: hidden folders are never entered and hidden images are never
        // shifted, but both are counted.
        const bool hidden = rawName.startsWith('.');
        // Links are tested before folders, so a link to a folder is listed as a link and never
        // entered.
        if (S_ISLNK(st.st_mode)) {
            passed.links.append(shownItem);
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            if (hidden)
                ++passed.hiddenFolders;
            else if (badName)
                passed.badFolders.append(shownItem);
            else
                subfolders.append({name, nodeOf(st)});
            return;
        }
        // Any other entry that is not a regular file (a device, a FIFO, a socket) is passed over
        // by name.
        if (!S_ISREG(st.st_mode)) {
            passed.specialFiles.append(shownItem);
            return;
        }
        // A file that mediaKind does not take for an image is dropped without a count.
        if (mediaKind(name) != MediaKind::image)
            return;
        if (hidden) {
            ++passed.hiddenImages;
            return;
        }
        if (m_files.contains(nodeOf(st)))
            return; // the same file met before, through another hard link
        // The file is marked as met before the name and link checks, so a second name of a
        // passed-over file is not listed twice.
        m_files.insert(nodeOf(st));
        if (badName) {
            passed.badNames.append(shownItem);
            return;
        }
        // A file with another hard link is passed over: renaming a new file into place would
        // change only this name and leave the other name on the old bytes.
        if (st.st_nlink > 1) {
            passed.multiLinked.append(shownItem);
            return;
        }
        // Path, shown name and place are appended at the same index, so the three lists always
        // stay the same length.
        PhotoPlace place = where;
        place.name = name;
        place.device = quint64(st.st_dev);
        place.inode = quint64(st.st_ino);
        result.files.append(folder + QLatin1Char('/') + name);
        result.shownNames.append(shownItem);
        result.places.append(place);
    }

    static QString shownChild(const QString &shown, const QString &name)
    {
        return shown.isEmpty() ? name : shown + QLatin1Char('/') + name;
    }

    // Lists the folder `components` below the target `root` (with the path
    // `folder`), if it is still the folder `id`, then walks its subfolders.
    void walkFolder(int root, const QStringList &components, const QString &folder, NodeId id, const QString &shown)
    {
        // The folder is marked before it is opened, so a folder that fails to open or has changed
        // is not tried again by another path.
        if (m_folders.contains(id))
            return; // walked before, as or inside an earlier target
        m_folders.insert(id);
        int error = 0;
        // The folder is reached again from the root handle by its name components and must still
        // have the identity the parent listing saw. A folder swapped since then is skipped without
        // a count.
        const FolderHandle opened = result.roots.at(size_t(root))->walk(components, false, error);
        if (!opened.isOpen() || !(NodeId{quint64(opened.device()), quint64(opened.inode())} == id))
            return;
        // A description of its own to list (a copy of the descriptor would
        // share its read position with the open target).
        const int fd = ::openat(opened.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // fdopendir takes over fd, so fd is closed here only when fdopendir fails.
        DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        PhotoPlace where;
        where.root = root;
        where.folder = components;
        where.folderDevice = id.device;
        where.folderInode = id.inode;
        QList<Subfolder> subfolders;
        while (const dirent *entry = ::readdir(dir)) {
            // A stop ends the listing at once; photos already taken stay in the result.
            if (stopped())
                break;
            const QByteArray rawName(entry->d_name);
            if (rawName == "." || rawName == "..")
                continue;
            take(::dirfd(dir), rawName, where, folder, shown, subfolders);
        }
        ::closedir(dir);
        // Subfolders are walked only after this folder's stream is closed, so one directory stream
        // is open at a time whatever the depth.
        for (const Subfolder &sub : subfolders) {
            if (stopped())
                return;
            // Recursive: the components, the path and the shown name each grow by one name per
            // level.
            walkFolder(root, components + QStringList{sub.name}, folder + QLatin1Char('/') + sub.name, sub.id,
                       shown.isEmpty() ? sub.name : shown + QLatin1Char('/') + sub.name);
        }
    }

    std::function<bool()> m_stop;
    QSet<NodeId> m_folders;
    QSet<NodeId> m_files;
};

// --- One pass of a shift --------------------------------------------------

// Closes a descriptor at the end of a scope.
class FdCloser
{
public:
    // Owns fd for one scope and leaves a negative fd alone. Copying is deleted, so the descriptor
    // is closed only once.
    explicit FdCloser(int fd) : m_fd(fd) {}
    ~FdCloser()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FdCloser(const FdCloser &) = delete;
    FdCloser &operator=(const FdCloser &) = delete;

private:
    int m_fd;
};

FileIdentity identityOfStat(const struct stat &st)
{
    // Times are folded into nanoseconds: 1 s and 5 ns give 1,000,000,005. The identity goes to the
    // record writer when the photo's rewrite begins.
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
                        qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                        qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// Whether the user may rewrite the open photo `fd`: it has a write
// permission bit at all (a file marked read-only stays so, whoever runs the
// shift), and the user is allowed to write it.
bool userMayWrite(int fd, const struct stat &st)
{
    // Tested first because access() lets a privileged user write a file that has no write bit.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
    // access() checks the descriptor's path with the real user's rights.
    return ::access(QFile::encodeName(descriptorPath(fd)).constData(), W_OK) == 0;
}

// The hidden name, in the folder `folderFd`, of the new file a shift writes
// for the photo `name`: no walk takes it for a photo. It ends in 16 random
// hexadecimal digits that no one can foresee, and fits the folder's longest
// name whatever the photo's length: the photo's name is shortened (at a
// character's boundary) to leave room for the rest.
QByteArray temporaryNameFor(int folderFd, const QString &name)
{
    // fpathconf may answer -1 (no limit, or an error); NAME_MAX is used then.
    long nameMax = ::fpathconf(folderFd, _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    const QByteArray suffix = ".shifting-"
        + QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    QByteArray kept = QFile::encodeName(name);
    // Room is the name limit less the leading dot and the suffix (10 + 16 bytes): 255 - 1 - 26
    // leaves 228 bytes of the photo's name.
    const qsizetype room = std::max<qsizetype>(0, qsizetype(nameMax) - 1 - suffix.size());
    if (kept.size() > room) {
        qsizetype cut = room;
        // A byte of the form 10xxxxxx continues a UTF-8 character. cut moves back until kept[cut]
        // starts a character, so truncating there never splits one.
        while (cut > 0 && (static_cast<unsigned char>(kept.at(cut)) & 0xC0) == 0x80)
            --cut; // not inside a character
        kept.truncate(cut);
    }
    // Example: "IMG.jpg" becomes ".IMG.jpg.shifting-" followed by 16 hex digits (zero-padded). The
    // leading dot keeps the walk from taking it for a photo.
    return '.' + kept + suffix;
}

// Whether the open files `a` and `b` hold the same bytes.
bool sameBytes(int a, int b)
{
    struct stat sa {};
    struct stat sb {};
    // Different sizes mean different bytes, with nothing read.
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size)
        return false;
    // Two 1 MiB buffers read by offset with pread, so neither descriptor's file position moves.
    QByteArray bufferA(1 << 20, Qt::Uninitialized);
    QByteArray bufferB(1 << 20, Qt::Uninitialized);
    for (off_t offset = 0; offset < sa.st_size;) {
        const ssize_t got = ::pread(a, bufferA.data(), size_t(bufferA.size()), offset);
        // A failed or short read on either side, or any mismatch, counts as not the same.
        if (got <= 0 || ::pread(b, bufferB.data(), size_t(got), offset) != got
            || std::memcmp(bufferA.constData(), bufferB.constData(), size_t(got)) != 0)
            return false;
        offset += got;
    }
    return true;
}

// Shifts the photos of one collection, keeping the record as it goes.
class ShiftPass
{
public:
    // Holds references only: the request, runner, record, writer and report must outlive the pass.
    // shiftAll keeps them on its caller's stack.
    ShiftPass(const Request &request, const Runner &runner, Record &record, RecordWriter &writer, Report &report)
        : m_request(request), m_runner(runner), m_record(record), m_writer(writer), m_report(report)
    {
    }

    // False when the record could not be written: the pass stops there.
    bool handle(const Collection &photos, int index)
    {
        // files, shownNames and places share their indices.
        const QString &path = photos.files.at(index);
        const QString &shown = photos.shownNames.at(index);
        // A photo already in the record (from an earlier part of a shift being finished) is not
        // touched again; only its recorded outcome is counted.
        if (m_record.isDone(path)) {
            count(m_record.done.value(path), shown);
            return true;
        }
        const std::optional<Outcome> outcome = shift(photos, index);
        if (!outcome)
            return false;
        count(*outcome, shown);
        return true;
    }

private:
    // Tallies an outcome in the report and names failed, read-only, skipped and passed-over photos
    // so the sheet can list them.
    void count(Outcome outcome, const QString &shown)
    {
        switch (outcome) {
        case Outcome::updated: ++m_report.counts.updated; break;
        case Outcome::unchanged: ++m_report.counts.unchanged; break;
        case Outcome::failed:
            ++m_report.counts.failed;
            m_report.failed.append(shown);
            break;
        case Outcome::readOnly:
            ++m_report.counts.readOnly;
            m_report.readOnly.append(shown);
            break;
        case Outcome::skipped:
            ++m_report.counts.skipped;
            (m_folderChanged ? m_report.skippedFolders : m_report.skippedPhotos).append(shown);
            break;
        case Outcome::passedOver:
            ++m_report.counts.passedOver;
            m_report.passedOver.multiLinked.append(shown);
            break;
        }
    }

    // Sets the reason before recording, so count() files the name in the right list.
    std::optional<Outcome> skipped(const QString &path, bool folderChanged)
    {
        m_folderChanged = folderChanged;
        return recorded(path, Outcome::skipped);
    }

    // Nothing when the record could not be written.
    std::optional<Outcome> shift(const Collection &photos, int index)
    {
        const QString &path = photos.files.at(index);
        const PhotoPlace &place = photos.places.at(index);
        const FolderHandle &root = *photos.roots.at(size_t(place.root));
        if (path == m_record.begun && settleBegunPhoto(m_record))
            return recorded(path, Outcome::updated); // cut short after the new file replaced the photo

        // The photo's folder, reached again from the target without a link,
        // must still be the folder the walk listed.
        int error = 0;
        const FolderHandle folder = root.walk(place.folder, false, error);
        if (!folder.isOpen() || quint64(folder.device()) != place.folderDevice
            || quint64(folder.inode()) != place.folderInode)
            return skipped(path, true);
        const QByteArray name = QFile::encodeName(place.name);
        // Looked at before it is opened: only the regular file the walk
        // listed is opened (never a device, a FIFO or a link put there).
        struct stat listed {};
        if (::fstatat(folder.fd(), name.constData(), &listed, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(listed.st_mode)
            || quint64(listed.st_dev) != place.device || quint64(listed.st_ino) != place.inode)
            return skipped(path, false);
        int fd;
        // The open is retried when a signal interrupts it. O_NONBLOCK keeps a FIFO put at the name
        // from blocking, and O_NOFOLLOW refuses a link.
        do {
            fd = ::openat(folder.fd(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        // ELOOP (now a link), ENOENT (gone) and ENXIO (a FIFO with no writer) mean the name
        // changed, so the photo is skipped. Any other error counts as failed.
        if (fd < 0)
            return (errno == ELOOP || errno == ENOENT || errno == ENXIO) ? skipped(path, false)
                                                                           : recorded(path, Outcome::failed);
        const FdCloser closeInput(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return recorded(path, Outcome::failed);
        if (!S_ISREG(st.st_mode) || quint64(st.st_dev) != place.device || quint64(st.st_ino) != place.inode)
            return skipped(path, false); // another file, or no file, stands at the name now
        if (st.st_nlink > 1)
            return recorded(path, Outcome::passedOver); // given a second name since the walk
        // Read-only is returned without recorded(): the record does not keep it, so finishing the
        // shift looks at the photo again.
        if (!userMayWrite(fd, st))
            return Outcome::readOnly;

        // The new file's name is chosen before begin(), so the record knows which hidden file a
        // shift cut short may have left behind.
        const QByteArray temporary = temporaryNameFor(folder.fd(), place.name);
        // begin() is written before anything is created. If it cannot be written, the pass stops
        // with nullopt.
        if (!m_writer.begin(path, identityOfStat(st), QFile::decodeName(temporary)))
            return std::nullopt;
        int out;
        do {
            // O_CREAT|O_EXCL with O_NOFOLLOW never opens an existing file or link at that name.
            // Mode 0600 keeps the half-written file private until fchmod gives it the photo's
            // mode.
            out = ::openat(folder.fd(), temporary.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0600);
        } while (out < 0 && errno == EINTR);
        if (out < 0)
            return recorded(path, Outcome::failed); // the folder cannot be written
        Outcome outcome = replace(root, folder, name, temporary, fd, st, out);
        ::close(out);
        // Any outcome but a swap leaves the new file beside the photo, so it is removed here.
        if (outcome != Outcome::updated)
            ::unlinkat(folder.fd(), temporary.constData(), 0);
        return recorded(path, outcome);
    }

    // Has the tool write the shifted photo `fd` into `out` (the new file
    // `temporary` beside it) and puts that in the photo's place, only while
    // the folder still stands where the walk found it and the name still
    // holds the file that was read.
    Outcome replace(const FolderHandle &root, const FolderHandle &folder, const QByteArray &name,
                    const QByteArray &temporary, int fd, const struct stat &st, int out)
    {
        // The tool reads the photo through the descriptor already opened and checked, and writes
        // into out. Its time limit grows with the file size (timeoutFor).
        const ToolOutput output =
            m_runner(shiftArguments(m_request.totalHours, processDescriptorPath(fd)), out, timeoutFor(qint64(st.st_size)));
        struct stat written {};
        // An empty output counts as failed even when the tool reports success.
        if (!toolSucceeded(output) || ::fstat(out, &written) != 0 || written.st_size == 0)
            return Outcome::failed;
        if (sameBytes(fd, out))
            return Outcome::unchanged; // no date to shift: the photo stays as it is
        // The photo's permissions and times (its modification time is date
        // evidence of its own, which a later sort reads).
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        // fsync before the rename, so the new bytes are on disk before their name replaces the
        // photo.
        if (::fchmod(out, st.st_mode & 0777) != 0 || ::futimens(out, times) != 0 || ::fsync(out) != 0)
            return Outcome::failed;
        // Checked after the tool has run: the folder may have been moved or replaced meanwhile.
        if (!folder.isReachedFrom(root)) {
            m_folderChanged = true;
            return Outcome::skipped;
        }
        struct stat now {};
        if (::fstatat(folder.fd(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode)
            || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
            m_folderChanged = false;
            return Outcome::skipped;
        }
        if (now.st_nlink > 1)
            return Outcome::passedOver; // given a second name while the tool ran
        // renameat swaps the name in one step; the old bytes go with the old inode.
        if (::renameat(folder.fd(), temporary.constData(), folder.fd(), name.constData()) != 0)
            return Outcome::failed;
        (void)::fsync(folder.fd());
        return Outcome::updated;
    }

    // The outcome is written to the record before it counts. If writing fails, nullopt stops the
    // pass.
    std::optional<Outcome> recorded(const QString &path, Outcome outcome)
    {
        if (!m_writer.done(path, outcome))
            return std::nullopt;
        m_record.done.insert(path, outcome);
        return outcome;
    }

    const Request &m_request;
    const Runner &m_runner;
    Record &m_record;
    RecordWriter &m_writer;
    Report &m_report;
    bool m_folderChanged = false; // why the last photo skipped was
};

bool sameRequest(const Record &record, const Request &request)
{
    // An exact comparison of target lists and amount, unlike sameTargets, which cleans each path
    // first.
    return record.targets == request.targets && record.totalHours == request.totalHours;
}

// Opens the record to go on with, or starts a new one for `photos`.
bool openRecord(const std::optional<Record> &existing, const Request &request, const Collection &photos,
                Record &record, RecordWriter &writer)
{
    // Going on with a record keeps its targets, amount and done photos; photoCount and started are
    // set only for a new record.
    if (existing) {
        record = *existing;
        return writer.openExisting();
    }
    record.targets = request.targets;
    record.totalHours = request.totalHours;
    record.photoCount = int(photos.files.size());
    record.started = QDateTime::currentDateTimeUtc();
    return writer.create(record);
}

void shiftAll(const Request &request, const Runner &runner, const Collection &photos, Record &record,
              RecordWriter &writer, Report &report, const std::function<void(const Progress &)> &onProgress)
{
    // The stop is checked before each photo, so a stop ends the pass between photos and never
    // inside one.
    ShiftPass pass(request, runner, record, writer, report);
    const int n = int(photos.files.size());
    for (int i = 0; i < n; ++i) {
        if (stopRequested()) {
            report.status = Report::Status::stopped;
            return;
        }
        if (!pass.handle(photos, i)) {
            // A failed record write stops at once, and its error is kept for the message.
            report.status = Report::Status::noRecord;
            report.recordError = writer.error();
            return;
        }
        // Progress counts from 1: the photo just handled is i + 1 of n.
        if (onProgress)
            onProgress({i + 1, n, QFileInfo(photos.files.at(i)).fileName()});
    }
    // Removing the record marks the shift as complete. If it cannot be removed, the report says
    // noRecord even though every photo was handled.
    if (!writer.remove()) {
        report.status = Report::Status::noRecord;
        report.recordError = writer.error();
    }
}

} // namespace

QString shiftDescription(int totalHours)
{
    // Example: 50 gives "+2 days 2 hours", -24 gives "-1 day", 0 gives "No change".
    if (totalHours == 0)
        return QStringLiteral("No change");
    const int magnitude = std::abs(totalHours);
    QStringList parts;
    if (magnitude >= 24)
        parts << plural(magnitude / 24, QStringLiteral("day"));
    if (magnitude % 24 != 0)
        parts << plural(magnitude % 24, QStringLiteral("hour"));
    return (totalHours > 0 ? QStringLiteral("+") : QStringLiteral("-")) + parts.join(QLatin1Char(' '));
}

QString quickSetLabel(int hours)
{
    // QString::number carries the minus sign: -3 gives "-3h", 3 gives "+3h", 0 gives "0h".
    return (hours > 0 ? QStringLiteral("+") : QString()) + QString::number(hours) + QLatin1Char('h');
}

QString signedHours(int totalHours)
{
    // Example: 1 gives "+1 hour", -5 gives "-5 hours", 0 gives "0 hours".
    return (totalHours > 0 ? QStringLiteral("+") : QString()) + QString::number(totalHours)
           + (std::abs(totalHours) == 1 ? QStringLiteral(" hour") : QStringLiteral(" hours"));
}

QString targetPath(const QString &typed)
{
    // Only "~" and "~/…" are expanded: "~/Pics" gives the home path plus "/Pics". Anything else,
    // "~user" included, is made absolute from the current directory.
    if (typed == QLatin1String("~"))
        return QDir::homePath();
    if (typed.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + typed.mid(1));
    return QFileInfo(typed).absoluteFilePath();
}

bool sameTargets(const QStringList &a, const QStringList &b)
{
    // Order matters: the same folders in another order are different targets. cleanPath makes
    // "a/b/" and "a/./b" equal.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (QDir::cleanPath(a.at(i)) != QDir::cleanPath(b.at(i)))
            return false;
    }
    return true;
}

QStringList shiftArguments(int totalHours, const QString &input)
{
    // Example: -5 gives "-AllDates-=0:0:0 5:0:0", then "-o", "-" and the absolute input path. The
    // amount uses ExifTool's shift form of date and time, with only the hours set.
    return {QStringLiteral("-AllDates") + (totalHours > 0 ? QLatin1Char('+') : QLatin1Char('-'))
                + QStringLiteral("=0:0:0 ") + QString::number(std::abs(totalHours)) + QStringLiteral(":0:0"),
            QStringLiteral("-o"), QStringLiteral("-"), QFileInfo(input).absoluteFilePath()};
}

int timeoutFor(qint64 fileBytes)
{
    // One minute plus one second per whole megabyte, with the extra capped at an hour: 25,000,000
    // bytes give 85,000 ms, and the most is 3,660,000 ms.
    return 60'000 + int(std::min<qint64>(fileBytes / 1'000'000, 3'600)) * 1000;
}

Collection collectPhotos(const QStringList &targets, const std::function<bool()> &stop)
{
    // One PhotoWalk for all targets, in order, so a folder inside an earlier target is not walked
    // twice. A stop skips the remaining targets.
    PhotoWalk walk(stop);
    for (const QString &target : targets) {
        if (stop && stop())
            break;
        walk.walkTarget(target);
    }
    return std::move(walk.result);
}

QStringList collectImageFiles(const QStringList &targets)
{
    // The files alone, with no stop.
    return collectPhotos(targets).files;
}

QString firstMissingFolder(const QStringList &targets)
{
    for (const QString &target : targets) {
        struct stat st {};
        // stat follows links, so a link to a folder counts as a folder. A failing stat or anything
        // other than a folder makes that target the answer; all folders give an empty result.
        if (::stat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return target;
    }
    return {};
}

QString shownName(const QString &path, const QStringList &targets)
{
    for (const QString &target : targets) {
        const QString root = QDir::cleanPath(target);
        // Example: "/a/Photos/x.jpg" under the target "/a/Photos/" gives "Photos/x.jpg". The first
        // matching target wins, and a path under none is returned whole.
        if (path.startsWith(root + QLatin1Char('/')))
            return QFileInfo(root).fileName() + path.mid(root.size());
    }
    return path;
}

bool toolSucceeded(const ToolOutput &output)
{
    // The tool must have started, finished and exited with 0.
    return output.started && output.finished && output.exitCode == 0;
}

QString finalMessage(const Counts &counts, int totalHours, const QString &alsoPassedOver)
{
    const int n = counts.total();
    const QString amount = QStringLiteral(" by ") + signedHours(totalHours);
    // When every counted photo was updated there is no breakdown; with no photos at all, updated
    // and total are both 0 and the short form says "0 files".
    if (counts.updated == n) {
        if (alsoPassedOver.isEmpty())
            return QStringLiteral("Done — shifted ") + plural(n, QStringLiteral("file")) + amount;
        return QStringLiteral("Shifted ") + plural(n, QStringLiteral("file")) + amount + QStringLiteral(" — ")
               + alsoPassedOver;
    }
    // Only non-zero kinds are named: 3 updated and 2 failed of 5 at +1 gives "Shifted 3 of 5 files
    // by +1 hour — 2 failed".
    QStringList rest;
    if (counts.unchanged > 0)
        rest << QString::number(counts.unchanged) + QStringLiteral(" unchanged");
    if (counts.readOnly > 0)
        rest << QString::number(counts.readOnly) + QStringLiteral(" read-only");
    if (counts.skipped > 0)
        rest << QString::number(counts.skipped) + QStringLiteral(" skipped");
    if (counts.passedOver > 0)
        rest << QString::number(counts.passedOver) + QStringLiteral(" passed over");
    if (counts.failed > 0)
        rest << QString::number(counts.failed) + QStringLiteral(" failed");
    QString message = QStringLiteral("Shifted ") + QString::number(counts.updated) + QStringLiteral(" of ")
                      + plural(n, QStringLiteral("file")) + amount + QStringLiteral(" — ")
                      + rest.join(QStringLiteral(", "));
    if (!alsoPassedOver.isEmpty())
        message += QStringLiteral("; ") + alsoPassedOver;
    return message;
}

bool PassedOver::isEmpty() const
{
    return hiddenImages == 0 && hiddenFolders == 0 && links.isEmpty() && specialFiles.isEmpty() && badNames.isEmpty()
        && badFolders.isEmpty() && multiLinked.isEmpty();
}

QString passedOverText(const PassedOver &passed, bool photos)
{
    // With photos false, the not-UTF-8 images and multi-linked photos are left out, as the
    // finished report does. Example: 2 hidden images and 1 link give "2 hidden images and 1 link
    // passed over".
    QStringList parts;
    if (passed.hiddenImages > 0)
        parts << plural(passed.hiddenImages, QStringLiteral("hidden image"));
    if (passed.hiddenFolders > 0)
        parts << plural(passed.hiddenFolders, QStringLiteral("hidden folder"));
    if (!passed.links.isEmpty())
        parts << plural(int(passed.links.size()), QStringLiteral("link"));
    if (!passed.specialFiles.isEmpty())
        parts << plural(int(passed.specialFiles.size()), QStringLiteral("special file"));
    if (photos && !passed.badNames.isEmpty())
        parts << plural(int(passed.badNames.size()), QStringLiteral("image")) + QStringLiteral(" whose name is not UTF-8");
    if (!passed.badFolders.isEmpty())
        parts << plural(int(passed.badFolders.size()), QStringLiteral("folder"))
                     + QStringLiteral(" whose name is not UTF-8");
    if (photos && !passed.multiLinked.isEmpty())
        parts << plural(int(passed.multiLinked.size()), QStringLiteral("photo"))
                     + QStringLiteral(" with more than one name (hard links)");
    return parts.isEmpty() ? QString() : spokenList(parts) + QStringLiteral(" passed over");
}

QStringList passedOverLines(const PassedOver &passed)
{
    // One line per named item, for the problem list. Hidden items are only counted, so they get no
    // line.
    QStringList lines;
    for (const QString &name : passed.badNames)
        lines << QStringLiteral("Passed over, its name is not UTF-8: ") + name;
    for (const QString &name : passed.multiLinked)
        lines << QStringLiteral("Passed over, it has more than one name (hard links) and a shift would change only "
                                "one: ")
                     + name;
    for (const QString &name : passed.links)
        lines << QStringLiteral("Passed over, a link (never followed): ") + name;
    for (const QString &name : passed.specialFiles)
        lines << QStringLiteral("Passed over, not a regular file: ") + name;
    for (const QString &name : passed.badFolders)
        lines << QStringLiteral("Passed over, a folder whose name is not UTF-8 (not searched): ") + name;
    return lines;
}

QString reportMessage(const Report &report)
{
    const int n = report.counts.total();
    switch (report.status) {
    case Report::Status::finished:
        return finalMessage(report.counts, report.totalHours, passedOverText(report.passedOver, false));
    case Report::Status::stopped:
        // Counts only the photos handled before the stop.
        return QStringLiteral("Stopped after ") + QString::number(n) + QStringLiteral(" files — the rest are "
               "shifted when you finish this shift");
    case Report::Status::busy:
        return QStringLiteral("Another date shift is still running — wait for it to end.");
    case Report::Status::otherRecord:
        return QStringLiteral("An interrupted shift waits to be finished or forgotten — no file was changed.");
    case Report::Status::noRecord:
        // With nothing handled, the message says no file was changed.
        if (n == 0)
            return QStringLiteral("No file was changed: the record of the shift could not be kept (")
                   + report.recordError + QLatin1Char(')');
        return QStringLiteral("Stopped: the record of the shift could not be kept (") + report.recordError
               + QStringLiteral(") — ") + QString::number(report.counts.updated)
               + QStringLiteral(" files shifted so far");
    case Report::Status::missingTarget:
        return QStringLiteral("A folder of the unfinished shift is not there: ") + report.missingTarget
               + QStringLiteral(" — connect it, then finish the shift.");
    case Report::Status::noSuchFolder:
        return QStringLiteral("No such folder: ") + report.missingTarget + QStringLiteral(" — no file was changed.");
    case Report::Status::nothingFound: {
        const QString passed = passedOverText(report.passedOver);
        return QStringLiteral("No image files found in ") + report.targets.join(QStringLiteral(", "))
               + (passed.isEmpty() ? QString() : QStringLiteral(" — ") + passed)
               + QStringLiteral(" — no file was changed.");
    }
    }
    return {};
}

ToolOutput runExifToolInto(const QStringList &arguments, int outputFd, int timeoutMs)
{
    const std::optional<ExifToolCommand> command = exifToolCommand();
    if (!command || outputFd < 0)
        return {};
    // The time limit counts the tool's running time only (a suspended
    // machine does not use it up); a tool stopped at it has failed.
    const ExifToolRunLimits limits{double(timeoutMs) / 1000.0, {}};
    // A failed run is reported as started but not finished, with exit code -1, so toolSucceeded is
    // false.
    return runExifToolToFile(*command, arguments, outputFd, limits) ? ToolOutput{true, true, 0}
                                                                   : ToolOutput{true, false, -1};
}

bool claimGuard()
{
    // Claiming clears any stop left by an earlier shift, under the lock, so an old stop request
    // cannot end the new shift.
    std::lock_guard<std::mutex> lock(guard().mutex);
    if (guard().held)
        return false;
    guard().held = true;
    g_stopRequested.store(false);
    return true;
}

void releaseGuard()
{
    {
        // held is cleared under the lock, and waiters are woken after the lock is dropped.
        std::lock_guard<std::mutex> lock(guard().mutex);
        guard().held = false;
    }
    guard().idle.notify_all();
}

bool isRunning()
{
    std::lock_guard<std::mutex> lock(guard().mutex);
    return guard().held;
}

void stopAfterCurrentFile()
{
    g_stopRequested.store(true);
}

bool stopRequested()
{
    return g_stopRequested.load();
}

bool waitUntilIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(guard().mutex);
    const auto idle = [] { return !guard().held; };
    // A negative timeout waits without limit; otherwise the result tells whether the guard was
    // free by the end.
    if (timeoutMs < 0) {
        guard().idle.wait(lock, idle);
        return true;
    }
    return guard().idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}

Report runClaimed(const Request &request, const Runner &runner,
                  const std::function<void(const Progress &)> &onProgress)
{
    // Expects the caller to hold the guard. The report carries the request's targets and amount
    // whatever the outcome.
    Report report;
    report.totalHours = request.totalHours;
    report.targets = request.targets;
    RecordLock lock;
    // busy becomes Status::busy; a failed or absent lock becomes noRecord with the lock's error.
    switch (lock.tryLock()) {
    case RecordLock::Result::locked: break;
    case RecordLock::Result::busy: report.status = Report::Status::busy; return report;
    case RecordLock::Result::failed:
    case RecordLock::Result::absent:
        report.status = Report::Status::noRecord;
        report.recordError = lock.error();
        return report;
    }
    const std::optional<Record> existing = readRecord(recordPath());
    // An unfinished record of another request blocks every new shift until it is finished or
    // forgotten.
    if (existing && !sameRequest(*existing, request)) {
        report.status = Report::Status::otherRecord;
        return report;
    }
    if (existing) {
        // Finishing needs every folder of the record. Otherwise the walk would find none of a
        // missing folder's photos, and the pass would remove the record with them still unshifted.
        for (const QString &target : existing->targets) {
            if (!QFileInfo(target).isDir()) {
                report.status = Report::Status::missingTarget;
                report.missingTarget = target;
                return report;
            }
        }
    }
    if (!existing) {
        // A folder that is not there (a typing error, a card not inserted)
        // is refused, never shifted as "0 files".
        if (const QString missing = firstMissingFolder(request.targets); !missing.isEmpty()) {
            report.status = Report::Status::noSuchFolder;
            report.missingTarget = missing;
            return report;
        }
    }
    const Collection photos = collectPhotos(request.targets, stopRequested);
    // A stop during the walk returns before any record is opened, so an existing record is left as
    // it was.
    if (stopRequested()) {
        report.status = Report::Status::stopped;
        return report;
    }
    report.passedOver = photos.passedOver;
    // A new shift that finds nothing, not even passed-over photos, ends before a record is made. A
    // shift being finished goes on, so its record is removed.
    if (!existing && photos.files.isEmpty() && photos.passedOver.photos() == 0) {
        report.status = Report::Status::nothingFound;
        return report;
    }
    // Passed-over photos count toward the total, so with 3 updated and 1 passed over, finalMessage
    // says "Shifted 3 of 4 files".
    report.counts.passedOver = photos.passedOver.photos();
    Record record;
    RecordWriter writer;
    if (!openRecord(existing, request, photos, record, writer)) {
        report.status = Report::Status::noRecord;
        report.recordError = writer.error();
        return report;
    }
    shiftAll(request, runner, photos, record, writer, report, onProgress);
    return report;
}

bool run(const QStringList &targets, int totalHours, const Runner &runner,
         const std::function<void(const Progress &)> &onProgress, Counts *counts)
{
    // Claims and releases the guard itself. Only a finished or stopped shift returns true, and
    // only then are counts filled.
    if (!claimGuard())
        return false;
    const Report report = runClaimed({targets, totalHours}, runner, onProgress);
    releaseGuard();
    const bool ran = report.status == Report::Status::finished || report.status == Report::Status::stopped;
    if (ran && counts)
        *counts = report.counts;
    return ran;
}

} // namespace ExifDateShift
