// The plan window's narrowing rules over an eight-row fixture: the search,
// the three facets, their value lists and counts, and the texts that follow.

#include "PlanFilters.h"

#include <QtTest>

// Registers PlanFilterState as a metatype so that QTest::addColumn and QFETCH can carry a whole
// filter state through the data-driven table below.
Q_DECLARE_METATYPE(PlanFilterState)

namespace {

// Builds one fixture row from UTF-8 literals, so that the non-ASCII names below decode as the
// characters written. Every row gets the same action, and any field not set here keeps its
// default.
PlanRow row(const char *source, const char *destination, const char *date, const char *camera)
{
    PlanRow r;
    r.source = QString::fromUtf8(source);
    r.destination = QString::fromUtf8(destination);
    r.action = QStringLiteral("COPY->");
    r.resolvedDate = QString::fromUtf8(date);
    r.cameraModel = QString::fromUtf8(camera);
    return r;
}

// Eight rows: three cameras and "—", three years, event folders long and
// short, a month folder, and a destination without any "/".
const QList<PlanRow> &fixture()
{
    // Built once on the first call and shared by every test by reference. The expected lists in
    // filtering_data are written in this order, so reordering these rows changes what every
    // filtering row expects.
    static const QList<PlanRow> rows = {
        row("/Photos/IMG_0012.JPG", "/Archive/2023/07 - July/Beach Day/2023-07-14_IMG_0012.JPG", "2023-07-14 09:31:02",
            "Canon EOS R5"),
        row("/Photos/IMG_0013.JPG", "/Archive/2023/07 - July/IMG_0013.JPG", "2023-07-15 10:00:00", "iPhone 14 Pro"),
        row("/Card/DSC_1.jpg", "/Archive/2022/2023-07-14 - Beach Day/DSC_1.jpg", "2022-01-02 03:04:05", "—"),
        row("/Card/DSC_2.jpg", "/Archive/2022/Trip - Rome/DSC_2.jpg", "2022-05-06 07:08:09", "Canon EOS R5"),
        row("/Card/DSC_3.jpg", "/Archive/2021/Birthday/DSC_3.jpg", "2021-12-24 18:00:00", "iPhone 14 Pro"),
        row("/Card/DSC_4.jpg", "loose.jpg", "2021-01-01 00:00:00", "Z camera"),
        row("/Card/Ünïcode.jpg", "/Archive/2023/E\xcc\x81te\xcc\x81 - Plage!!/x.jpg", "2023-08-01 12:00:00", "apple"),
        row("/Card/spaces .jpg", "/Archive/2023/Birthday/spaces .jpg", "nodate", "Canon EOS R5"),
    };
    // Returned by reference to the static list, so callers read the one shared fixture and never
    // modify it.
    return rows;
}

// Reduces each row to the text after the last "/" of its source, keeping row order, so that
// expected results can be written as bare file names. For example, "/Card/DSC_1.jpg" becomes
// "DSC_1.jpg".
QStringList sources(const QList<PlanRow> &rows)
{
    QStringList out;
    for (const PlanRow &r : rows)
        out.append(r.source.section(QLatin1Char('/'), -1));
    return out;
}

} // namespace

class TestPlanFilters : public QObject
{
    Q_OBJECT

private slots:
    void filtering_data();
    void filtering();
    void facets();
    void folderPartRules_data();
    void folderPartRules();
    void texts();
    void footerTexts_data();
    void footerTexts();
    void sidecarRowsGoWithTheirPhoto();
};

void TestPlanFilters::filtering_data()
{
    // Each row pairs a filter state with the file names it must show, in fixture order.
    QTest::addColumn<PlanFilterState>("state");
    QTest::addColumn<QStringList>("shown");

    // A state with only the search text set, so every facet stays empty and only the search
    // narrows.
    const auto search = [](const char *text) {
        PlanFilterState s;
        s.searchText = QString::fromUtf8(text);
        return s;
    };
    // A default state narrows nothing: all eight rows come back in fixture order, so filteredRows
    // keeps the input order.
    QTest::newRow("nothing narrows") << PlanFilterState{}
                                     << QStringList{"IMG_0012.JPG", "IMG_0013.JPG", "DSC_1.jpg", "DSC_2.jpg",
                                                    "DSC_3.jpg",    "DSC_4.jpg",    "Ünïcode.jpg", "spaces .jpg"};
    // The lower-case "img_00" matches the upper-case sources "IMG_0012.JPG" and "IMG_0013.JPG", so
    // the match ignores case on both sides.
    QTest::newRow("search lower-cases both sides") << search("img_00") << QStringList{"IMG_0012.JPG", "IMG_0013.JPG"};
    // The first two rows match by their dates. DSC_1 matches only through its destination folder
    // "2023-07-14 - Beach Day", because its own date is in 2022, so the search also reads
    // destination paths.
    QTest::newRow("search finds dates and paths") << search("2023-07")
                                                  << QStringList{"IMG_0012.JPG", "IMG_0013.JPG", "DSC_1.jpg"};
    // Only DSC_1 is expected: it is the one row whose camera field holds the dash, and nothing
    // else in the fixture contains that character.
    QTest::newRow("search for the dash finds no camera") << search("—") << QStringList{"DSC_1.jpg"};
    // The leading space is kept. A trimmed ".jpg" would match most of the fixture, but " .jpg"
    // matches only the file name with a space before its extension.
    QTest::newRow("search is not trimmed") << search(" .jpg") << QStringList{"spaces .jpg"};
    // No field in the fixture holds three spaces in a row, so nothing shows. A trimmed search
    // would have been empty and shown all eight rows.
    QTest::newRow("search of spaces looks for spaces") << search("   ") << QStringList{};
    // The capitals match the three rows whose camera holds that name in mixed case, so the camera
    // field is searched without regard to case.
    QTest::newRow("search in the camera") << search("CANON") << QStringList{"IMG_0012.JPG", "DSC_2.jpg", "spaces .jpg"};
    // Upper-case accented letters find the lower-case source name, so case folding goes beyond
    // ASCII.
    QTest::newRow("search of non-ASCII letters") << search("ÜNÏ") << QStringList{"Ünïcode.jpg"};

    // The year is the date text before its first dash. The two years widen the result within one
    // facet: the rows dated 2022 or 2021 all show, whatever order the set lists them in.
    PlanFilterState years;
    years.years = {"2022", "2021"};
    QTest::newRow("two years widen") << years << QStringList{"DSC_1.jpg", "DSC_2.jpg", "DSC_3.jpg", "DSC_4.jpg"};
    // Across facets the conditions combine. Of the four rows kept by the years, only DSC_2 also
    // has the ticked camera.
    PlanFilterState yearsAndCamera = years;
    yearsAndCamera.cameras = {"Canon EOS R5"};
    QTest::newRow("a camera narrows the years") << yearsAndCamera << QStringList{"DSC_2.jpg"};
    // "nodate" has no dash, so the whole date text serves as its year and selects only the row
    // that carries it.
    PlanFilterState noDate;
    noDate.years = {"nodate"};
    QTest::newRow("a date without a dash is its own year") << noDate << QStringList{"spaces .jpg"};

    // "07 - July" is left out of the folder list (see facets), yet as a filter value it still
    // matches. Only IMG_0013 matches, because its last directory is the month folder. IMG_0012
    // lies deeper, under "Beach Day", so only the last directory counts, not its ancestors.
    PlanFilterState month;
    month.folders = {"07 - July"};
    QTest::newRow("an unlisted month folder still matches") << month << QStringList{"IMG_0013.JPG"};
    // The empty folder selects DSC_4, whose destination "loose.jpg" has no "/", so folderPart
    // yields the empty string for it.
    PlanFilterState loose;
    loose.folders = {""};
    QTest::newRow("no slash: the empty folder") << loose << QStringList{"DSC_4.jpg"};
    // "Birthday" holds DSC_3 (2021) and the row dated "nodate". The search "2021" keeps only
    // DSC_3. DSC_4 is also dated 2021 but sits in the empty folder, so search and folder must both
    // match.
    PlanFilterState birthday;
    birthday.folders = {"Birthday"};
    birthday.searchText = QStringLiteral("2021");
    QTest::newRow("search and folder together") << birthday << QStringList{"DSC_3.jpg"};
    // A ticked value that no row carries is not ignored: it empties the result.
    PlanFilterState gone;
    gone.cameras = {"Nikon Z9"};
    QTest::newRow("a value that no row has") << gone << QStringList{};
}

// Fetches the state, filters the shared fixture and compares the file names, order included, with
// the "shown" column.
void TestPlanFilters::filtering()
{
    QFETCH(PlanFilterState, state);
    QTEST(sources(filteredRows(fixture(), state)), "shown");
}

void TestPlanFilters::facets()
{
    // Computes the facet lists and counts once over all eight rows; the checks below read them.
    const PlanFacets facets = planFacets(fixture());
    // Code-point order: upper case before lower case; no "—".
    QCOMPARE(facets.cameras, (QStringList{"Canon EOS R5", "Z camera", "apple", "iPhone 14 Pro"}));
    // Years are sorted as text, so "nodate" comes after the digit-led years.
    QCOMPARE(facets.years, (QStringList{"2021", "2022", "2023", "nodate"}));
    // "07 - July" (9) and "Trip - Rome" (11) are short names with " - ";
    // "Été - Plage!!" with combining accents is 15 UTF-16 units but 13
    // user-perceived characters, so it is short too; "2023-07-14 - Beach Day" is 22.
    QCOMPARE(facets.folders, (QStringList{"2023-07-14 - Beach Day", "Beach Day", "Birthday"}));
    // The three rows with this camera are IMG_0012, DSC_2 and "spaces .jpg".
    QCOMPARE(facets.cameraCounts.value("Canon EOS R5"), 3);
    // The dash camera is counted even though it is kept out of the camera list above.
    QCOMPARE(facets.cameraCounts.value("—"), 1);
    // The three 2023 rows are IMG_0012, IMG_0013 and the accented one. The row dated "nodate" is
    // counted under its own year, not 2023.
    QCOMPARE(facets.yearCounts.value("2023"), 3);
    // DSC_3 and "spaces .jpg" both sit in a "Birthday" folder, under different years.
    QCOMPARE(facets.folderCounts.value("Birthday"), 2);
    // The counts hold every folder part, even one the folder list leaves out.
    QCOMPARE(facets.folderCounts.value("07 - July"), 1);
    QVERIFY(!facets.folderCounts.contains(QString())); // the row without "/" counts for no folder

    // An empty row list gives empty lists and no crash.
    const PlanFacets none = planFacets({});
    QVERIFY(none.cameras.isEmpty() && none.years.isEmpty() && none.folders.isEmpty());
}

void TestPlanFilters::folderPartRules_data()
{
    // Each row gives a destination, the folder folderPart must find for it, and its last three
    // path parts.
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("lastThree");
    // The folder is the directory just above the file. The last three parts are joined with "/"
    // and carry no leading slash when more parts exist.
    QTest::newRow("deep") << "/Volumes/Archive/2023/07 - July/Beach Day/a.jpg" << "Beach Day" << "07 - July/Beach Day/a.jpg";
    // The root is no folder, so the folder is empty. With fewer parts than asked for, the whole
    // path comes back with its leading "/".
    QTest::newRow("one name under root") << "/a.jpg" << "" << "/a.jpg";
    // Two parts, fewer than three, so the whole relative path comes back, and the folder is its
    // one directory.
    QTest::newRow("relative two pieces") << "dir/a.jpg" << "dir" << "dir/a.jpg";
    // No "/" at all: the folder is empty, and the name stands alone.
    QTest::newRow("no slash") << "a.jpg" << "" << "a.jpg";
    // The trailing "/" leaves an empty last part. The folder is "y", and the last three parts are
    // "x", "y" and that empty one, which gives "x/y/".
    QTest::newRow("trailing slash") << "/x/y/" << "y" << "x/y/";
}

// folderPart reads only the destination here, so a default row with just that field set is enough.
void TestPlanFilters::folderPartRules()
{
    QFETCH(QString, destination);
    PlanRow r;
    r.destination = destination;
    QTEST(folderPart(r), "folder");
    QTEST(lastPathComponents(destination, 3), "lastThree");
}

void TestPlanFilters::texts()
{
    // Two parts asked of a three-part absolute path drops the leading "/".
    QCOMPARE(lastPathComponents(QStringLiteral("/Photos/IMG_1.jpg"), 2), QStringLiteral("Photos/IMG_1.jpg"));
    // Only one name under the root: fewer parts than asked, so the path is returned unchanged.
    QCOMPARE(lastPathComponents(QStringLiteral("/IMG_1.jpg"), 2), QStringLiteral("/IMG_1.jpg"));

    // With a count of zero the label has no count; otherwise the count follows in parentheses.
    QCOMPARE(filterButtonText(0), QStringLiteral("FILTER"));
    QCOMPARE(filterButtonText(3), QStringLiteral("FILTER (3)"));

    // With the flag off, the colour alternates by row parity: row 0 gets 0A0A0A and row 1 gets
    // 0E0E0E.
    QCOMPARE(rowBackgroundHex(0, false), QStringLiteral("0A0A0A"));
    QCOMPARE(rowBackgroundHex(1, false), QStringLiteral("0E0E0E"));
    // With the flag on, both an odd and an even row get 1A0E00, so parity no longer matters.
    QCOMPARE(rowBackgroundHex(1, true), QStringLiteral("1A0E00"));
    QCOMPARE(rowBackgroundHex(2, true), QStringLiteral("1A0E00"));

    // Footer priority: the cap first, whatever narrows; a search of spaces is a search.
    QCOMPARE(planFooterKind(true, 2, QStringLiteral("x")), PlanFooterKind::capNotice);
    // Nothing narrows (zero count, null search), so the footer speaks of all files.
    QCOMPARE(planFooterKind(false, 0, QString()), PlanFooterKind::allFiles);
    QCOMPARE(planFooterKind(false, 0, QStringLiteral(" ")), PlanFooterKind::showing);
    // A nonzero count alone is enough to switch to the "showing" footer.
    QCOMPARE(planFooterKind(false, 1, QString()), PlanFooterKind::showing);
}

void TestPlanFilters::footerTexts_data()
{
    // The kind travels as an int and is cast back in footerTexts. The counts are 64-bit to match
    // the fields of PlanCount.
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("shownFiles");
    QTest::addColumn<qint64>("shownSidecars");
    QTest::addColumn<qint64>("files");
    QTest::addColumn<qint64>("sidecars");
    QTest::addColumn<bool>("csv");
    QTest::addColumn<QString>("text");
    // The enum values are stored as ints for the int column.
    const int cap = int(PlanFooterKind::capNotice);
    const int all = int(PlanFooterKind::allFiles);
    const int showing = int(PlanFooterKind::showing);
    // The 12345 comes from the total that footerTexts passes to every call. The CSV flag adds the
    // "full plan saved" clause and nothing else.
    QTest::newRow("cap, CSV written") << cap << 10LL << 0LL << 5000LL << 0LL << true
                                      << "Preview limited to 5,000 of 12345 files — full plan saved to CSV";
    QTest::newRow("cap, no CSV") << cap << 10LL << 0LL << 5000LL << 0LL << false
                                 << "Preview limited to 5,000 of 12345 files";
    // Zero takes the plural "files"; exactly one takes the singular.
    QTest::newRow("no rows") << all << 0LL << 0LL << 0LL << 0LL << false << "0 files · click any row to inspect";
    QTest::newRow("one file") << all << 1LL << 0LL << 1LL << 0LL << false << "1 file · click any row to inspect";
    // A sidecar that goes with its photo is no file of its own.
    QTest::newRow("files and a sidecar") << all << 20LL << 1LL << 20LL << 1LL << false
                                         << "20 files + 1 sidecar · click any row to inspect";
    // Three sidecars take the plural "sidecars".
    QTest::newRow("files and sidecars") << all << 20LL << 3LL << 20LL << 3LL << false
                                        << "20 files + 3 sidecars · click any row to inspect";
    // The shown files come first, then the total.
    QTest::newRow("showing") << showing << 12LL << 0LL << 480LL << 0LL << false << "Showing 12 of 480 files";
    // The noun follows the total, not the shown count: "0 of 1 file".
    QTest::newRow("showing of one") << showing << 0LL << 0LL << 1LL << 0LL << false << "Showing 0 of 1 file";
    // The sidecar clause follows the total when a sidecar is shown.
    QTest::newRow("showing a sidecar") << showing << 15LL << 1LL << 20LL << 1LL << false
                                       << "Showing 15 of 20 files + 1 sidecar";
    // The total holds a sidecar, but none is shown, so the clause is left out: it follows the
    // shown sidecars.
    QTest::newRow("sidecar not shown") << showing << 15LL << 0LL << 20LL << 1LL << false << "Showing 15 of 20 files";
}

void TestPlanFilters::footerTexts()
{
    QFETCH(int, kind);
    QFETCH(qint64, shownFiles);
    QFETCH(qint64, shownSidecars);
    QFETCH(qint64, files);
    QFETCH(qint64, sidecars);
    QFETCH(bool, csv);
    // 12345 is the total that the cap notice quotes; the two PlanCount values are the shown part
    // and the whole.
    QTEST(planFooterText(PlanFooterKind(kind), PlanCount{shownFiles, shownSidecars}, PlanCount{files, sidecars}, 12345,
                         csv),
          "text");
}

// A photo's sidecar travels with it and has a row of its own right after
// the photo's, without a camera: it is counted as neither a file nor a
// camera, and a camera ticked keeps the sidecars of that camera's photos.
void TestPlanFilters::sidecarRowsGoWithTheirPhoto()
{
    // The sidecar row has an empty camera. Its decision text names its photo, which follows it in
    // the list just below.
    PlanRow sidecar = row("/Card/IMG_1.xmp", "/Archive/2008/IMG_1.xmp", "2008-05-06 07:08:09", "");
    sidecar.decision = QStringLiteral("sidecar of IMG_1.CR2");
    // The photo, its sidecar straight after it, and an unrelated photo with another camera.
    const QList<PlanRow> rows{row("/Card/IMG_1.CR2", "/Archive/2008/IMG_1.CR2", "2008-05-06 07:08:09", "Canon EOS 40D"),
                              sidecar,
                              row("/Card/IMG_2.JPG", "/Archive/2008/IMG_2.JPG", "2008-05-07 08:00:00", "iPhone 3G")};

    // Of three rows, the two photos are files and the marked row is a sidecar.
    const PlanCount counted = planCount(rows);
    QCOMPARE(counted.files, 2);
    QCOMPARE(counted.sidecars, 1);

    const PlanFacets facets = planFacets(rows);
    QCOMPARE(facets.cameras, (QStringList{"Canon EOS 40D", "iPhone 3G"})); // no camera without a name
    // All three rows are dated 2008, but the year count is 2, so the sidecar adds to no facet
    // count.
    QCOMPARE(facets.yearCounts.value("2008"), 2);
    QCOMPARE(facets.cameraCounts.value("Canon EOS 40D"), 1);
    // The folder "2008" holds all three destinations but counts 2, again leaving the sidecar out.
    QCOMPARE(facets.folderCounts.value("2008"), 2);

    PlanFilterState canon;
    canon.cameras = {QStringLiteral("Canon EOS 40D")};
    // Ticking the photo's camera keeps its sidecar too, right after the photo, although the
    // sidecar has no camera.
    QCOMPARE(sources(filteredRows(rows, canon)), (QStringList{"IMG_1.CR2", "IMG_1.xmp"}));
    PlanFilterState iphone;
    iphone.cameras = {QStringLiteral("iPhone 3G")};
    // The other camera keeps only its own photo, with no sidecar.
    QCOMPARE(sources(filteredRows(rows, iphone)), QStringList{"IMG_2.JPG"});
    // The search reads the sidecar's own row.
    PlanFilterState xmp;
    xmp.searchText = QStringLiteral("xmp");
    // Only the sidecar matches; its photo is not pulled in by the search.
    QCOMPARE(sources(filteredRows(rows, xmp)), QStringList{"IMG_1.xmp"});
}

// Runs the tests without a GUI application, since plan filtering needs no widgets.
QTEST_GUILESS_MAIN(TestPlanFilters)
#include "tst_planfilters.moc"
