// A real copy run and a move run are killed (SIGKILL) at random moments.
// After each kill every original photo's bytes still exist at least once (in
// the source or under a final name in the destination), no file under a final
// name is incomplete, and the next run over the same tree finishes, leaving
// nothing lost and nothing doubled beyond what the conflict policy allows.
//
// A killed move run followed at once by an undo brings every moved photo
// back to its own path. A killed undo, also one that was copying a photo
// back across volumes, is finished by the next undo, which leaves no
// temporary copy behind.
//
// A few trials per mode run by default; BRINDELL_LONG_TESTS=1 runs 50 per
// mode (and per undo). BRINDELL_CRASH_SEED picks other kill moments.

#include "DriverSupport.h"
#include "ReliabilityFixtures.h"

#include "Records.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace reliability;

namespace {

struct Original {
    QString relative;
    QByteArray digest;
    bool strongDate = true; // its name carries a date: move mode moves it
};

QString policyText(int policy)
{
    switch (policy) {
    case 0:
        return QStringLiteral("Skip");
    case 1:
        return QStringLiteral("Rename");
    default:
        return QStringLiteral("Overwrite");
    }
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Rows of one column "killAfterMs": `trials` kill moments spread over the
// uninterrupted run's time and a tenth more; `seedOffset` keeps each test's
// moments its own.
void addKillRows(const char *rowName, int trials, qint64 uninterruptedMs, quint32 seedOffset)
{
    QTest::addColumn<int>("killAfterMs");
    QRandomGenerator random(quint32(qEnvironmentVariableIntValue("BRINDELL_CRASH_SEED")) + seedOffset);
    const qint64 window = std::max<qint64>(uninterruptedMs, 50);
    for (int trial = 0; trial < trials; ++trial) {
        const int killAfter = int(random.bounded(qint64(window * 11 / 10)));
        QTest::addRow(rowName, trial + 1, killAfter) << killAfter;
    }
}

// A folder for sources on another volume than the temporary folder (the
// shared-memory file system), or nothing where there is none.
std::optional<QString> otherVolumeBase()
{
    struct stat shm {};
    struct stat temp {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(QDir::tempPath()).constData(), &temp) != 0
        || shm.st_dev == temp.st_dev || ::access("/dev/shm", W_OK) != 0)
        return std::nullopt;
    return QStringLiteral("/dev/shm");
}

// Every temporary copy and every undo journal left below `folders`.
QStringList leftTemporaries(const QStringList &folders)
{
    QStringList left;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".__partial")) || it.fileName().startsWith(QLatin1String("_brindell_undo_journal_")))
                left.append(path);
        }
    }
    return left;
}

QStringList runSettings(bool move, const QString &policy, bool exifTool = false)
{
    return {QStringLiteral("dryRun=false"),
            QStringLiteral("moveOriginalsWhenReliable=") + boolText(move),
            QStringLiteral("conflictPolicy=") + policy,
            QStringLiteral("useExifToolForImages=") + boolText(exifTool),
            QStringLiteral("useExifToolForVideo=") + boolText(exifTool),
            QStringLiteral("verifyAfterCopy=true")};
}

} // namespace

class CrashTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRunLosesNothing_data();
    void killedRunLosesNothing();
    void killedUndoLosesNothing_data();
    void killedUndoLosesNothing();
    void killedMoveRunIsUndone_data();
    void killedMoveRunIsUndone();

private:
    // Lays out a fresh copy of the photo tree; returns its root.
    bool freshTree(const QString &root) { return copyTree(m_template.path(), root); }
    void checkAfterKill(const QString &source, const QString &dest, bool move);
    void checkAfterRerun(const QString &source, const QString &dest, bool move, const QString &policy,
                         const QHash<QString, QByteArray> &destBeforeRerun);
    void checkNothingLost(const QString &source, const QString &dest);

    QTemporaryDir m_template;
    QList<Original> m_originals;
    QSet<QByteArray> m_digests;
    qint64 m_copyMs = 0;
    qint64 m_moveMs = 0;
    qint64 m_undoMs = 0;
    qint64 m_undoAcrossMs = 0; // an undo that copies every photo back to another volume
    bool m_haveUndo = false;
    bool m_haveExifTool = false;
};

void CrashTest::initTestCase()
{
    REQUIRE_DRIVER();
    QVERIFY(m_template.isValid());
    m_haveExifTool = fixtures::haveTool(QStringLiteral("exiftool"));
    // Photos of assorted sizes with distinct bytes; the names carry the dates,
    // so every run decides them the same way without reading metadata.
    QRandomGenerator random(20240611);
    auto addFile = [&](const QString &relative, qint64 size, bool strong) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(random.generate() & 0xff);
        const QString path = m_template.filePath(relative);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(fixtures::writeBytes(path, bytes));
        m_originals.append({relative, fileDigest(path), strong});
        m_digests.insert(m_originals.last().digest);
    };
    for (int i = 0; i < 20; ++i) {
        const qint64 size = 20000 + qint64(random.bounded(1500000));
        addFile(QStringLiteral("holiday/IMG_202306%1_1200%2.jpg").arg(10 + i).arg(10 + i), size, true);
    }
    for (int i = 0; i < 5; ++i)
        addFile(QStringLiteral("clips/VID_20220101_1010%1.mp4").arg(10 + i), 300000 + i * 200000, true);
    // The long variant adds large videos, so that more kills land while a
    // file is being copied.
    if (longTests()) {
        for (int i = 0; i < 3; ++i)
            addFile(QStringLiteral("clips/VID_20220202_2020%1.mp4").arg(10 + i), 6000000 + i * 2000000, true);
    }
    addFile(QStringLiteral("holiday/notes one.jpg"), 50000, false);
    addFile(QStringLiteral("clips/scan.png"), 80000, false);

    // One uninterrupted run of each kind sets the window for the kills.
    for (bool move : {false, true}) {
        QTemporaryDir work;
        const QString source = work.filePath(QStringLiteral("in"));
        const QString dest = work.filePath(QStringLiteral("out"));
        QVERIFY(freshTree(source));
        QElapsedTimer clock;
        clock.start();
        const DriverResult result = runDriver(runArguments(dest, runSettings(move, QStringLiteral("Rename")), {source}));
        QVERIFY2(result.endedWith(QStringLiteral("Done")), qPrintable(result.output + result.errors));
        (move ? m_moveMs : m_copyMs) = clock.elapsed();
        if (move) {
            clock.restart();
            const DriverResult undo = runDriver({QStringLiteral("undo"), QStringLiteral("--dest"), dest});
            m_undoMs = clock.elapsed();
            m_haveUndo = undo.finished && undo.exitCode == 0;
            if (m_haveUndo)
                checkNothingLost(source, dest);
        }
    }
    if (const std::optional<QString> other = otherVolumeBase(); other && m_haveUndo) {
        QTemporaryDir sources(*other + QStringLiteral("/brindell-crash-XXXXXX"));
        QTemporaryDir work;
        const QString source = sources.filePath(QStringLiteral("in"));
        const QString dest = work.filePath(QStringLiteral("out"));
        QVERIFY(freshTree(source));
        const DriverResult run = runDriver(runArguments(dest, runSettings(true, QStringLiteral("Rename")), {source}));
        QVERIFY2(run.endedWith(QStringLiteral("Done")), qPrintable(run.output + run.errors));
        QElapsedTimer clock;
        clock.start();
        const DriverResult undo = runDriver({QStringLiteral("undo"), QStringLiteral("--dest"), dest});
        m_undoAcrossMs = clock.elapsed();
        QVERIFY(undo.finished && undo.exitCode == 0);
    }
    qInfo("uninterrupted runs: copy %lld ms, move %lld ms, undo %lld ms, undo across volumes %lld ms", m_copyMs,
          m_moveMs, m_undoMs, m_undoAcrossMs);
}

void CrashTest::checkNothingLost(const QString &source, const QString &dest)
{
    const QHash<QByteArray, int> inSource = digestCounts(digestTree(source));
    const DestinationStock stock = destinationStock(dest);
    const QHash<QByteArray, int> inDest = digestCounts(stock.finals);
    for (const Original &original : std::as_const(m_originals)) {
        QVERIFY2(inSource.value(original.digest) + inDest.value(original.digest) >= 1,
                 qPrintable(QStringLiteral("lost: ") + original.relative));
    }
    for (auto it = stock.finals.cbegin(); it != stock.finals.cend(); ++it)
        QVERIFY2(m_digests.contains(it.value()), qPrintable(QStringLiteral("incomplete file under a final name: ")
                                                            + it.key()));
}

void CrashTest::checkAfterKill(const QString &source, const QString &dest, bool move)
{
    checkNothingLost(source, dest);
    if (!move) {
        // Copy mode never touches a source.
        const QHash<QString, QByteArray> now = digestTree(source);
        QCOMPARE(now.size(), m_originals.size());
        for (const Original &original : std::as_const(m_originals))
            QCOMPARE(now.value(original.relative), original.digest);
    }
    // A manifest that exists is complete.
    const QStringList manifests =
        QDir(dest).entryList({QStringLiteral("_brindell_undo_*.json")}, QDir::Files | QDir::Hidden);
    for (const QString &name : manifests) {
        QFile file(QDir(dest).filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(UndoManifest::fromJsonBytes(file.readAll()).has_value(), qPrintable(name));
    }
}

void CrashTest::checkAfterRerun(const QString &source, const QString &dest, bool move, const QString &policy,
                                const QHash<QString, QByteArray> &destBeforeRerun)
{
    checkNothingLost(source, dest);
    const DestinationStock stock = destinationStock(dest);
    QVERIFY2(stock.partials.isEmpty(), qPrintable(stock.partials.join(QLatin1Char(','))));
    const QHash<QByteArray, int> inSource = digestCounts(digestTree(source));
    const QHash<QByteArray, int> inDest = digestCounts(stock.finals);
    const QHash<QByteArray, int> inDestBefore = digestCounts(destBeforeRerun);

    for (const Original &original : std::as_const(m_originals)) {
        const int here = inSource.value(original.digest);
        const int there = inDest.value(original.digest);
        const QByteArray what = original.relative.toUtf8();
        if (!move) {
            QVERIFY2(here == 1, what.constData());
            // The rerun places one copy of each file; a renaming policy may
            // add it beside a copy the killed run had already placed.
            const int most = policy == QLatin1String("Rename") ? 1 + inDestBefore.value(original.digest) : 1;
            QVERIFY2(there >= 1 && there <= most, qPrintable(QStringLiteral("%1: %2 copies").arg(original.relative).arg(there)));
        } else if (!original.strongDate) {
            QVERIFY2(here == 1 && there == 0, what.constData()); // weak dates stay where they are
        } else {
            // Moved once. A file the killed run had placed but not yet removed
            // from the source is met again: it is in the destination already,
            // so under every policy it is not placed again and its source
            // stays.
            QVERIFY2(there >= 1, what.constData());
            QVERIFY2(here + there <= 1 + inDestBefore.value(original.digest), what.constData());
        }
    }
}

void CrashTest::killedRunLosesNothing_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("policy");
    QTest::addColumn<int>("killAfterMs");
    QTest::addColumn<bool>("exifTool");
    const int trials = longTests() ? 50 : 3;
    QRandomGenerator random(quint32(qEnvironmentVariableIntValue("BRINDELL_CRASH_SEED")) + 7);
    for (bool move : {false, true}) {
        const qint64 window = std::max<qint64>(move ? m_moveMs : m_copyMs, 50);
        for (int trial = 0; trial < trials; ++trial) {
            const QString policy = policyText(trial % 3);
            // The long variant also kills runs that read metadata with
            // ExifTool (every fourth trial), when it is installed.
            const bool exifTool = longTests() && trial % 4 == 3 && m_haveExifTool;
            const int killAfter = int(random.bounded(qint64(window * (exifTool ? 20 : 11) / 10)));
            QTest::addRow("%s %d %s%s kill at %d ms", move ? "move" : "copy", trial + 1, qPrintable(policy),
                          exifTool ? " ExifTool" : "", killAfter)
                << move << policy << killAfter << exifTool;
        }
    }
}

void CrashTest::killedRunLosesNothing()
{
    QFETCH(bool, move);
    QFETCH(QString, policy);
    QFETCH(int, killAfterMs);
    QFETCH(bool, exifTool);
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("in"));
    const QString dest = work.filePath(QStringLiteral("out"));
    QVERIFY(freshTree(source));
    const QStringList arguments = runArguments(dest, runSettings(move, policy, exifTool), {source});

    const DriverResult killed = runDriverKilledAfter(arguments, killAfterMs);
    if (longTests()) {
        const DestinationStock stock = destinationStock(dest);
        qInfo("after the kill: %lld placed, %lld partial, run %s", qint64(stock.finals.size()),
              qint64(stock.partials.size()), killed.finished ? "had ended" : "killed");
    }
    checkAfterKill(source, dest, move);
    if (QTest::currentTestFailed())
        return;

    const QHash<QString, QByteArray> destBefore = destinationStock(dest).finals;
    const DriverResult rerun = runDriver(arguments);
    QVERIFY2(rerun.endedWith(QStringLiteral("Done")), qPrintable(rerun.output.right(2000) + rerun.errors));
    checkAfterRerun(source, dest, move, policy, destBefore);
    if (QTest::currentTestFailed())
        return;

    // A rerun that found every file in place already (skip policy) placed
    // nothing and left no manifest to undo.
    if (m_haveUndo && rerun.output.contains(QStringLiteral("Undo manifest saved"))) {
        const DriverResult undo = runDriver({QStringLiteral("undo"), QStringLiteral("--dest"), dest});
        QVERIFY2(undo.finished && undo.exitCode == 0, qPrintable(undo.output.right(2000) + undo.errors));
        checkNothingLost(source, dest);
    }
}

void CrashTest::killedUndoLosesNothing_data()
{
    QTest::addColumn<int>("killAfterMs");
    QTest::addColumn<bool>("acrossVolumes"); // the photos go back to another volume: copied, not renamed
    const int trials = longTests() ? 50 : 2;
    for (bool across : {false, true}) {
        QRandomGenerator random(quint32(qEnvironmentVariableIntValue("BRINDELL_CRASH_SEED")) + (across ? 17 : 11));
        const qint64 window = std::max<qint64>(across ? m_undoAcrossMs : m_undoMs, 50);
        for (int trial = 0; trial < trials; ++trial) {
            const int killAfter = int(random.bounded(qint64(window * 11 / 10)));
            QTest::addRow("undo%s %d kill at %d ms", across ? " across volumes" : "", trial + 1, killAfter)
                << killAfter << across;
        }
    }
}

void CrashTest::killedUndoLosesNothing()
{
    QFETCH(int, killAfterMs);
    QFETCH(bool, acrossVolumes);
    if (!m_haveUndo)
        QSKIP("the driver has no undo");
    const std::optional<QString> other = otherVolumeBase();
    if (acrossVolumes && !other)
        QSKIP("no second volume to put the sources on");
    QTemporaryDir work;
    QTemporaryDir sources(acrossVolumes ? *other + QStringLiteral("/brindell-crash-XXXXXX")
                                        : QDir::tempPath() + QStringLiteral("/brindell-crash-XXXXXX"));
    const QString source = sources.filePath(QStringLiteral("in"));
    const QString dest = work.filePath(QStringLiteral("out"));
    QVERIFY(freshTree(source));
    const DriverResult run = runDriver(runArguments(dest, runSettings(true, QStringLiteral("Rename")), {source}));
    QVERIFY(run.endedWith(QStringLiteral("Done")));

    const QStringList undoArguments{QStringLiteral("undo"), QStringLiteral("--dest"), dest};
    runDriverKilledAfter(undoArguments, killAfterMs);
    checkNothingLost(source, dest);
    if (QTest::currentTestFailed())
        return;

    // The undo run again finishes the job: every moved file is back.
    const DriverResult again = runDriver(undoArguments);
    QVERIFY2(again.finished && again.exitCode == 0, qPrintable(again.output.right(2000) + again.errors));
    checkNothingLost(source, dest);
    const QHash<QByteArray, int> inSource = digestCounts(digestTree(source));
    for (const Original &original : std::as_const(m_originals))
        QVERIFY2(inSource.value(original.digest) == 1, qPrintable(original.relative));
    QVERIFY(destinationStock(dest).finals.isEmpty());
    // Neither the killed undo's temporary copy nor its journal is left.
    const QStringList left = leftTemporaries({source, dest});
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
}

void CrashTest::killedMoveRunIsUndone_data()
{
    addKillRows("move %d kill at %d ms, then undo", longTests() ? 50 : 3, m_moveMs, 13);
}

// A move run killed at any moment, then undone at once: the undo reads what
// the killed run recorded, and every photo is back at its own path.
void CrashTest::killedMoveRunIsUndone()
{
    QFETCH(int, killAfterMs);
    if (!m_haveUndo)
        QSKIP("the driver has no undo");
    QTemporaryDir work;
    const QString source = work.filePath(QStringLiteral("in"));
    const QString dest = work.filePath(QStringLiteral("out"));
    QVERIFY(freshTree(source));
    runDriverKilledAfter(runArguments(dest, runSettings(true, QStringLiteral("Rename")), {source}), killAfterMs);
    checkNothingLost(source, dest);
    if (QTest::currentTestFailed())
        return;

    // Killed before it moved anything, there is nothing to undo.
    const DriverResult undo = runDriver({QStringLiteral("undo"), QStringLiteral("--dest"), dest});
    QVERIFY2(undo.finished && (undo.exitCode == 0 || undo.exitCode == 1),
             qPrintable(undo.output.right(2000) + undo.errors));
    const QHash<QString, QByteArray> now = digestTree(source);
    for (const Original &original : std::as_const(m_originals))
        QVERIFY2(now.value(original.relative) == original.digest, qPrintable(QStringLiteral("not back: ") + original.relative));
    checkNothingLost(source, dest);
}

QTEST_GUILESS_MAIN(CrashTest)
#include "tst_crash.moc"
