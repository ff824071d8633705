// The naming-style panel: the card for each style, the tabs storing the
// style, the token chips appending to the stored format, RESET, the preview
// with its samples, and the editor shown only for the custom style.

#include "Animations.h"
#include "CenterColumn.h"
#include "ContentView.h"
#include "ElidedLabel.h"
#include "FlatButton.h"
#include "NamingStylePanel.h"
#include "NamingStyleTab.h"
#include "OrganizerEngine.h"
#include "Options.h"
#include "Screenshot.h"
#include "SettingsStore.h"
#include "Theme.h"
#include "TokenDropTextField.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The folder under the build directory named by BRINDELL_BINARY_DIR, where screenshots() saves its
// picture of the panel.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");
}

// Each test gets a new temporary folder, engine and window from init(), and cleanup() drops the
// window and engine, so no style or format carries over from one test to the next.
class TestNamingStylePanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstLaunchShowsRecommended();
    void tabsStoreTheStyleAndTheCardFollows_data();
    void tabsStoreTheStyleAndTheCardFollows();
    void previewTexts_data();
    void previewTexts();
    void chipsAppendAtTheEnd();
    void typingAndResetAreStoredAtOnce();
    void editorOnlyForCustomAndFormatKept();
    void screenshots();

private:
    // Both accessors go through the current m_view, so they are valid only between init() and
    // cleanup().
    NamingStylePanel *panel() const { return m_view->centerColumn()->namingStylePanel(); }
    SettingsStore *settings() const { return m_view->settings(); }
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrganizerEngine> m_engine;
    std::unique_ptr<ContentView> m_view;
};

void TestNamingStylePanel::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    // With animations off, the visibility and text checked right after a click or a settings write
    // are already final.
    Animations::setEnabled(false);
}

void TestNamingStylePanel::init()
{
    // A new folder each time means a new settings.ini, which is the first-launch state that
    // firstLaunchShowsRecommended expects.
    m_dir = std::make_unique<QTemporaryDir>();
    m_engine = std::make_unique<OrganizerEngine>();
    auto *store = new SettingsStore(m_dir->filePath(QStringLiteral("settings.ini")));
    // No first-run wizard over the window: its controls are held behind it.
    store->setBool(Setting::hasCompletedWizard, true);
    m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, store);
    // A fixed size keeps the description label's line breaks and the screenshot the same from run
    // to run.
    m_view->resize(1280, 860);
}

void TestNamingStylePanel::cleanup()
{
    // The window is built with a pointer to the engine, so it goes first; m_dir is replaced by the
    // next init().
    m_view.reset();
    m_engine.reset();
}

void TestNamingStylePanel::firstLaunchShowsRecommended()
{
    // On fresh settings only the recommended tab is active, and the custom-format editor stays
    // hidden because the style is not custom.
    QCOMPARE(panel()->tabs().size(), 5);
    for (NamingStyleTab *tab : panel()->tabs())
        QCOMPARE(tab->isActive(), tab->style() == NamingStyle::recommended);
    QCOMPARE(panel()->exampleLabel()->text(), QStringLiteral("2025-06-14_143052_IMG_4821.jpg"));
    QVERIFY(!panel()->editor()->isVisibleTo(panel()));
}

void TestNamingStylePanel::tabsStoreTheStyleAndTheCardFollows_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("example");
    QTest::addColumn<QString>("description");
    // The rows follow the tab order, indexes 0 to 4, with the text each tab writes to
    // Setting::namingStyle; the custom example is the same text that an empty format previews as
    // in previewTexts.
    QTest::newRow("original") << 0 << "original" << "IMG_4821.JPG"
                              << "Keeps original filenames. Folders: year/month/event.";
    QTest::newRow("recommended") << 1 << "recommended" << "2025-06-14_143052_IMG_4821.jpg"
                                 << "Adds date prefix to filename. Month folder is human-readable.";
    QTest::newRow("clean date") << 2 << "cleanDate" << "2025-06-14_IMG_4821.jpg"
                                << "Renames to timestamp only. Month folder spelled out.";
    QTest::newRow("archival") << 3 << "archival" << "20250614T143052_iPhone14Pro_IMG_4821.jpg"
                              << "Flat date folders, no event nesting. Best for Lightroom.";
    QTest::newRow("custom") << 4 << "custom" << "2024/06 - June/Vacation/2024-06-14_143021_IMG_4821.jpg"
                            << "Build your own format using tokens like {YYYY}, {Month}, {original}.";
}

void TestNamingStylePanel::tabsStoreTheStyleAndTheCardFollows()
{
    QFETCH(int, tab);
    QFETCH(QString, stored);
    QFETCH(QString, example);
    QFETCH(QString, description);
    QTest::mouseClick(panel()->tabs().at(tab), Qt::LeftButton);
    QCOMPARE(settings()->textValue(Setting::namingStyle), stored);
    QCOMPARE(panel()->exampleLabel()->text(), example);
    QCOMPARE(panel()->descriptionLabel()->accessibleName(), description);
    // The label may cut the description to at most two lines, while its accessible name keeps the
    // full text; the first shown line must be the start of that full text.
    const QString shown = panel()->descriptionLabel()->text(); // at most two lines, cut at the end
    QVERIFY(shown.count(QLatin1Char('\n')) <= 1);
    QVERIFY(description.startsWith(shown.section(QLatin1Char('\n'), 0, 0)));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(panel()->tabs().at(i)->isActive(), i == tab);
    // A style stored elsewhere (a preset) shows too.
    settings()->setText(Setting::namingStyle, textValue(NamingStyle::original));
    QVERIFY(panel()->tabs().at(0)->isActive());
    QCOMPARE(panel()->exampleLabel()->text(), QStringLiteral("IMG_4821.JPG"));
}

void TestNamingStylePanel::previewTexts_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("preview");
    // Worked on the sample date 2024-06-14 14:30:21: {MM} gives 06 and {mm} gives 30, so
    // "{MM}{mm}" becomes "0630". A brace pair that is not a token, such as {Camera}, is copied as
    // it stands.
    QTest::newRow("empty uses the default") << QString()
                                            << "2024/06 - June/Vacation/2024-06-14_143021_IMG_4821.jpg";
    QTest::newRow("repeated token") << "{YYYY}-{YYYY}" << "2024-2024";
    QTest::newRow("case matters") << "{MM}{mm}" << "0630";
    QTest::newRow("unknown braces kept") << "{YYYY}_{Camera}_{original}.{ext}" << "2024_{Camera}_IMG_4821.jpg";
    QTest::newRow("every token") << "{YYYY}{MM}{DD}{Month}{HH}{mm}{ss}{original}{Event}{ext}"
                                 << "20240614June143021IMG_4821Vacationjpg";
    QTest::newRow("plain text") << "photos" << "photos";
}

void TestNamingStylePanel::previewTexts()
{
    QFETCH(QString, format);
    QFETCH(QString, preview);
    // The static preview function and the live labels must agree once the custom style and the
    // format are stored.
    QCOMPARE(NamingStylePanel::customFormatPreview(format), preview);
    settings()->setText(Setting::namingStyle, textValue(NamingStyle::custom));
    settings()->setText(Setting::customFormat, format);
    QCOMPARE(panel()->previewLabel()->text(), preview);
    QCOMPARE(panel()->exampleLabel()->text(), preview);
    QCOMPARE(settings()->textValue(Setting::customFormat), format); // an empty format stays empty
}

void TestNamingStylePanel::chipsAppendAtTheEnd()
{
    settings()->setText(Setting::namingStyle, textValue(NamingStyle::custom));
    settings()->setText(Setting::customFormat, QString());
    // The ten chips match the ten tokens in the "every token" row; index 0 is {YYYY}, 1 adds {MM}
    // and 9 adds {ext}.
    QCOMPARE(panel()->chips().size(), 10);
    QCOMPARE(panel()->chips().at(0)->text(), QStringLiteral("{YYYY}"));
    QTest::mouseClick(panel()->chips().at(0), Qt::LeftButton);
    QCOMPARE(settings()->textValue(Setting::customFormat), QStringLiteral("{YYYY}"));
    QTest::mouseClick(panel()->chips().at(1), Qt::LeftButton);
    QCOMPARE(settings()->textValue(Setting::customFormat), QStringLiteral("{YYYY}{MM}"));
    // The cursor standing at the start does not move where a chip inserts.
    panel()->formatField()->setCursorPosition(0);
    QTest::mouseClick(panel()->chips().at(9), Qt::LeftButton);
    QCOMPARE(settings()->textValue(Setting::customFormat), QStringLiteral("{YYYY}{MM}{ext}"));
    QCOMPARE(panel()->formatField()->text(), QStringLiteral("{YYYY}{MM}{ext}"));
}

void TestNamingStylePanel::typingAndResetAreStoredAtOnce()
{
    settings()->setText(Setting::namingStyle, textValue(NamingStyle::custom));
    // The window is shown and exposed so that the key clicks reach the field; each keystroke is
    // stored at once, which is why the preview already reads "2024/x".
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    panel()->formatField()->clear();
    QTest::keyClicks(panel()->formatField(), QStringLiteral("{YYYY}/x"));
    QCOMPARE(settings()->textValue(Setting::customFormat), QStringLiteral("{YYYY}/x"));
    QCOMPARE(panel()->previewLabel()->text(), QStringLiteral("2024/x"));
    // RESET writes Options::defaultCustomFormat() to the store and the field together.
    QTest::mouseClick(panel()->resetButton(), Qt::LeftButton);
    QCOMPARE(settings()->textValue(Setting::customFormat), Options::defaultCustomFormat());
    QCOMPARE(panel()->formatField()->text(), Options::defaultCustomFormat());
}

void TestNamingStylePanel::editorOnlyForCustomAndFormatKept()
{
    settings()->setText(Setting::namingStyle, textValue(NamingStyle::custom));
    settings()->setText(Setting::customFormat, QStringLiteral("{Event}/{original}"));
    QVERIFY(panel()->editor()->isVisibleTo(panel()));
    // Switching to another style only hides the editor; the stored custom format survives and
    // comes back when custom is selected again.
    panel()->selectNamingStyle(NamingStyle::archival);
    QVERIFY(!panel()->editor()->isVisibleTo(panel()));
    panel()->selectNamingStyle(NamingStyle::custom);
    QVERIFY(panel()->editor()->isVisibleTo(panel()));
    QCOMPARE(panel()->formatField()->text(), QStringLiteral("{Event}/{original}"));
}

void TestNamingStylePanel::screenshots()
{
    settings()->setText(Setting::namingStyle, textValue(NamingStyle::custom));
    settings()->setText(Setting::customFormat, QStringLiteral("{YYYY}/{Month}/{Event}/{YYYY}-{MM}-{DD}_{original}.{ext}"));
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // The short wait lets pending layout and painting finish before the grab; an empty path from
    // Screenshot::save means nothing was saved.
    QTest::qWait(50);
    QVERIFY(!Screenshot::save(panel(), screenshotDir, QStringLiteral("NamingStylePanel")).isEmpty());
}

QTEST_MAIN(TestNamingStylePanel)
#include "tst_namingstylepanel.moc"
