// Destination paths, folder tails, event names, date texts and free names.

#include "FileName.h"
#include "Naming.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// QSettings key for floppy mode, shared by setFloppyMode, initTestCase and cleanup. Removing the
// key gives the "absent means off" state that floppyModeReadOnEveryCallAndOffThread checks first.
const QString kFloppyKey = QStringLiteral("secret_floppy_mode");

// Rules written as "match=>replacement"; a leading "!" marks a disabled rule.
QList<FolderRenameRule> rulesFrom(const QStringList &ruleTexts)
{
    // Each text becomes one enabled rule unless it starts with "!". For example, "!spain=>Never"
    // gives isEnabled false, matchText "spain" and replacement "Never".
    QList<FolderRenameRule> rules;
    // The text is taken by value so the leading "!" can be removed from the local copy without
    // touching the caller's list.
    for (QString text : ruleTexts) {
        FolderRenameRule rule;
        if (text.startsWith(QLatin1Char('!'))) {
            rule.isEnabled = false;
            text.remove(0, 1);
        }
        // Every table row writes the arrow. "=>Everything" yields an empty matchText and "junk=>"
        // an empty replacement, and the mapEventName rows use both.
        const qsizetype arrow = text.indexOf(QLatin1String("=>"));
        rule.matchText = text.left(arrow);
        rule.replacement = text.mid(arrow + 2);
        rules.append(rule);
    }
    return rules;
}

void setFloppyMode(bool on)
{
    // A default-constructed QSettings picks up the organization and application names set in
    // initTestCase. sync flushes the value so that mapEventName calls made right after it see the
    // new state.
    QSettings settings;
    settings.setValue(kFloppyKey, on);
    settings.sync();
}

// 4 July 2019 18:22:05 in Berlin (summer time), given as the UTC instant.
QDateTime summerShot()
{
    // Every golden path and date text below uses 2019/07 and 18:22:05, so all of them depend on
    // this instant being shown as 18:22:05 local time.
    return QDateTime(QDate(2019, 7, 4), QTime(16, 22, 5), Qt::UTC);
}

// The default argument lets built-in styles keep the stock custom format. destinationGolden passes
// an empty or unusual format only for custom-style rows.
Options withStyle(NamingStyle style, const QString &customFormat = Options::defaultCustomFormat())
{
    Options options;
    options.namingStyle = style;
    options.customFormat = customFormat;
    return options;
}

// The same word in two Unicode forms: "e" plus a combining acute accent here, and the precomposed
// letter on the next line. The mapEventName rows expect matching to treat the two forms alike,
// while still telling them apart from plain "cafe".
const QString kDecomposedCafe = QStringLiteral("Cafe\u0301");
const QString kComposedCafe = QStringLiteral("Caf\u00e9");

} // namespace

// QtTest suite for the naming functions: date formatting, destination paths and their length
// limit, folder tails, event-name mapping with the floppy setting, and free-name search on a real
// temporary folder.
class TestNaming : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void ignoreDirNamesTable();

    void formatDateTable_data();
    void formatDateTable();

    void destinationGolden_data();
    void destinationGolden();
    void destinationStaysBelowRoot();
    void longNamesAreShortened_data();
    void longNamesAreShortened();
    void replacedCustomFormatIsReported();

    void folderTailTable_data();
    void folderTailTable();

    void mapEventNameTable_data();
    void mapEventNameTable();
    void floppyModeReadOnEveryCallAndOffThread();

    void uniqueDestinationTable_data();
    void uniqueDestinationTable();
};

void TestNaming::initTestCase()
{
    // Test mode points QStandardPaths locations at test folders, so runs do not mix with a user's
    // own data.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("BrindellTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_naming"));
    // Clears any floppy value left by an earlier, aborted run before the first test reads it.
    QSettings().remove(kFloppyKey);
}

void TestNaming::cleanup()
{
    // Runs after the test functions so a floppy value set by one test never leaks into the next
    // one.
    QSettings settings;
    settings.remove(kFloppyKey);
    settings.sync();
}

void TestNaming::ignoreDirNamesTable()
{
    // Checks the ignore list's contract: exactly 41 entries, no duplicates (the set is as large as
    // the list) and all lower-case. The folderTail rows still drop "PHOTOS", "@eaDir" and
    // ".Thumbnails", so lookups there ignore case.
    const QStringList &names = ignoreDirNames();
    QCOMPARE(names.size(), 41);
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 41);
    for (const QString &name : names)
        QCOMPARE(name, name.toLower());
    for (const char *name : {"dcim", "100apple", "@eadir", ".thumbnails", "originals", "tmp"})
        QVERIFY2(names.contains(QLatin1String(name)), name);
    // A plain year is not in the list. The folderTail rows show that years are dropped by a
    // separate test.
    QVERIFY(!names.contains(QStringLiteral("2024")));
}

void TestNaming::formatDateTable_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    const QDateTime summer = summerShot();
    // 9 January 2024 00:05:07.045 in Berlin (winter time, UTC+1).
    const QDateTime winter(QDate(2024, 1, 8), QTime(23, 5, 7, 45), Qt::UTC);

    QTest::newRow("decision text") << summer << "yyyy-MM-dd HH:mm:ss" << "2019-07-04 18:22:05";
    QTest::newRow("file stamp") << summer << "yyyy-MM-dd_HHmmss" << "2019-07-04_182205";
    QTest::newRow("quoted T") << summer << "yyyy-MM-dd'T'HH:mm:ss" << "2019-07-04T18:22:05";
    QTest::newRow("winter offset") << winter << "yyyy-MM-dd HH:mm:ss" << "2024-01-09 00:05:07";
    // Five M's give the one-letter month "J", so MMMMM is its own narrow form, not MMMM followed
    // by M.
    QTest::newRow("month names") << summer << "MMMM|MMM|MMMMM|M|MM" << "July|Jul|J|7|07";
    QTest::newRow("short forms") << winter << "d.M.yy H:m:s" << "9.1.24 0:5:7";
    // At 00:05, h and hh give 12 and K (counting 0 to 11) gives 0, while k (counting 1 to 24)
    // gives 24.
    QTest::newRow("12-hour at midnight") << winter << "h:mm a|K|k|hh" << "12:05 AM|0|24|12";
    QTest::newRow("12-hour evening") << summer << "h:mm a" << "6:22 PM";
    QTest::newRow("weekday") << summer << "EEEE, EEE" << "Thursday, Thu";
    // Fractions are cut, not rounded. 45 ms prints as .045, so SS gives "04" rather than "05", and
    // SSSS pads on the right to "0450".
    QTest::newRow("fraction truncated") << winter << "ss.S|ss.SS|ss.SSS|SSSS" << "07.0|07.04|07.045|0450";
    // A doubled quote gives one literal quote, both inside and outside quoted text. The quoted
    // yyyy stays as text.
    QTest::newRow("quote escapes") << summer << "'o''clock' HH '' 'yyyy'" << "o'clock 18 ' yyyy";
    // Q is not a pattern letter here, so it is copied unchanged.
    QTest::newRow("unknown letters copied") << summer << "yyyy QQ" << "2019 QQ";
    // Year 999 is zero-padded to four digits. Local time is used so no zone shift can move the
    // day.
    QTest::newRow("early year padded") << QDateTime(QDate(999, 3, 2), QTime(12, 0), Qt::LocalTime)
                                       << "yyyy-MM-dd" << "0999-03-02";
    // An invalid QDateTime formats to an empty string, whatever the pattern.
    QTest::newRow("invalid date") << QDateTime() << "yyyy" << "";
}

void TestNaming::formatDateTable()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(formatDate(date, format), expected);
}

void TestNaming::destinationGolden_data()
{
    QTest::addColumn<NamingStyle>("style");
    QTest::addColumn<QString>("customFormat");
    QTest::addColumn<QString>("event"); // "-" for none
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected"); // below the root "/dest"

    // The upper-case ".JPG" shows which styles keep the extension's case (original) and which
    // lower-case it (all others).
    const QString jpg = QStringLiteral("/card/DCIM/100APPLE/IMG_1234.JPG");
    const QString bare = QStringLiteral("/card/DCIM/IMG_1234");
    const QString def = Options::defaultCustomFormat();
    const QString trimming = QStringLiteral("{YYYY}/ {Event} /{original}.{ext}");

    // original keeps the source name as is under year/month folders. recommended adds "07 - July"
    // and prefixes the date stamp. cleanDate uses the month name and drops the original name.
    // archival puts a day folder under the year and never uses the event.
    QTest::newRow("original") << NamingStyle::original << def << "Summer Trip" << jpg
                              << "2019/07/Summer Trip/IMG_1234.JPG";
    QTest::newRow("recommended") << NamingStyle::recommended << def << "Summer Trip" << jpg
                                 << "2019/07 - July/Summer Trip/2019-07-04_182205_IMG_1234.jpg";
    QTest::newRow("cleanDate") << NamingStyle::cleanDate << def << "Summer Trip" << jpg
                               << "2019/July/Summer Trip/20190704_182205.jpg";
    QTest::newRow("archival ignores event") << NamingStyle::archival << def << "Summer Trip" << jpg
                                            << "2019/2019-07-04/2019-07-04_182205.jpg";
    QTest::newRow("custom default") << NamingStyle::custom << def << "Summer Trip" << jpg
                                    << "2019/07 - July/Summer Trip/2019-07-04_182205_IMG_1234.jpg";
    // An empty custom format gives exactly the default format's result.
    QTest::newRow("custom empty uses default") << NamingStyle::custom << "" << "Summer Trip" << jpg
                                               << "2019/07 - July/Summer Trip/2019-07-04_182205_IMG_1234.jpg";

    QTest::newRow("original no event") << NamingStyle::original << def << "-" << jpg << "2019/07/IMG_1234.JPG";
    QTest::newRow("recommended no event") << NamingStyle::recommended << def << "-" << jpg
                                          << "2019/07 - July/2019-07-04_182205_IMG_1234.jpg";
    QTest::newRow("cleanDate empty event") << NamingStyle::cleanDate << def << "" << jpg
                                           << "2019/July/20190704_182205.jpg";
    QTest::newRow("custom default no event") << NamingStyle::custom << def << "-" << jpg
                                             << "2019/07 - July/2019-07-04_182205_IMG_1234.jpg";

    // Built-in styles drop the dot when the source has no extension.
    QTest::newRow("no ext original") << NamingStyle::original << def << "-" << bare << "2019/07/IMG_1234";
    QTest::newRow("no ext recommended") << NamingStyle::recommended << def << "-" << bare
                                        << "2019/07 - July/2019-07-04_182205_IMG_1234";
    QTest::newRow("no ext cleanDate") << NamingStyle::cleanDate << def << "-" << bare
                                      << "2019/July/20190704_182205";
    QTest::newRow("no ext archival") << NamingStyle::archival << def << "-" << bare
                                     << "2019/2019-07-04/2019-07-04_182205";
    // The default custom format writes "{original}.{ext}" literally, so a source without an
    // extension leaves a trailing dot.
    QTest::newRow("no ext custom default ends in dot") << NamingStyle::custom << def << "-" << bare
                                                       << "2019/07 - July/2019-07-04_182205_IMG_1234.";

    // Each part between slashes is trimmed at both ends, and parts left empty are dropped. "
    // {Event} " with no event therefore disappears instead of leaving an empty folder.
    QTest::newRow("trim drops blank event part") << NamingStyle::custom << trimming << "-" << jpg
                                                 << "2019/IMG_1234.jpg";
    QTest::newRow("trim keeps event") << NamingStyle::custom << trimming << "Summer Trip" << jpg
                                      << "2019/Summer Trip/IMG_1234.jpg";
    // Tabs count as blanks and "//" makes an empty part that is dropped. Only the ends of a part
    // are trimmed, so "{original} .{ext} " keeps its inner space: "IMG_1234 .jpg".
    QTest::newRow("trim tabs and doubled slashes")
        << NamingStyle::custom << "\t{YYYY}\t//{Month} {DD}, {HH}h{mm}/ {original} .{ext} " << "-" << jpg
        << "2019/July 04, 18h22/IMG_1234 .jpg";
    QTest::newRow("every token") << NamingStyle::custom << "{YYYY}{MM}{DD}{HH}{mm}{ss}-{Month}-{Event}-{original}.{ext}"
                                 << "Trip" << jpg << "20190704182205-July-Trip-IMG_1234.jpg";
    // Token names match case-sensitively. Unknown braces such as {yyyy} or {EXT} are copied
    // verbatim, even when a token with the same letters exists.
    QTest::newRow("tokens are case-sensitive") << NamingStyle::custom << "{yyyy}/{Original}_{original}.{EXT}" << "-"
                                               << jpg << "{yyyy}/{Original}_IMG_1234.{EXT}";
    // Substituted values are not scanned again. The base name "{Event}{ext}" is inserted as plain
    // text, and "png" is appended after it.
    QTest::newRow("inserted names are not replaced again")
        << NamingStyle::custom << "{YYYY}/{original}.{ext}" << "Trip" << "/src/{Event}{ext}.png"
        << "2019/{Event}{ext}.png";

    // A custom format is used as written whenever its last part names a
    // file; only a result with nothing left falls back to the default format.
    QTest::newRow("custom date name without original or ext")
        << NamingStyle::custom << "{YYYY}/{YYYY}{MM}{DD}_{HH}{mm}{ss}.jpg" << "Summer Trip" << jpg
        << "2019/20190704_182205.jpg";
    // "{MM}" is used as the file name "07". A format without {original} or {ext} is still kept as
    // written.
    QTest::newRow("custom year and month only") << NamingStyle::custom << "{YYYY}/{MM}" << "Summer Trip" << jpg
                                                << "2019/07";
    // With no event, "{Event}" leaves nothing, so only this case falls back to the default format.
    QTest::newRow("custom event only, no event") << NamingStyle::custom << "{Event}" << "-" << jpg
                                                 << "2019/07 - July/2019-07-04_182205_IMG_1234.jpg";
    QTest::newRow("custom all blank") << NamingStyle::custom << " / \t/" << "-" << jpg
                                      << "2019/07 - July/2019-07-04_182205_IMG_1234.jpg";
    // Parts keep their written order, so the event becomes the file name here. No year folder is
    // added on its own.
    QTest::newRow("custom file part then event") << NamingStyle::custom << "{original}.{ext}/{Event}" << "Trip" << jpg
                                                 << "IMG_1234.jpg/Trip";
    // The trailing slash only makes an empty last part that is dropped, so IMG_1234.jpg stays the
    // file name.
    QTest::newRow("custom trailing slash still a file") << NamingStyle::custom << "{YYYY}/{original}.{ext}/" << "-"
                                                        << jpg << "2019/IMG_1234.jpg";

    // Nothing climbs out of the root.
    QTest::newRow("custom dot-dot parts dropped") << NamingStyle::custom << "../../{YYYY}/./{original}.{ext}" << "-"
                                                  << jpg << "2019/IMG_1234.jpg";
    // The event " .. " trims to "..", which is dropped. Only the file name is left, since this
    // format has no year part.
    QTest::newRow("custom dot-dot event dropped") << NamingStyle::custom << "{Event}/{original}.{ext}" << " .. "
                                                  << jpg << "IMG_1234.jpg";
    // In the built-in styles an event of ".." is dropped entirely, giving the same path as having
    // no event.
    QTest::newRow("event dot-dot original") << NamingStyle::original << def << ".." << jpg << "2019/07/IMG_1234.JPG";
    // An event is split on "/". Its ".." pieces are dropped and the remaining "etc" becomes a
    // folder.
    QTest::newRow("event with dot-dot piece") << NamingStyle::recommended << def << "../../etc" << jpg
                                              << "2019/07 - July/etc/2019-07-04_182205_IMG_1234.jpg";
    // A backslash does not split an event, so "..\x" is one folder name and is not a "..".
    QTest::newRow("event with backslash kept whole") << NamingStyle::cleanDate << def << "..\\x" << jpg
                                                     << "2019/July/..\\x/20190704_182205.jpg";
    // A slash inside an event nests folders: "Trips" then "Spain".
    QTest::newRow("event with slash makes folders") << NamingStyle::original << def << "Trips/Spain" << jpg
                                                    << "2019/07/Trips/Spain/IMG_1234.JPG";
    // ".hidden" counts as a base name with no extension: original keeps it as is, and recommended
    // adds the date prefix with no trailing dot.
    QTest::newRow("hidden file") << NamingStyle::original << def << "-" << "/src/.hidden" << "2019/07/.hidden";
    QTest::newRow("hidden file recommended") << NamingStyle::recommended << def << "-" << "/src/.hidden"
                                             << "2019/07 - July/2019-07-04_182205_.hidden";
}

void TestNaming::destinationGolden()
{
    QFETCH(NamingStyle, style);
    QFETCH(QString, customFormat);
    QFETCH(QString, event);
    QFETCH(QString, source);
    QFETCH(QString, expected);

    // The "-" marker becomes std::nullopt. The empty-event cleanDate row passes an empty string,
    // which the expected path treats like no event.
    const std::optional<QString> ev = event == QLatin1String("-") ? std::nullopt : std::optional<QString>(event);
    const Options options = withStyle(style, customFormat);
    // Each row is checked twice, against root "/dest" and "/dest/", with the same expected path.
    QCOMPARE(destinationURL(QStringLiteral("/dest"), summerShot(), ev, options, source),
             QStringLiteral("/dest/") + expected);
    // A trailing slash on the root changes nothing.
    QCOMPARE(destinationURL(QStringLiteral("/dest/"), summerShot(), ev, options, source),
             QStringLiteral("/dest/") + expected);
}

void TestNaming::destinationStaysBelowRoot()
{
    // Every style is crossed with these 7 formats, 8 events and 4 sources, which is 224 paths per
    // style. The null QString and "/ /{ext}/" push the custom style into its fallback and trimming
    // paths.
    const QStringList formats{QString(), QStringLiteral("{Event}"), QStringLiteral("../{Event}/.."),
                              QStringLiteral("{YYYY}/{Event}/{original}"), QStringLiteral("/ /{ext}/"),
                              QStringLiteral("..{Event}../{original}"), QStringLiteral("{Event}/{Event}.{ext}")};
    const QList<std::optional<QString>> events{std::nullopt, QString(), QStringLiteral(".."), QStringLiteral("."),
                                               QStringLiteral("../.."), QStringLiteral("/"), QStringLiteral(" / .. /"),
                                               QStringLiteral("..\\..")};
    // "/s/.." has ".." as its last component, and "/s/a." has an empty extension after its dot.
    const QStringList sources{QStringLiteral("/s/IMG_1.JPG"), QStringLiteral("/s/noext"), QStringLiteral("/s/.."),
                              QStringLiteral("/s/a.")};
    const QString root = QStringLiteral("/dest");
    for (NamingStyle style : allNamingStyles) {
        for (const QString &format : formats) {
            for (const auto &event : events) {
                for (const QString &source : sources) {
                    const QString path =
                        destinationURL(root, summerShot(), event, withStyle(style, format), source);
                    // The failure message names the style, format, event and resulting path, so a
                    // failing combination can be found among the 224 per style.
                    const QString where = QStringLiteral("%1 | %2 | %3 -> %4")
                                              .arg(textValue(style), format, event.value_or(QStringLiteral("<none>")),
                                                   path);
                    QVERIFY2(path.startsWith(root + QLatin1Char('/')), qPrintable(where));
                    // Splitting only on "/" means a part such as "..\.." passes. Only whole "."
                    // and ".." parts and empty parts break the rule that paths stay below the
                    // root.
                    const QStringList parts = path.mid(root.size() + 1).split(QLatin1Char('/'));
                    for (const QString &part : parts) {
                        QVERIFY2(!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String(".."),
                                 qPrintable(where));
                    }
                }
            }
        }
    }
}

void TestNaming::longNamesAreShortened_data()
{
    QTest::addColumn<NamingStyle>("style");
    QTest::addColumn<QString>("customFormat");
    // Each row builds "/card/<base>.JPG", and the name must be shortened while keeping the given
    // start and end.
    QTest::addColumn<QString>("base");   // the source's base name; ".JPG" follows
    QTest::addColumn<QString>("prefix"); // what the file name starts with
    QTest::addColumn<QString>("suffix"); // what it ends with

    const QString def = Options::defaultCustomFormat();
    // 4 + 236 = 240 characters, plus ".JPG", is 244 bytes in UTF-8, still a legal 255-byte name on
    // its own.
    const QString ascii = QStringLiteral("IMG_") + QString(236, QLatin1Char('a')); // 244 bytes with ".JPG"
    // Two-byte letters and four-byte emoji: a cut must never split one.
    const QString accents = QString(90, QChar(0x00E9)) + QString(30, QChar(0x00FC));
    // Each four-byte character is two QChars (a surrogate pair). 62 of them are 248 bytes, and
    // with ".JPG" 252, under the 255-byte source limit checked below.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xB7").repeated(62);
    // The date prefix and the extension survive the cut, so the bytes are taken from inside the
    // base name. For recommended the extension is also lower-cased.
    QTest::newRow("recommended, 244-byte name") << NamingStyle::recommended << def << ascii
                                                << "2019-07-04_182205_IMG_aaa" << "aaa.jpg";
    QTest::newRow("original, 244-byte name") << NamingStyle::original << def << ascii << "IMG_aaa" << "aaa.JPG";
    // With {original} twice, the cut still leaves the first copy's start and the last copy's end
    // before ".jpg".
    QTest::newRow("custom with the original twice")
        << NamingStyle::custom << "{YYYY}/{original}-{original}.{ext}" << ascii << "IMG_aaa" << "aaa.jpg";
    QTest::newRow("default custom format") << NamingStyle::custom << def << ascii << "2019-07-04_182205_IMG_"
                                           << "aaa.jpg";
    // The prefix ends with one "é", so the cut keeps at least the first accented letter after the
    // date stamp.
    QTest::newRow("accented letters") << NamingStyle::recommended << def << accents
                                      << QStringLiteral("2019-07-04_182205_") + QChar(0x00E9) << ".jpg";
    QTest::newRow("emoji") << NamingStyle::recommended << def << emoji
                           << QString::fromUtf8("2019-07-04_182205_\xF0\x9F\x93\xB7") << ".jpg";
}

void TestNaming::longNamesAreShortened()
{
    QFETCH(NamingStyle, style);
    QFETCH(QString, customFormat);
    QFETCH(QString, base);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);

    const QString source = QStringLiteral("/card/") + base + QStringLiteral(".JPG");
    // Precondition: the source name itself fits in 255 bytes. Any shortening therefore comes from
    // the planned-name limit, not from an illegal input.
    QVERIFY(QFile::encodeName(lastPathComponent(source)).size() <= 255);
    const QString path =
        destinationURL(QStringLiteral("/dest"), summerShot(), std::nullopt, withStyle(style, customFormat), source);
    // Only the last component is measured; the year and month folders do not count toward the
    // limit.
    const QString name = lastPathComponent(path);
    const QByteArray encoded = QFile::encodeName(name);
    QVERIFY2(encoded.size() <= maxPlannedFileNameBytes, qPrintable(QString::number(encoded.size())));
    // Room left for a number, the temporary suffix and ExifTool's own.
    QVERIFY(encoded.size() + QByteArray(" (99)._exiftool_tmp").size() <= 255);
    // The lower bound allows a cut to stop up to 3 bytes short of the limit. That is the most a
    // four-byte character can leave over when it does not fit.
    QVERIFY2(encoded.size() > maxPlannedFileNameBytes - 4, qPrintable(name)); // cut no more than needed
    // A cut between the two halves of a surrogate pair would leave a lone surrogate, which would
    // not survive this byte round trip.
    QCOMPARE(QString::fromUtf8(encoded), name); // no character split
    // The expected start and end show where the cut falls: after the prefix and before the suffix.
    QVERIFY2(name.startsWith(prefix), qPrintable(name));
    // The comparison that follows picks the expected short name per row: original keeps
    // "IMG_1.JPG", the doubled-original format gives "IMG_1-IMG_1.jpg", and the rest prefix the
    // date stamp.
    QVERIFY2(name.endsWith(suffix), qPrintable(name));
    // Short names are left alone.
    QCOMPARE(lastPathComponent(destinationURL(QStringLiteral("/dest"), summerShot(), std::nullopt,
                                              withStyle(style, customFormat), QStringLiteral("/card/IMG_1.JPG"))),
             style == NamingStyle::original ? QStringLiteral("IMG_1.JPG")
             : customFormat.contains(QStringLiteral("-{original}")) ? QStringLiteral("IMG_1-IMG_1.jpg")
                                                                    : QStringLiteral("2019-07-04_182205_IMG_1.jpg"));
}

void TestNaming::replacedCustomFormatIsReported()
{
    // Only a result with nothing left is replaced, and that is reported.
    const QString jpg = QStringLiteral("/card/IMG_1.JPG");
    // destinationPath returns the path together with usedDefaultFormat. "{YYYY}/{MM}" keeps
    // something, so the custom format is used as written.
    const DestinationPath asWritten = destinationPath(QStringLiteral("/dest"), summerShot(), std::nullopt,
                                                      withStyle(NamingStyle::custom, QStringLiteral("{YYYY}/{MM}")), jpg);
    QVERIFY(!asWritten.usedDefaultFormat);
    // "{Event}" with no event leaves nothing, so the default format is used and the flag reports
    // it.
    const DestinationPath replaced = destinationPath(QStringLiteral("/dest"), summerShot(), std::nullopt,
                                                     withStyle(NamingStyle::custom, QStringLiteral("{Event}")), jpg);
    QVERIFY(replaced.usedDefaultFormat);
    QCOMPARE(replaced.path, QStringLiteral("/dest/2019/07 - July/2019-07-04_182205_IMG_1.jpg"));
}

void TestNaming::folderTailTable_data()
{
    QTest::addColumn<QString>("folders");
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<QString>("event"); // "-" for none
    QTest::addColumn<QStringList>("tail");

    // Empty input and input made only of separators give no event and an empty tail.
    QTest::newRow("empty") << "" << QStringList() << "-" << QStringList();
    QTest::newRow("only slashes") << "///" << QStringList() << "-" << QStringList();
    // The year "2019" and the ignored "DCIM" and "100APPLE" are dropped. The event is the first
    // kept folder name.
    QTest::newRow("year and camera folders dropped")
        << "2019/Summer Trip/DCIM/100APPLE" << QStringList() << "Summer Trip" << QStringList{"Summer Trip"};
    QTest::newRow("backslashes split") << "Photos\\Backup\\Wedding" << QStringList() << "Wedding"
                                       << QStringList{"Wedding"};
    QTest::newRow("year with words stays") << "Holidays/2019 Spain" << QStringList() << "Holidays"
                                           << QStringList{"Holidays", "2019 Spain"};
    // Both "/" and "\" split, and the empty pieces from doubled or trailing separators are
    // skipped.
    QTest::newRow("mixed separators and empties") << "/Trips\\\\Italy//Rome\\" << QStringList() << "Trips"
                                                  << QStringList{"Trips", "Italy", "Rome"};
    QTest::newRow("only generic and years") << "PHOTOS/2020/@eaDir/1999/.Thumbnails" << QStringList() << "-"
                                            << QStringList();
    // Only plain year names are dropped. 1899 and 2100 fall outside the year range, 20190 has five
    // digits and 199a has a letter, so all four are kept.
    QTest::newRow("not plain years kept") << "1899/2100/20190/199a" << QStringList() << "1899"
                                          << QStringList{"1899", "2100", "20190", "199a"};
    QTest::newRow("non-ASCII year digits dropped") << QStringLiteral("20\u0661\u0669/Fest") << QStringList()
                                                   << "Fest" << QStringList{"Fest"};
    // "." and ".." are dropped wherever they appear.
    QTest::newRow("dot names never kept") << "./../Party/." << QStringList() << "Party" << QStringList{"Party"};
    // "..\x" splits on the backslash into ".." and "x", and only "x" is kept.
    QTest::newRow("dot-dot backslash folder") << "..\\x/.." << QStringList() << "x" << QStringList{"x"};
    // The ignore-name check ignores case, but kept names keep their own case.
    QTest::newRow("case kept") << "dcim/bEACH dAY" << QStringList() << "bEACH dAY" << QStringList{"bEACH dAY"};
    // Rules are applied to each kept folder in path order. "2019 SPAIN" contains "spain" and
    // becomes "Spain Trip", and the ignore list drops "raw".
    QTest::newRow("renamed in path order") << "Wedding/2019 SPAIN/raw" << QStringList{"spain=>Spain Trip"}
                                           << "Wedding" << QStringList{"Wedding", "Spain Trip"};
    // The rule matches part of the name but replaces all of it, and the renamed first folder is
    // the event.
    QTest::newRow("rename first gives event") << "Holiday pics 2019" << QStringList{"holiday=>Vacation"}
                                              << "Vacation" << QStringList{"Vacation"};
    // The drop tests look at each folder's own name before renaming. "Trip" becomes "2019" and is
    // kept even though it now looks like a year. The order is path order, not rule order.
    QTest::newRow("drop tests see own name") << "Trip/Beach" << QStringList{"beach=>Photos", "trip=>2019"} << "2019"
                                             << QStringList{"2019", "Photos"};
    // A library this system sorted, sorted again: its own month and day
    // folders of every naming style are dates, not events.
    QTest::newRow("recommended month folder") << "2019/07 - July/Beach Day" << QStringList() << "Beach Day"
                                              << QStringList{"Beach Day"};
    // "12 - December" is a recommended-style month folder, so nothing is left and there is no
    // event.
    QTest::newRow("recommended month folder alone") << "2019/12 - December" << QStringList() << "-" << QStringList();
    QTest::newRow("original month folder") << "2019/07/Beach Day" << QStringList() << "Beach Day"
                                           << QStringList{"Beach Day"};
    // A month name matches the cleanDate folder whatever its case.
    QTest::newRow("clean date month folder") << "2019/july" << QStringList() << "-" << QStringList();
    // A day folder in archival form counts as a date.
    QTest::newRow("archival day folder") << "2019/2019-07-04" << QStringList() << "-" << QStringList();
    // A date folder must match a style exactly. Month 13, "07" paired with June, "Julys" and "07
    // July" without the dash all stay as event names.
    QTest::newRow("not a month or day stays")
        << "13/07 - June/2019-13-04/Julys/07 July" << QStringList() << "13"
        << QStringList{"13", "07 - June", "2019-13-04", "Julys", "07 July"};
    // "Backup" is dropped by its own name before any rule runs, so the rule "backup=>Kept" never
    // brings it back.
    QTest::newRow("rule never revives a dropped name") << "Backup/Event" << QStringList{"backup=>Kept"} << "Event"
                                                       << QStringList{"Event"};
}

void TestNaming::folderTailTable()
{
    QFETCH(QString, folders);
    QFETCH(QStringList, rules);
    QFETCH(QString, event);
    QFETCH(QStringList, tail);

    // Each row runs folderTail with the real ignore list and the parsed rules.
    const FolderTail result = folderTail(folders, ignoreDirNames(), rulesFrom(rules));
    // A "-" row requires that no event is produced at all, not an empty one.
    if (event == QLatin1String("-"))
        QVERIFY(!result.eventName.has_value());
    else
        QCOMPARE(result.eventName.value_or(QStringLiteral("<none>")), event);
    QCOMPARE(result.tail, tail);
}

void TestNaming::mapEventNameTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<bool>("floppyMode");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no rules") << "Summer" << QStringList() << false << "Summer";
    // Matching ignores case and checks whether the name contains the match text. The first
    // matching rule replaces the whole name.
    QTest::newRow("case-insensitive whole replacement") << "2019 SPAIN" << QStringList{"spain=>Spain Trip"} << false
                                                        << "Spain Trip";
    QTest::newRow("containment in the middle") << "our WeDdInG day" << QStringList{"wedding=>Wedding"} << false
                                               << "Wedding";
    // The disabled "spain" rule is skipped even though it matches, so the next rule decides.
    QTest::newRow("disabled rule skipped") << "Spain" << QStringList{"!spain=>Never", "pain=>Second"} << false
                                           << "Second";
    // Rules are tried in list order, not by length or closeness, so "ain" wins over the exact
    // "spain".
    QTest::newRow("first match wins") << "Spain" << QStringList{"ain=>First", "spain=>Second"} << false << "First";
    QTest::newRow("no match unchanged") << "Italy" << QStringList{"spain=>Spain Trip"} << false << "Italy";
    // An empty match text is skipped rather than matching every name.
    QTest::newRow("empty match text never matches") << "Italy" << QStringList{"=>Everything", "ital=>It"} << false
                                                    << "It";
    // An empty replacement is returned as is, giving an empty event name.
    QTest::newRow("empty replacement") << "Junk" << QStringList{"junk=>"} << false << "";
    // Both sides are brought to one normal form before comparing, so composed and decomposed forms
    // match in either direction.
    QTest::newRow("decomposed name, composed rule") << kDecomposedCafe << QStringList{QStringLiteral("CAF\u00c9=>Cafe")}
                                                    << false << "Cafe";
    QTest::newRow("composed name, decomposed rule") << kComposedCafe << QStringList{QStringLiteral("cafe\u0301=>X")}
                                                    << false << "X";
    // The accent is not stripped, so plain "cafe" does not match either form.
    QTest::newRow("accents count, composed") << kComposedCafe << QStringList{"cafe=>X"} << false << kComposedCafe;
    QTest::newRow("accents count, decomposed") << kDecomposedCafe << QStringList{"cafe=>X"} << false
                                               << kDecomposedCafe;
    // "q" plus a combining tilde has no precomposed form. "aq" does not match, so a match may not
    // end between a letter and its combining mark.
    QTest::newRow("accent with no composed form counts") << QStringLiteral("Aq\u0303aba")
                                                         << QStringList{"aq=>X"} << false
                                                         << QStringLiteral("Aq\u0303aba");
    // Under canonical decomposition the second syllable's leading sounds equal the rule's
    // syllable. Syllables are still compared whole, so there is no match.
    QTest::newRow("hangul syllables compare whole") << QStringLiteral("\ud55c\uac15") // 한강
                                                    << QStringList{QStringLiteral("\ud558=>X")} // 하
                                                    << false << QStringLiteral("\ud55c\uac15");
    // "caf" ends before the "e" with its mark, so the match ends on a letter boundary and counts.
    QTest::newRow("match before an accented letter") << kDecomposedCafe << QStringList{"caf=>X"} << false << "X";
    // Capital sigma and the final-form small sigma must fold to the same letter for this rule to
    // match.
    QTest::newRow("greek case folding") << QStringLiteral("\u039f\u0394\u039f\u03a3") // ΟΔΟΣ
                                        << QStringList{QStringLiteral("\u03bf\u03b4\u03bf\u03c2=>Road")} << false
                                        << "Road";
    QTest::newRow("floppy off untouched") << "Old Floppy Disk" << QStringList() << false << "Old Floppy Disk";
    // With floppy mode on, a name that contains both "floppy" and "disk" in any case ("disks"
    // counts) becomes "Floppy".
    QTest::newRow("floppy on") << "Old FLOPPY disks" << QStringList() << true << "Floppy";
    QTest::newRow("floppy on needs both words") << "floppy ears" << QStringList() << true << "floppy ears";
    // The floppy mapping runs before the rules, so the rules see "Floppy". "scans" no longer
    // matches and "floppy" gives "Retro", whereas with the mode off "scans" matches first.
    QTest::newRow("rules see Floppy") << "floppydisk scans" << QStringList{"scans=>Scans", "floppy=>Retro"} << true
                                      << "Retro";
    QTest::newRow("rules see original when off") << "floppydisk scans" << QStringList{"scans=>Scans", "floppy=>Retro"}
                                                 << false << "Scans";
}

void TestNaming::mapEventNameTable()
{
    QFETCH(QString, name);
    QFETCH(QStringList, rules);
    QFETCH(bool, floppyMode);
    QFETCH(QString, expected);

    // Each row writes the setting itself, so rows do not depend on order or on what an earlier row
    // left.
    setFloppyMode(floppyMode);
    QCOMPARE(mapEventName(name, rulesFrom(rules)), expected);
}

void TestNaming::floppyModeReadOnEveryCallAndOffThread()
{
    const QString name = QStringLiteral("Floppy Disk Backups");
    // The key was removed in initTestCase and cleanup, so this call checks the default when no
    // value is stored.
    QCOMPARE(mapEventName(name, {}), name); // absent means off
    setFloppyMode(true);
    // Changing the stored value changes the very next result, so the setting is not cached from an
    // earlier call.
    QCOMPARE(mapEventName(name, {}), QStringLiteral("Floppy"));

    // Several workers naming folders at once see the stored setting.
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    const QList<FolderRenameRule> rules = rulesFrom({QStringLiteral("trip=>Trip")});
    for (int w = 0; w < 4; ++w) {
        // The lambda captures name, rules and wrong by reference; they stay alive because every
        // worker is joined before the function goes on.
        workers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (mapEventName(name, rules) != QLatin1String("Floppy"))
                    ++wrong;
                // This name lacks "floppy", so only the "trip" rule applies and the result must be
                // "Trip" on every thread.
                if (mapEventName(QStringLiteral("Road TRIP"), rules) != QLatin1String("Trip"))
                    ++wrong;
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    QCOMPARE(wrong.load(), 0);

    setFloppyMode(false);
    // Turning the mode off again restores the unchanged name, and leaves the key for cleanup to
    // remove.
    QCOMPARE(mapEventName(name, {}), name);
}

void TestNaming::uniqueDestinationTable_data()
{
    // Each entry is a two-character kind code and a path inside the temporary folder. The kinds
    // show that any directory entry, not only regular files, makes a name taken.
    QTest::addColumn<QStringList>("existing"); // "f:" file, "d:" folder, "l:" dangling link
    QTest::addColumn<QString>("wished");
    QTest::addColumn<QString>("expected");

    // A name that is not taken comes back unchanged, without a number.
    QTest::newRow("free name returned") << QStringList{"f:b.jpg"} << "a.jpg" << "a.jpg";
    QTest::newRow("next after taken ones") << QStringList{"f:a.jpg", "f:a (1).jpg"} << "a.jpg" << "a (2).jpg";
    // The number goes before the last dot only, so "archive.tar.gz" becomes "archive.tar (1).gz".
    QTest::newRow("last dot splits") << QStringList{"f:archive.tar.gz"} << "archive.tar.gz" << "archive.tar (1).gz";
    QTest::newRow("extension case kept") << QStringList{"f:IMG.JPG"} << "IMG.JPG" << "IMG (1).JPG";
    QTest::newRow("no extension") << QStringList{"f:notes", "f:notes (1)"} << "notes" << "notes (2)";
    // A name that starts with its only dot has no extension, so the number goes at the end.
    QTest::newRow("hidden name") << QStringList{"f:.hidden"} << ".hidden" << ".hidden (1)";
    QTest::newRow("folder takes the name") << QStringList{"d:a.jpg", "d:a (1).jpg"} << "a.jpg" << "a (2).jpg";
    QTest::newRow("dangling link takes the name") << QStringList{"l:a.jpg", "l:a (1).jpg"} << "a.jpg"
                                                  << "a (2).jpg";
    // Numbering starts at 1 and takes the lowest free number, so a gap before "(2)" is filled.
    QTest::newRow("gap is used") << QStringList{"f:a.jpg", "f:a (2).jpg"} << "a.jpg" << "a (1).jpg";
    // Only the last component is numbered; the folder part of the wished path is kept.
    QTest::newRow("in a sub-folder") << QStringList{"d:sub", "f:sub/x.png"} << "sub/x.png" << "sub/x (1).png";
}

void TestNaming::uniqueDestinationTable()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, wished);
    QFETCH(QString, expected);

    // The temporary folder and everything made in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &entry : existing) {
        // mid(2) strips the kind code, leaving the path below the temporary folder.
        const QString path = dir.filePath(entry.mid(2));
        if (entry.startsWith(QLatin1String("f:"))) {
            QFile file(path);
            // Opening for writing creates an empty file, which is closed when file leaves scope.
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (entry.startsWith(QLatin1String("d:"))) {
            // mkpath also creates missing parents, which the "d:sub" row then uses for a file
            // inside it.
            QVERIFY(QDir().mkpath(path));
        } else {
            // The link points at a name that is never created, so it dangles.
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("missing-target")), path));
            // QFileInfo::exists follows the link and reports false. uniqueDestination must still
            // treat the link's own name as taken.
            QVERIFY(!QFileInfo::exists(path)); // dangling: plain existence tests miss it
        }
    }
    // Both sides go through dir.filePath, so the result must be the full path of the expected free
    // name.
    QCOMPARE(uniqueDestination(dir.filePath(wished)), dir.filePath(expected));
}

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication. The .moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestNaming)
#include "tst_naming.moc"
