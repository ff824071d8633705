// The two pre-run sheets: the exact bullets and settings rows for each mix of
// mode, verification, hashing and estimate; the texts that must match what
// the engine does; the estimate arriving while open; one signal per control;
// Return presses nothing and Esc cancels.

#include "DryRunConfirmSheet.h"
#include "FlatButton.h"
#include "PreRunTexts.h"
#include "ReadingOrder.h"
#include "RunSummaryView.h"
#include "Screenshot.h"
#include "Theme.h"
#include "Animations.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>

// Registers DestinationPresence so that it can be a column type in the data-driven tests.
Q_DECLARE_METATYPE(DestinationPresence)

namespace {

// Short keys for the bullets and rows the table expects.
const QHash<QString, QString> bulletTexts{
    {"copy", "Source files will be COPIED — originals remain untouched"},
    {"move", "Source files will be MOVED — originals deleted after a successful copy; files with uncertain dates "
             "stay where they are"},
    {"folders", "Destination folders created automatically using your naming style"},
    {"noReports", "No report files are written — _preview_plan.csv and _duplicates_report.csv come from a Dry Run"},
    {"verifyCopy", "Each copied file is verified — SHA-256 compared between source and destination"},
    {"verifyMove", "Each moved file is verified — SHA-256 compared before its original is deleted"},
    {"undo", "An undo manifest is saved — you can fully reverse this run at any time"},
    {"eye", "Shows every file move before it happens — no files are copied, moved, or deleted"},
    {"csv", "Exports a _preview_plan.csv to your destination folder so you can review the full plan in "
            "LibreOffice Calc or any spreadsheet"},
    {"dupReport", "Generates a _duplicates_report.csv listing any exact duplicate files found"},
    {"zero", "Zero risk — your original photos are completely untouched"},
    {"noUndo", "No undo needed — nothing was done"},
};

// Expected settings rows in the same "Label=Value" form that rowTextsOf builds. The trailing "!"
// on the move mode row marks a warning row.
const QHash<QString, QString> rowTexts{
    {"src", "Source=DCIM"},
    {"dst", "Destination=Sorted"},
    {"calc", "Files to process=Calculating…"},
    {"files", "Files to process=12345 files · 8.64 GB"},
    {"time", "Estimated time=59s"},
    {"style", "Naming style=Clean date"},
    {"types", "File types=IMG"},
    {"conflict", "On conflict=Rename"},
    {"copyMode", "Mode=COPY originals (safe)"},
    {"moveMode", "Mode=MOVE originals (destructive)!"},
    {"hash", "Duplicate detection=SHA-256 enabled"},
    {"verify", "Copy verification=Enabled"},
};

// Turns a comma list of keys into the expected texts, in key order, so that comparisons check
// order as well as content. Empty pieces are skipped, so a trailing comma in a table entry is
// harmless. An unknown key aborts the whole run through qFatal, so a typo in a table cannot pass
// unnoticed.
QStringList expand(const QString &keys, const QHash<QString, QString> &table)
{
    QStringList out;
    for (const QString &key : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!table.contains(key))
            qFatal("unknown key %s", qPrintable(key));
        out.append(table.value(key));
    }
    return out;
}

// Keeps only each bullet's text, dropping colour and icon, which bulletsAndRows checks on its own.
QStringList bulletTextsOf(const QList<PreRunBullet> &bullets)
{
    QStringList out;
    for (const PreRunBullet &b : bullets)
        out.append(b.text);
    return out;
}

// "Label=Value", with "!" after a warning row.
QStringList rowTextsOf(const QList<PreRunSettingRow> &rows)
{
    QStringList out;
    for (const PreRunSettingRow &r : rows)
        out.append(r.label + QLatin1Char('=') + r.value + (r.isWarning ? QStringLiteral("!") : QString()));
    return out;
}

// Options with every optional row off but the three the table varies.
Options baseOptions(bool move, bool verify, bool hash)
{
    // A real run. Mode, verification and hashing come from the caller.
    Options o;
    o.dryRun = false;
    o.moveOriginalsWhenReliable = move;
    o.verifyAfterCopy = verify;
    o.computeHashForDuplicates = hash;
    // Pairs, date sync and sidecars are off so that their optional rows never appear in
    // bulletsAndRows.
    o.keepRawJpegPairs = false;
    o.syncFSDates = false;
    o.moveSidecars = false;
    // Images and videos without "other" gives the file types value "IMG", since videos are never
    // named (see fileTypes).
    o.includeImages = true;
    o.includeVideos = true;
    o.includeOther = false;
    // Fixed to give the "Naming style=Clean date" and "On conflict=Rename" rows.
    o.namingStyle = NamingStyle::cleanDate;
    o.conflictPolicy = ConflictPolicy::rename;
    return o;
}

// 12345 files, 8,640,000,000 bytes and 59.9 seconds, shown as "12345 files · 8.64 GB" and "59s":
// the seconds are cut, not rounded.
const RunEstimate sampleEstimate{12345, 8'640'000'000, 59.9};

// Screenshots go under the build's binary directory, named by a compile-time macro.
QString screenshotDir()
{
    return QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");
}

} // namespace

class TestPreRunSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bulletsAndRows_data();
    void bulletsAndRows();
    void optionalRows_data();
    void optionalRows();
    void stepsThatChangeTheCopiesAreNamed_data();
    void stepsThatChangeTheCopiesAreNamed();
    void bulletsFollowTheEngine_data();
    void bulletsFollowTheEngine();
    void sourceAndDestinationNames_data();
    void sourceAndDestinationNames();
    void fileTypes_data();
    void fileTypes();
    void estimateTexts_data();
    void estimateTexts();
    void estimateArrivesWhileOpen();
    void dryRunSaysWhatItFindsAtTheDestination_data();
    void dryRunSaysWhatItFindsAtTheDestination();
    void summarySaysWhatItFindsAtTheDestination_data();
    void summarySaysWhatItFindsAtTheDestination();
    void keyboardLeavesADisabledRunNowForCancel_data();
    void keyboardLeavesADisabledRunNowForCancel();
    void everyTabStopIsNamed_data();
    void everyTabStopIsNamed();
    void summaryControls_data();
    void summaryControls();
    void dryRunControls_data();
    void dryRunControls();
    void returnPressesNothing();
    void longTextsWrapAtMinimumSize();
    void opensOnItsActionWithinTheScreen_data();
    void opensOnItsActionWithinTheScreen();
    void screenshots();
};

void TestPreRunSheets::initTestCase()
{
    // Applies the application's look before any sheet is built, and turns animations off so that
    // sizes and focus are final without waiting.
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

void TestPreRunSheets::bulletsAndRows_data()
{
    // The four inputs, then the expected summary bullets and rows and the dry-run bullets and
    // rows, each as a comma list of keys.
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("verify");
    QTest::addColumn<bool>("hash");
    QTest::addColumn<bool>("withEstimate");
    QTest::addColumn<QString>("summaryBullets");
    QTest::addColumn<QString>("summaryRows");
    QTest::addColumn<QString>("dryBullets");
    QTest::addColumn<QString>("dryRows");

    // Source and destination always lead the rows.
    const QString c = "src,dst,";
    // Naming style, file types and conflict always follow the estimate rows.
    const QString tail = "style,types,conflict,";
    // mode × verification × hashing × estimate.
    for (bool move : {false, true}) {
        for (bool verify : {false, true}) {
            for (bool hash : {false, true}) {
                for (bool est : {false, true}) {
                    // A name such as "copy verify=1 hash=0 estimate=0", unique for each of the 16
                    // rows.
                    const QString name = QString("%1 verify=%2 hash=%3 estimate=%4")
                                             .arg(move ? "move" : "copy").arg(verify).arg(hash).arg(est);
                    // The summary bullets in order: the mode bullet, folders and no reports, then
                    // the verify bullet matching the mode when verification is on, and always undo
                    // last.
                    QString sb = move ? "move,folders,noReports," : "copy,folders,noReports,";
                    if (verify)
                        sb += move ? "verifyMove," : "verifyCopy,";
                    sb += "undo";
                    // The trailing rows: the mode row, then duplicate detection when hashing, then
                    // verification when on, in that order.
                    QString extra = QString(move ? "moveMode," : "copyMode,") + (hash ? "hash," : "")
                        + (verify ? "verify," : "");
                    // Without an estimate the summary still shows the files row, as
                    // "Calculating…". For example, copy with verify, no hash and no estimate gives
                    // src, dst, calc, style, types, conflict, copyMode, verify.
                    const QString sr = c + (est ? "files,time," : "calc,") + tail + extra;
                    // The dry run promises the duplicates report only when hashing is on, and it
                    // never names verification or the mode.
                    const QString db = QString("eye,csv,") + (hash ? "dupReport," : "") + "zero,noUndo";
                    // Unlike the summary, the dry-run sheet leaves out the files and time rows
                    // entirely until an estimate exists.
                    const QString dr = c + (est ? "files,time," : "") + tail + extra;
                    QTest::newRow(qPrintable(name)) << move << verify << hash << est << sb << sr << db << dr;
                }
            }
        }
    }
}

void TestPreRunSheets::bulletsAndRows()
{
    QFETCH(bool, move);
    QFETCH(bool, verify);
    QFETCH(bool, hash);
    QFETCH(bool, withEstimate);
    QFETCH(QString, summaryBullets);
    QFETCH(QString, summaryRows);
    QFETCH(QString, dryBullets);
    QFETCH(QString, dryRows);

    const Options options = baseOptions(move, verify, hash);
    // An estimate for half the rows, none for the rest.
    const std::optional<RunEstimate> estimate = withEstimate ? std::optional(sampleEstimate) : std::nullopt;
    const QStringList sources{QStringLiteral("/media/card/DCIM")};
    const QString dest = QStringLiteral("/home/ada/Pictures/Sorted/");

    // Built with no parent and never shown; the accessors give the content without drawing.
    RunSummaryView summary(sources, dest, options, nullptr, estimate);
    QCOMPARE(bulletTextsOf(summary.shownBullets()), expand(summaryBullets, bulletTexts));
    QCOMPARE(rowTextsOf(summary.shownRows()), expand(summaryRows, rowTexts));
    // The warning box appears in move mode only.
    QCOMPARE(summary.warningBoxShown(), move);
    // The subtitle's verb follows the mode.
    QCOMPARE(summary.subtitle(), QStringLiteral("Files will be sorted and %1 to your destination folder.")
                                     .arg(move ? "moved" : "copied"));

    DryRunConfirmSheet dry(sources, dest, options, 0, nullptr, estimate);
    QCOMPARE(bulletTextsOf(dry.shownBullets()), expand(dryBullets, bulletTexts));
    QCOMPARE(rowTextsOf(dry.shownRows()), expand(dryRows, rowTexts));
    // The dry-run sheet never shows the warning box, even with move options.
    QVERIFY(!dry.warningBoxShown());

    // The colours that mark move mode.
    const PreRunBullet first = summary.shownBullets().first();
    // The first bullet is the mode bullet, and its colour and icon change with the mode.
    QCOMPARE(first.colorHex, QString(move ? "FF8C00" : "F5C518"));
    QCOMPARE(first.icon, QString(move ? "arrow.right.square.fill" : "doc.on.doc"));
}

void TestPreRunSheets::optionalRows_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("pairs");
    QTest::addColumn<bool>("sync");
    QTest::addColumn<bool>("network");
    QTest::addColumn<qint64>("rules");
    QTest::addColumn<QStringList>("summaryTail"); // the rows after "Mode"
    QTest::addColumn<QStringList>("dryTail");

    // Pairs add their row after duplicate detection in both sheets.
    QTest::newRow("pairs are counted, not kept together")
        << false << true << false << false << qint64(0)
        << QStringList{"Duplicate detection=SHA-256 enabled", "RAW + JPEG pairs=Counted — each file dated on its own"}
        << QStringList{"Duplicate detection=SHA-256 enabled", "RAW + JPEG pairs=Counted — each file dated on its own"};
    // Date sync is applied in copy mode.
    QTest::newRow("date sync in copy mode")
        << false << false << true << false << qint64(0)
        << QStringList{"Duplicate detection=SHA-256 enabled", "Sync FS dates=Enabled"}
        << QStringList{"Duplicate detection=SHA-256 enabled", "Sync FS dates=Enabled"};
    // In move mode the sync row stays, but says it is not applied.
    QTest::newRow("no date sync in move mode")
        << true << false << true << false << qint64(0)
        << QStringList{"Duplicate detection=SHA-256 enabled", "Sync FS dates=Not applied in move mode"}
        << QStringList{"Duplicate detection=SHA-256 enabled", "Sync FS dates=Not applied in move mode"};
    // Network storage changes only the dry-run sheet, which then skips the digests; the run
    // summary still shows hashing as enabled.
    QTest::newRow("a dry run on network storage takes no digests")
        << false << false << false << true << qint64(0)
        << QStringList{"Duplicate detection=SHA-256 enabled"}
        << QStringList{"Duplicate detection=Skipped on network storage"};
    // A rename rule count above zero adds a row to the dry-run sheet only.
    QTest::newRow("one rename rule, dry-run sheet only")
        << false << false << false << false << qint64(1)
        << QStringList{"Duplicate detection=SHA-256 enabled"}
        << QStringList{"Duplicate detection=SHA-256 enabled", "Rename rules=1 active rule(s)"};
    // All optional rows at once, in the order pairs, sync, rules.
    QTest::newRow("every optional row, in table order")
        << false << true << true << false << qint64(3)
        << QStringList{"Duplicate detection=SHA-256 enabled", "RAW + JPEG pairs=Counted — each file dated on its own",
                       "Sync FS dates=Enabled"}
        << QStringList{"Duplicate detection=SHA-256 enabled", "RAW + JPEG pairs=Counted — each file dated on its own",
                       "Sync FS dates=Enabled", "Rename rules=3 active rule(s)"};
}

void TestPreRunSheets::optionalRows()
{
    QFETCH(bool, move);
    QFETCH(bool, pairs);
    QFETCH(bool, sync);
    QFETCH(bool, network);
    QFETCH(qint64, rules);
    QFETCH(QStringList, summaryTail);
    QFETCH(QStringList, dryTail);

    // Verification off and hashing on, so the rows after "Mode" begin with duplicate detection.
    Options o = baseOptions(move, false, true);
    o.keepRawJpegPairs = pairs;
    o.syncFSDates = sync;
    o.storageIsNetwork = network;
    // The inputs are the sources, the destination, the options, no estimate, and the rename rule
    // count from the table.
    PreRunInputs inputs{{"/a/DCIM"}, "/b/Sorted", o, std::nullopt, rules};

    // Returns the rows after the first "Mode=" row. If none is found it returns an empty list,
    // which then fails every expectation here, since none is empty.
    auto tailAfterMode = [](const QList<PreRunSettingRow> &rows) {
        const QStringList all = rowTextsOf(rows);
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i].startsWith(QLatin1String("Mode=")))
                return all.mid(i + 1);
        }
        return QStringList{};
    };
    QCOMPARE(tailAfterMode(preRunSettingsRows(inputs, PreRunSheetKind::runSummary)), summaryTail);
    QCOMPARE(tailAfterMode(preRunSettingsRows(inputs, PreRunSheetKind::dryRun)), dryTail);
    // The duplicates report is promised exactly when a dry run writes it.
    const bool reportPromised = bulletTextsOf(dryRunBullets(o)).contains(bulletTexts.value("dupReport"));
    // With network storage no report bullet; otherwise it is there.
    QCOMPARE(reportPromised, !network);
}

void TestPreRunSheets::stepsThatChangeTheCopiesAreNamed_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("stripGPS");
    QTest::addColumn<bool>("stripAll");
    QTest::addColumn<bool>("heic");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("none") << false << false << false << false << QStringList{};
    // The GPS strip covers both the copies and their sidecars.
    QTest::newRow("GPS strip") << false << true << false << false
                               << QStringList{"Strip GPS=Location removed from the copies and their .xmp sidecars"};
    // With both strip options on, only the full strip row appears, and it says sidecars are not
    // carried.
    QTest::newRow("full strip wins over the GPS strip, and HEIC to JPEG")
        << false << true << true << true
        << QStringList{"Strip metadata=All metadata removed from the copies; sidecars not carried",
                       "HEIC to JPEG=HEIC photos copied as JPEG"};
    // In move mode both rows remain but say they are not applied.
    QTest::newRow("move mode changes no file") << true << true << false << true
                                               << QStringList{"Strip GPS=Not applied in move mode",
                                                              "HEIC to JPEG=Not applied in move mode"};
}

// The options that change the copies' bytes are named in both sheets, so
// that no one starts a run unaware that the copies will differ.
void TestPreRunSheets::stepsThatChangeTheCopiesAreNamed()
{
    QFETCH(bool, move);
    QFETCH(bool, stripGPS);
    QFETCH(bool, stripAll);
    QFETCH(bool, heic);
    QFETCH(QStringList, named);
    // Verification and hashing off, so only the options this table varies add rows.
    Options o = baseOptions(move, false, false);
    o.stripGPS = stripGPS;
    o.stripAllMetadata = stripAll;
    o.convertHEICToJPEG = heic;
    // Both sheet kinds must name the same steps.
    for (const PreRunSheetKind kind : {PreRunSheetKind::runSummary, PreRunSheetKind::dryRun}) {
        QStringList found;
        // Only the strip and HEIC rows are kept, in the order the sheet lists them, so the
        // comparison checks order too.
        for (const QString &text : rowTextsOf(preRunSettingsRows({{"/a"}, "/b", o, std::nullopt, 0}, kind))) {
            if (text.startsWith(QLatin1String("Strip ")) || text.startsWith(QLatin1String("HEIC to JPEG=")))
                found.append(text);
        }
        QCOMPARE(found, named);
    }
}

void TestPreRunSheets::bulletsFollowTheEngine_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<ConflictPolicy>("policy");
    QTest::addColumn<bool>("sidecars");
    QTest::addColumn<QString>("undoBullet");

    // The undo bullet changes only under Overwrite, whatever the mode and sidecar settings.
    QTest::newRow("copy, rename, no sidecars") << false << ConflictPolicy::rename << false
                                               << bulletTexts.value("undo");
    // Sidecar copies are recorded with their photo and undone with it.
    QTest::newRow("copy with sidecars") << false << ConflictPolicy::skip << true << bulletTexts.value("undo");
    QTest::newRow("overwrite")
        << true << ConflictPolicy::overwrite << true
        << "An undo manifest is saved — you can reverse this run later, but files replaced under Overwrite cannot "
           "be restored";
    QTest::newRow("overwrite and sidecars")
        << false << ConflictPolicy::overwrite << true
        << "An undo manifest is saved — you can reverse this run later, but files replaced under Overwrite cannot "
           "be restored";
    QTest::newRow("a move with sidecars") << true << ConflictPolicy::rename << true << bulletTexts.value("undo");
}

void TestPreRunSheets::bulletsFollowTheEngine()
{
    QFETCH(bool, move);
    QFETCH(ConflictPolicy, policy);
    QFETCH(bool, sidecars);
    QFETCH(QString, undoBullet);

    // Verification and hashing on, so every optional bullet is present and the undo bullet is
    // last.
    Options o = baseOptions(move, true, true);
    o.conflictPolicy = policy;
    o.moveSidecars = sidecars;
    const QList<PreRunBullet> bullets = whatWillHappenBullets(o);
    // The last bullet is always the undo bullet.
    QCOMPARE(bullets.last().text, undoBullet);
    // No bullet of a real run promises the dry-run reports, and "Overwrite"
    // keeps the ordinary colours.
    for (const PreRunBullet &b : bullets)
        QVERIFY2(!b.text.contains(QLatin1String("are exported")), qPrintable(b.text));
    // The run summary's rows for the same options.
    const QList<PreRunSettingRow> rows = preRunSettingsRows({{"/a"}, "/b", o, std::nullopt, 0},
                                                            PreRunSheetKind::runSummary);
    for (const PreRunSettingRow &r : rows)
        QCOMPARE(r.isWarning, r.label == QLatin1String("Mode") && move);
}

void TestPreRunSheets::sourceAndDestinationNames_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("sourceText");
    QTest::addColumn<QString>("destText");

    // Each side shows only its last path part.
    QTest::newRow("one card") << QStringList{"/media/EOS/DCIM"} << "/home/a/Sorted" << "DCIM" << "Sorted";
    // Trailing slashes, even doubled ones, are dropped before the last part is taken.
    QTest::newRow("trailing slashes") << QStringList{"/media/EOS/DCIM/"} << "/home/a/Sorted//" << "DCIM" << "Sorted";
    // Two or more sources are counted as folders instead of named.
    QTest::newRow("two sources") << QStringList{"/a", "/b"} << "/x" << "2 folders" << "x";
    // No source also takes the counted form, "0 folders".
    QTest::newRow("no source") << QStringList{} << "/x" << "0 folders" << "x";
    // The root stays "/" on both sides.
    QTest::newRow("root") << QStringList{"/"} << "/" << "/" << "/";
    // A relative name stands as it is, and an empty destination gives an empty value.
    QTest::newRow("relative name") << QStringList{"Photos"} << "" << "Photos" << "";
}

void TestPreRunSheets::sourceAndDestinationNames()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, dest);
    QFETCH(QString, sourceText);
    QFETCH(QString, destText);
    for (PreRunSheetKind kind : {PreRunSheetKind::runSummary, PreRunSheetKind::dryRun}) {
        // Default options and no estimate, so rows 0 and 1 are source and destination in both
        // sheet kinds.
        const QList<PreRunSettingRow> rows = preRunSettingsRows({sources, dest, Options{}, std::nullopt, 0}, kind);
        QCOMPARE(rows.at(0).value, sourceText);
        QCOMPARE(rows.at(1).value, destText);
    }
}

void TestPreRunSheets::fileTypes_data()
{
    QTest::addColumn<bool>("images");
    QTest::addColumn<bool>("videos");
    QTest::addColumn<bool>("other");
    QTest::addColumn<QString>("text");
    // Videos are never named, so they add nothing to the value. Images and other are joined with "
    // · ".
    QTest::newRow("images and other") << true << false << true << "IMG · OTHER";
    QTest::newRow("all three") << true << true << true << "IMG · OTHER";
    QTest::newRow("images") << true << true << false << "IMG";
    QTest::newRow("other") << false << false << true << "OTHER";
    // Videos alone, or nothing at all, leave the value empty, but the row itself remains.
    QTest::newRow("videos alone") << false << true << false << "";
    QTest::newRow("none") << false << false << false << "";
}

void TestPreRunSheets::fileTypes()
{
    QFETCH(bool, images);
    QFETCH(bool, videos);
    QFETCH(bool, other);
    QFETCH(QString, text);
    Options o;
    o.includeImages = images;
    o.includeVideos = videos;
    o.includeOther = other;
    for (PreRunSheetKind kind : {PreRunSheetKind::runSummary, PreRunSheetKind::dryRun}) {
        const QStringList rows = rowTextsOf(preRunSettingsRows({{"/a"}, "/b", o, std::nullopt, 0}, kind));
        // contains is used, so only the row's presence is checked, not its position.
        QVERIFY2(rows.contains("File types=" + text), qPrintable(rows.join(" | ")));
    }
}

void TestPreRunSheets::estimateTexts_data()
{
    QTest::addColumn<qint64>("files");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("filesText");
    QTest::addColumn<QString>("timeText");
    QTest::addColumn<qint64>("sidecars");
    QTest::addColumn<qint64>("heldBack"); // sidecars a copy that strips metadata does not carry
    // 12,345,678 bytes show as "12.3 MB", and 59.9 s is cut to "59s".
    QTest::newRow("12,345 files, 59.9 s") << qint64(12345) << qint64(12'345'678) << 59.9
                                          << "12345 files · 12.3 MB" << "59s" << qint64(0) << qint64(0);
    // 1500 bytes show as "2 KB". A full minute shows as "1m 00s", with the seconds padded.
    QTest::newRow("one file") << qint64(1) << qint64(1500) << 60.0 << "1 file · 2 KB" << "1m 00s" << qint64(0)
                              << qint64(0);
    // 1,000,000,000 bytes show as "1 GB". An hour shows hours and padded minutes, with no seconds.
    QTest::newRow("an hour") << qint64(12000) << qint64(1'000'000'000) << 3600.0 << "12000 files · 1 GB" << "1h 00m"
                             << qint64(0) << qint64(0);
    // Zero bytes show as the words "Zero KB"; zero seconds as "0s".
    QTest::newRow("nothing to do") << qint64(0) << qint64(0) << 0.0 << "0 files · Zero KB" << "0s" << qint64(0)
                                   << qint64(0);
    // Under 1000 bytes the size is given in bytes. 125.9 s is cut to 125, which is 2 minutes and 5
    // seconds.
    QTest::newRow("2m 05s") << qint64(3) << qint64(999) << 125.9 << "3 files · 999 bytes" << "2m 05s" << qint64(0)
                            << qint64(0);
    // Sidecars join the file count with "+", in the singular for one.
    QTest::newRow("one sidecar") << qint64(2) << qint64(999) << 1.0 << "2 files + 1 sidecar · 999 bytes" << "1s"
                                 << qint64(1) << qint64(0);
    QTest::newRow("sidecars") << qint64(1) << qint64(999) << 1.0 << "1 file + 4 sidecars · 999 bytes" << "1s"
                              << qint64(4) << qint64(0);
    // Held-back sidecars come after the size, as those "not carried".
    QTest::newRow("sidecars not carried") << qint64(3) << qint64(999) << 1.0
                                          << "3 files · 999 bytes · 4 sidecars not carried" << "1s" << qint64(0)
                                          << qint64(4);
    QTest::newRow("one sidecar not carried") << qint64(3) << qint64(999) << 1.0
                                             << "3 files · 999 bytes · 1 sidecar not carried" << "1s" << qint64(0)
                                             << qint64(1);
}

void TestPreRunSheets::estimateTexts()
{
    QFETCH(qint64, files);
    QFETCH(qint64, bytes);
    QFETCH(double, seconds);
    QFETCH(QString, filesText);
    QFETCH(QString, timeText);
    QFETCH(qint64, sidecars);
    QFETCH(qint64, heldBack);
    // Files, bytes and seconds fill the first three fields; the sidecar counts are set after.
    RunEstimate e{files, bytes, seconds};
    e.sidecarCount = sidecars;
    e.heldBackSidecarCount = heldBack;
    // With an estimate, both kinds show the files row at 2 and the time row at 3, and the naming
    // style moves to 4.
    for (PreRunSheetKind kind : {PreRunSheetKind::runSummary, PreRunSheetKind::dryRun}) {
        const QList<PreRunSettingRow> rows = preRunSettingsRows({{"/a"}, "/b", Options{}, e, 0}, kind);
        QCOMPARE(rows.at(2).label, QStringLiteral("Files to process"));
        QCOMPARE(rows.at(2).value, filesText);
        QCOMPARE(rows.at(3).label, QStringLiteral("Estimated time"));
        QCOMPARE(rows.at(3).value, timeText);
        QCOMPARE(rows.at(4).label, QStringLiteral("Naming style"));
    }
}

void TestPreRunSheets::estimateArrivesWhileOpen()
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Owned by the window, and deleted by Qt once closed.
    auto *summary = new RunSummaryView({"/a/DCIM"}, "/b/Sorted", Options{}, &window);
    summary->setAttribute(Qt::WA_DeleteOnClose);
    summary->open();
    // Opened before any estimate, so row 2 waits with "Calculating…".
    QCOMPARE(rowTextsOf(summary->shownRows()).at(2), QStringLiteral("Files to process=Calculating…"));
    const qsizetype before = summary->shownRows().size();
    // The estimate arrives while the sheet is open, and the rows are rebuilt in place.
    summary->setEstimate(sampleEstimate);
    QCOMPARE(rowTextsOf(summary->shownRows()).mid(2, 2),
             (QStringList{"Files to process=12345 files · 8.64 GB", "Estimated time=59s"}));
    // The time row is the only row added.
    QCOMPARE(summary->shownRows().size(), before + 1);
    // The drawn rows follow: the label text reaches assistive technology.
    QStringList drawn;
    for (QLabel *label : summary->findChildren<QLabel *>())
        drawn.append(label->accessibleName());
    QVERIFY(drawn.contains(QStringLiteral("Estimated time: 59s")));
    // The old label is gone too, so the drawn labels are replaced and not just appended to.
    QVERIFY(!drawn.contains(QStringLiteral("Files to process: Calculating…")));
    QVERIFY(summary->runNowButton()->isEnabled());

    // A destination this account sorted into that is gone (a drive not
    // connected) is all the sheet says (the run would do nothing), and RUN
    // NOW runs nothing.
    RunEstimate gone = sampleEstimate;
    // The estimate's flag alone turns the sheet into the gone notice, with no call to
    // setDestinationPresence.
    gone.destinationGone = true;
    summary->setEstimate(gone);
    QCOMPARE(bulletTextsOf(summary->shownBullets()),
             QStringList{"The destination /b/Sorted is gone (a drive not connected?) — nothing will be sorted. "
                         "Connect its drive, or choose the destination again."});
    // With nothing to sort, RUN NOW is disabled.
    QVERIFY(!summary->runNowButton()->isEnabled());
    // Close triggers the deletion set up by WA_DeleteOnClose.
    summary->close();

    // No estimate yet, so the dry-run sheet has no files row and the naming style sits at row 2.
    DryRunConfirmSheet dry({"/a/DCIM"}, "/b/Sorted", Options{}, 0, &window);
    QCOMPARE(dry.shownRows().at(2).label, QStringLiteral("Naming style"));
    dry.setEstimate(sampleEstimate);
    QCOMPARE(dry.shownRows().at(2).label, QStringLiteral("Files to process"));
    // Taking the estimate away removes its rows again.
    dry.setEstimate(std::nullopt);
    QCOMPARE(dry.shownRows().at(2).label, QStringLiteral("Naming style"));
}

// What the dry run will find at the destination reaches the open sheet: a
// new library's folder it makes is said; for a destination gone or not
// there the cause leads and the reports are no longer promised.
void TestPreRunSheets::dryRunSaysWhatItFindsAtTheDestination_data()
{
    QTest::addColumn<DestinationPresence>("presence");
    QTest::addColumn<QString>("said");      // the bullet that says it; empty: none
    QTest::addColumn<int>("at");            // its place among the bullets
    QTest::addColumn<bool>("reports");      // the reports are still promised
    // The destination is there: the bullets stay as they were, and the place is unused.
    QTest::newRow("stands") << DestinationPresence::stands << QString() << -1 << true;
    // The folder it makes is named by its last part and told second, in the ordinary yellow.
    QTest::newRow("new library") << DestinationPresence::canBeMade
                                 << "The destination folder Sorted does not exist yet — the dry run makes it (a new "
                                    "library) to hold its reports"
                                 << 1 << true;
    // The gone notice leads, in red, and the report bullet is withdrawn.
    QTest::newRow("gone") << DestinationPresence::gone
                          << "The destination /b/Sorted is gone (a drive not connected?) — the plan is shown in the "
                             "window, but _preview_plan.csv and _duplicates_report.csv cannot be written. Connect its "
                             "drive, or choose the destination again."
                          << 0 << false;
    // Missing takes the same place and colour as gone, with its own cause.
    QTest::newRow("not there") << DestinationPresence::missing
                               << "The destination /b/Sorted is not there — the plan is shown in the window, but "
                                  "_preview_plan.csv and _duplicates_report.csv cannot be written. Connect its drive, "
                                  "or choose the destination again."
                               << 0 << false;
}

void TestPreRunSheets::dryRunSaysWhatItFindsAtTheDestination()
{
    QFETCH(DestinationPresence, presence);
    QFETCH(QString, said);
    QFETCH(int, at);
    QFETCH(bool, reports);
    QWidget window;
    // Owned by the stack; the window is only its parent and is never shown.
    DryRunConfirmSheet dry({"/a/DCIM"}, "/b/Sorted", Options{}, 0, &window);
    const QList<PreRunBullet> before = dry.shownBullets();
    dry.setDestinationPresence(presence);
    const QList<PreRunBullet> after = dry.shownBullets();
    if (said.isEmpty()) {
        QCOMPARE(after, before);
    } else {
        QCOMPARE(after.at(at).text, said);
        // The colour follows the reports column: yellow while they are still promised, red once
        // they are not.
        QCOMPARE(after.at(at).colorHex, QString::fromLatin1(reports ? "F5C518" : "C0392B"));
    }
    // Looks for the CSV bullet by a phrase that only it holds.
    const bool promised = std::any_of(after.cbegin(), after.cend(), [](const PreRunBullet &b) {
        return b.text.contains(QLatin1String("_preview_plan.csv to your destination"));
    });
    QCOMPARE(promised, reports);
}

// What a real run finds at the destination reaches the open summary: a new
// library's folder it makes is said; a destination gone or not there is all
// the sheet says, in red with its cause, in place of what the run would do
// (subtitle, bullets, the move warning), and RUN NOW is disabled, its
// tooltip saying why.
void TestPreRunSheets::summarySaysWhatItFindsAtTheDestination_data()
{
    QTest::addColumn<QString>("found"); // a DestinationPresence, or "estimate gone"
    QTest::addColumn<QString>("said");  // the bullet that says it; empty: none
    QTest::addColumn<int>("at");        // its place among the bullets; -1: the only one
    const QString gone = QStringLiteral("The destination /b/Sorted is gone (a drive not connected?) — nothing will "
                                        "be sorted. Connect its drive, or choose the destination again.");
    // Nothing changes, so the place is unused.
    QTest::newRow("stands") << "stands" << QString() << 0;
    // Told second; all other bullets stay.
    QTest::newRow("new library") << "canBeMade"
                                 << "The destination folder Sorted does not exist yet — the run makes it (a new "
                                    "library)"
                                 << 1;
    // A missing destination replaces every bullet with this one.
    QTest::newRow("below an empty or missing folder")
        << "missing"
        << "The destination /b/Sorted is not there (a drive not connected?) — nothing will be sorted, and no folder "
           "is made in its place. Connect its drive, or choose the destination again."
        << -1;
    QTest::newRow("gone") << "gone" << gone << -1;
    // Found by the estimate, not by setDestinationPresence, but it gives the same text as "gone".
    QTest::newRow("gone, found by the estimate") << "estimate gone" << gone << -1;
}

void TestPreRunSheets::summarySaysWhatItFindsAtTheDestination()
{
    QFETCH(QString, found);
    QFETCH(QString, said);
    QFETCH(int, at);
    QWidget window;
    // A move with verification, so the warning box shows before anything is found.
    const Options move = baseOptions(true, true, false);
    RunSummaryView summary({"/a/DCIM"}, "/b/Sorted", move, &window, sampleEstimate);
    const QList<PreRunBullet> before = summary.shownBullets();
    const QString subtitle = summary.subtitle();
    QVERIFY(summary.warningBoxShown());
    // The one row that comes through the estimate; the rest come through setDestinationPresence.
    if (found == QLatin1String("estimate gone")) {
        RunEstimate gone = sampleEstimate;
        gone.destinationGone = true;
        summary.setEstimate(gone);
    } else {
        const QHash<QString, DestinationPresence> presences{{"stands", DestinationPresence::stands},
                                                            {"canBeMade", DestinationPresence::canBeMade},
                                                            {"missing", DestinationPresence::missing},
                                                            {"gone", DestinationPresence::gone}};
        summary.setDestinationPresence(presences.value(found));
    }
    const QList<PreRunBullet> after = summary.shownBullets();
    // A negative place marks the rows where the notice replaces everything.
    const bool notThere = at < 0;
    if (said.isEmpty()) {
        QCOMPARE(after, before);
    } else if (notThere) {
        QCOMPARE(bulletTextsOf(after), QStringList{said});
        QCOMPARE(after.first().colorHex, QStringLiteral("C0392B"));
    } else {
        QCOMPARE(after.at(at).text, said);
        // Taking the new bullet out gives the old list back, so nothing else moved or changed.
        QCOMPARE(after.mid(0, at) + after.mid(at + 1), before);
    }
    // When the destination is not there, the subtitle, the warning box, RUN NOW and its tooltip
    // all change together; otherwise they stay as before.
    QCOMPARE(summary.subtitle(),
             notThere ? QStringLiteral("Nothing will be sorted: the destination folder is not there.") : subtitle);
    QCOMPARE(summary.warningBoxShown(), !notThere);
    QCOMPARE(summary.runNowButton()->isEnabled(), !notThere);
    QCOMPARE(summary.runNowButton()->toolTip(), notThere ? said : QString());
    // The settings the run would use are still listed.
    QCOMPARE(rowTextsOf(summary.shownRows()).first(), QStringLiteral("Source=DCIM"));
}

// With the destination gone, RUN NOW is disabled and the keyboard is on
// CANCEL: whether the estimate found it before the sheet opened (a small
// card counts fast) or after, never on the header's "✕" (Space there
// closed the sheet unseen), nor on the unnamed body, nor on a disabled
// button.
void TestPreRunSheets::keyboardLeavesADisabledRunNowForCancel_data()
{
    QTest::addColumn<bool>("beforeOpening");
    QTest::newRow("found before the sheet opens") << true;
    QTest::newRow("found while the sheet is open") << false;
}

void TestPreRunSheets::keyboardLeavesADisabledRunNowForCancel()
{
    QFETCH(bool, beforeOpening);
    QWidget window;
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RunSummaryView summary({"/a/DCIM"}, "/b/Sorted", Options{}, &window);
    RunEstimate gone = sampleEstimate;
    gone.destinationGone = true;
    // Before opening, the estimate is set first, so the sheet opens already disabled.
    if (beforeOpening)
        summary.setEstimate(gone);
    summary.open();
    QVERIFY(QTest::qWaitForWindowExposed(&summary));
    // Makes the sheet the active window so that it receives focus and key events in the test.
    QApplication::setActiveWindow(&summary);
    if (!beforeOpening) {
        // While the destination is still fine, focus starts on RUN NOW; only the estimate that
        // comes next must move it.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(summary.runNowButton()));
        summary.setEstimate(gone);
    }
    QVERIFY(!summary.runNowButton()->isEnabled());
    // QTRY_COMPARE, since the focus may move only after the event loop runs.
    QTRY_COMPARE(summary.focusWidget(), static_cast<QWidget *>(summary.cancelButton()));
    QVERIFY(!summary.subtitle().startsWith(QStringLiteral("Files will be sorted")));
    // Only the gone notice is left among the bullets.
    QCOMPARE(summary.shownBullets().size(), 1);
    // Space on it cancels, as a keyboard user expects.
    QSignalSpy cancel(&summary, &RunSummaryView::cancelRequested);
    QTest::keyClick(summary.focusWidget(), Qt::Key_Space);
    QCOMPARE(cancel.size(), 1);
}

// Every Tab stop of both pre-run sheets says what it is: the scrolling body
// too ("What will happen and your current settings"), whose description to
// assistive technology is its bullets.
void TestPreRunSheets::everyTabStopIsNamed_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<QString>("bodyName");
    QTest::newRow("run sheet") << false << "What will happen and your current settings";
    QTest::newRow("dry-run sheet") << true << "What it does and your current settings";
}

void TestPreRunSheets::everyTabStopIsNamed()
{
    QFETCH(bool, dryRun);
    QFETCH(QString, bodyName);
    QWidget window;
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Held as the common base so that one code path serves both kinds. It is deleted before the
    // window, which is declared first.
    std::unique_ptr<PreRunSheet> sheet;
    if (dryRun)
        sheet.reset(new DryRunConfirmSheet({"/a/DCIM"}, "/b/Sorted", Options{}, 0, &window, sampleEstimate));
    else
        sheet.reset(new RunSummaryView({"/a/DCIM"}, "/b/Sorted", Options{}, &window, sampleEstimate));
    sheet->open();
    QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
    // The sheet's Tab stops in reading order; at least three are required.
    const QList<QWidget *> stops = ReadingOrder::tabStops(sheet.get());
    QVERIFY(stops.size() >= 3);
    bool bodyFound = false;
    for (QWidget *stop : stops) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(stop);
        QVERIFY(accessible);
        const QString name = accessible->text(QAccessible::Name);
        // An unnamed stop fails the test with its class name.
        QVERIFY2(!name.isEmpty(), stop->metaObject()->className());
        // The scrolling body is the scroll area among the stops.
        if (qobject_cast<QScrollArea *>(stop)) {
            bodyFound = true;
            QCOMPARE(name, bodyName);
            // The body's description starts with the first bullet's text.
            QVERIFY(accessible->text(QAccessible::Description).startsWith(sheet->shownBullets().first().text));
        }
    }
    QVERIFY(bodyFound);
}

void TestPreRunSheets::summaryControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("confirms");
    QTest::addColumn<int>("switches");
    QTest::addColumn<int>("cancels");
    // Without an estimate RUN NOW is already enabled and confirms.
    QTest::newRow("RUN NOW before the estimate") << "run" << 1 << 0 << 0;
    QTest::newRow("SWITCH TO DRY RUN") << "switch" << 0 << 1 << 0;
    QTest::newRow("CANCEL") << "cancel" << 0 << 0 << 1;
    QTest::newRow("close cross") << "cross" << 0 << 0 << 1;
    QTest::newRow("Esc") << "esc" << 0 << 0 << 1;
    // Space on the focused RUN NOW confirms, like a click.
    QTest::newRow("Space on the focused RUN NOW") << "space" << 1 << 0 << 0;
}

void TestPreRunSheets::summaryControls()
{
    QFETCH(QString, control);
    QFETCH(int, confirms);
    QFETCH(int, switches);
    QFETCH(int, cancels);

    QWidget window;
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A QPointer, so the test can see the deletion that WA_DeleteOnClose causes.
    QPointer<RunSummaryView> sheet = new RunSummaryView({"/a/DCIM"}, "/b/Sorted", Options{}, &window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QSignalSpy confirm(sheet.data(), &RunSummaryView::confirmRequested);
    QSignalSpy toDry(sheet.data(), &RunSummaryView::switchToDryRunRequested);
    QSignalSpy cancel(sheet.data(), &RunSummaryView::cancelRequested);
    // Every control must close the sheet, and finish it exactly once.
    QSignalSpy finished(sheet.data(), &QDialog::finished);
    sheet->open();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));

    if (control == "run") {
        QTest::mouseClick(sheet->runNowButton(), Qt::LeftButton);
    } else if (control == "switch") {
        QTest::mouseClick(sheet->switchToDryRunButton(), Qt::LeftButton);
    } else if (control == "cancel") {
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    } else if (control == "cross") {
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    } else if (control == "esc") {
        QTest::keyClick(sheet, Qt::Key_Escape);
    } else {
        // Focus first, so that Space reaches the button.
        sheet->runNowButton()->setFocus();
        QTest::keyClick(sheet->runNowButton(), Qt::Key_Space);
    }
    QCOMPARE(confirm.size(), confirms);
    QCOMPARE(toDry.size(), switches);
    QCOMPARE(cancel.size(), cancels);
    QCOMPARE(finished.size(), 1);
    // A second press after the sheet has finished emits nothing more.
    if (sheet)
        QTest::keyClick(sheet, Qt::Key_Escape);
    // Esc after finishing adds no signal: the total stays at the one from the control.
    QCOMPARE(confirm.size() + toDry.size() + cancel.size(), 1);
    QTRY_VERIFY(sheet.isNull()); // deleted on close
}

void TestPreRunSheets::dryRunControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("dismissals");
    // Each control emits exactly one of the two signals.
    QTest::newRow("RUN DRY RUN") << "run" << 1 << 0;
    QTest::newRow("CANCEL") << "cancel" << 0 << 1;
    QTest::newRow("close cross") << "cross" << 0 << 1;
    QTest::newRow("Esc") << "esc" << 0 << 1;
}

void TestPreRunSheets::dryRunControls()
{
    QFETCH(QString, control);
    QFETCH(int, runs);
    QFETCH(int, dismissals);

    QWidget window;
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A stack sheet without delete-on-close, so it can still be read after it closes.
    DryRunConfirmSheet sheet({"/a/DCIM"}, "/b/Sorted", Options{}, 0, &window);
    QSignalSpy run(&sheet, &DryRunConfirmSheet::runRequested);
    QSignalSpy dismiss(&sheet, &DryRunConfirmSheet::dismissRequested);
    sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    if (control == "run")
        QTest::mouseClick(sheet.runButton(), Qt::LeftButton);
    else if (control == "cancel")
        QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    else if (control == "cross")
        QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
    else
        QTest::keyClick(&sheet, Qt::Key_Escape);
    QCOMPARE(run.size(), runs);
    QCOMPARE(dismiss.size(), dismissals);
    // Every control, run or dismiss alike, hides the sheet.
    QVERIFY(!sheet.isVisible());
}

void TestPreRunSheets::returnPressesNothing()
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    RunSummaryView summary({"/a/DCIM"}, "/b/Sorted", Options{}, &window);
    QSignalSpy confirm(&summary, &RunSummaryView::confirmRequested);
    QSignalSpy toDry(&summary, &RunSummaryView::switchToDryRunRequested);
    QSignalSpy cancel(&summary, &RunSummaryView::cancelRequested);
    summary.open();
    QVERIFY(QTest::qWaitForWindowExposed(&summary));
    // Whichever control has focus, Return and Enter press nothing.
    for (QWidget *focus : QList<QWidget *>{summary.runNowButton(), summary.switchToDryRunButton(),
                                           summary.cancelButton(), summary.closeButton()}) {
        // Each control gets focus in turn, then both Return and the keypad Enter.
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(focus, Qt::Key_Enter);
    }
    // Not one signal, and the sheet stays open.
    QCOMPARE(confirm.size() + toDry.size() + cancel.size(), 0);
    QVERIFY(summary.isVisible());

    DryRunConfirmSheet dry({"/a/DCIM"}, "/b/Sorted", Options{}, 0, &window);
    QSignalSpy run(&dry, &DryRunConfirmSheet::runRequested);
    QSignalSpy dismiss(&dry, &DryRunConfirmSheet::dismissRequested);
    summary.close();
    dry.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dry));
    dry.runButton()->setFocus();
    // Return on the focused run button and Enter on the sheet itself; neither runs nor dismisses.
    QTest::keyClick(dry.runButton(), Qt::Key_Return);
    QTest::keyClick(&dry, Qt::Key_Enter);
    QCOMPARE(run.size() + dismiss.size(), 0);
    QVERIFY(dry.isVisible());
}

// Both run sheets open on their main action, not on the small "✕", and no
// larger than the screen, their buttons on it; on a 900 by 600 screen the
// run sheet is 600 high.
void TestPreRunSheets::opensOnItsActionWithinTheScreen_data()
{
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("run sheet") << false;
    QTest::newRow("dry-run sheet") << true;
}

void TestPreRunSheets::opensOnItsActionWithinTheScreen()
{
    QFETCH(bool, dryRun);
    QWidget window;
    // A 900 by 600 parent for the size check at the end.
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Options options;
    options.dryRun = dryRun;
    std::unique_ptr<PreRunSheet> sheet;
    FlatButton *action = nullptr;
    if (dryRun) {
        // Long source and destination paths, to test the size limit.
        auto *dry = new DryRunConfirmSheet({"/media/ada/EOS_DIGITAL/DCIM"}, "/home/ada/Pictures/Sorted Library",
                                           options, 0, &window, sampleEstimate);
        action = dry->runButton();
        sheet.reset(dry);
    } else {
        auto *run = new RunSummaryView({"/media/ada/EOS_DIGITAL/DCIM"}, "/home/ada/Pictures/Sorted Library", options,
                                       &window, sampleEstimate);
        action = run->runNowButton();
        sheet.reset(run);
    }
    sheet->open();
    QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
    // Made active so that the initial focus can land.
    QApplication::setActiveWindow(sheet.get());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(action));
    // The focus is not on the close cross.
    QVERIFY(sheet->focusWidget() != sheet->closeButton());

    // The screen's available area bounds the sheet.
    const QSize screen = sheet->screen()->availableGeometry().size();
    QVERIFY(sheet->width() <= screen.width() && sheet->height() <= screen.height());
    // The whole main button lies inside the sheet's rectangle.
    QVERIFY(sheet->rect().contains(QRect(action->mapTo(sheet.get(), QPoint(0, 0)), action->size())));

    if (!dryRun) {
        // The size it opens at on a 900 by 600 screen.
        const QSize first = Sheet::firstSize(QSize(680, 680), sheet->minimumSize(), QSize(900, 600));
        // The 680 by 680 first size keeps its width but is cut to the 600 high screen.
        QCOMPARE(first, QSize(680, 600));
        sheet->resize(first);
        // A short wait for the layout to follow the resize.
        QTest::qWait(50);
        QVERIFY(sheet->rect().contains(QRect(action->mapTo(sheet.get(), QPoint(0, 0)), action->size())));
        // Saving the picture must give back a non-empty path.
        QVERIFY(!Screenshot::save(sheet.get(), screenshotDir(), "PreRunSheet_900x600").isEmpty());
    }
}

void TestPreRunSheets::longTextsWrapAtMinimumSize()
{
    // A move with verification, hashing, Overwrite and sidecars, so the longest bullets and the
    // warning box all appear.
    Options o = baseOptions(true, true, true);
    o.conflictPolicy = ConflictPolicy::overwrite;
    o.moveSidecars = true;
    RunSummaryView sheet({"/a/DCIM"}, "/b/Sorted", o, nullptr);
    // Shrunk to its minimum size before it is shown.
    sheet.resize(sheet.minimumSize());
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // The minimum width is 560.
    QCOMPARE(sheet.width(), 560);
    int checked = 0;
    for (QLabel *label : sheet.findChildren<QLabel *>()) {
        // Only visible, word-wrapped labels are checked.
        if (!label->wordWrap() || !label->isVisible())
            continue;
        // Every wrapped text gets the height it needs at its width and stays
        // inside the sheet.
        QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        // The label's right edge, in the sheet's coordinates, stays within the sheet's width.
        QVERIFY2(label->mapTo(&sheet, QPoint(label->width(), 0)).x() <= sheet.width(), qPrintable(label->text()));
        ++checked;
    }
    QVERIFY(checked >= 6); // bullets, the warning, subtitle and footer texts
}

void TestPreRunSheets::screenshots()
{
    const QStringList sources{QStringLiteral("/media/ada/EOS_DIGITAL/DCIM")};
    const QString dest = QStringLiteral("/home/ada/Pictures/Sorted Library");
    Options copy;
    copy.dryRun = false;
    // A copy with date sync, so the sync row shows in the picture.
    copy.syncFSDates = true;
    RunSummaryView copySheet(sources, dest, copy, nullptr, sampleEstimate);
    copySheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&copySheet));
    QVERIFY(!Screenshot::save(&copySheet, screenshotDir(), "RunSummaryView_copy").isEmpty());

    Options move = copy;
    move.moveOriginalsWhenReliable = true;
    // Two sources and no estimate, so the picture shows "2 folders" and "Calculating…".
    RunSummaryView moveSheet({"/media/ada/EOS_DIGITAL/DCIM", "/home/ada/Phone Backup"}, dest, move, nullptr);
    moveSheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&moveSheet));
    QVERIFY(!Screenshot::save(&moveSheet, screenshotDir(), "RunSummaryView_move").isEmpty());

    DryRunConfirmSheet drySheet(sources, dest, copy, 2, nullptr, sampleEstimate);
    drySheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&drySheet));
    QVERIFY(!Screenshot::save(&drySheet, screenshotDir(), "DryRunConfirmSheet").isEmpty());

    // A copy that strips all metadata says which sidecars stay behind.
    Options stripped = copy;
    stripped.stripAllMetadata = true;
    // HEIC conversion adds its own named row.
    stripped.convertHEICToJPEG = true;
    RunEstimate withSidecars = sampleEstimate;
    // 214 sidecars held back add the "not carried" clause to the files row.
    withSidecars.heldBackSidecarCount = 214;
    RunSummaryView stripSheet(sources, dest, stripped, nullptr, withSidecars);
    stripSheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stripSheet));
    QVERIFY(!Screenshot::save(&stripSheet, screenshotDir(), "RunSummaryView_stripAll").isEmpty());
}

// A full application, since the tests show widgets and send them keys.
QTEST_MAIN(TestPreRunSheets)
#include "tst_prerunsheets.moc"
