/*
 * Keeps /proc/self/mountinfo open and wakes on its exception flag whenever the mount table
 * changes. Each wake re-reads the file to clear the flag, lists the mounted roots through
 * QStorageInfo and compares them with the stored snapshot. start() takes the first snapshot, so
 * only later mounts are offered.
 */
#include "MountWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStorageInfo>

#include <algorithm>

MountWatcher::MountWatcher(QObject *parent)
    : QObject(parent)
{
}

MountWatcher::~MountWatcher() = default;

bool MountWatcher::start()
{
    // A restart replaces the old notifier instead of adding a second one, and a failed open leaves
    // nothing watched.
    stop();
    auto table = std::make_unique<QFile>(QStringLiteral("/proc/self/mountinfo"));
    if (!table->open(QIODevice::ReadOnly))
        return false;
    m_table = std::move(table);
    // A change of the mount table shows as an exceptional condition (POLLPRI)
    // on the open file.
    m_notifier = new QSocketNotifier(m_table->handle(), QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::refresh);
    m_roots = mountedRoots();
    return true;
}

void MountWatcher::stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    m_table.reset();
    m_roots.clear();
}

void MountWatcher::refresh()
{
    if (m_table) {
        // The flag stays raised until the file is read again from its start.
        m_table->seek(0);
        m_table->readAll();
    }
    const QSet<QString> now = mountedRoots();
    QStringList added(now.begin(), now.end());
    QStringList removed;
    for (const QString &root : std::as_const(m_roots)) {
        if (!now.contains(root))
            removed << root;
    }
    // Keeps only the roots missing from the old snapshot; sorting both lists gives the signals a
    // stable path order.
    added.erase(std::remove_if(added.begin(), added.end(), [this](const QString &r) { return m_roots.contains(r); }),
                added.end());
    std::sort(added.begin(), added.end());
    std::sort(removed.begin(), removed.end());
    // Replaced before any signal, so a slot that calls refresh() again does not see these same
    // differences.
    m_roots = now;
    for (const QString &root : std::as_const(removed))
        emit unmounted(root);
    for (const QString &root : std::as_const(added)) {
        if (holdsCameraFolder(root))
            emit cardMounted(root);
    }
    if (!added.isEmpty() || !removed.isEmpty())
        emit mountsChanged();
}

QSet<QString> MountWatcher::mountedRoots()
{
    QSet<QString> roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes())
        roots.insert(volume.rootPath());
    return roots;
}

bool MountWatcher::holdsCameraFolder(const QString &root)
{
    const QFileInfo dcim(QDir(root).filePath(QStringLiteral("DCIM")));
    // isDir() follows links, so a link to a folder is refused explicitly.
    return dcim.isDir() && !dcim.isSymLink();
}
