// A real run and its undo through the headless driver: afterwards the
// destination holds exactly what it held before the run (the run's report and
// manifest files in its root aside), including the user's own files and empty
// folders and an earlier run's files, and every source file is back with its
// bytes and its modification time.

#include "TestFiles.h"
#include "FileHash.h"
#include "RunJournal.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A source tree of photos with dates in their names; `seed` varies the bytes,
// so two trees made with different seeds share no content. Two files hold
// the same bytes, and one name carries no date.
bool makeTree(const QString &root, const QStringList &names, int seed)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        const int content = names.at(i).contains(QLatin1String("copy of")) ? 0 : int(i);
        const QByteArray bytes = QByteArray::number(seed * 1000 + content).repeated(200 + int(i) * 37);
        if (!writeFile(root + QLatin1Char('/') + names.at(i), bytes))
            return false;
    }
    return true;
}

// Relative path -> what stands there: "dir", or the file's digest, size and
// modification time. Entries directly in `root` whose names start with "_"
// (reports, manifests, the duplicates folder) are left out when asked.
QMap<QString, QString> snapshot(const QString &root, bool withoutRootReports)
{
    QMap<QString, QString> found;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = base.relativeFilePath(path);
        if (withoutRootReports && relative.startsWith(QLatin1Char('_')))
            continue;
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            found.insert(relative, QStringLiteral("dir"));
        } else {
            found.insert(relative, sha256OfFile(path).value_or(QStringLiteral("?")) + QLatin1Char(' ')
                                       + QString::number(info.size()) + QLatin1Char(' ')
                                       + QString::number(info.lastModified().toMSecsSinceEpoch()));
        }
    }
    return found;
}

struct DriverResult {
    bool finished = false;
    QStringList lines;
};

// `timeZone`, when given, is the driver's TZ; `stateHome` its
// XDG_STATE_HOME (where this account's records of its runs lie).
DriverResult runDriver(const QStringList &arguments, const QString &timeZone = {}, const QString &stateHome = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!timeZone.isEmpty())
        environment.insert(QStringLiteral("TZ"), timeZone);
    if (!stateHome.isEmpty())
        environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    process.setProcessEnvironment(environment);
    process.start(driverPath(), arguments);
    DriverResult result;
    result.finished = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
                      && process.exitCode() == 0;
    result.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!result.finished)
        qWarning().noquote() << process.readAllStandardError();
    return result;
}

DriverResult sort(const QString &dest, const QString &source, bool move, const QString &timeZone = {},
                  const QStringList &settings = {})
{
    QStringList arguments{QStringLiteral("run"), QStringLiteral("--dest"), dest, QStringLiteral("--set"),
                          QStringLiteral("dryRun=false"), QStringLiteral("--set"),
                          QStringLiteral("moveOriginalsWhenReliable=%1").arg(move ? "true" : "false"),
                          QStringLiteral("--set"), QStringLiteral("useExifToolForImages=false"), QStringLiteral("--set"),
                          QStringLiteral("useExifToolForVideo=false")};
    for (const QString &setting : settings)
        arguments << QStringLiteral("--set") << setting;
    return runDriver(arguments << source, timeZone);
}

QStringList manifestsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("_brindell_undo_*.json")}, QDir::Files);
}

// The run ID a manifest file holds.
QString runIDOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("runID")).toString();
}

} // namespace

class DriverUndoTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void undoLeavesEverythingAsBeforeTheRun_data();
    void undoLeavesEverythingAsBeforeTheRun();
    void undoTakesTheLatestRunWhateverTheTimeZone();
    void undoTakesThisAccountsNewestRun_data();
    void undoTakesThisAccountsNewestRun();
    void undoNamesTheRunItReverses_data();
    void undoNamesTheRunItReverses();
    void manifestNotNotedIsUndoneOnceConfirmed_data();
    void manifestNotNotedIsUndoneOnceConfirmed();
};

void DriverUndoTest::initTestCase()
{
    if (!QFileInfo(driverPath()).isExecutable())
        QSKIP("the headless driver is not built (BRINDELL_BUILD_BENCH off)");
}

void DriverUndoTest::undoLeavesEverythingAsBeforeTheRun_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("earlierRun"); // the destination already holds a sorted run
    QTest::addColumn<bool>("controlNames"); // names with a tab and a line feed in them
    QTest::newRow("copy") << false << false << false;
    QTest::newRow("copy beside an earlier run") << false << true << false;
    QTest::newRow("move beside an earlier run") << true << true << false;
    QTest::newRow("move of names with a tab and a line feed") << true << false << true;
}

void DriverUndoTest::undoLeavesEverythingAsBeforeTheRun()
{
    QFETCH(bool, move);
    QFETCH(bool, earlierRun);
    QFETCH(bool, controlNames);
    QTemporaryDir dir;
    const QString earlier = dir.filePath(QStringLiteral("earlier"));
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dest = dir.filePath(QStringLiteral("dest"));
    const QString aside = dir.filePath(QStringLiteral("aside"));
    // The run shares dates (and so date folders) with the earlier run.
    QVERIFY(makeTree(earlier, {QStringLiteral("Trip/IMG_20210506_070809.jpg"),
                               QStringLiteral("Home/IMG_20190102_030405.jpg")},
                     1));
    QStringList names{QStringLiteral("Trip/IMG_20210506_070811.jpg"), QStringLiteral("Trip/IMG_20210506_070812.jpg"),
                      QStringLiteral("Trip/copy of IMG_20210506_070812.jpg"),
                      QStringLiteral("Party/PXL_20180808_080808.jpg"),
                      QStringLiteral("Deep/er/and/deeper/IMG_20170707_070707.JPG")};
    // An undated file. Move mode leaves it where it is, but only after
    // creating its date folder, which no undo entry records; copy mode
    // copies it like any other.
    if (!move)
        names.append(QStringLiteral("Scans/holiday.jpg"));
    if (controlNames)
        names << QStringLiteral("Tab\there/IMG_20210506_070813 a\tb.jpg") << QStringLiteral("Line\nfeed/IMG_20160606_060606\n.jpg");
    QVERIFY(makeTree(src, names, 2));
    // The user's own files and empty folders in the destination.
    QVERIFY(writeFile(dest + QStringLiteral("/Albums/old.jpg"), "the user's photo"));
    QVERIFY(QDir().mkpath(dest + QStringLiteral("/Empty album")));
    QVERIFY(QDir().mkpath(dest + QStringLiteral("/Projects/2024/empty")));

    if (earlierRun) {
        const DriverResult first = sort(dest, earlier, false);
        QVERIFY(first.finished);
        QVERIFY2(first.lines.contains(QStringLiteral("Status: Done")), qPrintable(first.lines.join('\n')));
        // Its manifest goes aside, so that the undo below takes the newest run.
        QVERIFY(QDir().mkpath(aside));
        for (const QString &name : manifestsIn(dest))
            QVERIFY(QFile::rename(dest + QLatin1Char('/') + name, aside + QLatin1Char('/') + name));
    }
    const QMap<QString, QString> destBefore = snapshot(dest, true);
    const QMap<QString, QString> sourcesBefore = snapshot(src, false);
    const QMap<QString, QString> earlierBefore = snapshot(earlier, false);

    const DriverResult run = sort(dest, src, move);
    QVERIFY(run.finished);
    QVERIFY2(run.lines.contains(QStringLiteral("Status: Done")), qPrintable(run.lines.join('\n')));
    const qsizetype placed =
        run.lines.filter(QRegularExpression(move ? QStringLiteral("^✓ Moved: ") : QStringLiteral("^✓ Copied: "))).size();
    QVERIFY2(placed >= 4, qPrintable(run.lines.join('\n')));
    QCOMPARE(manifestsIn(dest).size(), 1);
    QVERIFY(snapshot(dest, true) != destBefore);

    const DriverResult undo = runDriver({QStringLiteral("undo"), QStringLiteral("--dest"), dest});
    QVERIFY(undo.finished);
    QCOMPARE(undo.lines.last(), QStringLiteral("Status: Undo complete — reversed: %1  skipped: 0  failed: 0").arg(placed));
    QCOMPARE(undo.lines.filter(QRegularExpression(QStringLiteral("^[✗⚠]"))), QStringList());
    // A name's control characters are written out, never let loose.
    if (controlNames)
        QVERIFY2(!undo.lines.filter(QStringLiteral("IMG_20160606_060606\\x0A.jpg")).isEmpty(), qPrintable(undo.lines.join('\n')));

    QCOMPARE(snapshot(dest, true), destBefore);
    QCOMPARE(snapshot(src, false), sourcesBefore);
    QCOMPARE(snapshot(earlier, false), earlierBefore);
}

void DriverUndoTest::undoTakesTheLatestRunWhateverTheTimeZone()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first"));
    const QString second = dir.filePath(QStringLiteral("second"));
    const QString dest = dir.filePath(QStringLiteral("dest"));
    QVERIFY(makeTree(first, {QStringLiteral("A/IMG_20210101_010101.jpg")}, 1));
    QVERIFY(makeTree(second, {QStringLiteral("B/IMG_20220202_020202.jpg")}, 2));

    // The first run far east of UTC, the second (a little later) far west:
    // the second manifest's local stamp reads a day earlier.
    QVERIFY(sort(dest, first, false, QStringLiteral("Pacific/Kiritimati")).finished);
    const QMap<QString, QString> afterFirst = snapshot(dest, true);
    QTest::qWait(1100); // the second run's time stamps are a later second
    QVERIFY(sort(dest, second, false, QStringLiteral("Pacific/Pago_Pago")).finished);
    QCOMPARE(manifestsIn(dest).size(), 2);
    QVERIFY(snapshot(dest, true) != afterFirst);

    const DriverResult undo = runDriver({QStringLiteral("undo"), QStringLiteral("--dest"), dest});
    QVERIFY(undo.finished);
    QCOMPARE(undo.lines.last(), QStringLiteral("Status: Undo complete — reversed: 1  skipped: 0  failed: 0"));
    QCOMPARE(snapshot(dest, true), afterFirst);
}

void DriverUndoTest::undoTakesThisAccountsNewestRun_data()
{
    QTest::addColumn<int>("aheadSeconds"); // the planted name's stamp against now
    QTest::addColumn<bool>("withEntries");
    QTest::newRow("an empty manifest stamped under a minute ahead") << 45 << false;
    QTest::newRow("a manifest with entries stamped after the run") << 0 << true;
}

// Someone planted a manifest in the destination after this account's run,
// claiming to be from 2099: "undo --dest" still undoes the account's own run.
void DriverUndoTest::undoTakesThisAccountsNewestRun()
{
    QFETCH(int, aheadSeconds);
    QFETCH(bool, withEntries);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dest = dir.filePath(QStringLiteral("dest"));
    QVERIFY(makeTree(src, {QStringLiteral("A/IMG_20210101_010101.jpg")}, 1));
    QVERIFY(QDir().mkpath(dest));
    const QMap<QString, QString> before = snapshot(dest, true);
    QVERIFY(sort(dest, src, false).finished);
    QCOMPARE(manifestsIn(dest).size(), 1);

    QVERIFY(writeFile(dest + QStringLiteral("/Keep/own.jpg"), "someone's photo"));
    QJsonArray entries;
    if (withEntries) {
        entries.append(QJsonObject{{QStringLiteral("op"), QStringLiteral("copy")},
                                   {QStringLiteral("source"), src + QStringLiteral("/A/IMG_20210101_010101.jpg")},
                                   {QStringLiteral("destination"), dest + QStringLiteral("/Keep/own.jpg")},
                                   {QStringLiteral("timestamp"), QStringLiteral("2099-01-01T00:00:00Z")}});
    }
    const QJsonObject planted{{QStringLiteral("runID"), QStringLiteral("2099-01-01T00:00:00")},
                              {QStringLiteral("sourceRoot"), src},
                              {QStringLiteral("destRoot"), dest},
                              {QStringLiteral("entries"), entries}};
    const QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(aheadSeconds + 1);
    const QString name = QStringLiteral("_brindell_undo_")
        + QLocale::c().toString(stamp, QStringLiteral("yyyy-MM-dd_HHmmss")) + QStringLiteral("Z.json");
    if (aheadSeconds == 0)
        QTest::qWait(1100); // the planted stamp is in the past when the undo starts
    QVERIFY(writeFile(dest + QLatin1Char('/') + name, QJsonDocument(planted).toJson()));

    const DriverResult undo = runDriver({QStringLiteral("undo"), QStringLiteral("--dest"), dest});
    QVERIFY(undo.finished);
    QCOMPARE(undo.lines.last(), QStringLiteral("Status: Undo complete — reversed: 1  skipped: 0  failed: 0"));
    QVERIFY(QFileInfo::exists(dest + QStringLiteral("/Keep/own.jpg")));
    QVERIFY(QFile::remove(dest + QStringLiteral("/Keep/own.jpg")));
    QVERIFY(QDir(dest).rmdir(QStringLiteral("Keep")));
    QCOMPARE(snapshot(dest, true), before);
}

void DriverUndoTest::undoNamesTheRunItReverses_data()
{
    QTest::addColumn<bool>("killedRunAfter"); // a later run was killed before it placed a file
    QTest::newRow("its newest run") << false;
    QTest::newRow("a later run killed before its first file") << true;
}

// "undo --dest" says which run it reverses before it starts: after a run
// killed before it recorded a file, that is an earlier run, whose files go
// back while what the killed run left is settled.
void DriverUndoTest::undoNamesTheRunItReverses()
{
    QFETCH(bool, killedRunAfter);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dest = dir.filePath(QStringLiteral("dest"));
    QVERIFY(makeTree(src, {QStringLiteral("A/IMG_20210101_010101.jpg")}, 1));
    QVERIFY(sort(dest, src, false).finished);
    const QStringList manifests = manifestsIn(dest);
    QCOMPARE(manifests.size(), 1);
    const QString runID = runIDOf(dest + QLatin1Char('/') + manifests.first());
    QVERIFY(!runID.isEmpty());
    if (killedRunAfter) {
        UndoManifest header;
        header.runID = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
        header.sourceRoot = src;
        header.destRoot = dest;
        QVERIFY(RunJournal::create(dest, header)); // and left as a kill leaves it
        QCOMPARE(journalNames(dest).size(), 1);
    }

    const DriverResult undo = runDriver({QStringLiteral("undo"), QStringLiteral("--dest"), dest});
    QVERIFY(undo.finished);
    QVERIFY(!undo.lines.isEmpty());
    QCOMPARE(undo.lines.first(), QStringLiteral("Undoing run ") + runID + QStringLiteral(" (") + manifests.first()
                                     + QLatin1Char(')'));
    QCOMPARE(undo.lines.last(), QStringLiteral("Status: Undo complete — reversed: 1  skipped: 0  failed: 0"));
    QCOMPARE(journalNames(dest), QStringList());
}

void DriverUndoTest::manifestNotNotedIsUndoneOnceConfirmed_data()
{
    QTest::addColumn<bool>("confirmed"); // --confirm-foreign given
    QTest::newRow("without the confirmation") << false;
    QTest::newRow("confirmed on the command line") << true;
}

// A move run's manifest that this account's records do not vouch for (its
// records folder was lost or full when the run noted it; here the undo looks
// at other records) is undone from the driver only once the command line
// confirms it: the plan is printed first, then carried out.
void DriverUndoTest::manifestNotNotedIsUndoneOnceConfirmed()
{
    QFETCH(bool, confirmed);
    QTemporaryDir dir;
    QTemporaryDir otherRecords;
    const QString src = dir.filePath(QStringLiteral("src"));
    const QString dest = dir.filePath(QStringLiteral("dest"));
    const QStringList names{QStringLiteral("A/IMG_20210101_010101.jpg"), QStringLiteral("B/IMG_20220202_020202.jpg")};
    QVERIFY(makeTree(src, names, 1));
    const QMap<QString, QString> sourcesBefore = snapshot(src, false);
    const DriverResult run = sort(dest, src, true, {}, {QStringLiteral("verifyAfterCopy=true")});
    QVERIFY(run.finished);
    QCOMPARE(run.lines.filter(QRegularExpression(QStringLiteral("^✓ Moved: "))).size(), 2);
    const QStringList manifests = manifestsIn(dest);
    QCOMPARE(manifests.size(), 1);
    const QString manifest = dest + QLatin1Char('/') + manifests.first();

    QStringList arguments{QStringLiteral("undo"), QStringLiteral("--manifest"), manifest};
    if (confirmed)
        arguments << QStringLiteral("--confirm-foreign");
    const DriverResult undo = runDriver(arguments, {}, otherRecords.path());
    QVERIFY(undo.finished);
    QVERIFY(undo.lines.size() >= 2);
    QCOMPARE(undo.lines.first(), QStringLiteral("Undoing run ") + runIDOf(manifest) + QStringLiteral(" (")
                                     + manifests.first() + QLatin1Char(')'));
    if (!confirmed) {
        QCOMPARE(undo.lines.last(), QStringLiteral("Status: ✗ Undo refused: ") + manifests.first()
                                        + QStringLiteral(" was not written by this account's runs; its undo needs the "
                                                         "confirmation of the folders it names"));
        for (const QString &name : names)
            QVERIFY(!QFileInfo::exists(src + QLatin1Char('/') + name));
        return;
    }
    QCOMPARE(undo.lines.at(1), QStringLiteral("Plan: 2 to put back, 0 copies to remove, 0 to skip"));
    QCOMPARE(undo.lines.filter(QRegularExpression(QStringLiteral("^  into: "))),
             (QStringList{QStringLiteral("  into: ") + src + QStringLiteral("/A"),
                          QStringLiteral("  into: ") + src + QStringLiteral("/B")}));
    QCOMPARE(undo.lines.last(), QStringLiteral("Status: Undo complete — reversed: 2  skipped: 0  failed: 0"));
    QCOMPARE(snapshot(src, false), sourcesBefore);
}

QTEST_GUILESS_MAIN(DriverUndoTest)
#include "tst_driver_undo.moc"
