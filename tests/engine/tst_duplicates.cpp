// Exact duplicates: the keeper order, the groups and their lines, the dry
// run's report, the three duplicate actions, which touch only files that
// this run placed and that still hold the group's bytes, and the counts a run
// publishes in its statistics.

#include "EngineTestSupport.h"
#include "TestFiles.h"
#include "DuplicateDetection.h"

#include "FileHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// Qt Test case: every private slot runs as a test, and a slot with a matching _data slot runs once
// per row that slot adds.
class DuplicatesTest : public QObject
{
    Q_OBJECT

private slots:
    void keeperOrder_data();
    void keeperOrder();
    void groupOfThree();
    void noGroupsMeansOneLineAndNoReport_data();
    void noGroupsMeansOneLineAndNoReport();
    void reportQuotesOnlyFieldsThatNeedIt();
    void reportThatCannotBeWrittenIsLogged();
    void dryRunAppliesNoAction();
    void logActionTouchesNothing();
    void placedDuplicatesAreMovedOrRemoved_data();
    void placedDuplicatesAreMovedOrRemoved();
    void onlyFilesThisRunPlacedAreTouched_data();
    void onlyFilesThisRunPlacedAreTouched();
    void duplicatesStayWhenTheKeptCopyIsMissing();
    void runPublishesItsDuplicateCounts_data();
    void runPublishesItsDuplicateCounts();
};

namespace {

// Gives noon on day d of one fixed month, so a test states a date only by its day number. d must
// be a real day of that month, which is why keeperOrder never passes its 0 ("no date") here.
QDateTime day(int d)
{
    return QDateTime(QDate(2024, 5, d), QTime(12, 0));
}

// Records what reportDuplicates sends through its hooks: each log line in order, and for each
// publish call its path set and group list, one entry per call. The lambdas capture this, so the
// Captured must outlive every call made through the hooks it returned; each test keeps it as a
// local declared before the call.
struct Captured {
    QStringList lines;
    QList<QSet<QString>> publishedPaths;
    QList<QList<DuplicateGroup>> publishedGroups;
    DuplicateHooks hooks()
    {
        DuplicateHooks h;
        h.log = [this](const QString &line) { lines.append(line); };
        h.publish = [this](const QSet<QString> &paths, const QList<DuplicateGroup> &groups) {
            publishedPaths.append(paths);
            publishedGroups.append(groups);
        };
        return h;
    }
};

// Computes the digest the engine itself would give a file holding these bytes. It writes them to a
// file in a throwaway folder and hashes that file with sha256OfFile. The folder is removed on
// return, after the hash is taken.
QString digestOf(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x"));
    writeFile(path, bytes);
    // A failed hash becomes an empty string rather than an error.
    return sha256OfFile(path).value_or(QString());
}

// The digests of a run whose files with one digest were decided one after
// another, digests in map order.
SourceDigests digestsOf(const QMap<QString, QStringList> &groups)
{
    SourceDigests digests;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        // Destinations go in list order under each digest, so a test controls the order in which
        // the step meets a group's files.
        for (const QString &destination : *it)
            digests.add(it.key(), destination);
    }
    return digests;
}

// Every other Options field keeps its default, so each test sets only the dry-run flag and the
// action.
Options optionsFor(bool dryRun, DuplicateAction action)
{
    Options options;
    options.dryRun = dryRun;
    options.duplicateAction = action;
    return options;
}

} // namespace

// Each row gives the paths in the order the step meets them and the order they must come out in.
// Files sort by earliest date first, and a file with no date sorts before any dated one. Ties fall
// to path order.
void DuplicatesTest::keeperOrder_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QList<int>>("days"); // 0: the path has no date
    QTest::addColumn<QStringList>("expected");

    const QString a = QStringLiteral("/d/a.jpg");
    const QString b = QStringLiteral("/d/b.jpg");
    const QString c = QStringLiteral("/d/c.jpg");
    QTest::newRow("earlier date first, whatever the loop order") << QStringList{b, a} << QList<int>{3, 9}
                                                                 << QStringList{b, a};
    QTest::newRow("later-dated file met first") << QStringList{a, b} << QList<int>{9, 3} << QStringList{b, a};
    QTest::newRow("equal dates: smaller path first") << QStringList{c, a, b} << QList<int>{5, 5, 5}
                                                     << QStringList{a, b, c};
    // a has the earliest real date of any row, day 1, yet the undated c still comes first.
    QTest::newRow("no date counts as the earliest") << QStringList{a, c} << QList<int>{1, 0} << QStringList{c, a};
    QTest::newRow("both without date: by path") << QStringList{c, b} << QList<int>{0, 0} << QStringList{b, c};
    // Consistent with a case-sensitive comparison of code units: 'I' (0x49) comes before 'i'
    // (0x69).
    QTest::newRow("upper case sorts before lower case")
        << QStringList{QStringLiteral("/d/img.jpg"), QStringLiteral("/d/IMG.jpg")} << QList<int>{4, 4}
        << QStringList{QStringLiteral("/d/IMG.jpg"), QStringLiteral("/d/img.jpg")};
}

void DuplicatesTest::keeperOrder()
{
    QFETCH(QStringList, paths);
    QFETCH(QList<int>, days);
    QFETCH(QStringList, expected);
    QHash<QString, QDateTime> dates;
    // Only nonzero days enter the hash, so a path with 0 is simply absent, which is how "no date"
    // reaches sortedInKeeperOrder.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (days.at(i) != 0)
            dates.insert(paths.at(i), day(days.at(i)));
    }
    QCOMPARE(sortedInKeeperOrder(paths, dates), expected);

    // The same through the whole step: the first is canonical.
    QMap<QString, QStringList> map{{QString(64, QLatin1Char('a')), paths}};
    Captured captured;
    const DuplicateFindings findings =
        reportDuplicates(digestsOf(map), dates, {}, optionsFor(false, DuplicateAction::log),
                         QStringLiteral("/nonexistent"), captured.hooks());
    QCOMPARE(findings.groups.size(), 1);
    QCOMPARE(findings.groups.first().canonical, expected.first());
    // The duplicates are the rest of the keeper order, in the same order.
    QCOMPARE(findings.groups.first().duplicates, expected.mid(1));
}

void DuplicatesTest::groupOfThree()
{
    QTemporaryDir dest;
    // The log shows only the first 12 characters, "0123456789ab", while the report carries all 64;
    // the distinct prefix makes the cut visible.
    const QString digest = QStringLiteral("0123456789abcdef") + QString(48, QLatin1Char('0'));
    // A digest held by one file forms no group, which is why the first log line counts 1 group,
    // not 2.
    const QString single = QString(64, QLatin1Char('f'));
    const QString p1 = dest.filePath(QStringLiteral("2024/05/IMG_3.jpg"));
    const QString p2 = dest.filePath(QStringLiteral("2024/05/IMG_1.jpg"));
    const QString p3 = dest.filePath(QStringLiteral("2024/06/IMG_2.jpg"));
    const QMap<QString, QStringList> map{{digest, {p1, p2, p3}}, {single, {dest.filePath(QStringLiteral("x.jpg"))}}};
    // p3 has the earliest day, so it is canonical. p1 and p2 tie on day 2, so path order decides:
    // in the same folder, IMG_1 (p2) sorts before IMG_3 (p1), giving duplicates {p2, p1}.
    const QHash<QString, QDateTime> dates{{p1, day(2)}, {p2, day(2)}, {p3, day(1)}};
    Captured captured;
    const DuplicateFindings findings =
        reportDuplicates(digestsOf(map), dates, {}, optionsFor(true, DuplicateAction::log), dest.path(),
                         captured.hooks());

    // On a dry run the report goes to this fixed name in the destination root.
    const QString reportPath = dest.filePath(QStringLiteral("_duplicates_report.csv"));
    // Log sequence: the group count, then a header per group, then one indented "dup:" line per
    // duplicate in keeper order, and the report path last.
    QCOMPARE(captured.lines,
             (QStringList{QStringLiteral("Found 1 duplicate group(s)."),
                          QStringLiteral("Duplicate group sha=0123456789ab count=3 canonical='") + p3 + QLatin1Char('\''),
                          QStringLiteral("  dup: ") + p2, QStringLiteral("  dup: ") + p1,
                          QStringLiteral("Duplicates report written: ") + reportPath}));
    QCOMPARE(findings.groups.size(), 1);
    QCOMPARE(findings.groups.first().canonical, p3);
    QCOMPARE(findings.groups.first().duplicates, (QStringList{p2, p1}));
    // Only the non-canonical paths count as duplicates; the canonical p3 is left out.
    QCOMPARE(findings.duplicatePaths, (QSet<QString>{p1, p2}));
    // Publish is called exactly once, with the same set the findings return.
    QCOMPARE(captured.publishedPaths, QList<QSet<QString>>{findings.duplicatePaths});
    QCOMPARE(captured.publishedGroups.size(), 1);
    QCOMPARE(captured.publishedGroups.first().first().duplicates, (QStringList{p2, p1}));
    // One CSV row per duplicate, each repeating the full digest and the canonical path, under a
    // header row. Every row ends in '\n'.
    QCOMPARE(readFile(reportPath), QByteArray("sha256,canonical,duplicate\n") + (digest + QLatin1Char(',') + p3
                                       + QLatin1Char(',') + p2 + QLatin1Char('\n') + digest + QLatin1Char(',') + p3
                                       + QLatin1Char(',') + p1 + QLatin1Char('\n'))
                                                                                  .toUtf8());
}

// The same checks hold whether or not the run is dry.
void DuplicatesTest::noGroupsMeansOneLineAndNoReport_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("dry run") << true;
    QTest::newRow("real run") << false;
}

void DuplicatesTest::noGroupsMeansOneLineAndNoReport()
{
    QFETCH(bool, dryRun);
    QTemporaryDir dest;
    const QMap<QString, QStringList> map{{QString(64, QLatin1Char('1')), {dest.filePath(QStringLiteral("a.jpg"))}}};
    // Both an empty input and a single-file digest must produce no group.
    for (const QMap<QString, QStringList> &input : {QMap<QString, QStringList>{}, map}) {
        Captured captured;
        const DuplicateFindings findings =
            reportDuplicates(digestsOf(input), {}, {}, optionsFor(dryRun, DuplicateAction::skip), dest.path(),
                             captured.hooks());
        QCOMPARE(captured.lines, QStringList{QStringLiteral("No duplicates detected.")});
        // With no groups, publish is not called at all, not even with empty lists.
        QVERIFY(captured.publishedGroups.isEmpty());
        QVERIFY(findings.groups.isEmpty());
        // Even on a dry run, no report file is created when there is nothing to report.
        QVERIFY(QDir(dest.path()).isEmpty());
    }
}

void DuplicatesTest::reportQuotesOnlyFieldsThatNeedIt()
{
    QTemporaryDir dest;
    const QString digest = QString(64, QLatin1Char('c'));
    const QString keeper = QStringLiteral("/dest/2024/plain.jpg");
    const QString quoted = QStringLiteral("/dest/2024/Say \"cheese\", please.jpg");
    const QString lineBreak = QStringLiteral("/dest/2024/two\nlines.jpg");
    // keeper has day 1, so it is canonical. The later days put the quoted row before the
    // line-break row.
    const QHash<QString, QDateTime> dates{{keeper, day(1)}, {quoted, day(2)}, {lineBreak, day(3)}};
    Captured captured;
    reportDuplicates(digestsOf({{digest, {quoted, lineBreak, keeper}}}), dates, {},
                     optionsFor(true, DuplicateAction::log), dest.path(), captured.hooks());
    // A field is wrapped in double quotes only when it holds a quote, comma or line break. Inner
    // quotes are doubled, and the line break stays literal inside the quotes. The digest and plain
    // paths stay bare.
    QCOMPARE(readFile(dest.filePath(QStringLiteral("_duplicates_report.csv"))),
             QByteArray("sha256,canonical,duplicate\n") + digest.toLatin1()
                 + ",/dest/2024/plain.jpg,\"/dest/2024/Say \"\"cheese\"\", please.jpg\"\n" + digest.toLatin1()
                 + ",/dest/2024/plain.jpg,\"/dest/2024/two\nlines.jpg\"\n");
}

void DuplicatesTest::reportThatCannotBeWrittenIsLogged()
{
    // The destination root is a file: no report can be made under it, as
    // root neither.
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("plain-file"));
    QVERIFY(writeFile(notAFolder, "x"));
    const QString digest = QString(64, QLatin1Char('d'));
    Captured captured;
    // No dates are given, so path order alone picks /d/1.jpg as canonical.
    const DuplicateFindings findings =
        reportDuplicates(digestsOf({{digest, {QStringLiteral("/d/1.jpg"), QStringLiteral("/d/2.jpg")}}}), {}, {},
                         optionsFor(true, DuplicateAction::log), notAFolder, captured.hooks());
    // A failed report still leaves the group found and published.
    QCOMPARE(findings.groups.size(), 1);
    QCOMPARE(captured.publishedGroups.size(), 1);
    // The failure message can carry detail after the fixed prefix, so only the prefix is checked.
    // It must be the last line logged.
    QVERIFY2(captured.lines.last().startsWith(QStringLiteral("Failed writing duplicates report: ")),
             qPrintable(captured.lines.last()));
    // Nothing was created next to the blocking file, hidden files included.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plain-file")});
    QCOMPARE(readFile(notAFolder), QByteArray("x"));
}

void DuplicatesTest::dryRunAppliesNoAction()
{
    QTemporaryDir dest;
    const QByteArray bytes("same bytes");
    const QString digest = digestOf(bytes);
    const QString a = dest.filePath(QStringLiteral("2024/a.jpg"));
    const QString b = dest.filePath(QStringLiteral("2024/b.jpg"));
    QVERIFY(writeFile(a, bytes));
    QVERIFY(writeFile(b, bytes));
    // Every action is tried, and both files are listed as placed with the group's bytes. So only
    // the dry-run flag can be what keeps them in place.
    for (const DuplicateAction action : allDuplicateActions) {
        Captured captured;
        reportDuplicates(digestsOf({{digest, {a, b}}}), {}, {{a, digest}, {b, digest}}, optionsFor(true, action),
                         dest.path(), captured.hooks());
        QVERIFY(QFile::exists(a));
        QVERIFY(QFile::exists(b));
        // A dry run does not even create the _Duplicates folder.
        QVERIFY(!QFileInfo::exists(dest.filePath(QStringLiteral("_Duplicates"))));
        // Each dry run still writes its report, whatever the action.
        QVERIFY(captured.lines.last().startsWith(QStringLiteral("Duplicates report written: ")));
    }
}

void DuplicatesTest::logActionTouchesNothing()
{
    QTemporaryDir dest;
    const QByteArray bytes("same bytes");
    const QString digest = digestOf(bytes);
    const QString a = dest.filePath(QStringLiteral("a.jpg"));
    const QString b = dest.filePath(QStringLiteral("b.jpg"));
    QVERIFY(writeFile(a, bytes));
    QVERIFY(writeFile(b, bytes));
    Captured captured;
    reportDuplicates(digestsOf({{digest, {a, b}}}), {}, {{a, digest}, {b, digest}},
                     optionsFor(false, DuplicateAction::log), dest.path(), captured.hooks());
    // A non-dry run ends with this line instead of writing a report.
    QCOMPARE(captured.lines.last(), QStringLiteral("Duplicate report generation skipped (not a dry run)."));
    // The folder holds exactly the two files: no report and no _Duplicates folder.
    QCOMPARE(QDir(dest.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
}

void DuplicatesTest::placedDuplicatesAreMovedOrRemoved_data()
{
    QTest::addColumn<DuplicateAction>("action");
    QTest::newRow("move to _Duplicates") << DuplicateAction::moveToBin;
    QTest::newRow("skip duplicate") << DuplicateAction::skip;
}

void DuplicatesTest::placedDuplicatesAreMovedOrRemoved()
{
    QFETCH(DuplicateAction, action);
    QTemporaryDir dest;
    const QByteArray bytes("identical photo");
    const QString digest = digestOf(bytes);
    const QString keeper = dest.filePath(QStringLiteral("2024/01/IMG_0001.JPG"));
    const QString dup = dest.filePath(QStringLiteral("2024/02/IMG_0001.JPG"));
    QVERIFY(writeFile(keeper, bytes));
    QVERIFY(writeFile(dup, bytes));
    // "_Duplicates" already holds a file of that name: it is not replaced.
    const QString older = dest.filePath(QStringLiteral("_Duplicates/IMG_0001.JPG"));
    QVERIFY(writeFile(older, "older duplicate"));
    // keeper has the earlier day, so it is canonical even though it is listed second.
    const QHash<QString, QDateTime> dates{{keeper, day(1)}, {dup, day(2)}};
    Captured captured;
    // dup is in the placed set and its bytes still match the group, so either action may act on
    // it.
    reportDuplicates(digestsOf({{digest, {dup, keeper}}}), dates, {{keeper, digest}, {dup, QString()}},
                     optionsFor(false, action), dest.path(), captured.hooks());

    QCOMPARE(readFile(keeper), bytes);
    QVERIFY(!QFileInfo::exists(dup));
    QCOMPARE(readFile(older), QByteArray("older duplicate"));
    // The bin already has IMG_0001.JPG, so the moved file gets " (1)" before its extension.
    const QString numbered = dest.filePath(QStringLiteral("_Duplicates/IMG_0001 (1).JPG"));
    if (action == DuplicateAction::moveToBin) {
        QCOMPARE(readFile(numbered), bytes);
        // The log line names only the file name, not its folder.
        QVERIFY(captured.lines.contains(QStringLiteral("♻ Moved duplicate to _Duplicates: IMG_0001.JPG")));
    } else {
        // The skip action deletes the duplicate outright; nothing lands in the bin.
        QVERIFY(!QFileInfo::exists(numbered));
        QVERIFY(captured.lines.contains(QStringLiteral("♻ Removed duplicate: IMG_0001.JPG")));
    }
    // Acting on duplicates does not stop the non-dry-run report line from coming last.
    QCOMPARE(captured.lines.last(), QStringLiteral("Duplicate report generation skipped (not a dry run)."));
}

void DuplicatesTest::onlyFilesThisRunPlacedAreTouched_data()
{
    // What a duplicate's planned path may hold after the copy step, and
    // whether the action may touch it.
    QTest::addColumn<DuplicateAction>("action");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("acted");
    const QList<std::pair<const char *, DuplicateAction>> actions{{"move to _Duplicates", DuplicateAction::moveToBin},
                                                                  {"skip duplicate", DuplicateAction::skip}};
    // The five situations run for both actions; only an overwrite lets the action act.
    for (const auto &[name, action] : actions) {
        // Conflict policy skip: an older, unrelated file sat on the planned
        // path and the copy was skipped.
        QTest::addRow("%s, conflict skipped", name) << action << QStringLiteral("skipped") << false;
        // Conflict policy rename: the copy went to "name (1).ext"; the
        // planned path still holds the older file.
        QTest::addRow("%s, conflict renamed", name) << action << QStringLiteral("renamed") << false;
        // Move mode with a weak date: the file stayed in its source folder.
        QTest::addRow("%s, left in place", name) << action << QStringLiteral("leftInPlace") << false;
        // Placed by this run, then changed before the end of the run.
        QTest::addRow("%s, changed after placing", name) << action << QStringLiteral("changed") << false;
        // Conflict policy overwrite: the run's file replaced the older one.
        QTest::addRow("%s, overwritten", name) << action << QStringLiteral("overwritten") << true;
    }
}

void DuplicatesTest::onlyFilesThisRunPlacedAreTouched()
{
    QFETCH(DuplicateAction, action);
    QFETCH(QString, situation);
    QFETCH(bool, acted);
    QTemporaryDir dest;
    QTemporaryDir src;
    const QByteArray photo("photo taken twice");
    const QByteArray unrelated("another camera's IMG_0001");
    const QString digest = digestOf(photo);
    const QString keeper = dest.filePath(QStringLiteral("2024/05/01/IMG_0001.JPG"));
    const QString planned = dest.filePath(QStringLiteral("2024/05/02/IMG_0001.JPG"));
    const QString renamed = dest.filePath(QStringLiteral("2024/05/02/IMG_0001 (1).JPG"));
    QVERIFY(writeFile(keeper, photo));
    // placed starts with the keeper alone. Each branch then sets what the planned path holds and
    // whether the run counts it as placed.
    PlacedFiles placed{{keeper, digest}};
    if (situation == QLatin1String("skipped")) {
        QVERIFY(writeFile(planned, unrelated));
    } else if (situation == QLatin1String("renamed")) {
        QVERIFY(writeFile(planned, unrelated));
        // The run placed the photo at the renamed path, but the group lists the planned path,
        // which still holds the unrelated file.
        QVERIFY(writeFile(renamed, photo));
        placed.insert(renamed, digest);
    } else if (situation == QLatin1String("leftInPlace")) {
        QVERIFY(writeFile(planned, unrelated));
        // The photo stays in the source folder; the planned path keeps its unrelated content and
        // is not in placed.
        QVERIFY(writeFile(src.filePath(QStringLiteral("IMG_0001.JPG")), photo));
    } else if (situation == QLatin1String("changed")) {
        QVERIFY(writeFile(planned, "edited after the copy"));
        // The path is in placed, but its bytes no longer match the group digest.
        placed.insert(planned, digest);
    } else {
        QVERIFY(writeFile(planned, photo));
        placed.insert(planned, digest);
    }
    // Snapshot taken so the test can prove later that the planned path was not changed.
    const QByteArray before = readFile(planned);
    // keeper's earlier day makes it canonical, so planned is the duplicate the action considers.
    const QHash<QString, QDateTime> dates{{keeper, day(1)}, {planned, day(2)}};
    Captured captured;
    reportDuplicates(digestsOf({{digest, {keeper, planned}}}), dates, placed, optionsFor(false, action), dest.path(),
                     captured.hooks());

    QCOMPARE(readFile(keeper), photo);
    if (situation == QLatin1String("renamed"))
        QCOMPARE(readFile(renamed), photo);
    // The bin is empty beforehand, so a move would keep the plain name with no number.
    const bool binHasIt = QFileInfo::exists(dest.filePath(QStringLiteral("_Duplicates/IMG_0001.JPG")));
    if (acted) {
        QVERIFY(!QFileInfo::exists(planned));
        QCOMPARE(binHasIt, action == DuplicateAction::moveToBin);
    } else {
        QCOMPARE(readFile(planned), before);
        QVERIFY(!binHasIt);
        // Every refused case logs the same reason, the changed one included.
        QVERIFY(captured.lines.contains(
            QStringLiteral("⚠ Duplicate left in place (not the file this run placed): IMG_0001.JPG")));
    }
}

void DuplicatesTest::duplicatesStayWhenTheKeptCopyIsMissing()
{
    // The canonical path holds an unrelated file (its copy was skipped), so
    // removing the placed duplicate would leave the photo nowhere in the
    // destination.
    QTemporaryDir dest;
    const QByteArray photo("photo");
    const QString digest = digestOf(photo);
    const QString keeper = dest.filePath(QStringLiteral("a/IMG_1.JPG"));
    const QString dup = dest.filePath(QStringLiteral("b/IMG_1.JPG"));
    // The canonical path holds bytes unlike the group's and is not in placed. Only the duplicate
    // is.
    QVERIFY(writeFile(keeper, "unrelated"));
    QVERIFY(writeFile(dup, photo));
    const QHash<QString, QDateTime> dates{{keeper, day(1)}, {dup, day(2)}};
    Captured captured;
    // keeper is canonical by date, so the step may not remove dup. It refuses with a different
    // reason than when the duplicate itself fails the check.
    reportDuplicates(digestsOf({{digest, {keeper, dup}}}), dates, {{dup, digest}},
                     optionsFor(false, DuplicateAction::skip), dest.path(), captured.hooks());
    QCOMPARE(readFile(dup), photo);
    QVERIFY(captured.lines.contains(QStringLiteral("⚠ Duplicate left in place (the copy to keep is missing): IMG_1.JPG")));
}

void DuplicatesTest::runPublishesItsDuplicateCounts_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<bool>("perceptual");
    QTest::addColumn<qint64>("nearPairs");
    // Three identical images make 3 near pairs, every pairing of three files (3 × 2 / 2 = 3).
    QTest::newRow("dry run, perceptual hashes") << true << true << qint64(3);
    // With perceptual hashing off, no near pairs are counted.
    QTest::newRow("real run, exact only") << false << false << qint64(0);
}

void DuplicatesTest::runPublishesItsDuplicateCounts()
{
    QFETCH(bool, dryRun);
    QFETCH(bool, perceptual);
    QFETCH(qint64, nearPairs);
    QTemporaryDir source;
    QTemporaryDir dest;
    // A gradient gives the JPEG varied content that a decoder can read back.
    QImage image(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, qRgb(x * 8, y * 8, 128));
    }
    const QString first = source.filePath(QStringLiteral("a/IMG_1.jpg"));
    // QImage::save does not create folders, so the folder is made first.
    QVERIFY(QDir().mkpath(source.filePath(QStringLiteral("a"))));
    QVERIFY(image.save(first, "JPEG"));
    // Three files with the same bytes: one group with two extra copies.
    QVERIFY(writeFile(source.filePath(QStringLiteral("b/IMG_2.jpg")), readFile(first)));
    QVERIFY(writeFile(source.filePath(QStringLiteral("c/IMG_3.jpg")), readFile(first)));

    Options options;
    options.dryRun = dryRun;
    options.usePerceptualHash = perceptual;
    options.useExifToolForImages = false;
    options.duplicateAction = DuplicateAction::log;
    OrganizerEngine engine;
    // The spy is attached before the run so it records every statistics signal.
    QSignalSpy stats(&engine, &OrganizerEngine::libraryStatsChanged);
    QVERIFY(EngineTest::runToEnd(engine, {source.path()}, dest.path(), options));
    QCOMPARE(engine.libraryStats().totalFiles, 3);
    // Three identical files make one group with one keeper, so 3 - 1 = 2 duplicates.
    QCOMPARE(engine.libraryStats().duplicateCount, 2);
    QCOMPARE(engine.libraryStats().nearDupCount, nearPairs);
    QCOMPARE(engine.duplicateGroups().size(), 1);
    QVERIFY(stats.count() >= 2); // the loop's statistics, then the completed ones
}

// Generates main, which runs every test slot under a non-GUI application. The moc include that
// follows supplies the meta-object code for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(DuplicatesTest)
#include "tst_duplicates.moc"
