// The date choice, the two decision texts, the whole decision of a file and
// the neighbour-year rule with its per-run cache.

#include "Clock.h"
#include "DateDecision.h"
#include "ExifToolBatch.h"
#include "tst_decision_fixtures.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

// Runs the date-decision code through Qt Test functions, most of them driven by `_data` rows, with
// the clock pinned through Clock::setNowOverride so every expectation that depends on "now" stays
// fixed. chooseDate is called directly with hand-built candidate lists and a counting lambda for
// the neighbour-year lookup. decisionText, decisionLogText and relativeFolderOf are checked as
// pure string functions. decideFile runs against an in-memory EXIF map or against temporary trees
// written with ExifTool, and the tests that need ExifTool skip when it is absent. The last tests
// compare SiblingYearCache with dominantSiblingYear on a fresh listing, and registering
// DateCandidate as a metatype lets it serve as a column type.
Q_DECLARE_METATYPE(DateCandidate)

namespace {

// "Now" of every test here: Sunday 10 March 2024, noon in Berlin.
QDateTime pinnedNow()
{
    // Every expected "Fallback Now" string below is this value, 2024-03-10 12:00:00, and the now +
    // 172'800 s rows are measured from it, so changing it means rewriting those strings.
    return local(2024, 3, 10, 12, 0, 0);
}

// The reading defaults to wallClock. Rows that need a day-only file-name date use dayName instead,
// and the confirmation rows depend on that difference.
DateCandidate cand(const QDateTime &date, const QString &source, std::int64_t score,
                   DateCandidate::Reading reading = DateCandidate::Reading::wallClock)
{
    return DateCandidate{date, source, score, reading};
}

// A file-name candidate that gives a day alone.
DateCandidate dayName(const QDateTime &date, const QString &source, std::int64_t score)
{
    // Each confirmation row pairs a strong candidate with one of these. The rows expect
    // confirmation within 86'399 s on either side, but not at exactly 86'400 s.
    return cand(date, source, score, DateCandidate::Reading::dayOnly);
}

// Formats one candidate with the same listText used for whole lists, so the chosen and adjusted
// columns share one format, e.g. "A(80)=2023-05-01 10:00:00".
QString itemText(const DateCandidate &c)
{
    return listText({c});
}

// Collects the folder's own entries, hidden and system files included and "." and ".." left out.
// There is no Subdirectories flag, so it does not recurse. The cache test hands exactly this list
// to dominantSiblingYear, so both sides see the same files.
QStringList listing(const QString &folder)
{
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext())
        paths << it.next();
    return paths;
}

} // namespace

// Each private slot is a Qt Test function. A slot named X_data supplies rows that QTest feeds to X
// one at a time through QFETCH.
class TestDecision : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void chooseDate_data();
    void chooseDate();
    void decisionText_data();
    void decisionText();
    void decisionLogText_data();
    void decisionLogText();
    void relativeFolder_data();
    void relativeFolder();

    void folderYearAgainstCameraDate_data();
    void folderYearAgainstCameraDate();
    void replacedCustomFormatIsLoggedOnce();
    void decideFileOnTree_data();
    void decideFileOnTree();
    void decideFileHashing_data();
    void decideFileHashing();

    void siblingRuleOnDatedFolder();
    void siblingYearCounting();
    void siblingCacheMatchesListing();
};

// Runs once before any test function, so every decideFile call below already sees the test-mode
// paths.
void TestDecision::initTestCase()
{
    // The event-name rule reads a user setting: keep the tests away from the
    // real ones.
    QStandardPaths::setTestModeEnabled(true);
}

// Runs after every test function and passes a default, invalid QDateTime to drop the pinned now,
// so a pin set in one test cannot reach the next.
void TestDecision::cleanup()
{
    Clock::setNowOverride(QDateTime());
}

// ---- chooseDate ----

void TestDecision::chooseDate_data()
{
    // Order inside the list matters: ties in score and the "first strong candidate" rule both go
    // by this collection order.
    QTest::addColumn<QList<DateCandidate>>("candidates");
    QTest::addColumn<bool>("dateFolder"); // the folder candidate comes from a folder that is a date
    QTest::addColumn<bool>("network");
    QTest::addColumn<int>("siblingYear"); // 0: the neighbours give no year
    // chosen and adjusted are compared as listText strings. adjusted is the input list after
    // dropped candidates are removed and scores or labels are changed (+confirmed, +suspect),
    // still in input order, and it is empty when nothing survives.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("adjusted");
    // The lambda must be called exactly once when this is true and never when it is false, so
    // chooseDate may not ask twice.
    QTest::addColumn<bool>("siblingAsked");

    const QDateTime now = pinnedNow();
    // The epoch is taken in UTC. One second after it prints below as 1970-01-01 01:00:01, the wall
    // time of the local test zone.
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const QDateTime shot = local(2023, 5, 1, 10, 0, 0);
    const QString exifTool = QStringLiteral("ExifTool DateTimeOriginal");
    const QString exif = QStringLiteral("EXIF DateTimeOriginal");
    const QString name = QStringLiteral("Filename");

    // With no candidate at all, the pinned now at score 10 is chosen after the neighbour lookup
    // has been asked and found nothing.
    QTest::newRow("empty list: fallback now")
        << QList<DateCandidate>{} << false << false << 0 << "Fallback Now(10)=2024-03-10 12:00:00" << "" << true;
    // A neighbour year becomes noon on 15 June of that year at score 30, e.g. 2019 gives
    // 2019-06-15 12:00:00, while adjusted stays empty.
    QTest::newRow("empty list, neighbours from 2019")
        << QList<DateCandidate>{} << false << false << 2019 << "Sibling-derived Y(30)=2019-06-15 12:00:00" << ""
        << true;
    // Same input as the previous row, but network storage means the lambda is never called, so the
    // year 2019 it would return is ignored.
    QTest::newRow("network storage skips the neighbour rule")
        << QList<DateCandidate>{} << false << true << 2019 << "Fallback Now(10)=2024-03-10 12:00:00" << "" << false;

    // The accepted window is open at both ends: the epoch itself and now + 172'800 s drop out,
    // while one second inside each bound stays, as the next three rows show.
    QTest::newRow("exactly the epoch is dropped")
        << QList<DateCandidate>{cand(epoch, exifTool, 100)} << false << false << 0
        << "Fallback Now(10)=2024-03-10 12:00:00" << "" << true;
    QTest::newRow("one second after the epoch stays")
        << QList<DateCandidate>{cand(epoch.addSecs(1), exifTool, 100)} << false << false << 0
        << "ExifTool DateTimeOriginal(100)=1970-01-01 01:00:01"
        << "ExifTool DateTimeOriginal(100)=1970-01-01 01:00:01" << false;
    // 172'800 s is two days after the pinned now, i.e. 2024-03-12 12:00:00.
    QTest::newRow("exactly now + two days is dropped")
        << QList<DateCandidate>{cand(now.addSecs(172'800), exifTool, 100)} << false << false << 0
        << "Fallback Now(10)=2024-03-10 12:00:00" << "" << true;
    QTest::newRow("now + two days - 1 s stays")
        << QList<DateCandidate>{cand(now.addSecs(172'799), exifTool, 100)} << false << false << 0
        << "ExifTool DateTimeOriginal(100)=2024-03-12 11:59:59"
        << "ExifTool DateTimeOriginal(100)=2024-03-12 11:59:59" << false;
    // An invalid QDateTime is removed from adjusted as well as from the choice, leaving the
    // Filename candidate alone at 70.
    QTest::newRow("invalid date is dropped")
        << QList<DateCandidate>{cand(QDateTime(), exifTool, 100), cand(shot, name, 70)} << false << false << 0
        << "Filename(70)=2023-05-01 10:00:00" << "Filename(70)=2023-05-01 10:00:00" << false;

    // Equal scores keep the earlier list entry: A at 80 beats B at 80, although both appear in
    // adjusted.
    QTest::newRow("equal top scores: first collected wins")
        << QList<DateCandidate>{cand(shot, QStringLiteral("A"), 80), cand(shot.addDays(3), QStringLiteral("B"), 80)}
        << false << false << 0 << "A(80)=2023-05-01 10:00:00"
        << "A(80)=2023-05-01 10:00:00 | B(80)=2023-05-04 10:00:00" << false;
    // A strictly higher score wins even when it comes later in the list: 71 over 70.
    QTest::newRow("a later higher score wins")
        << QList<DateCandidate>{cand(shot, QStringLiteral("A"), 70), cand(shot.addDays(3), QStringLiteral("B"), 71)}
        << false << false << 0 << "B(71)=2023-05-04 10:00:00"
        << "A(70)=2023-05-01 10:00:00 | B(71)=2023-05-04 10:00:00" << false;

    // A strong candidate matched by a day-only name date within 86'399 s is raised and relabelled
    // +confirmed, here 95 to 100. The name candidate keeps its 70 and its label.
    QTest::newRow("confirmed at 86,399 s: 95 becomes 100")
        << QList<DateCandidate>{cand(shot, exif, 95), dayName(shot.addSecs(86'399), name, 70)} << false << false << 0
        << "EXIF DateTimeOriginal+confirmed(100)=2023-05-01 10:00:00"
        << "EXIF DateTimeOriginal+confirmed(100)=2023-05-01 10:00:00 | Filename(70)=2023-05-02 09:59:59" << false;
    // The window works backwards too: a name date 86'399 s earlier still confirms, raising 97 to
    // 100.
    QTest::newRow("confirmed before the name date: 97 becomes 100")
        << QList<DateCandidate>{cand(shot, QStringLiteral("XMP Sidecar"), 97), dayName(shot.addSecs(-86'399), name, 60)}
        << false << false << 0 << "XMP Sidecar+confirmed(100)=2023-05-01 10:00:00"
        << "XMP Sidecar+confirmed(100)=2023-05-01 10:00:00 | Filename(60)=2023-04-30 10:00:01" << false;
    // A 90 is raised only to 98. The second ExifTool CreateDate candidate, 40 days off, gets the
    // same label and score, so the change follows the label, not the matching date.
    QTest::newRow("confirmed: 90 becomes 98, every candidate of that label")
        << QList<DateCandidate>{cand(shot, QStringLiteral("ExifTool CreateDate"), 90),
                                cand(shot.addDays(-40), QStringLiteral("ExifTool CreateDate"), 90),
                                dayName(shot.addSecs(3600), QStringLiteral("Filename-WhatsApp"), 73)}
        << false << false << 0 << "ExifTool CreateDate+confirmed(98)=2023-05-01 10:00:00"
        << "ExifTool CreateDate+confirmed(98)=2023-05-01 10:00:00 | ExifTool CreateDate+confirmed(98)=2023-03-22 "
           "10:00:00 | Filename-WhatsApp(73)=2023-05-01 11:00:00"
        << false;
    // Exactly 86'400 s apart is outside the window, so the 95 and its label stay unchanged.
    QTest::newRow("not confirmed at 86,400 s")
        << QList<DateCandidate>{cand(shot, exif, 95), dayName(shot.addSecs(86'400), name, 70)} << false << false << 0
        << "EXIF DateTimeOriginal(95)=2023-05-01 10:00:00"
        << "EXIF DateTimeOriginal(95)=2023-05-01 10:00:00 | Filename(70)=2023-05-02 10:00:00" << false;
    // Only the first strong candidate in list order is compared with the name. The XMP date five
    // days off is not confirmed, and the exactly matching ExifTool date gains no label either; it
    // wins on its 100 alone.
    QTest::newRow("only the first strong candidate is compared")
        << QList<DateCandidate>{cand(shot.addDays(-5), QStringLiteral("XMP Sidecar"), 97), cand(shot, exifTool, 100),
                                cand(shot, name, 70)}
        << false << false << 0 << "ExifTool DateTimeOriginal(100)=2023-05-01 10:00:00"
        << "XMP Sidecar(97)=2023-04-26 10:00:00 | ExifTool DateTimeOriginal(100)=2023-05-01 10:00:00 | "
           "Filename(70)=2023-05-01 10:00:00"
        << false;

    // Folder candidates in these rows sit at noon on 15 June, the same mid-year point the
    // neighbour rows use.
    const QDateTime folder2015 = local(2015, 6, 15, 12, 0, 0);
    // With dateFolder true, a camera date two years from the folder year (2013 against 2015)
    // becomes +suspect at 10, so the folder's 35 wins. The 2013 file-system date at 20 is not
    // touched.
    QTest::newRow("camera 2013 in folder 2015 is suspect, file dates never")
        << QList<DateCandidate>{cand(local(2013, 5, 1, 9, 0, 0), exif, 95),
                                cand(folder2015, QStringLiteral("Folder-derived Y"), 35),
                                cand(local(2013, 5, 2, 9, 0, 0), QStringLiteral("FS ModificationDate"), 20)}
        << true << false << 0 << "Folder-derived Y(35)=2015-06-15 12:00:00"
        << "EXIF DateTimeOriginal+suspect(10)=2013-05-01 09:00:00 | Folder-derived Y(35)=2015-06-15 12:00:00 | "
           "FS ModificationDate(20)=2013-05-02 09:00:00"
        << false;
    // One year either side, 2014 or 2016, leaves the camera date at 95 and chosen.
    QTest::newRow("camera 2014 and 2016 in folder 2015 stay")
        << QList<DateCandidate>{cand(local(2014, 1, 1, 9, 0, 0), exif, 95),
                                cand(local(2016, 12, 31, 9, 0, 0), QStringLiteral("Filename"), 60),
                                cand(folder2015, QStringLiteral("Folder-derived Y"), 35)}
        << true << false << 0 << "EXIF DateTimeOriginal(95)=2014-01-01 09:00:00"
        << "EXIF DateTimeOriginal(95)=2014-01-01 09:00:00 | Filename(60)=2016-12-31 09:00:00 | "
           "Folder-derived Y(35)=2015-06-15 12:00:00"
        << false;
    // With dateFolder false no demotion happens, even eleven or eight years apart in these two
    // rows.
    QTest::newRow("two-digit folder year marks nothing (iPhone 12)")
        << QList<DateCandidate>{cand(local(2023, 5, 1, 9, 0, 0), exif, 95),
                                cand(local(2012, 6, 15, 12, 0, 0), QStringLiteral("Folder-derived Y"), 35)}
        << false << false << 0 << "EXIF DateTimeOriginal(95)=2023-05-01 09:00:00"
        << "EXIF DateTimeOriginal(95)=2023-05-01 09:00:00 | Folder-derived Y(35)=2012-06-15 12:00:00" << false;
    QTest::newRow("year inside other words marks nothing (Backup 2023)")
        << QList<DateCandidate>{cand(local(2015, 7, 4, 10, 0, 0), exifTool, 100),
                                cand(local(2023, 6, 15, 12, 0, 0), QStringLiteral("Folder-derived Y"), 35)}
        << false << false << 0 << "ExifTool DateTimeOriginal(100)=2015-07-04 10:00:00"
        << "ExifTool DateTimeOriginal(100)=2015-07-04 10:00:00 | Folder-derived Y(35)=2023-06-15 12:00:00" << false;
    // Once the name confirms the camera date, a dated folder two years away does not mark it
    // suspect.
    QTest::newRow("confirmed by the name: neither is suspect")
        << QList<DateCandidate>{cand(local(2013, 5, 1, 10, 0, 0), exifTool, 100),
                                dayName(local(2013, 5, 1, 0, 0, 0), name, 70),
                                cand(local(2015, 5, 15, 12, 0, 0), QStringLiteral("Folder-derived Y/M"), 40)}
        << true << false << 0 << "ExifTool DateTimeOriginal+confirmed(100)=2013-05-01 10:00:00"
        << "ExifTool DateTimeOriginal+confirmed(100)=2013-05-01 10:00:00 | Filename(70)=2013-05-01 00:00:00 | "
           "Folder-derived Y/M(40)=2015-05-15 12:00:00"
        << false;

    const QDateTime modified = local(2020, 1, 1, 8, 0, 0);
    // Score 20 is the highest that asks. The sibling year at 30 then wins, but adjusted lists only
    // the original candidate, not the sibling one.
    QTest::newRow("score 20 asks the neighbours")
        << QList<DateCandidate>{cand(modified, QStringLiteral("FS ModificationDate"), 20)} << false << false << 2018
        << "Sibling-derived Y(30)=2018-06-15 12:00:00" << "FS ModificationDate(20)=2020-01-01 08:00:00" << true;
    // The lookup returning no year leaves the weak candidate chosen.
    QTest::newRow("score 20, neighbours give no year")
        << QList<DateCandidate>{cand(modified, QStringLiteral("FS ModificationDate"), 20)} << false << false << 0
        << "FS ModificationDate(20)=2020-01-01 08:00:00" << "FS ModificationDate(20)=2020-01-01 08:00:00" << true;
    // One point more and the lookup is never called, even though it would offer 2018.
    QTest::newRow("score 21 does not ask")
        << QList<DateCandidate>{cand(modified, QStringLiteral("Some Source"), 21)} << false << false << 2018
        << "Some Source(21)=2020-01-01 08:00:00" << "Some Source(21)=2020-01-01 08:00:00" << false;
    QTest::newRow("score 20 on network storage does not ask")
        << QList<DateCandidate>{cand(modified, QStringLiteral("FS ModificationDate"), 20)} << false << true << 2018
        << "FS ModificationDate(20)=2020-01-01 08:00:00" << "FS ModificationDate(20)=2020-01-01 08:00:00" << false;
}

void TestDecision::chooseDate()
{
    QFETCH(QList<DateCandidate>, candidates);
    QFETCH(bool, dateFolder);
    QFETCH(bool, network);
    QFETCH(int, siblingYear);
    QFETCH(QString, chosen);
    QFETCH(QString, adjusted);
    QFETCH(bool, siblingAsked);

    // Must come before chooseDate, because the fallback date and the two-day limit are both taken
    // from Clock.
    Clock::setNowOverride(pinnedNow());
    Options options;
    options.storageIsNetwork = network;
    int asked = 0;
    // CandidateList pairs the rows' candidates with the dated-folder flag. The lambda counts its
    // calls so the row can check both whether and how often the neighbour rule ran.
    const DateChoice choice = ::chooseDate(CandidateList{candidates, dateFolder}, options,
                                           [&]() -> std::optional<int> {
                                               ++asked;
                                               return siblingYear ? std::optional<int>(siblingYear) : std::nullopt;
                                           });
    QCOMPARE(itemText(choice.chosen), chosen);
    QCOMPARE(listText(choice.adjusted), adjusted);
    QCOMPARE(asked, siblingAsked ? 1 : 0);
}

// ---- Texts ----

void TestDecision::decisionText_data()
{
    // tail is the kept folder chain below the root. The test sets eventName to its first element,
    // and decisionText prints that as first='…'.
    QTest::addColumn<DateCandidate>("chosen");
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<QString>("dest");
    QTest::addColumn<QString>("expected");

    const QDateTime shot = local(2019, 7, 4, 18, 22, 5);
    // The destination is passed through unchanged into dest='…'. The kind is printed with any
    // +confirmed suffix exactly as the label holds it.
    QTest::newRow("event and two kept folders")
        << cand(shot, QStringLiteral("ExifTool DateTimeOriginal+confirmed"), 100)
        << QStringList{QStringLiteral("Summer Trip"), QStringLiteral("Beach")}
        << QStringLiteral("/Volumes/Archive/2019/07 - July/Summer Trip/2019-07-04_182205_IMG_1234.jpg")
        << QStringLiteral("kind=ExifTool DateTimeOriginal+confirmed; strong=Y; date=2019-07-04 18:22:05; "
                          "first='Summer Trip'; tail='Summer Trip/Beach'; dest='/Volumes/Archive/2019/07 - "
                          "July/Summer Trip/2019-07-04_182205_IMG_1234.jpg'");
    // 60 is the lowest score printed as strong=Y; the next row shows 59 printed as N.
    QTest::newRow("score 60 is strong")
        << cand(shot, QStringLiteral("Filename"), 60) << QStringList{QStringLiteral("Party")}
        << QStringLiteral("/d/a.jpg")
        << QStringLiteral("kind=Filename; strong=Y; date=2019-07-04 18:22:05; first='Party'; tail='Party'; "
                          "dest='/d/a.jpg'");
    QTest::newRow("score 59 in the root is weak, no folders")
        << cand(shot, QStringLiteral("Filename"), 59) << QStringList{} << QStringLiteral("/d/a.jpg")
        << QStringLiteral("kind=Filename; strong=N; date=2019-07-04 18:22:05; first=''; tail=''; dest='/d/a.jpg'");
    // The fallback kind prints the pinned now as its date, with empty folder fields.
    QTest::newRow("fallback")
        << cand(pinnedNow(), QStringLiteral("Fallback Now"), 10) << QStringList{} << QStringLiteral("/d/b")
        << QStringLiteral("kind=Fallback Now; strong=N; date=2024-03-10 12:00:00; first=''; tail=''; dest='/d/b'");
}

void TestDecision::decisionText()
{
    QFETCH(DateCandidate, chosen);
    QFETCH(QStringList, tail);
    QFETCH(QString, dest);
    QFETCH(QString, expected);

    FolderTail folders;
    folders.tail = tail;
    // An empty tail leaves eventName at its default, which prints as first=''.
    if (!tail.isEmpty())
        folders.eventName = tail.first();
    QCOMPARE(::decisionText(chosen, folders, dest), expected);
}

void TestDecision::decisionLogText_data()
{
    QTest::addColumn<DateCandidate>("chosen");
    QTest::addColumn<QList<DateCandidate>>("adjusted");
    QTest::addColumn<QString>("expected");

    const QDateTime d = local(2021, 2, 3, 4, 5, 6);
    QTest::newRow("fallback, no candidates")
        << cand(pinnedNow(), QStringLiteral("Fallback Now"), 10) << QList<DateCandidate>{}
        << QStringLiteral("chosen=Fallback Now(10); candidates=[]");
    QTest::newRow("sibling, no candidates")
        << cand(local(2018, 6, 15, 12, 0, 0), QStringLiteral("Sibling-derived Y"), 30) << QList<DateCandidate>{}
        << QStringLiteral("chosen=Sibling-derived Y(30); candidates=[]");
    // The list is printed by score, highest first, with equal scores in input order: the two FS
    // dates at 15 keep Creation before Modification. chosen= shows only label and score, with no
    // date.
    QTest::newRow("highest first, equal scores in collection order")
        << cand(d, QStringLiteral("Filename"), 70)
        << QList<DateCandidate>{cand(d.addDays(1), QStringLiteral("FS CreationDate"), 15),
                                cand(d, QStringLiteral("Filename"), 70),
                                cand(d.addDays(2), QStringLiteral("FS ModificationDate"), 15),
                                cand(local(2021, 6, 15, 12, 0, 0), QStringLiteral("Folder-derived Y"), 35),
                                cand(d.addDays(3), QStringLiteral("EXIF DateTimeOriginal+suspect"), 10)}
        << QStringLiteral("chosen=Filename(70); candidates=[Filename(70)=2021-02-03 04:05:06; Folder-derived "
                          "Y(35)=2021-06-15 12:00:00; FS CreationDate(15)=2021-02-04 04:05:06; FS "
                          "ModificationDate(15)=2021-02-05 04:05:06; EXIF DateTimeOriginal+suspect(10)=2021-02-06 "
                          "04:05:06]");
}

void TestDecision::decisionLogText()
{
    QFETCH(DateCandidate, chosen);
    QFETCH(QList<DateCandidate>, adjusted);
    QFETCH(QString, expected);
    QCOMPARE(::decisionLogText(chosen, adjusted), expected);
}

void TestDecision::relativeFolder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("expected");

    // Both paths are normalised before comparing: a trailing slash, "." and "..", and doubled
    // slashes give the same 2019/Trip.
    QTest::newRow("plain") << "/photos/2019/Trip/a.jpg"
                           << "/photos"
                           << "2019/Trip";
    QTest::newRow("root with trailing slash") << "/photos/2019/Trip/a.jpg"
                                              << "/photos/"
                                              << "2019/Trip";
    QTest::newRow("root spelled with . and //") << "/photos/2019/Trip/a.jpg"
                                                << "/x/..//photos/./"
                                                << "2019/Trip";
    QTest::newRow("file path spelled with //") << "/photos//2019///Trip/a.jpg"
                                               << "/photos"
                                               << "2019/Trip";
    // A file directly in the root yields an empty string, not ".".
    QTest::newRow("file directly in the root") << "/photos/a.jpg"
                                               << "/photos"
                                               << "";
    QTest::newRow("root is the file-system root") << "/2019/Trip/a.jpg"
                                                  << "/"
                                                  << "2019/Trip";
    // Matching goes by whole path components, so /photos2 is not under /photos and the result is
    // empty rather than "2/Trip".
    QTest::newRow("sibling folder sharing the prefix is not under the root") << "/photos2/Trip/a.jpg"
                                                                             << "/photos"
                                                                             << "";
    // Only the leading root is removed; a later folder with the same name stays in the result.
    QTest::newRow("root name inside the path is kept") << "/photos/x/photos/a.jpg"
                                                       << "/photos"
                                                       << "x/photos";
}

void TestDecision::relativeFolder()
{
    QFETCH(QString, file);
    QFETCH(QString, root);
    QFETCH(QString, expected);
    QCOMPARE(relativeFolderOf(file, root), expected);
}

// ---- Folder years against the camera's date ----

void TestDecision::folderYearAgainstCameraDate_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QDateTime>("camera");
    QTest::addColumn<QString>("kind");

    // Each camera date is two or more years from any year the folder name shows, so every row
    // would be demoted if the folder counted as a date.
    const QDateTime july2015 = local(2015, 7, 4, 10, 0, 0);
    // A year inside other words never demotes the camera's date.
    QTest::newRow("Backup 2023") << "Backup 2023/Holiday" << july2015 << "ExifTool DateTimeOriginal";
    QTest::newRow("camera model") << "Canon EOS 2000D" << july2015 << "ExifTool DateTimeOriginal";
    QTest::newRow("export folder") << "takeout-20230614T101010Z-001" << july2015 << "ExifTool DateTimeOriginal";
    QTest::newRow("decade") << "1990s" << july2015 << "ExifTool DateTimeOriginal";
    // A folder that is a date still does.
    QTest::newRow("year and month folders") << "2015/07" << local(2019, 5, 1, 10, 0, 0) << "Folder-derived Y/M";
    QTest::newRow("year folder") << "Trips/2015/Beach" << local(2013, 5, 1, 10, 0, 0) << "Folder-derived Y";
    QTest::newRow("month word and year") << "Mayo 2012" << local(2015, 5, 1, 10, 0, 0) << "Folder-derived Y/M";
}

void TestDecision::folderYearAgainstCameraDate()
{
    QFETCH(QString, folder);
    QFETCH(QDateTime, camera);
    QFETCH(QString, kind);

    const QString root = QStringLiteral("/photos");
    const QString file = root + QLatin1Char('/') + folder + QStringLiteral("/IMG_1.jpg");
    Options options;
    options.storageIsNetwork = true; // no file is read: the map and the folder names only
    DecisionContext context;
    context.destinationRoot = QStringLiteral("/sorted");
    // The map is keyed by the file's full path. No ExifTool run is involved, so this test never
    // skips.
    context.exif.dates.insert(file, cand(camera, QStringLiteral("ExifTool DateTimeOriginal"), 100));
    Clock::setNowOverride(pinnedNow());
    const DecisionResult result = decideFile(file, root, options, context);
    // Only the kind at the start of the decision text is checked, so the test does not depend on
    // destination naming.
    QVERIFY2(result.decision.startsWith(QStringLiteral("kind=") + kind + QStringLiteral("; ")),
             qPrintable(result.decision));
    // For a folder kind the log must also show the camera date demoted to +suspect at 10.
    // Otherwise the camera time itself must be the date used.
    if (kind.startsWith(QStringLiteral("Folder-derived")))
        QVERIFY2(result.decisionLog.contains(QStringLiteral("ExifTool DateTimeOriginal+suspect(10)")),
                 qPrintable(result.decisionLog));
    else
        QCOMPARE(result.dateUsed, camera);
}

void TestDecision::replacedCustomFormatIsLoggedOnce()
{
    // "{Event}" names nothing for files without an event folder: those get
    // the default format, and the run is told once. A format whose result
    // names a file is used as written and nothing is said.
    Options options;
    options.storageIsNetwork = true;
    options.namingStyle = NamingStyle::custom;
    options.customFormat = QStringLiteral("{Event}");
    QStringList lines;
    DecisionContext context;
    context.destinationRoot = QStringLiteral("/sorted");
    // The callback collects every logged line so the test can count the notices.
    context.log = [&lines](const QString &line) { lines.append(line); };
    Clock::setNowOverride(pinnedNow());
    // Two root files without an event folder must together produce a single notice. The third file
    // has a Trip folder and produces none.
    const DecisionResult first = decideFile(QStringLiteral("/photos/IMG_20190704_182205.jpg"), QStringLiteral("/photos"),
                                            options, context);
    decideFile(QStringLiteral("/photos/IMG_20190705_182205.jpg"), QStringLiteral("/photos"), options, context);
    const DecisionResult named = decideFile(QStringLiteral("/photos/Trip/IMG_20190706_182205.jpg"),
                                            QStringLiteral("/photos"), options, context);
    // The root file falls back to the default layout: year, month folder, then date_time_ plus the
    // original name.
    QCOMPARE(first.finalDest, QStringLiteral("/sorted/2019/07 - July/2019-07-04_182205_IMG_20190704_182205.jpg"));
    // With a folder, {Event} yields just the event name, so the destination is /sorted/Trip with
    // no date folders and no extension.
    QCOMPARE(named.finalDest, QStringLiteral("/sorted/Trip"));
    QCOMPARE(lines, QStringList{customFormatReplacedLine(QStringLiteral("{Event}"))});
    // The notice text comes from customFormatReplacedLine and begins with a warning sign and a
    // space.
    QVERIFY(lines.first().startsWith(QStringLiteral("⚠ ")));

    options.customFormat = QStringLiteral("{YYYY}/{YYYY}{MM}{DD}_{HH}{mm}{ss}.jpg");
    lines.clear();
    // Copying the context copies the shared_ptr, so the copy would see the flag already set. A new
    // atomic holding false makes the second part behave as a fresh run.
    DecisionContext fresh = context;
    fresh.customFormatReplacedTold = std::make_shared<std::atomic<bool>>(false);
    const DecisionResult asWritten = decideFile(QStringLiteral("/photos/IMG_20190704_182205.jpg"),
                                                QStringLiteral("/photos"), options, fresh);
    // The format is used as written: {YYYY}/ then date and time from the file name, giving
    // 2019/20190704_182205.jpg.
    QCOMPARE(asWritten.finalDest, QStringLiteral("/sorted/2019/20190704_182205.jpg"));
    QVERIFY(lines.isEmpty());
}

// ---- decideFile ----

void TestDecision::decideFileOnTree_data()
{
    QTest::addColumn<bool>("network");
    QTest::newRow("local storage") << false;
    QTest::newRow("network storage") << true;
}

void TestDecision::decideFileOnTree()
{
    QFETCH(bool, network);
    // Writing the tags needs the ExifTool executable, so the whole test skips without it.
    if (exiftoolExecutable().isEmpty())
        QSKIP("ExifTool is not installed");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path() + QStringLiteral("/src");
    const QString dest = tmp.path() + QStringLiteral("/dest");
    const QString file = root + QStringLiteral("/2019/Summer Trip/IMG_20190704_182205.jpg");
    // Each source gets its own date: the camera time, a sidecar time on the same day but hours
    // earlier, a name date, and a modification time a day later.
    QVERIFY(writeImage(file));
    QVERIFY(exiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                      QStringLiteral("-DateTimeOriginal=2019:07:04 18:22:05"), QStringLiteral("-Make=Testmaker"),
                      QStringLiteral("-Model=Testmaker Zoom 7"), file}));
    QVERIFY(writeText(root + QStringLiteral("/2019/Summer Trip/IMG_20190704_182205.xmp"),
                      "<x:xmpmeta><rdf:Description xmp:CreateDate=\"2019-07-04T09:15:00\"/></x:xmpmeta>"));
    QVERIFY(setModificationTime(file, local(2019, 7, 5, 8, 0, 0)));
    // Whether the file system reports a birth time changes the expected log, so it is read once
    // before deciding.
    const bool birth = hasBirthTime(file);

    Options options;
    options.storageIsNetwork = network;
    options.conflictPolicy = ConflictPolicy::overwrite;
    DecisionContext context;
    context.destinationRoot = dest;
    // The EXIF map is filled by one batch read before decideFile, and exactly one dated entry is
    // expected from it.
    context.exif = batchReadExifTool({file}, false, 200, 30);
    QCOMPARE(context.exif.dates.size(), 1);

    // The birth time is today, after the pinned "now": outside the window.
    Clock::setNowOverride(pinnedNow());
    const DecisionResult result = decideFile(file, root, options, context);

    const QString destFile =
        dest + QStringLiteral("/2019/07 - July/Summer Trip/2019-07-04_182205_IMG_20190704_182205.jpg");
    // Locally the sidecar, the EXIF read from the file and the file-system dates all appear, and
    // the ExifTool date stays unconfirmed at 100.
    if (!network) {
        // The birth time (today) lies after the modification time: the
        // creation date is the earlier of the two. The sidecar's time, hours
        // from the name's, is not confirmed by it.
        const QString fsModified = birth ? QStringLiteral("FS ModificationDate(20)=2019-07-05 08:00:00; "
                                                          "FS CreationDate(15)=2019-07-05 08:00:00")
                                         : QStringLiteral("FS ModificationDate(20)=2019-07-05 08:00:00");
        QCOMPARE(result.decision,
                 QStringLiteral("kind=ExifTool DateTimeOriginal; strong=Y; date=2019-07-04 18:22:05; "
                                "first='Summer Trip'; tail='Summer Trip'; dest='%1'")
                     .arg(destFile));
        QCOMPARE(result.decisionLog,
                 QStringLiteral("chosen=ExifTool DateTimeOriginal(100); candidates=[ExifTool "
                                "DateTimeOriginal(100)=2019-07-04 18:22:05; XMP Sidecar(97)=2019-07-04 09:15:00; EXIF "
                                "DateTimeOriginal(95)=2019-07-04 18:22:05; Filename(70)=2019-07-04 18:22:05; "
                                "Folder-derived Y(35)=2019-06-15 12:00:00; %1]")
                     .arg(fsModified));
        QCOMPARE(result.finalDest, destFile);
        QCOMPARE(result.resolvedDateStr, QStringLiteral("2019-07-04 18:22:05"));
        QCOMPARE(result.dateUsed, local(2019, 7, 4, 18, 22, 5));
    } else {
        // On network storage the log holds only the ExifTool, name and folder candidates, and the
        // ExifTool date carries +confirmed from the file name.
        const QString netDest =
            dest + QStringLiteral("/2019/07 - July/Summer Trip/2019-07-04_182205_IMG_20190704_182205.jpg");
        QCOMPARE(result.decision,
                 QStringLiteral("kind=ExifTool DateTimeOriginal+confirmed; strong=Y; date=2019-07-04 18:22:05; "
                                "first='Summer Trip'; tail='Summer Trip'; dest='%1'")
                     .arg(netDest));
        QCOMPARE(result.decisionLog,
                 QStringLiteral("chosen=ExifTool DateTimeOriginal+confirmed(100); candidates=[ExifTool "
                                "DateTimeOriginal+confirmed(100)=2019-07-04 18:22:05; Filename(70)=2019-07-04 "
                                "18:22:05; Folder-derived Y(35)=2019-06-15 12:00:00]"));
    }
    // These checks hold for both storages: a strong date, the one kept folder, the conflict policy
    // passed through, and the camera model from the EXIF map.
    QVERIFY(result.isStrongDate);
    QCOMPARE(result.meaningfulTail, QStringList{QStringLiteral("Summer Trip")});
    QCOMPARE(result.conflictPolicy, ConflictPolicy::overwrite);
    QCOMPARE(result.cameraModel, QStringLiteral("Testmaker Zoom 7"));
    QVERIFY(!QFileInfo::exists(dest)); // the decision writes nothing
}

void TestDecision::decideFileHashing_data()
{
    // hashed is the expected outcome. Among the rows with hashing on, only the network dry run
    // computes no hash.
    QTest::addColumn<bool>("hashing");
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<bool>("hashed");

    QTest::newRow("local dry run") << true << false << true << true;
    QTest::newRow("local real run") << true << false << false << true;
    QTest::newRow("network dry run") << true << true << true << false;
    QTest::newRow("network real run") << true << true << false << true;
    QTest::newRow("hashing off") << false << false << false << false;
}

void TestDecision::decideFileHashing()
{
    QFETCH(bool, hashing);
    QFETCH(bool, network);
    QFETCH(bool, dryRun);
    QFETCH(bool, hashed);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString file = tmp.path() + QStringLiteral("/notes.txt");
    // The content is fixed so the expected hash can be computed from the same bytes.
    QVERIFY(writeText(file, "some bytes"));
    QVERIFY(setModificationTime(file, local(2022, 2, 2, 2, 2, 2)));

    Options options;
    options.computeHashForDuplicates = hashing;
    options.storageIsNetwork = network;
    options.dryRun = dryRun;
    DecisionContext context;
    context.destinationRoot = tmp.path() + QStringLiteral("/out");
    Clock::setNowOverride(pinnedNow());
    const DecisionResult result = decideFile(file, tmp.path(), options, context);

    // The expected value is the lower-case hex SHA-256 from toHex of the exact bytes written
    // above.
    if (hashed)
        QCOMPARE(result.sha256,
                 QString::fromLatin1(QCryptographicHash::hash("some bytes", QCryptographicHash::Sha256).toHex()));
    else
        QVERIFY(!result.sha256.has_value());
    // A file directly in the root has no folders to report.
    QVERIFY(result.decision.contains(QLatin1String("; first=''; tail=''; dest='")));
    QVERIFY(result.meaningfulTail.isEmpty());
    // The destination must lie under destinationRoot followed by a slash, whatever date was
    // chosen.
    QVERIFY(result.finalDest.startsWith(context.destinationRoot + QLatin1Char('/')));
}

// ---- The neighbour rule ----

void TestDecision::siblingRuleOnDatedFolder()
{
    if (exiftoolExecutable().isEmpty())
        QSKIP("ExifTool is not installed");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path();
    const QString folder = root + QStringLiteral("/Screens");
    // 2017 leads only when the hidden image counts; b.JPEG counts despite
    // its upper-case extension; years before 1990 never count.
    const QList<QPair<QString, QString>> stamps{
        {folder + QStringLiteral("/a.jpg"), QStringLiteral("2018:03:01 10:00:00")},
        {folder + QStringLiteral("/b.JPEG"), QStringLiteral("2018:04:01 10:00:00")},
        {folder + QStringLiteral("/.hidden.jpg"), QStringLiteral("2017:05:01 10:00:00")},
        {folder + QStringLiteral("/c.jpg"), QStringLiteral("2017:03:01 10:00:00")},
        {folder + QStringLiteral("/d.jpg"), QStringLiteral("2017:04:01 10:00:00")},
        {folder + QStringLiteral("/old1.jpg"), QStringLiteral("1985:01:01 10:00:00")},
        {folder + QStringLiteral("/old2.jpg"), QStringLiteral("1985:02:01 10:00:00")},
        {folder + QStringLiteral("/old3.jpg"), QStringLiteral("1985:03:01 10:00:00")},
        {folder + QStringLiteral("/old4.jpg"), QStringLiteral("1985:04:01 10:00:00")},
    };
    for (const auto &stamp : stamps)
        QVERIFY(writeImage(stamp.first));
    // An image with no date stamp adds no year to the count.
    QVERIFY(writeImage(folder + QStringLiteral("/undated.jpg")));
    QVERIFY(stampDateTimeOriginal(stamps));

    // notes.dat has only file-system dates, the weakest candidates, so the neighbour rule is
    // consulted for it.
    const QString weak = folder + QStringLiteral("/notes.dat");
    QVERIFY(writeText(weak, "plain text"));
    QVERIFY(setModificationTime(weak, local(2021, 1, 1, 8, 0, 0)));
    // The birth time (today, past the pinned now) is later than the
    // modification time, so the creation date is the modification time.
    const QString fsModified = hasBirthTime(weak) ? QStringLiteral("FS ModificationDate(20)=2021-01-01 08:00:00; "
                                                                   "FS CreationDate(15)=2021-01-01 08:00:00")
                                                  : QStringLiteral("FS ModificationDate(20)=2021-01-01 08:00:00");

    Clock::setNowOverride(pinnedNow());
    Options options;
    DecisionContext context;
    context.destinationRoot = root + QStringLiteral("/out");

    // The neighbours' 2017 wins: 2017-06-15 12:00:00 at score 30, printed as not strong. The log
    // still lists only the file's own candidates.
    const DecisionResult result = decideFile(weak, root, options, context);
    QCOMPARE(result.decision, QStringLiteral("kind=Sibling-derived Y; strong=N; date=2017-06-15 12:00:00; "
                                             "first='Screens'; tail='Screens'; dest='%1'")
                                  .arg(result.finalDest));
    QCOMPARE(result.decisionLog, QStringLiteral("chosen=Sibling-derived Y(30); candidates=[%1]").arg(fsModified));
    QCOMPARE(result.dateUsed, local(2017, 6, 15, 12, 0, 0));
    QVERIFY(!result.isStrongDate);

    // Without the cache the folder is listed each time, with the same result.
    DecisionContext uncached = context;
    // Resetting siblingYears drops the cache, so decideFile must list the folder itself, and the
    // decision text must come out the same.
    uncached.siblingYears.reset();
    QCOMPARE(decideFile(weak, root, options, uncached).decision, result.decision);

    // The neighbours' year never lies after a file's kept modification time,
    // nor against a date in the file's own name.
    const QString saved = folder + QStringLiteral("/download.dat");
    QVERIFY(writeText(saved, "plain text"));
    QVERIFY(setModificationTime(saved, local(2016, 5, 1, 8, 0, 0)));
    // 2017-06-15 would lie after 2016-05-01 08:00:00, so the modification date is kept.
    QVERIFY(decideFile(saved, root, options, context)
                .decision.startsWith(QLatin1String("kind=FS ModificationDate; strong=N; date=2016-05-01 08:00:00;")));
    const QString named = folder + QStringLiteral("/29 Feb 2016 - snow.dat");
    QVERIFY(writeText(named, "plain text"));
    QVERIFY(setModificationTime(named, local(2021, 1, 1, 8, 0, 0)));
    // The name gives 29 Feb 2016, a leap day, read as a strong Filename date at midnight. It wins
    // over both the neighbour year and the 2021 modification time.
    QVERIFY(decideFile(named, root, options, context)
                .decision.startsWith(QLatin1String("kind=Filename; strong=Y; date=2016-02-29 00:00:00;")));

    // On network storage the rule is skipped and the file dates are not read.
    options.storageIsNetwork = true;
    const DecisionResult onNetwork = decideFile(weak, root, options, context);
    // The log shows no candidates at all, so even the modification time is not read on network
    // storage.
    QVERIFY(onNetwork.decision.startsWith(QLatin1String("kind=Fallback Now; strong=N; date=2024-03-10 12:00:00;")));
    QCOMPARE(onNetwork.decisionLog, QStringLiteral("chosen=Fallback Now(10); candidates=[]"));
}

void TestDecision::siblingYearCounting()
{
    if (exiftoolExecutable().isEmpty())
        QSKIP("ExifTool is not installed");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString p = tmp.path();
    // Two files each for 2017 and 2018 across four extensions, plus one just before and one on 1
    // January 1990, the boundary.
    const QStringList names{QStringLiteral("y2017a.jpg"), QStringLiteral("y2017b.tif"), QStringLiteral("y2018a.jpg"),
                            QStringLiteral("y2018b.jpeg"), QStringLiteral("y1989.jpg"), QStringLiteral("y1990.jpg")};
    const QStringList dates{QStringLiteral("2017:01:01 00:00:00"), QStringLiteral("2017:12:31 23:59:59"),
                            QStringLiteral("2018:01:01 00:00:00"), QStringLiteral("2018:06:01 00:00:00"),
                            QStringLiteral("1989:12:31 23:59:59"), QStringLiteral("1990:01:01 00:00:00")};
    QList<QPair<QString, QString>> stamps;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QVERIFY(writeImage(p + QLatin1Char('/') + names[i]));
        stamps.append({p + QLatin1Char('/') + names[i], dates[i]});
    }
    QVERIFY(stampDateTimeOriginal(stamps));
    auto path = [&](const QString &name) { return p + QLatin1Char('/') + name; };

    // Two years tie: the later one wins, whatever the listing order.
    const QStringList tie{path(names[0]), path(names[1]), path(names[2]), path(names[3])};
    QCOMPARE(dominantSiblingYear(tie, QString()), std::optional<int>(2018));
    QStringList reversed = tie;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(dominantSiblingYear(reversed, QString()), std::optional<int>(2018));
    // Leaving a file out breaks the tie the other way.
    QCOMPARE(dominantSiblingYear(tie, path(names[3])), std::optional<int>(2017));
    // 1989 never counts; 1990 does.
    QCOMPARE(dominantSiblingYear({path(names[4])}, QString()), std::nullopt);
    // 1989-12-31 23:59:59 alone gives nothing, while adding 1990-01-01 gives 1990.
    QCOMPARE(dominantSiblingYear({path(names[4]), path(names[5])}, QString()), std::optional<int>(1990));
    // Missing files and folders give nothing.
    QCOMPARE(dominantSiblingYear({path(QStringLiteral("missing.jpg")), p}, QString()), std::nullopt);
}

void TestDecision::siblingCacheMatchesListing()
{
    if (exiftoolExecutable().isEmpty())
        QSKIP("ExifTool is not installed");

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString folder = tmp.path() + QStringLiteral("/Mixed");
    const QString elsewhere = tmp.path() + QStringLiteral("/Elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));
    QList<QPair<QString, QString>> stamps;
    // img0 to img5 get 2017, 2017, 2018, 2018, 2019 and 1980. The 1980 image is stamped but never
    // counts.
    const QStringList years{QStringLiteral("2017"), QStringLiteral("2017"), QStringLiteral("2018"),
                            QStringLiteral("2018"), QStringLiteral("2019"), QStringLiteral("1980")};
    for (qsizetype i = 0; i < years.size(); ++i) {
        const QString file = folder + QStringLiteral("/img%1.jpg").arg(i);
        QVERIFY(writeImage(file));
        stamps.append({file, years[i] + QStringLiteral(":07:01 12:00:00")});
    }
    // weak.dat and undated.jpg are entries with no year and must not change the result.
    QVERIFY(writeText(folder + QStringLiteral("/weak.dat"), "x"));
    QVERIFY(writeImage(folder + QStringLiteral("/undated.jpg")));
    QVERIFY(stampDateTimeOriginal(stamps));

    SiblingYearCache cache;
    // Every entry of the folder, and a name not in it, against a fresh listing.
    auto mismatch = [&]() -> QString {
        const QStringList entries = listing(folder);
        QStringList asked = entries;
        asked << folder + QStringLiteral("/not-there.jpg");
        for (const QString &file : std::as_const(asked)) {
            const std::optional<int> cached = cache.dominantYear(file);
            const std::optional<int> listed = dominantSiblingYear(entries, file);
            if (cached != listed)
                return QStringLiteral("%1 gives %2 from the cache, %3 from the listing")
                    .arg(file, QString::number(cached.value_or(0)), QString::number(listed.value_or(0)));
        }
        return QString();
    };
    QString problem = mismatch();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // 2017 and 2018 tie at two, so the later year, 2018, is the answer.
    QCOMPARE(cache.dominantYear(folder + QStringLiteral("/weak.dat")), std::optional<int>(2018));

    // The run moves a 2018 image away: 2017 now leads.
    const QString moved = folder + QStringLiteral("/img3.jpg");
    QVERIFY(QFile::rename(moved, elsewhere + QStringLiteral("/img3.jpg")));
    // noteChanged receives the path the file left. After it, 2017 has two images against one for
    // 2018.
    cache.noteChanged(moved);
    problem = mismatch();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(cache.dominantYear(folder + QStringLiteral("/weak.dat")), std::optional<int>(2017));

    // Two 2019 images are put into the folder, one of them over an old one.
    QVERIFY(QFile::remove(folder + QStringLiteral("/img5.jpg")));
    QVERIFY(QFile::rename(elsewhere + QStringLiteral("/img3.jpg"), folder + QStringLiteral("/img5.jpg")));
    QVERIFY(stampDateTimeOriginal({{folder + QStringLiteral("/img5.jpg"), QStringLiteral("2019:02:02 12:00:00")}}));
    // One note per changed path is given: the same name img5 covers both the removal and the
    // replacement.
    cache.noteChanged(folder + QStringLiteral("/img5.jpg"));
    QVERIFY(QFile::copy(folder + QStringLiteral("/img4.jpg"), folder + QStringLiteral("/new.jpg")));
    cache.noteChanged(folder + QStringLiteral("/new.jpg"));
    problem = mismatch();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(cache.dominantYear(folder + QStringLiteral("/weak.dat")), std::optional<int>(2019));

    // A folder the cache never looked at is not affected by notes about it.
    cache.noteChanged(elsewhere + QStringLiteral("/gone.jpg"));
    QCOMPARE(cache.dominantYear(elsewhere + QStringLiteral("/x.jpg")), std::nullopt);
}

// Supplies main() without a GUI application. The .moc include that follows provides the
// meta-object code for the Q_OBJECT class declared in this .cpp.
QTEST_GUILESS_MAIN(TestDecision)
#include "tst_decision.moc"
