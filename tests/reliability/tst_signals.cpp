// A real run of the headless driver that is asked to end (SIGTERM, SIGHUP or
// SIGINT) while one of its temporary copies stands in the destination ends
// as a cancelled run does (or finishes, when that copy was its last file):
// the current file is finished, the run's journal becomes its undo manifest, no temporary copy is left behind, and the
// manifest lists exactly the photos that were placed. In move mode every
// photo then exists exactly once, and the moved ones come back with undo.
//
// The moment is caught without timing: the driver is stopped (SIGSTOP) again
// and again until a temporary copy stands, then sent the signal and let go.

#include "DriverSupport.h"

#include "Records.h"

#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/types.h>

using namespace reliability;

namespace {

constexpr int photoCount = 8;
constexpr qint64 photoBytes = 8 * 1024 * 1024;

QStringList runSettings(bool move)
{
    return {QStringLiteral("dryRun=false"),
            QStringLiteral("moveOriginalsWhenReliable=") + (move ? QStringLiteral("true") : QStringLiteral("false")),
            QStringLiteral("conflictPolicy=Rename"),
            QStringLiteral("useExifToolForImages=false"),
            QStringLiteral("useExifToolForVideo=false"),
            QStringLiteral("verifyAfterCopy=true")};
}

// The state letter of a process in /proc ("R", "S", "T" ...), empty when gone.
QByteArray processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 ? QByteArray() : text.mid(close + 2, 1);
}

// Stops the process and waits until it stands still. False when it ended.
bool freeze(qint64 pid)
{
    if (::kill(pid_t(pid), SIGSTOP) != 0)
        return false;
    for (int i = 0; i < 2000; ++i) {
        const QByteArray state = processState(pid);
        if (state.isEmpty() || state == "Z" || state == "X")
            return false;
        if (state == "T" || state == "t")
            return true;
        QThread::usleep(100);
    }
    return false;
}

QStringList temporariesUnder(const QString &root)
{
    QStringList found;
    QDirIterator it(root, {QStringLiteral("*.__partial")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

// Freezes the driver until one of its temporary copies stands, then sends
// `signalNumber` and lets it go on. False when the run ended first.
bool signalWhileTemporaryStands(QProcess &driver, const QString &dest, int signalNumber)
{
    const qint64 pid = driver.processId();
    while (driver.state() == QProcess::Running) {
        if (!freeze(pid))
            return false;
        const bool standing = !temporariesUnder(dest).isEmpty();
        if (standing)
            ::kill(pid_t(pid), signalNumber);
        ::kill(pid_t(pid), SIGCONT);
        if (standing)
            return true;
        QThread::msleep(2);
    }
    return false;
}

QStringList rootFiles(const QString &dest, const QString &pattern)
{
    return QDir(dest).entryList({pattern}, QDir::Files | QDir::Hidden);
}

} // namespace

class SignalsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stoppedRunEndsAsCancelled_data();
    void stoppedRunEndsAsCancelled();

private:
    QTemporaryDir m_template;
    QHash<QString, QByteArray> m_originals; // relative path -> digest
};

void SignalsTest::initTestCase()
{
    REQUIRE_DRIVER();
    QVERIFY(m_template.isValid());
    // The names carry the dates, so move mode moves every photo.
    QRandomGenerator random(20240917);
    for (int i = 0; i < photoCount; ++i) {
        QByteArray bytes(photoBytes, Qt::Uninitialized);
        for (qsizetype at = 0; at < bytes.size(); at += 4)
            *reinterpret_cast<quint32 *>(bytes.data() + at) = random.generate();
        const QString relative = QStringLiteral("trip/IMG_202306%1_120000.jpg").arg(10 + i);
        QVERIFY(writeFile(m_template.filePath(relative), bytes));
        m_originals.insert(relative, fileDigest(m_template.filePath(relative)));
    }
}

void SignalsTest::stoppedRunEndsAsCancelled_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("move");
    QTest::newRow("SIGTERM, copy") << int(SIGTERM) << false;
    QTest::newRow("SIGHUP, copy") << int(SIGHUP) << false;
    QTest::newRow("SIGINT, move") << int(SIGINT) << true;
}

void SignalsTest::stoppedRunEndsAsCancelled()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, move);
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("in"));
    const QString dest = work.filePath(QStringLiteral("out"));
    QVERIFY(copyTree(m_template.path(), source));

    QProcess driver;
    driver.start(driverPath(), runArguments(dest, runSettings(move), {source}));
    QVERIFY(driver.waitForStarted(10000));
    QVERIFY2(signalWhileTemporaryStands(driver, dest, signalNumber), "the run ended before a temporary copy stood");
    QVERIFY(driver.waitForFinished(120000));
    const QString output = QString::fromUtf8(driver.readAllStandardOutput());

    // No temporary copy and no journal stay; one manifest records the run.
    QCOMPARE(temporariesUnder(dest), QStringList());
    QCOMPARE(rootFiles(dest, QStringLiteral("_brindell_journal_*")), QStringList());
    const QStringList manifests = rootFiles(dest, QStringLiteral("_brindell_undo_*.json"));
    QCOMPARE(manifests.size(), 1);

    // Ended on its own, as a cancelled run (or a finished one, when the
    // signal came while the last file was on its way).
    QCOMPARE(driver.exitStatus(), QProcess::NormalExit);
    QCOMPARE(driver.exitCode(), 128 + signalNumber);
    const bool finished = output.contains(QStringLiteral("Status: Done"));
    QVERIFY2(finished || output.contains(QStringLiteral("Status: Cancelled")), qPrintable(output.right(500)));
    QFile file(QDir(dest).filePath(manifests.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::optional<UndoManifest> manifest = UndoManifest::fromJsonBytes(file.readAll());
    QVERIFY(manifest && !manifest->entries.isEmpty());

    // The manifest lists exactly the photos placed, each complete.
    const DestinationStock stock = destinationStock(dest);
    QCOMPARE(stock.finals.size(), manifest->entries.size());
    if (finished)
        QCOMPARE(stock.finals.size(), m_originals.size());
    for (const UndoEntry &entry : manifest->entries) {
        const QString relative = QDir(source).relativeFilePath(entry.source);
        QVERIFY2(m_originals.contains(relative), qPrintable(entry.source));
        QCOMPARE(fileDigest(entry.destination), m_originals.value(relative));
    }
    if (!move)
        return;
    // Moved photos left their source; the others are still there.
    const QHash<QString, QByteArray> inSource = digestTree(source);
    QCOMPARE(inSource.size() + stock.finals.size(), m_originals.size());
    const DriverResult undo = runDriver({QStringLiteral("undo"), QStringLiteral("--dest"), dest});
    QVERIFY2(undo.finished && undo.exitCode == 0, qPrintable(undo.output + undo.errors));
    QCOMPARE(digestTree(source), m_originals);
}

QTEST_GUILESS_MAIN(SignalsTest)
#include "tst_signals.moc"
