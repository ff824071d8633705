// This account's runs into one destination that is not there yet: the lock
// that keeps two real runs apart is named after the destination folder, so
// the first run makes it before it takes the lock, and the second one finds
// the same folder and waits (saying so once). A dry run takes no lock.

#include "TestFiles.h"
#include "EngineTestSupport.h"

#include "DestinationLock.h"
#include "FileOperations.h"

#include <QDirIterator>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWaitCondition>

using namespace EngineTest;

namespace {

// Holds every temporary copy a run is about to create until the test opens
// the gate, counting the runs that reached it: a run held here is in the
// middle of its work, holding the destination's lock.
class GateOperations : public FileOperations
{
public:
    int createExclusive(const QString &path, mode_t mode, int &fd) override
    {
        if (path.endsWith(QLatin1String(".__partial"))) {
            QMutexLocker lock(&m_mutex);
            ++m_arrived;
            while (!m_open)
                m_opened.wait(&m_mutex);
        }
        return FileOperations::createExclusive(path, mode, fd);
    }

    int arrived()
    {
        QMutexLocker lock(&m_mutex);
        return m_arrived;
    }

    void open()
    {
        QMutexLocker lock(&m_mutex);
        m_open = true;
        m_opened.wakeAll();
    }

private:
    QMutex m_mutex;
    QWaitCondition m_opened;
    int m_arrived = 0;
    bool m_open = false;
};

QStringList photosBelow(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

bool ended(const OrganizerEngine &engine)
{
    return !engine.isRunning() && !engine.hasActiveJob();
}

} // namespace

class DestinationLockTest : public QObject
{
    Q_OBJECT

private slots:
    void firstRunsIntoANewDestinationAreKeptApart_data();
    void firstRunsIntoANewDestinationAreKeptApart();
};

void DestinationLockTest::firstRunsIntoANewDestinationAreKeptApart_data()
{
    QTest::addColumn<bool>("secondIsDryRun");
    QTest::newRow("a second real run waits") << false;
    QTest::newRow("a dry run goes on") << true;
}

void DestinationLockTest::firstRunsIntoANewDestinationAreKeptApart()
{
    QFETCH(bool, secondIsDryRun);
    QTemporaryDir base;
    const QString card = base.filePath(QStringLiteral("card"));
    // Neither the destination nor the folder above it is there yet.
    const QString dest = base.filePath(QStringLiteral("new/library"));
    QVERIFY(writeFile(card + QStringLiteral("/IMG_20240501_100000.jpg"), "a photo"));

    GateOperations gate;
    ScopedFileOperations scoped(gate);
    OrganizerEngine first;
    OrganizerEngine second;
    // Whatever fails, both runs end before the gate goes.
    const auto opened = qScopeGuard([&] {
        gate.open();
        (void)QTest::qWaitFor([&] { return ended(first) && ended(second); }, 60000);
    });
    LogCollector firstLog(first);
    LogCollector secondLog(second);
    first.startRun({card}, dest, copyOptions());
    QTRY_VERIFY_WITH_TIMEOUT(gate.arrived() == 1, 60000);

    Options options = copyOptions();
    options.dryRun = secondIsDryRun;
    second.startRun({card}, dest, options);
    if (secondIsDryRun) {
        QTRY_VERIFY_WITH_TIMEOUT(ended(second), 60000);
        QVERIFY(!secondLog.lines.contains(waitingForDestinationLine()));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(secondLog.lines.contains(waitingForDestinationLine()), 30000);
        QVERIFY(!ended(second));
    }
    // Only the first run reached its copy while it held the lock.
    QCOMPARE(gate.arrived(), 1);

    gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(ended(first) && ended(second), 60000);
    QCOMPARE(secondLog.lines.count(waitingForDestinationLine()), secondIsDryRun ? 0 : 1);
    QVERIFY(!firstLog.lines.contains(waitingForDestinationLine()));
    QCOMPARE(photosBelow(dest).size(), 1);
    QVERIFY(QFileInfo::exists(card + QStringLiteral("/IMG_20240501_100000.jpg")));
}

QTEST_GUILESS_MAIN(DestinationLockTest)
#include "tst_destinationlock.moc"
