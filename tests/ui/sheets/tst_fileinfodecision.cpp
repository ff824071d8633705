// The WHY THIS DATE parser: which key wins, how parentheses and scores are
// read, the candidate order, and the paragraph for every source label the
// date decision writes.

#include "DateDecision.h"
#include "FileInfoDecision.h"
#include "Records.h"

#include <QtTest>

// Checks, through Qt Test data-driven slots, the functions that turn a date decision's text into
// inspector content. parseDecision reads the chosen source and score, the date, the destination
// and the ranked candidates from a log line and a decision line. inspectorDecisionText puts the
// log before the decision so the log is read first. sourceExplanation picks the explaining
// paragraph for a source label and file, candidateRows marks the chosen row, and scoreBarWidth
// scales a score to a bar. Each _data slot fills a table, and Qt Test runs the matching slot once
// per row, fetching its columns by name.
class TestFileInfoDecision : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void candidates_data();
    void candidates();
    void logFirstKeepsQuotedFolderNamesFromHijackingKeys();
    void explanation_data();
    void explanation();
    void explanationNamesKindAndEvidence_data();
    void explanationNamesKindAndEvidence();
    void chosenRowIsStarred_data();
    void chosenRowIsStarred();
    void scoreBar_data();
    void scoreBar();
};

// Each row feeds one text to parseDecision and lists the four fields it should yield. A missing
// date or source reads as an em dash and a missing destination as an empty string. A score counts
// as strong only when it is digits, optionally with a plus sign, of at least 60, written right
// after the last opening parenthesis.
void TestFileInfoDecision::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("strong");
    QTest::addColumn<QString>("dest");

    const QString dash = QStringLiteral("—");
    QTest::newRow("empty") << "" << dash << dash << false << "";
    QTest::newRow("log only") << "chosen=XMP Sidecar(97); candidates=[XMP Sidecar(97)=2020-01-02 03:04:05]" << dash
                              << "XMP Sidecar" << true << "";
    // The strong threshold sits exactly at 60: 60 passes and 59 does not.
    QTest::newRow("60 is strong") << "chosen=A(60); candidates=[]" << dash << "A" << true << "";
    QTest::newRow("59 is weak") << "chosen=A(59); candidates=[]" << dash << "A" << false << "";
    QTest::newRow("plus sign") << "chosen=A(+75); candidates=[]" << dash << "A" << true << "";
    // From here to the overflow row, a score that does not read as a number still yields the
    // source, but marked weak.
    QTest::newRow("empty parentheses") << "chosen=A(); candidates=[]" << dash << "A" << false << "";
    QTest::newRow("letters") << "chosen=A(high); candidates=[]" << dash << "A" << false << "";
    QTest::newRow("blank before digits") << "chosen=A( 80); candidates=[]" << dash << "A" << false << "";
    // Twenty nines do not fit a 64-bit integer, so the score fails to read and the row is weak.
    QTest::newRow("beyond 64 bits") << "chosen=A(99999999999999999999); candidates=[]" << dash << "A" << false << "";
    // The source is split at the last opening parenthesis, so a label holding its own parentheses
    // keeps them: 'Filename (x)(80)' gives source 'Filename (x)' and score 80.
    QTest::newRow("last parentheses decide") << "chosen=Filename (x)(80); candidates=[]" << dash << "Filename (x)"
                                             << true << "";
    // Here the last '(' is the final character, so the source is 'A)90' and the empty tail gives
    // no score.
    QTest::newRow("close before open") << "chosen=A)90(; candidates=[]" << dash << "A)90" << false << "";
    QTest::newRow("no parentheses") << "chosen=A; candidates=[]" << dash << dash << false << "";
    // The chosen key is only read when a candidates key follows it. With the order reversed, or
    // with no candidates key at all as in the next row, the source stays a dash.
    QTest::newRow("candidates key before chosen") << "; candidates=[] chosen=A(90)" << dash << dash << false << "";
    QTest::newRow("no candidates key") << "chosen=A(90)" << dash << dash << false << "";
    // A decision line alone gives the date and the destination, with its quotes stripped, but no
    // source: the kind key is not read as the chosen source.
    QTest::newRow("decision text") << "kind=FS CreationDate; strong=N; date=2019-05-06 07:08:09; first='Trip'; "
                                      "tail='Trip'; dest='/out/2019/a.jpg'"
                                   << "2019-05-06 07:08:09" << dash << false << "/out/2019/a.jpg";
    // A value runs to the next semicolon, or to the end of the text when none follows. The
    // destination likewise runs to the end when its closing quote is missing.
    QTest::newRow("date to the end") << "date=2019-05-06" << "2019-05-06" << dash << false << "";
    QTest::newRow("dest to the end") << "dest='/out/a b.jpg" << dash << dash << false << "/out/a b.jpg";
    // Where a key repeats, its first occurrence wins; the log-first test below relies on this.
    QTest::newRow("first occurrence of date") << "date=1; date=2" << "1" << dash << false << "";
}

void TestFileInfoDecision::parse()
{
    QFETCH(QString, text);
    const ParsedDecision parsed = parseDecision(text);
    QTEST(parsed.chosenDate, "date");
    QTEST(parsed.chosenSource, "source");
    QTEST(parsed.isStrong, "strong");
    QTEST(parsed.dest, "dest");
}

// Each row lists the candidates parseDecision should return, in the order returned. The candidates
// slot formats each one as source, date and score joined by bars.
void TestFileInfoDecision::candidates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // "source|date|score", in order

    QTest::newRow("empty list") << "candidates=[]" << QStringList{};
    // A bare 'candidates' without '=[' opens no list, so nothing is read.
    QTest::newRow("no key") << "chosen=A(1); candidates" << QStringList{};
    // Candidates are sorted by score, highest first. A and C both score 40 and keep their written
    // order.
    QTest::newRow("ranked, ties stable") << "candidates=[A(40)=d1; B(70)=d2; C(40)=d3]"
                                         << QStringList{"B|d2|70", "A|d1|40", "C|d3|40"};
    // Items are split at semicolons. An item lacking an '=' or a parenthesised score is dropped,
    // and the items around it are still read.
    QTest::newRow("item without = skipped") << "candidates=[A(40); B(50)=d]" << QStringList{"B|d|50"};
    QTest::newRow("item without parentheses skipped") << "candidates=[A=d; B(5)=e]" << QStringList{"B|e|5"};
    // An unreadable or empty score keeps the item with score 0.
    QTest::newRow("no number scores 0") << "candidates=[A(x)=d; B()=e]" << QStringList{"A|d|0", "B|e|0"};
    // Without a closing bracket the list runs to the end of the text.
    QTest::newRow("list to the end") << "candidates=[A(10)=2020-01-01 00:00:00" << QStringList{"A|2020-01-01 00:00:00|10"};
    // The date is taken after the last '=', so 'x=2020' yields the date '2020', while the source
    // ends at the parenthesis.
    QTest::newRow("last = gives the date") << "candidates=[Filename-UnixTS(55)=x=2020]"
                                           << QStringList{"Filename-UnixTS|2020|55"};
    // A log in the form the decision writes: the folder candidate at 45 moves above the
    // file-system one at 15, though it is written after it.
    QTest::newRow("real log")
        << "chosen=EXIF DateTimeOriginal(95); candidates=[EXIF DateTimeOriginal(95)=2021-07-04 10:11:12; FS "
           "CreationDate(15)=2024-01-01 00:00:00; Folder-derived Y/M+confirmed(45)=2021-07-15 12:00:00]"
        << QStringList{"EXIF DateTimeOriginal|2021-07-04 10:11:12|95", "Folder-derived Y/M+confirmed|2021-07-15 12:00:00|45",
                       "FS CreationDate|2024-01-01 00:00:00|15"};
}

void TestFileInfoDecision::candidates()
{
    QFETCH(QString, text);
    QStringList found;
    // Builds the same bar-joined form as the expected column, so a whole list compares in one
    // QTEST.
    for (const DecisionCandidate &c : parseDecision(text).candidates)
        found.append(c.source + QLatin1Char('|') + c.date + QLatin1Char('|') + QString::number(c.score));
    QTEST(found, "expected");
}

// inspectorDecisionText puts the log first, so every key the log holds is read from it. The folder
// name in the quoted value mimics a log with 'chosen=Evil(1)' and its own candidates list. The
// parse still reports the real source, a strong 95 and one candidate, because each key's first
// occurrence comes from the log.
void TestFileInfoDecision::logFirstKeepsQuotedFolderNamesFromHijackingKeys()
{
    // A folder named like a key stands inside the decision's quoted values.
    PlanRow row;
    row.decisionLog = QStringLiteral("chosen=EXIF DateTimeOriginal(95); candidates=[EXIF DateTimeOriginal(95)=2021-07-04 "
                                     "10:11:12]");
    row.decision = QStringLiteral("kind=EXIF DateTimeOriginal; strong=Y; date=2021-07-04 10:11:12; first='chosen=Evil(1); "
                                  "candidates=[Evil(100)=1999'; tail='x'; dest='/out/a.jpg'");
    const ParsedDecision parsed = parseDecision(inspectorDecisionText(row));
    QCOMPARE(parsed.chosenSource, QStringLiteral("EXIF DateTimeOriginal"));
    QVERIFY(parsed.isStrong);
    QCOMPARE(parsed.chosenDate, QStringLiteral("2021-07-04 10:11:12"));
    QCOMPARE(parsed.dest, QStringLiteral("/out/a.jpg"));
    // The list ends at the log's closing bracket, so the fake candidate inside the quotes is not
    // counted.
    QCOMPARE(parsed.candidates.size(), 1);
    QCOMPARE(parsed.candidates.first().score, 95);

    // The log exactly as the date decision writes it.
    const QDateTime taken(QDate(2021, 7, 4), QTime(10, 11, 12));
    const DateCandidate exif{taken, QStringLiteral("EXIF DateTimeOriginal"), 95};
    const DateCandidate fs{QDateTime(QDate(2024, 1, 1), QTime(0, 0)), QStringLiteral("FS CreationDate"), 15};
    // decisionLogText writes the chosen candidate and the list, and the two-argument
    // inspectorDecisionText joins that log with an empty decision. The round trip checks that the
    // parser reads exactly this format, with the date printed as '2021-07-04 10:11:12'. The list
    // was given as fs then exif, yet exif leads after parsing because 95 outranks 15.
    const ParsedDecision fromModel = parseDecision(inspectorDecisionText(decisionLogText(exif, {fs, exif}), QString()));
    QCOMPARE(fromModel.chosenSource, exif.source);
    QCOMPARE(fromModel.candidates.size(), 2);
    QCOMPARE(fromModel.candidates.at(0).source, exif.source);
    QCOMPARE(fromModel.candidates.at(0).date, QStringLiteral("2021-07-04 10:11:12"));
    QCOMPARE(fromModel.candidates.at(1).score, 15);

    // A row without a log (an older row) still shows its decision.
    row.decisionLog.clear();
    // With no log, the inspector text is exactly the decision, with nothing added before it.
    QCOMPARE(inspectorDecisionText(row), row.decision);
}

// Maps each source label the date decision writes to the opening words of its paragraph. ExifTool
// tags take the ExifTool paragraph, except tags naming a file time such as FileModifyDate. A
// '+suspect' or '+confirmed' suffix leaves the paragraph unchanged. A compound label that starts
// with a folder year, sibling year, day folder or XMP date gets its own paragraph for a time taken
// from a weaker date.
void TestFileInfoDecision::explanation_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("opening"); // the paragraph's first words

    const QString camera = QStringLiteral("The shoot date was read directly");
    const QString exifTool = QStringLiteral("The date was read by ExifTool from the file's embedded metadata");
    const QString digitized = QStringLiteral("The date was read from the file's embedded EXIF metadata: the time it "
                                             "was digitised");
    const QString fileName = QStringLiteral("No EXIF date was found, so the date was parsed");
    const QString yearMonth = QStringLiteral("The date was inferred from the folder path");
    const QString year = QStringLiteral("No EXIF or filename date was available");
    const QString sibling = QStringLiteral("This file had no reliable date of its own");
    const QString fileSystem = QStringLiteral("The date was taken from the file system's");
    const QString editTime = QStringLiteral("The date is the EXIF DateTime tag, which editors rewrite");
    const QString sidecar = QStringLiteral("The shoot date was read from the XMP sidecar file");
    const QString container = QStringLiteral("The date was read from the video container's own creation date");
    const QString now = QStringLiteral("No date was found in the metadata");
    const QString twin = QStringLiteral("This file is one half of a RAW+JPEG pair");
    const QString yearInside = QStringLiteral("The folder name gave the year");
    const QString monthInside = QStringLiteral("The folder path gave the year and month");
    const QString siblingKept = QStringLiteral("This file's own date is weak, but it lies in the same year");
    const QString day = QStringLiteral("The date was inferred from the folder name, which states the day");
    const QString dayInside = QStringLiteral("The folder name states the day");
    const QString embeddedXmp = QStringLiteral("The date was read from the XMP metadata inside the file");
    const QString xmpDayTimed = QStringLiteral("The file's metadata holds a date without a time");

    QTest::newRow("EXIF DateTimeOriginal") << "EXIF DateTimeOriginal" << camera;
    // DateTime is an edit or scan time, scored below the name and XMP dates.
    QTest::newRow("EXIF TIFF DateTime") << "EXIF TIFF DateTime" << editTime;
    // Read by the built-in reader, not by ExifTool.
    QTest::newRow("EXIF DateTimeDigitized") << "EXIF DateTimeDigitized" << digitized;
    QTest::newRow("ExifTool tag") << "ExifTool CreateDate" << exifTool;
    QTest::newRow("ExifTool DateTimeOriginal") << "ExifTool DateTimeOriginal" << exifTool;
    // A file-system time is one whatever tool read it.
    QTest::newRow("ExifTool FileModifyDate") << "ExifTool FileModifyDate" << fileSystem;
    QTest::newRow("ExifTool FileModifyDate+suspect") << "ExifTool FileModifyDate+suspect" << fileSystem;
    QTest::newRow("ExifTool System:FileCreateDate") << "ExifTool System:FileCreateDate" << fileSystem;
    QTest::newRow("ExifTool XMP:CreateDate") << "ExifTool XMP:CreateDate" << exifTool;
    QTest::newRow("ExifTool video ModifyDate") << "ExifTool ModifyDate" << exifTool;
    QTest::newRow("Filename-UnixTS") << "Filename-UnixTS" << fileName;
    QTest::newRow("Filename-Screenshot") << "Filename-Screenshot" << fileName;
    QTest::newRow("Filename-WhatsApp") << "Filename-WhatsApp" << fileName;
    QTest::newRow("Filename-Signal") << "Filename-Signal" << fileName;
    QTest::newRow("Folder-derived Y/M") << "Folder-derived Y/M" << yearMonth;
    QTest::newRow("Folder-derived Y/M+confirmed") << "Folder-derived Y/M+confirmed" << yearMonth;
    QTest::newRow("Folder-derived Y") << "Folder-derived Y" << year;
    QTest::newRow("Sibling-derived Y") << "Sibling-derived Y" << sibling;
    QTest::newRow("FS CreationDate") << "FS CreationDate" << fileSystem;
    QTest::newRow("FS ModificationDate+suspect") << "FS ModificationDate+suspect" << fileSystem;
    QTest::newRow("XMP Sidecar") << "XMP Sidecar" << sidecar;
    QTest::newRow("AVFoundation commonCreationDate") << "AVFoundation commonCreationDate" << container;
    QTest::newRow("AVFoundation mov") << "AVFoundation mov" << container;
    QTest::newRow("Fallback Now") << "Fallback Now" << now;
    QTest::newRow("RAW twin") << "RAW twin" << twin;
    // A folder or neighbour year whose day and time come from a weaker date
    // inside it: no placeholder day is used.
    QTest::newRow("Folder-derived Y+FS ModificationDate") << "Folder-derived Y+FS ModificationDate" << yearInside;
    QTest::newRow("Folder-derived Y+FS CreationDate+suspect")
        << "Folder-derived Y+FS CreationDate+suspect" << yearInside;
    QTest::newRow("Folder-derived Y/M+ExifTool FileModifyDate")
        << "Folder-derived Y/M+ExifTool FileModifyDate" << monthInside;
    QTest::newRow("Sibling-derived Y+FS ModificationDate") << "Sibling-derived Y+FS ModificationDate" << siblingKept;
    // A day-level folder has its own paragraph, both alone and with a weaker date's time inside
    // it, separate from the Y and Y/M cases.
    QTest::newRow("Folder-derived Y/M/D") << "Folder-derived Y/M/D" << day;
    QTest::newRow("Folder-derived Y/M/D+FS ModificationDate") << "Folder-derived Y/M/D+FS ModificationDate" << dayInside;
    QTest::newRow("XMP photoshop:DateCreated") << "XMP photoshop:DateCreated" << embeddedXmp;
    // An XMP date whose time comes from a weaker date gets the date-without-time paragraph, not
    // the plain embedded-XMP one.
    QTest::newRow("XMP xmp:CreateDate+FS ModificationDate") << "XMP xmp:CreateDate+FS ModificationDate" << xmpDayTimed;
    // The em dash that parseDecision leaves when no source is found falls to the file-system
    // paragraph.
    QTest::newRow("dash") << "—" << fileSystem;
}

// Only the chosen source is set, and sourceExplanation gets no file path, so these paragraphs
// depend on the label alone.
void TestFileInfoDecision::explanation()
{
    QFETCH(QString, source);
    QFETCH(QString, opening);
    ParsedDecision decision;
    decision.chosenSource = source;
    const QString paragraph = sourceExplanation(decision);
    // QVERIFY2 prints the whole paragraph on failure, so changed wording shows in the test log.
    QVERIFY2(paragraph.startsWith(opening), qPrintable(paragraph));
}

// These rows run the whole path: the inspector text is parsed, then sourceExplanation also gets
// the file path. The extension picks the word photo, video or file. The candidates decide which
// evidence the paragraph names, and the absent column guards against wording meant for another
// kind of file.
void TestFileInfoDecision::explanationNamesKindAndEvidence_data()
{
    QTest::addColumn<QString>("text");   // the inspector's text: log, then decision
    QTest::addColumn<QString>("source"); // the file
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("absent"); // a phrase the paragraph must not hold; empty: none

    const QString siblingLog = QStringLiteral("chosen=Sibling-derived Y(30); candidates=[FS ModificationDate(20)=2021-01-01 "
                                              "08:00:00]\nkind=Sibling-derived Y; strong=N; date=2019-06-15 12:00:00; "
                                              "dest='/d/a'");
    QTest::newRow("neighbour year of a photo") << siblingLog << "/src/IMG_1.JPG"
                                               << "This photo had no reliable date of its own" << "video";
    QTest::newRow("neighbour year of a video") << siblingLog << "/src/clip.mov"
                                               << "This video had no reliable date of its own" << "photo had";
    QTest::newRow("neighbour year of another file") << siblingLog << "/src/notes.txt"
                                                    << "This file had no reliable date of its own" << "video";
    // ExifTool's media date and a Filename candidate agree at 22:30, so the paragraph says the
    // name matches and avoids the generic ExifTool wording.
    QTest::newRow("video timed by its name")
        << "chosen=ExifTool MediaCreateDate+confirmed(98); candidates=[ExifTool MediaCreateDate+confirmed(98)=2022-07-12 "
           "22:30:00; Filename(70)=2022-07-12 22:30:00]\nkind=ExifTool MediaCreateDate+confirmed; strong=Y; "
           "date=2022-07-12 22:30:00; dest='/d/a'"
        << "/src/VID_20220712_223000.mp4" << "The video's container records the moment it was shot, and its file name"
        << "using ExifTool";
    // The WhatsApp candidate carries only the day, with midnight as its time. The paragraph
    // therefore takes a variant that mentions UTC before it turns to the file name.
    QTest::newRow("video placed on its name's day")
        << "chosen=ExifTool MediaCreateDate+confirmed(98); candidates=[ExifTool MediaCreateDate+confirmed(98)=2021-03-15 "
           "17:02:11; Filename-WhatsApp(73)=2021-03-15 00:00:00]\nkind=ExifTool MediaCreateDate+confirmed; strong=Y; "
           "date=2021-03-15 17:02:11; dest='/d/a'"
        << "/src/VID-20210315-WA0002.mp4" << "The video's container records the moment it was shot, in UTC; its file "
        << "using ExifTool";
    // The name's 22:37 differs from the container's 17:30, so the generic ExifTool video paragraph
    // is used, and the empty absent column skips the second check.
    QTest::newRow("video whose name has another time")
        << "chosen=ExifTool MediaCreateDate(90); candidates=[ExifTool MediaCreateDate(90)=2022-07-12 17:30:00; "
           "Filename(70)=2022-07-12 22:37:00]\nkind=ExifTool MediaCreateDate; strong=Y; date=2022-07-12 17:30:00; "
           "dest='/d/a'"
        << "/src/VID_20220712_223700.mp4" << "The date was read by ExifTool from the video's embedded metadata"
        << "";
    // ExifTool reads the dates of every photo format: a JPEG's or a HEIC's
    // paragraph speaks of that photo, not of RAW formats alone.
    const QString exifToolJpeg = QStringLiteral("chosen=ExifTool DateTimeOriginal(95); candidates=[ExifTool "
                                                "DateTimeOriginal(95)=2022-07-12 17:30:00]\nkind=ExifTool "
                                                "DateTimeOriginal; strong=Y; date=2022-07-12 17:30:00; dest='/d/a'");
    QTest::newRow("JPEG dated by ExifTool") << exifToolJpeg << "/src/IMG_0001.JPG"
                                            << "The date was read by ExifTool from the photo's embedded metadata"
                                            << "This covers RAW formats";
    QTest::newRow("HEIC dated by ExifTool") << exifToolJpeg << "/src/IMG_0002.HEIC"
                                            << "The date was read by ExifTool from the photo's embedded metadata"
                                            << "This covers RAW formats";
    // A digitised time read from a JPEG by the built-in reader must not mention ExifTool anywhere.
    QTest::newRow("JPEG digitised time, no ExifTool")
        << "chosen=EXIF DateTimeDigitized(85); candidates=[EXIF DateTimeDigitized(85)=2022-07-12 17:30:00]\nkind=EXIF "
           "DateTimeDigitized; strong=Y; date=2022-07-12 17:30:00; dest='/d/a'"
        << "/src/IMG_0003.JPG" << "The date was read from the photo's embedded EXIF metadata" << "ExifTool";
    // A folder that states the day must not use the mid-month wording of a year-month folder.
    QTest::newRow("day folder") << "chosen=Folder-derived Y/M/D(40); candidates=[Folder-derived Y/M/D(40)=2023-03-05 "
                                   "12:00:00]\nkind=Folder-derived Y/M/D; strong=N; date=2023-03-05 12:00:00; dest='/d/a'"
                                << "/src/2023/2023-03-05/a.jpg" << "The date was inferred from the folder name, which states the day"
                                << "unknown so mid-month";
}

void TestFileInfoDecision::explanationNamesKindAndEvidence()
{
    QFETCH(QString, text);
    QFETCH(QString, source);
    QFETCH(QString, opening);
    QFETCH(QString, absent);
    const QString paragraph = sourceExplanation(parseDecision(text), source);
    QVERIFY2(paragraph.startsWith(opening), qPrintable(paragraph));
    if (!absent.isEmpty())
        QVERIFY2(!paragraph.contains(absent), qPrintable(paragraph));
}

// Each row lists what candidateRows returns: the rows in display order, with a star on the index
// it reports as chosen.
void TestFileInfoDecision::chosenRowIsStarred_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows"); // "source|date|score", the chosen row marked with "*"

    // When the chosen source is not among the candidates, candidateRows adds it as the first row,
    // with the decision's date and the chosen score. Here that is 2019-06-15 at 30, above the
    // candidates at 20 and 15.
    QTest::newRow("chosen neighbour year is listed and starred")
        << "chosen=Sibling-derived Y(30); candidates=[FS ModificationDate(20)=2021-01-01 08:00:00; FS "
           "CreationDate(15)=2021-01-01 08:00:00]\nkind=Sibling-derived Y; strong=N; date=2019-06-15 12:00:00; dest='/d'"
        << QStringList{"*Sibling-derived Y|2019-06-15 12:00:00|30", "FS ModificationDate|2021-01-01 08:00:00|20",
                       "FS CreationDate|2021-01-01 08:00:00|15"};
    // The added chosen row scores 35, like Folder-derived Y, and still stands first on that tie.
    QTest::newRow("folder year with a weaker date's time stands before its year")
        << "chosen=Folder-derived Y+FS ModificationDate(35); candidates=[Folder-derived Y(35)=2019-06-15 12:00:00; FS "
           "ModificationDate(20)=2019-07-21 12:00:00]\nkind=Folder-derived Y+FS ModificationDate; strong=N; "
           "date=2019-07-21 12:00:00; dest='/d'"
        << QStringList{"*Folder-derived Y+FS ModificationDate|2019-07-21 12:00:00|35",
                       "Folder-derived Y|2019-06-15 12:00:00|35", "FS ModificationDate|2019-07-21 12:00:00|20"};
    // The twin's 100 puts the added row first.
    QTest::newRow("twin's date above the file's own")
        << "chosen=RAW twin(100); candidates=[FS ModificationDate(20)=2021-01-01 08:00:00]\nkind=RAW twin; strong=Y; "
           "date=2018-05-05 10:00:00; dest='/d'"
        << QStringList{"*RAW twin|2018-05-05 10:00:00|100", "FS ModificationDate|2021-01-01 08:00:00|20"};
    // An empty list still gives one row, built from the chosen entry and the decision's date.
    QTest::newRow("the run's time without candidates")
        << "chosen=Fallback Now(10); candidates=[]\nkind=Fallback Now; strong=N; date=2024-03-10 12:00:00; dest='/d'"
        << QStringList{"*Fallback Now|2024-03-10 12:00:00|10"};
    // A chosen source that is already in the list is starred in place and not added a second time.
    QTest::newRow("chosen candidate keeps its place")
        << "chosen=EXIF DateTimeOriginal(95); candidates=[EXIF DateTimeOriginal(95)=2021-07-04 10:11:12; FS "
           "CreationDate(15)=2024-01-01 00:00:00]"
        << QStringList{"*EXIF DateTimeOriginal|2021-07-04 10:11:12|95", "FS CreationDate|2024-01-01 00:00:00|15"};
    // With no chosen key, the top-ranked candidate, B at 70, takes the star.
    QTest::newRow("without a chosen source the first row")
        << "candidates=[A(40)=d1; B(70)=d2]" << QStringList{"*B|d2|70", "A|d1|40"};
}

void TestFileInfoDecision::chosenRowIsStarred()
{
    QFETCH(QString, text);
    const CandidateRows ranked = candidateRows(parseDecision(text));
    QStringList rows;
    // ranked.chosen is an index into rows, and the star goes only on the row at that index.
    for (qsizetype i = 0; i < ranked.rows.size(); ++i) {
        const DecisionCandidate &c = ranked.rows.at(i);
        rows.append((i == ranked.chosen ? QStringLiteral("*") : QString()) + c.source + QLatin1Char('|') + c.date
                    + QLatin1Char('|') + QString::number(c.score));
    }
    QTEST(rows, "rows");
}

// scoreBarWidth scales a score out of 100 to the given full width and clamps it: 95 of 100 at
// width 80 gives 76.
void TestFileInfoDecision::scoreBar_data()
{
    QTest::addColumn<qint64>("score");
    QTest::addColumn<double>("width");
    QTest::newRow("0 empty") << qint64(0) << 0.0;
    QTest::newRow("95") << qint64(95) << 76.0;
    QTest::newRow("100 full") << qint64(100) << 80.0;
    // Scores above 100 stop at the full width, and negative ones stop at zero.
    QTest::newRow("above 100 held at full") << qint64(250) << 80.0;
    QTest::newRow("negative held at empty") << qint64(-5) << 0.0;
}

// Every row uses the same full width of 80.
void TestFileInfoDecision::scoreBar()
{
    QFETCH(qint64, score);
    QTEST(scoreBarWidth(score, 80), "width");
}

// Runs the tests with a core application and no GUI; the moc include provides the meta-object code
// that Q_OBJECT needs in a .cpp file.
QTEST_GUILESS_MAIN(TestFileInfoDecision)
#include "tst_fileinfodecision.moc"
