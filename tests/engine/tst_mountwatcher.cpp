// The mount watcher against real changes of the mount table: bind mounts of
// temporary folders (needs the right to mount; skipped where it is missing).

#include "BindMount.h"
#include "MountWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The signals of one root (other mounts may come and go meanwhile).
int countFor(const QSignalSpy &spy, const QString &root)
{
    int n = 0;
    // Each spy record's first argument is the mount root. Counting only matches for this root
    // stops mounts made by others at the same time from upsetting the counts.
    for (const QList<QVariant> &args : spy) {
        if (args.at(0).toString() == root)
            ++n;
    }
    return n;
}

} // namespace

class TestMountWatcher : public QObject
{
    Q_OBJECT

private slots:
    // Only a DCIM folder makes a card; a plain file named DCIM, or no DCIM at all, does not.
    void cardFolderDecidesWhatIsACard_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("card");
        QTest::newRow("DCIM folder") << "dir" << true;
        QTest::newRow("file named DCIM") << "file" << false;
        QTest::newRow("no DCIM") << "none" << false;
    }

    void cardFolderDecidesWhatIsACard()
    {
        QFETCH(QString, layout);
        QFETCH(bool, card);
        QTemporaryDir source;
        QTemporaryDir target;
        QVERIFY(source.isValid() && target.isValid());
        if (layout == QLatin1String("dir"))
            QVERIFY(QDir(source.path()).mkpath(QStringLiteral("DCIM/100CANON")));
        else if (layout == QLatin1String("file")) {
            QFile file(source.filePath(QStringLiteral("DCIM")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        MountWatcher watcher;
        QVERIFY(watcher.start());
        // The spies are attached after start and before mounting, so they record only signals
        // caused by this test's mount.
        QSignalSpy cards(&watcher, &MountWatcher::cardMounted);
        QSignalSpy gone(&watcher, &MountWatcher::unmounted);
        // The mount is made on construction; isMounted tells whether the process was allowed to do
        // it.
        BindMount mount(source.path(), target.path());
        if (!mount.isMounted())
            QSKIP("mounting is not permitted here (a bind mount needs root)");

        // Compared by canonical path, because the signals carry the resolved root and a temporary
        // folder may sit under a symbolic link.
        const QString root = QFileInfo(target.path()).canonicalFilePath();
        if (card) {
            QTRY_COMPARE_WITH_TIMEOUT(countFor(cards, root), 1, 15000);
        } else {
            // Give the notifier time to see the change, then expect nothing.
            QTest::qWait(500);
            QCOMPARE(countFor(cards, root), 0);
        }

        QVERIFY(mount.unmount());
        // Unmounting is reported for every root, card or not. The card count is then checked
        // again, to make sure unmounting sent no extra card signal.
        QTRY_COMPARE_WITH_TIMEOUT(countFor(gone, root), 1, 15000);
        QCOMPARE(countFor(cards, root), card ? 1 : 0);
    }

    // A mount that already exists when the watcher starts counts as the baseline. A refresh
    // afterwards must not offer it as a card, even though it holds DCIM.
    void mountsPresentAtStartAreNotOffered()
    {
        QTemporaryDir source;
        QTemporaryDir target;
        QVERIFY(QDir(source.path()).mkpath(QStringLiteral("DCIM")));
        BindMount mount(source.path(), target.path());
        if (!mount.isMounted())
            QSKIP("mounting is not permitted here (a bind mount needs root)");

        MountWatcher watcher;
        QVERIFY(watcher.start());
        QSignalSpy cards(&watcher, &MountWatcher::cardMounted);
        watcher.refresh();
        QCOMPARE(countFor(cards, QFileInfo(target.path()).canonicalFilePath()), 0);
        QVERIFY(mount.unmount());
    }
};

QTEST_GUILESS_MAIN(TestMountWatcher)
#include "tst_mountwatcher.moc"
