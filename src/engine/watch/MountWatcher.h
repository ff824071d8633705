#pragma once
// Reports removable media as they come and go. The kernel flags
// /proc/self/mountinfo whenever the mount table changes; on each flag the
// watcher lists the mounted roots again and compares them with what it saw
// last. A new root that holds a folder named "DCIM" (the folder cameras keep
// their pictures in; a file of that name is no card) is reported through
// cardMounted(); every root that went away through unmounted(); any change
// of the roots through mountsChanged(). Roots that were mounted before
// start() are never offered.
//
// Lives on the thread that created it (the GUI thread in the application);
// its signals are emitted there.

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QFile;
class QSocketNotifier;

class MountWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit MountWatcher(QObject *parent = nullptr);
    ~MountWatcher() override;

    // Takes the current mount table as the starting point and follows its
    // changes. False (and nothing watched) when the mount table cannot be
    // read. Calling it again restarts from the table as it is then.
    bool start();
    void stop();
    bool isActive() const { return m_notifier != nullptr; }

    // Compares the mount table with the last snapshot now and reports the
    // differences; the socket notifier calls it on every change.
    void refresh();

    // The mounted roots as the system lists them now (absolute paths).
    static QSet<QString> mountedRoots();
    // True when `root` holds a folder (not a file, not a link to one) named "DCIM".
    static bool holdsCameraFolder(const QString &root);

signals:
    // A card (a new mount with a DCIM folder) at `root`.
    void cardMounted(const QString &root);
    // A mount at `root` has gone away (any mount, card or not).
    void unmounted(const QString &root);
    // The mounted roots changed (after the signals above): what lies below
    // a path, and the free space there, may be another disk's now.
    void mountsChanged();

private:
    std::unique_ptr<QFile> m_table;
    QSocketNotifier *m_notifier = nullptr;
    QSet<QString> m_roots;
};
