// The file inspector sheet: its frame (name, paths, size, tabs, close and
// reveal), what each tab shows for each state, a moved file read at its
// destination, a real dry run's row with its candidates, and its pictures.

#include "AccessiblePress.h"
#include "Animations.h"
#include "DesktopNotice.h"
#include "DesktopSeams.h"
#include "EXIFViewerSheet.h"
#include "FlatButton.h"
#include "FileInfoDecision.h"
#include "FileInfoCameraTab.h"
#include "FileInfoLocationTab.h"
#include "FileInfoTabButton.h"
#include "FileInfoWhyDateTab.h"
#include "OrganizerEngine.h"
#include "Records.h"
#include "Screenshot.h"
#include "SelectablePathText.h"
#include "Theme.h"
#include "ThumbnailView.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QtTest>

namespace {

// The folder comes from a build-time macro, so screenshots land under the build directory.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

// Every plain text a widget tree shows, in tree order.
QStringList shownTexts(const QWidget *root)
{
    // Labels come first and path texts after them, each group in findChildren order; labels with
    // empty text are skipped.
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        // isVisibleTo tests against root rather than the screen, so a sheet that is not shown yet
        // still yields its texts; hidden labels, such as an unset size, are left out.
        if (!label->text().isEmpty() && label->isVisibleTo(const_cast<QWidget *>(root)))
            texts.append(label->text());
    }
    // Path texts are added whether or not they are visible.
    for (const SelectablePathText *text : root->findChildren<SelectablePathText *>())
        texts.append(text->toPlainText());
    return texts;
}

template<typename T> T *named(const QWidget *root, const char *name)
{
    // Searches the whole tree under root for an object name and returns null when none matches.
    return root->findChild<T *>(QLatin1StringView(name));
}

bool writePhoto(const QString &path, int width, int height)
{
    // The photo's folder may not exist yet in a fresh temporary directory.
    QDir().mkpath(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(230, 180, 120));
    painter.fillRect(image.rect(), sky);
    // A dark band over the bottom third: for 120 × 90 it starts at y = 60 and is 30 high.
    painter.fillRect(QRect(0, height * 2 / 3, width, height / 3), QColor(30, 60, 90));
    painter.end();
    // JPEG quality 85; the result goes back so the caller can QVERIFY it.
    return image.save(path, "JPEG", 85);
}

bool exiftool(const QStringList &arguments)
{
    // Looks exiftool up on PATH; callers pass "-ver" to skip tests when it is absent.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (tool.isEmpty())
        return false;
    QProcess process;
    // -q quiets the output and -overwrite_original writes tags in place without leaving a backup
    // copy beside the file.
    process.start(tool, QStringList{"-q", "-overwrite_original"} + arguments);
    // A tool that fails to start, runs past 60 seconds or exits non-zero all count as failure.
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

PlanRow rowFor(const QString &source, const QString &destination)
{
    PlanRow row;
    row.source = source;
    row.destination = destination;
    row.action = QStringLiteral("COPY->");
    row.resolvedDate = QStringLiteral("2023-06-14 09:41:27");
    // The log names the chosen source with its score, then every candidate as source(score)=date;
    // the sheet parses this text.
    row.decisionLog = QStringLiteral(
        "chosen=EXIF DateTimeOriginal(95); candidates=[EXIF DateTimeOriginal(95)=2023-06-14 09:41:27; "
        "Filename-Generic(55)=2023-06-14 00:00:00; Folder-derived Y/M(45)=2023-06-15 12:00:00; "
        "FS ModificationDate(15)=2024-02-01 18:22:03; FS CreationDate(15)=2024-02-01 18:22:03]");
    // The decision quotes the destination it was given, so each row carries its own.
    row.decision = QStringLiteral("kind=EXIF DateTimeOriginal; strong=Y; date=2023-06-14 09:41:27; first='Sydney "
                                  "Trip'; tail='Sydney Trip'; dest='")
                   + destination + QLatin1Char('\'');
    row.cameraModel = QStringLiteral("Apple iPhone 14 Pro");
    return row;
}

ReverseGeocoder fixedPlace(const QString &place)
{
    // A geocoder that ignores the coordinates and always answers one item with the given place, so
    // no lookup leaves the machine.
    return [place](double, double) { return GeoAnswer(QList<GeoItem>{GeoItem{GeoAddress{place, std::nullopt}}}); };
}

} // namespace

class TestEXIFViewerSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void frameShowsTheRow();
    void namesAreShownWithControlCharactersEscaped();
    void everyShowingStartsALoadAndANewSheetStartsOver();
    void closeControls_data();
    void closeControls();
    void minimumSizes();
    void tabsSwitchWithoutReloading_data();
    void tabsSwitchWithoutReloading();
    void whyDateStates_data();
    void whyDateStates();
    void whyDateStarsTheChosenDate();
    void cameraStates();
    void locationStates_data();
    void locationStates();
    void openInMapsHandsTheDesktopAGeoAddress();
    void desktopThatAnswersNothingIsToldInTheWindow();
    void movedFileIsReadAndRevealedAtItsDestination();
    void missingFileShowsNoSizeAndRevealsQuietly();
    void realDryRunRowShowsItsCandidates();
    void screenshots();
};

void TestEXIFViewerSheet::initTestCase()
{
    // Fonts are loaded before the look is applied, so text measures the same in every test.
    Theme::ensureFonts();
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

void TestEXIFViewerSheet::cleanup()
{
    // Each test may install a revealer or URL opener; this puts the default ones back.
    DesktopSeams::resetAll();
}

void TestEXIFViewerSheet::frameShowsTheRow()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Sydney Trip/IMG_4821.JPG"));
    QVERIFY(writePhoto(source, 120, 90));
    // An empty destination, shown below as a dash.
    PlanRow row = rowFor(source, QString());
    EXIFViewerSheet sheet(row, nullptr);
    sheet.setGeocoder(fixedPlace(QStringLiteral("X")));
    // Before showing, nothing is loaded: the first tab, a "Reading…" place, no GPS, no EXIF and no
    // size.
    QCOMPARE(sheet.selectedTab(), EXIFViewerSheet::ExifTab::whyDate);
    QCOMPARE(sheet.locationString(), QStringLiteral("Reading…"));
    QVERIFY(!sheet.hasGPS());
    QVERIFY(sheet.richEXIF().isEmpty());
    QCOMPARE(sheet.sizeText(), QString());

    const QStringList texts = shownTexts(&sheet);
    QVERIFY(texts.contains(QStringLiteral("FILE INSPECTOR")));
    QCOMPARE(named<QLabel>(&sheet, "fileName")->text(), QStringLiteral("IMG_4821.JPG"));
    QVERIFY(texts.contains(source));
    QVERIFY(texts.contains(QStringLiteral("—"))); // an empty destination

    // The spy is made before show because showing starts the load.
    QSignalSpy applied(&sheet, &EXIFViewerSheet::exifLoadApplied);
    sheet.show();
    QVERIFY(applied.wait(10000));
    const qint64 bytes = QFileInfo(source).size();
    QVERIFY(bytes > 1000);
    // Sizes round to the nearest thousand bytes: 1499 gives 1 KB and 1500 gives 2 KB.
    QCOMPARE(sheet.sizeText(), QString::number((bytes + 500) / 1000) + QStringLiteral(" KB"));
    QVERIFY(named<QLabel>(&sheet, "fileSize")->isVisible());
    // A screen reader reads the size, not only what it is.
    QAccessibleInterface *size = QAccessible::queryAccessibleInterface(named<QLabel>(&sheet, "fileSize"));
    // A screen reader hears "File size" as the name and the size itself as the description.
    QCOMPARE(size->text(QAccessible::Name), QStringLiteral("File size"));
    QCOMPARE(size->text(QAccessible::Description), sheet.sizeText());
    // The dimensions come from the 120 × 90 image written above.
    QCOMPARE(sheet.richEXIF().value(QStringLiteral("Dimensions")), QStringLiteral("120 × 90 px"));
}

void TestEXIFViewerSheet::namesAreShownWithControlCharactersEscaped()
{
    // A line feed, a terminal escape and a right-to-left override in the
    // names and the camera: each is shown written out, never obeyed.
    PlanRow row = rowFor(QStringLiteral("/Card/a\nb/photo\u202Egpj.exe"), QStringLiteral("/Sorted/esc\x1b[31m.jpg"));
    row.cameraModel = QStringLiteral("Cam\u202Era");
    EXIFViewerSheet sheet(row, nullptr);
    sheet.setGeocoder(fixedPlace(QStringLiteral("X")));
    const QStringList texts = shownTexts(&sheet);
    // No shown text may hold a code point below 0x20 or U+202E.
    for (const QString &text : texts) {
        for (const QChar c : text)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x202E, qPrintable(text));
    }
    QVERIFY(texts.contains(QStringLiteral("/Card/a\\x0Ab/photo\\u202Egpj.exe")));
    QVERIFY(texts.contains(QStringLiteral("/Sorted/esc\\x1B[31m.jpg")));
    // The name field holds only the last path component, escaped the same way.
    QCOMPARE(named<QLabel>(&sheet, "fileName")->text(), QStringLiteral("photo\\u202Egpj.exe"));
}

void TestEXIFViewerSheet::everyShowingStartsALoadAndANewSheetStartsOver()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("a.jpg"));
    QVERIFY(writePhoto(source, 40, 30));
    QWidget window;
    window.resize(700, 700);
    window.show();

    // The parent window owns the sheet, and 420 is the sheet's minimum height.
    EXIFViewerSheet *first = inspectorSheet(rowFor(source, QString()), 420, &window);
    QSignalSpy applied(first, &EXIFViewerSheet::exifLoadApplied);
    // The QPointer turns null when the sheet is deleted, which is how the test sees deletion on
    // close.
    QPointer<EXIFViewerSheet> guard(first);
    first->open();
    QVERIFY(applied.wait(10000));
    QCOMPARE(first->loadsStarted(), 1);
    // A hide and a show after switching tabs start a second load: each showing loads again.
    first->setSelectedTab(EXIFViewerSheet::ExifTab::location);
    first->hide();
    first->show();
    QCOMPARE(first->loadsStarted(), 2);
    // Closing deletes the sheet once control returns to the event loop, so the guard is polled.
    named<FlatButton>(first, "close")->click();
    QTRY_VERIFY(!guard); // deleted on close

    // A new sheet for the same row keeps nothing from the first: the first tab, "Reading…" and no
    // load until it is opened.
    EXIFViewerSheet *second = inspectorSheet(rowFor(source, QString()), 420, &window);
    QCOMPARE(second->selectedTab(), EXIFViewerSheet::ExifTab::whyDate);
    QCOMPARE(second->locationString(), QStringLiteral("Reading…"));
    QCOMPARE(second->loadsStarted(), 0);
    second->open();
    QCOMPARE(second->loadsStarted(), 1);
    // Each sheet gets a non-null id.
    QVERIFY(second->id() != QUuid());
    second->reject();
}

void TestEXIFViewerSheet::closeControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("✕") << "closeX";
    QTest::newRow("CLOSE") << "close";
    QTest::newRow("Esc") << "";
}

void TestEXIFViewerSheet::closeControls()
{
    QFETCH(QString, control);
    QWidget window;
    window.show();
    // The file does not exist; closing must not wait on a load.
    EXIFViewerSheet *sheet = inspectorSheet(rowFor(QStringLiteral("/nowhere/a.jpg"), QString()), 420, &window);
    QPointer<EXIFViewerSheet> guard(sheet);
    QSignalSpy dismissed(sheet, &EXIFViewerSheet::dismissed);
    sheet->open();
    QVERIFY(QTest::qWaitForWindowExposed(sheet));
    // Return presses nothing.
    QTest::keyClick(sheet, Qt::Key_Return);
    QCOMPARE(dismissed.size(), 0);
    if (control.isEmpty())
        QTest::keyClick(sheet, Qt::Key_Escape);
    else
        sheet->findChild<FlatButton *>(control)->click();
    QCOMPARE(dismissed.size(), 1);
    // Every way of closing also deletes the sheet.
    QTRY_VERIFY(!guard);
}

void TestEXIFViewerSheet::minimumSizes()
{
    const PlanRow row = rowFor(QStringLiteral("/nowhere/a.jpg"), QString());
    for (const int height : {420, 500}) {
        // Without a parent the sheet is owned here; the height argument becomes its minimum
        // height, and the minimum width is 520 either way.
        std::unique_ptr<EXIFViewerSheet> sheet(inspectorSheet(row, height, nullptr));
        QCOMPARE(sheet->minimumSize(), QSize(520, height));
        QVERIFY(sheet->width() >= 520 && sheet->height() >= height);
    }
}

void TestEXIFViewerSheet::tabsSwitchWithoutReloading_data()
{
    QTest::addColumn<bool>("screenReader");
    QTest::newRow("clicked") << false;
    // Pressed through their accessible action, the tabs once read checked
    // and showed nothing new.
    QTest::newRow("pressed by a screen reader") << true;
}

void TestEXIFViewerSheet::tabsSwitchWithoutReloading()
{
    QFETCH(bool, screenReader);
    EXIFViewerSheet sheet(rowFor(QStringLiteral("/nowhere/a.jpg"), QString()), nullptr);
    // Results are applied directly, so the tabs get content without a load.
    sheet.applyEXIFResult({{QStringLiteral("Camera Make"), QStringLiteral("Canon")}});
    const QList<FileInfoTabButton *> buttons = sheet.findChildren<FileInfoTabButton *>();
    // Exactly three tabs, in this order.
    QCOMPARE(buttons.size(), 3);
    QStringList titles;
    for (const FileInfoTabButton *button : buttons)
        titles.append(button->accessibleName());
    QCOMPARE(titles, (QStringList{"WHY THIS DATE", "CAMERA", "LOCATION"}));
    QVERIFY(buttons.at(0)->isChecked());
    // A click gives an empty string; the accessible press returns its own result, and every press
    // below expects it empty.
    const auto press = [&](FileInfoTabButton *tab) {
        if (!screenReader) {
            tab->click();
            return QString();
        }
        return pressAccessibly(tab);
    };
    // Indices of the tabs that read as checked to assistive technology, which the click state
    // alone does not prove.
    const auto checkedTabs = [&] {
        QList<int> read;
        for (int i = 0; i < buttons.size(); ++i) {
            if (readsChecked(buttons.at(i)))
                read.append(i);
        }
        return read;
    };
    QCOMPARE(checkedTabs(), QList<int>{0});
    // The content reads as the tab it belongs to.
    auto *body = sheet.findChild<QScrollArea *>(QStringLiteral("tabBody"));
    // The scroll area's accessible name is the shown tab's title with " details" added.
    QCOMPARE(body->accessibleName(), QStringLiteral("WHY THIS DATE details"));

    QCOMPARE(press(buttons.at(1)), QString());
    QCOMPARE(sheet.selectedTab(), EXIFViewerSheet::ExifTab::camera);
    QCOMPARE(body->accessibleName(), QStringLiteral("CAMERA details"));
    QVERIFY(buttons.at(1)->isChecked() && !buttons.at(0)->isChecked());
    QCOMPARE(checkedTabs(), QList<int>{1});
    QVERIFY(sheet.findChild<FileInfoCameraTab *>());
    QCOMPARE(press(buttons.at(2)), QString());
    QCOMPARE(sheet.selectedTab(), EXIFViewerSheet::ExifTab::location);
    QCOMPARE(checkedTabs(), QList<int>{2});
    QVERIFY(sheet.findChild<FileInfoLocationTab *>());
    // The tab shown, pressed again, stays shown.
    QCOMPARE(press(buttons.at(2)), QString());
    QCOMPARE(checkedTabs(), QList<int>{2});
    QCOMPARE(press(buttons.at(1)), QString());
    QCOMPARE(sheet.richEXIF().value(QStringLiteral("Camera Make")), QStringLiteral("Canon"));
    // Switching tabs never starts a load, and the applied data stays.
    QCOMPARE(sheet.loadsStarted(), 0);
}

void TestEXIFViewerSheet::whyDateStates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shows");
    QTest::addColumn<int>("candidateRows");
    QTest::addColumn<QString>("explanation"); // the paragraph's first words
    const QString fileSystem = QStringLiteral("The date was taken from the file system");
    // An empty text gives a dash for the date, WEAK, low confidence, the file-system explanation
    // and no candidate list.
    QTest::newRow("empty") << "" << QStringList{"—", "WEAK", "Low confidence"} << 0 << fileSystem;
    // A decision with no log gives its date, a dash for the source, and WEAK for strong=N.
    QTest::newRow("decision only") << "kind=FS CreationDate; strong=N; date=2020-01-02 03:04:05; dest='/x'"
                                   << QStringList{"2020-01-02 03:04:05", "—", "WEAK"} << 0 << fileSystem;
    // The log lists FS CreationDate first, but the chosen XMP Sidecar has the higher score and is
    // starred.
    QTest::newRow("log and decision")
        << "chosen=XMP Sidecar(97); candidates=[FS CreationDate(15)=2001-01-01 00:00:00; XMP "
           "Sidecar(97)=2019-09-09 09:09:09]\nkind=XMP Sidecar; strong=Y; date=2019-09-09 09:09:09; dest='/x'"
        << QStringList{"2019-09-09 09:09:09", "XMP Sidecar", "STRONG", "High confidence", "★", "·", "97", "15"} << 2
        << QStringLiteral("The shoot date was read from the XMP sidecar file");
}

void TestEXIFViewerSheet::whyDateStates()
{
    QFETCH(QString, text);
    QFETCH(QStringList, shows);
    // The tab is built straight from the text, with no sheet around it.
    FileInfoWhyDateTab tab(text);
    const QStringList texts = shownTexts(&tab);
    for (const QString &expected : shows)
        QVERIFY2(texts.contains(expected), qPrintable(expected + QStringLiteral(" in ") + texts.join(u'|')));
    QFETCH(QString, explanation);
    QVERIFY(named<QLabel>(&tab, "explanation")->text().startsWith(explanation));
    QFETCH(int, candidateRows);
    const QWidget *list = named<QWidget>(&tab, "candidates");
    // The candidate list and its heading exist only when there are candidates.
    QCOMPARE(list != nullptr, candidateRows > 0);
    QCOMPARE(shownTexts(&tab).contains(QStringLiteral("ALL DATE CANDIDATES (ranked by confidence)")), candidateRows > 0);
    if (list) {
        // The first row is the highest score.
        const QStringList rows = shownTexts(list);
        // Rows are ranked by score: 97 comes before 15 though the log lists 15 first.
        QCOMPARE(rows.indexOf(QStringLiteral("XMP Sidecar")) < rows.indexOf(QStringLiteral("FS CreationDate")), true);
    }
}

void TestEXIFViewerSheet::whyDateStarsTheChosenDate()
{
    // A photo dated by its neighbours' year: the chosen date is listed and
    // starred, the file dates that were not chosen are not, and the
    // paragraph names a photo.
    const QString text = QStringLiteral(
        "chosen=Sibling-derived Y(30); candidates=[FS ModificationDate(20)=2021-01-01 08:00:00; FS "
        "CreationDate(15)=2021-01-01 08:00:00]\nkind=Sibling-derived Y; strong=N; date=2019-06-15 12:00:00; dest='/x'");
    // The second argument, the source path, is passed here and nowhere else in these tests.
    FileInfoWhyDateTab tab(text, QStringLiteral("/src/Screens/IMG_0001.JPG"));
    QStringList starred;
    for (const QLabel *label : tab.findChildren<QLabel *>()) {
        // Each star sits in a row whose accessible name gives source, date and score.
        if (label->text() == QStringLiteral("★"))
            starred.append(label->parentWidget()->accessibleName());
    }
    // Exactly one star: the chosen source is starred though it is not in the candidate list, and
    // the two file dates get none.
    QCOMPARE(starred, QStringList{QStringLiteral("Sibling-derived Y, 2019-06-15 12:00:00, score 30")});
    QVERIFY(named<QLabel>(&tab, "explanation")->text().startsWith(QStringLiteral("This photo had no reliable date")));
}

void TestEXIFViewerSheet::cameraStates()
{
    // No entries give the plain message.
    FileInfoCameraTab empty({});
    QVERIFY(shownTexts(&empty).contains(QStringLiteral("No camera metadata found in this file.")));

    const ExifEntries entries{{QStringLiteral("Camera Model"), QStringLiteral("EOS R5")},
                              {QStringLiteral("Camera Make"), QStringLiteral("Canon")},
                              {QStringLiteral("GPS Latitude"), QStringLiteral("1.000000° N")}};
    FileInfoCameraTab two(entries);
    // Keys are shown upper-cased, Make before Model though Model is given first, and the GPS entry
    // is left out of this tab.
    QCOMPARE(shownTexts(&two),
             (QStringList{"CAMERA & SETTINGS", "CAMERA MAKE", "Canon", "CAMERA MODEL", "EOS R5"}));
}

void TestEXIFViewerSheet::locationStates_data()
{
    QTest::addColumn<bool>("hasGPS");
    QTest::addColumn<ExifEntries>("entries");
    QTest::addColumn<QStringList>("parts"); // object names shown
    // Formatted values are for display; the Raw values are the numbers the map link uses.
    const ExifEntries full{{"GPS Latitude", "33.865100° S"},   {"GPS Longitude", "151.209900° E"},
                           {"GPS Latitude Raw", "-33.8651"},   {"GPS Longitude Raw", "151.2099"},
                           {"GPS Altitude", "12 m"}};
    ExifEntries noAltitude = full;
    noAltitude.remove(QStringLiteral("GPS Altitude"));
    ExifEntries badRaw = noAltitude;
    // A leading space makes the raw latitude not a number: OPEN IN MAPS is dropped while the
    // formatted latitude still shows.
    badRaw.insert(QStringLiteral("GPS Latitude Raw"), QStringLiteral(" -33.8651"));

    // Without GPS only the empty message shows, whatever the entries hold.
    QTest::newRow("no GPS") << false << full << QStringList{"empty"};
    // A place name shown always names its source.
    QTest::newRow("everything") << true << full
                                << QStringList{"placeText", "latitude", "altitude", "openInMaps", "placeNamesCredit"};
    QTest::newRow("no altitude") << true << noAltitude
                                 << QStringList{"placeText", "latitude", "openInMaps", "placeNamesCredit"};
    // With no entries only the place and its credit remain.
    QTest::newRow("entries gone") << true << ExifEntries{} << QStringList{"placeText", "placeNamesCredit"};
    QTest::newRow("raw value not a number") << true << badRaw
                                            << QStringList{"placeText", "latitude", "placeNamesCredit"};
}

void TestEXIFViewerSheet::locationStates()
{
    QFETCH(bool, hasGPS);
    QFETCH(ExifEntries, entries);
    FileInfoLocationTab tab(hasGPS, QStringLiteral("Sydney, New South Wales"), entries);
    QStringList parts;
    // A fixed set of object names is probed; longitude is not in it, so it never counts as a part.
    for (const char *name : {"placeText", "latitude", "altitude", "openInMaps", "placeNamesCredit"}) {
        if (tab.findChild<QWidget *>(QLatin1StringView(name)))
            parts.append(QLatin1StringView(name));
    }
    const QStringList texts = shownTexts(&tab);
    if (texts.contains(QStringLiteral("No GPS data found in this file.\n\nThis camera or device did not record "
                                      "location information.")))
        parts.append(QStringLiteral("empty"));
    // QTEST compares against the "parts" column of the current row.
    QTEST(parts, "parts");
    if (parts.contains(QStringLiteral("placeText")))
        QCOMPARE(named<QLabel>(&tab, "placeText")->text(), QStringLiteral("Sydney, New South Wales"));
    if (parts.contains(QStringLiteral("placeNamesCredit")))
        QCOMPARE(named<QLabel>(&tab, "placeNamesCredit")->text(),
                 QStringLiteral("Place names: GeoNames (geonames.org), CC BY 4.0, adapted"));
    // Each value shown is named by what it is and read out as itself.
    const QList<std::pair<const char *, const char *>> values{
        {"latitude", "GPS Latitude"}, {"longitude", "GPS Longitude"}, {"altitude", "GPS Altitude"}};
    // Each value present must be named as its object name, in any case, and described by its exact
    // entry.
    for (const auto &[name, key] : values) {
        auto *label = tab.findChild<QLabel *>(QLatin1StringView(name));
        if (!label)
            continue;
        QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(label);
        QCOMPARE(shown->text(QAccessible::Name).toLower(), QString::fromLatin1(name));
        QCOMPARE(shown->text(QAccessible::Description), entries.value(QString::fromLatin1(key)));
    }
}

void TestEXIFViewerSheet::openInMapsHandsTheDesktopAGeoAddress()
{
    QList<QUrl> opened;
    // The opener records each URL and reports success.
    DesktopSeams::setUrlOpener([&opened](const QUrl &url) {
        opened.append(url);
        return true;
    });
    // The raw "-0.0" and "5e-05" end up as 0 and 0.00005 in the geo: URL.
    const ExifEntries entries{{"GPS Latitude", "0.000000° S"}, {"GPS Longitude", "0.000050° E"},
                              {"GPS Latitude Raw", "-0.0"},    {"GPS Longitude Raw", "5e-05"}};
    // The failure text as place does not hide the button; only the raw numbers decide.
    FileInfoLocationTab tab(true, QStringLiteral("Could not resolve location"), entries);
    FlatButton *maps = named<FlatButton>(&tab, "openInMaps");
    QVERIFY(maps);
    // The accessible name is checked where set, otherwise the button text.
    QCOMPARE(maps->accessibleName().isEmpty() ? maps->text() : maps->accessibleName(), QStringLiteral("OPEN IN MAPS"));
    maps->click();
    QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("geo:0,0.00005"))});
}

// SHOW IN FILE MANAGER and OPEN IN MAPS with nothing on the desktop to
// answer them: a short message in the window says so.
void TestEXIFViewerSheet::desktopThatAnswersNothingIsToldInTheWindow()
{
    // The revealer calls its failure callback at once.
    DesktopSeams::setRevealer([](const QString &, const std::function<void()> &failed) { failed(); });
    EXIFViewerSheet sheet(rowFor(QStringLiteral("/nowhere/IMG_1.JPG"), QStringLiteral("/also/nowhere/IMG_1.JPG")),
                          nullptr);
    sheet.show();
    QVERIFY(!DesktopNotice::current(&sheet));
    named<FlatButton>(&sheet, "reveal")->click();
    // The notice is checked without polling: it exists as soon as the click returns.
    QVERIFY(DesktopNotice::current(&sheet));
    QCOMPARE(DesktopNotice::current(&sheet)->text(), QStringLiteral("No file manager could show this file."));
    QVERIFY(DesktopNotice::current(&sheet)->isVisible());
    QVERIFY(!Screenshot::save(&sheet, screenshotDir, QStringLiteral("EXIFViewerSheet_noFileManager")).isEmpty());

    // An opener that returns false reports that no application opened the map.
    DesktopSeams::setUrlOpener([](const QUrl &) { return false; });
    QWidget window;
    const ExifEntries entries{{"GPS Latitude Raw", "38.7"}, {"GPS Longitude Raw", "-9.1"}};
    // The tab lives in its own window, and the notice is found through the tab.
    auto *tab = new FileInfoLocationTab(true, QStringLiteral("Lisbon"), entries, &window);
    window.show();
    named<FlatButton>(tab, "openInMaps")->click();
    QVERIFY(DesktopNotice::current(tab));
    QCOMPARE(DesktopNotice::current(tab)->text(), QStringLiteral("No application could open the map."));
}

void TestEXIFViewerSheet::movedFileIsReadAndRevealedAtItsDestination()
{
    // Tags are written with exiftool, so without it the test is skipped.
    if (!exiftool({QStringLiteral("-ver")}))
        QSKIP("exiftool is needed to tag the fixture");
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("card/DCIM/IMG_0001.JPG"));
    const QString destination = dir.filePath(QStringLiteral("sorted/2023/IMG_0001.JPG"));
    // Only the destination is written; the source path never exists.
    QVERIFY(writePhoto(destination, 64, 48));
    QVERIFY(exiftool({"-Make=Canon", "-Model=Canon EOS R6", destination}));

    QStringList revealed;
    DesktopSeams::setRevealer([&revealed](const QString &path) { revealed.append(path); });
    EXIFViewerSheet sheet(rowFor(source, destination), nullptr);
    sheet.setGeocoder(fixedPlace(QStringLiteral("X")));
    QSignalSpy applied(&sheet, &EXIFViewerSheet::exifLoadApplied);
    sheet.show();
    QVERIFY(applied.wait(10000));
    // The camera model, the size and the thumbnail all come from the destination.
    sheet.setSelectedTab(EXIFViewerSheet::ExifTab::camera);
    QVERIFY(shownTexts(&sheet).contains(QStringLiteral("Canon EOS R6")));
    QVERIFY(!sheet.sizeText().isEmpty());
    QCOMPARE(sheet.findChild<ThumbnailView *>()->path(), destination);
    // The FROM row still names where the file came from.
    QVERIFY(shownTexts(&sheet).contains(source));
    named<FlatButton>(&sheet, "reveal")->click();
    // REVEAL shows the file where it now is.
    QCOMPARE(revealed, QStringList{destination});
}

void TestEXIFViewerSheet::missingFileShowsNoSizeAndRevealsQuietly()
{
    QStringList revealed;
    // Neither path exists; the load still finishes and applies.
    DesktopSeams::setRevealer([&revealed](const QString &path) { revealed.append(path); });
    const QString source = QStringLiteral("/nowhere/at/all/IMG_1.HEIC");
    EXIFViewerSheet sheet(rowFor(source, QStringLiteral("/also/nowhere/IMG_1.HEIC")), nullptr);
    QSignalSpy applied(&sheet, &EXIFViewerSheet::exifLoadApplied);
    sheet.show();
    QVERIFY(applied.wait(10000));
    QCOMPARE(named<QLabel>(&sheet, "fileName")->text(), QStringLiteral("IMG_1.HEIC"));
    QVERIFY(shownTexts(&sheet).contains(source));
    // With no file there is no size text, and the size label is hidden.
    QCOMPARE(sheet.sizeText(), QString());
    QVERIFY(!named<QLabel>(&sheet, "fileSize")->isVisible());
    sheet.setSelectedTab(EXIFViewerSheet::ExifTab::camera);
    QVERIFY(shownTexts(&sheet).contains(QStringLiteral("No camera metadata found in this file.")));
    sheet.setSelectedTab(EXIFViewerSheet::ExifTab::location);
    QVERIFY(!sheet.hasGPS());
    named<FlatButton>(&sheet, "reveal")->click();
    // With neither file on disk, REVEAL passes the source.
    QCOMPARE(revealed, QStringList{source});
}

void TestEXIFViewerSheet::realDryRunRowShowsItsCandidates()
{
    QTemporaryDir dir;
    // The folder and the file name both carry a date, giving candidates without EXIF.
    const QString source = dir.filePath(QStringLiteral("in/2019/08 - August"));
    const QString photo = source + QStringLiteral("/IMG_20190814_101112.jpg");
    QVERIFY(writePhoto(photo, 32, 24));
    const QString dest = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(dest));

    OrganizerEngine engine;
    Options options;
    options.dryRun = true;
    options.useExifToolForImages = false;
    options.useExifToolForVideo = false;
    // One file, so hashing for duplicates is turned off.
    options.computeHashForDuplicates = false;
    engine.startRun({dir.filePath(QStringLiteral("in"))}, dest, options);
    QTRY_VERIFY_WITH_TIMEOUT(!engine.isRunning(), 60000);
    // One file gives one plan row.
    QCOMPARE(engine.previewRows().size(), 1);
    const PlanRow row = engine.previewRows().first();
    QVERIFY2(row.decisionLog.startsWith(QStringLiteral("chosen=")), qPrintable(row.decisionLog));

    EXIFViewerSheet sheet(row, nullptr);
    // The sheet's decision text parses into the same candidates the run logged.
    const ParsedDecision parsed = parseDecision(sheet.decision());
    QVERIFY(parsed.candidates.size() >= 2); // the file name and the file system at least
    const QStringList texts = shownTexts(&sheet);
    QVERIFY(parsed.chosenSource != QStringLiteral("—"));
    QVERIFY2(texts.contains(parsed.chosenSource), qPrintable(texts.join(u'|')));
    QVERIFY(texts.contains(row.resolvedDate));
    // Every candidate's source must be shown, not only the chosen one.
    for (const DecisionCandidate &candidate : parsed.candidates)
        QVERIFY2(texts.contains(candidate.source), qPrintable(candidate.source));
    QVERIFY(texts.contains(QStringLiteral("ALL DATE CANDIDATES (ranked by confidence)")));
}

void TestEXIFViewerSheet::screenshots()
{
    if (!exiftool({QStringLiteral("-ver")}))
        QSKIP("exiftool is needed to tag the fixture");
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Photos/Sydney Trip/IMG_4821.JPG"));
    const QString destination =
        dir.filePath(QStringLiteral("Sorted/2023/06 - June/Sydney Trip/2023-06-14_094127_IMG_4821.JPG"));
    QVERIFY(writePhoto(source, 640, 480));
    // The trailing # on a tag writes the number as it is instead of a printed name.
    QVERIFY(exiftool({"-Make=Apple", "-Model=iPhone 14 Pro", "-LensMake=Apple",
                      "-LensModel=iPhone 14 Pro back triple camera 6.86mm f/1.78", "-FNumber=1.78",
                      "-ExposureTime=1/1984", "-FocalLength=6.86", "-ISO=80", "-ExifIFD:Flash#=16", "-WhiteBalance#=0",
                      "-MeteringMode#=5", "-Software=16.5", "-GPSLatitude=33.8568", "-GPSLatitudeRef=S",
                      "-GPSLongitude=151.2153", "-GPSLongitudeRef=E", "-GPSAltitude=4.2", source}));
    // A parentless sheet 420 high, closed at the end of the test.
    EXIFViewerSheet *sheet = inspectorSheet(rowFor(source, destination), 420, nullptr);
    QSignalSpy applied(sheet, &EXIFViewerSheet::exifLoadApplied);
    sheet->show();
    QVERIFY(applied.wait(15000));
    // The thumbnail decodes separately, so the first screenshot waits up to 10 seconds for it.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->findChild<ThumbnailView *>()->image().isNull(), 10000);
    QVERIFY(!Screenshot::save(sheet, screenshotDir, QStringLiteral("EXIFViewerSheet_why")).isEmpty());
    sheet->setSelectedTab(EXIFViewerSheet::ExifTab::camera);
    QVERIFY(!Screenshot::save(sheet, screenshotDir, QStringLiteral("EXIFViewerSheet_camera")).isEmpty());
    sheet->setSelectedTab(EXIFViewerSheet::ExifTab::location);
    QVERIFY(sheet->hasGPS());
    // The location must resolve to something other than the failure text before its screenshot.
    QVERIFY2(sheet->locationString() != QStringLiteral("Could not resolve location"),
             qPrintable(sheet->locationString()));
    QVERIFY(!Screenshot::save(sheet, screenshotDir, QStringLiteral("EXIFViewerSheet_location")).isEmpty());
    sheet->close();
}

// Builds the application object and runs every private slot in declaration order.
QTEST_MAIN(TestEXIFViewerSheet)
#include "tst_exifviewersheet.moc"
