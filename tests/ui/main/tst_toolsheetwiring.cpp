// The tool sheets as the window presents them from the tools row: the presets
// sheet saves the options as they stood when it opened and LOAD writes the
// preset into the settings and closes it; the rules sheet edits the window's
// rules, the button count follows at once, and a run keeps the rules it
// started with.

#include "Animations.h"
#include "ContentView.h"
#include "FlatButton.h"
#include "OptionsPanel.h"
#include "OrganizerEngine.h"
#include "PresetsSheet.h"
#include "PresetsStore.h"
#include "RenameRulesSheet.h"
#include "RenameRulesStore.h"
#include "RunController.h"
#include "SettingsStore.h"
#include "SheetPresenter.h"
#include "SidebarColumn.h"
#include "SourceStore.h"
#include "Theme.h"
#include "WindowPresets.h"
#include "WindowState.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Matches only exact text on buttons not explicitly hidden; isHidden does not look at ancestors.
// Returns nullptr when none matches, and a click on null would fail the test.
FlatButton *buttonNamed(QWidget *root, const QString &text)
{
    for (FlatButton *b : root->findChildren<FlatButton *>()) {
        if (!b->isHidden() && b->text() == text)
            return b;
    }
    return nullptr;
}

// Creates the parent folders, then reports true only if the file opened and every byte was
// written.
bool writeFile(const QString &path, const QByteArray &bytes = "photo")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestToolSheetWiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void presetsSheetSavesTheOptionsOfItsOpeningAndLoadCloses();
    void savingKeepsTheStoredPresetsAndTheSummaryFollows();
    void closeLowersTheFlag();
    void rulesSheetEditsTheWindowsRulesAndTheCountFollows();
    void editsDuringARunDoNotReachIt();

private:
    OptionsPanel *panel() const { return m_view->sidebarColumn()->optionsPanel(); }
    SettingsStore *settings() const { return m_view->settings(); }
    const WindowContext &context() const { return m_view->context(); }
    // Asks the window's sheet presenter for the sheet shown under this flag. The cast gives null
    // when there is none or it has another type.
    template<typename T>
    T *openSheet(WindowState::Flag flag) const
    {
        return qobject_cast<T *>(context().sheets->openSheet(flag));
    }
    void press(FlatButton *toolButton);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrganizerEngine> m_engine;
    std::unique_ptr<ContentView> m_view;
};

// Runs once for the whole test run; with animations off, sheets open and close without waiting for
// transitions.
void TestToolSheetWiring::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    Animations::setEnabled(false);
}

// Each test gets an empty settings file and a new engine, so presets, rules and flags from one
// test never reach the next.
void TestToolSheetWiring::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_engine = std::make_unique<OrganizerEngine>();
    auto *store = new SettingsStore(m_dir->filePath(QStringLiteral("settings.ini")));
    store->setBool(Setting::hasCompletedWizard, true); // no wizard over the window
    m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, store);
    m_view->resize(1280, 860);
    m_view->show();
    // Clicks and visibility checks need a window that is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

// The view goes before the engine it was built on.
void TestToolSheetWiring::cleanup()
{
    m_view.reset();
    m_engine.reset();
}

// Turns on the advanced options first, then clicks the given tool button.
void TestToolSheetWiring::press(FlatButton *toolButton)
{
    panel()->setShowAdvanced(true);
    QTest::mouseClick(toolButton, Qt::LeftButton);
}

void TestToolSheetWiring::presetsSheetSavesTheOptionsOfItsOpeningAndLoadCloses()
{
    settings()->setText(Setting::namingStyle, QStringLiteral("archival"));
    settings()->setBool(Setting::includeOther, true);
    press(panel()->presetsButton());
    QPointer<PresetsSheet> sheet = openSheet<PresetsSheet>(WindowState::Flag::showPresetsSheet);
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    // A new sheet opens with its name field empty.
    QCOMPARE(sheet->nameField()->text(), QString());

    // A change made while the sheet is open does not reach what it saves.
    settings()->setText(Setting::namingStyle, QStringLiteral("original"));
    sheet->nameField()->setText(QStringLiteral("Archive"));
    // What gets saved is the archival style from when the sheet opened, although the settings now
    // say original.
    sheet->saveCurrent();
    QCOMPARE(context().presets->presets().size(), 1);
    const OptionsPreset saved = context().presets->presets().first();
    QCOMPARE(saved.name, QStringLiteral("Archive"));
    QCOMPARE(saved.makeOptions().namingStyle, NamingStyle::archival);
    QVERIFY(saved.makeOptions().includeOther);

    // LOAD writes the preset through the window (resume off, NAS untouched)
    // and closes the sheet.
    settings()->setBool(Setting::includeOther, false);
    settings()->setBool(Setting::resumeRun, true);
    settings()->setBool(Setting::storageIsNetwork, true);
    // Changed after the save, so the load's effect can be seen: includeOther goes back to true,
    // resumeRun is turned off, and storageIsNetwork stays on.
    FlatButton *load = buttonNamed(sheet, QStringLiteral("LOAD"));
    QVERIFY(load);
    QTest::mouseClick(load, Qt::LeftButton);
    QCOMPARE(settings()->textValue(Setting::namingStyle), QStringLiteral("archival"));
    QVERIFY(settings()->boolValue(Setting::includeOther));
    QVERIFY(!settings()->boolValue(Setting::resumeRun));
    QVERIFY(settings()->boolValue(Setting::storageIsNetwork));
    QVERIFY(!context().state->flag(WindowState::Flag::showPresetsSheet));
    // The sheet is removed later, not during the click, so QTRY waits for the QPointer to become
    // null.
    QTRY_VERIFY(!sheet);
    // The panel shows what the preset wrote.
    QVERIFY(panel()->otherChip()->accessibleDescription() == QLatin1String("included"));
}

void TestToolSheetWiring::savingKeepsTheStoredPresetsAndTheSummaryFollows()
{
    // Presets saved in an earlier session.
    m_view.reset();
    const QString ini = m_dir->filePath(QStringLiteral("settings.ini"));
    {
        QSettings stored(ini, QSettings::IniFormat);
        PresetsStore earlier(&stored);
        QVERIFY(earlier.saveNew(QStringLiteral("Earlier"), Options{}));
    }
    m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, new SettingsStore(ini));
    // One list for the window: the sheet, the settings summary and the toolbar.
    QCOMPARE(windowPresets(context()), context().presets);
    QCOMPARE(context().presets->presets().size(), 1);

    press(panel()->presetsButton());
    QPointer<PresetsSheet> sheet = openSheet<PresetsSheet>(WindowState::Flag::showPresetsSheet);
    QVERIFY(sheet);
    sheet->nameField()->setText(QStringLiteral("Later"));
    sheet->saveCurrent();
    QSettings reread(ini, QSettings::IniFormat);
    PresetsStore after(&reread);
    QVERIFY(after.load());
    QCOMPARE(after.presets().size(), 2);
    // The newly saved preset comes first, and the stored one is kept after it.
    QCOMPARE(after.presets().at(0).name, QStringLiteral("Later"));
    QCOMPARE(after.presets().at(1).name, QStringLiteral("Earlier"));
}

void TestToolSheetWiring::closeLowersTheFlag()
{
    press(panel()->presetsButton());
    QPointer<PresetsSheet> presets = openSheet<PresetsSheet>(WindowState::Flag::showPresetsSheet);
    QVERIFY(presets);
    // CLOSE on the presets sheet and Escape on the rules sheet must each remove the sheet and
    // lower its flag.
    QTest::mouseClick(buttonNamed(presets, QStringLiteral("CLOSE")), Qt::LeftButton);
    QTRY_VERIFY(!presets);
    QVERIFY(!context().state->flag(WindowState::Flag::showPresetsSheet));

    press(panel()->renameRulesButton());
    QPointer<RenameRulesSheet> rules = openSheet<RenameRulesSheet>(WindowState::Flag::showRenameRules);
    QVERIFY(rules);
    QTest::keyClick(rules, Qt::Key_Escape);
    QTRY_VERIFY(!rules);
    QVERIFY(!context().state->flag(WindowState::Flag::showRenameRules));
}

void TestToolSheetWiring::rulesSheetEditsTheWindowsRulesAndTheCountFollows()
{
    press(panel()->renameRulesButton());
    QPointer<RenameRulesSheet> sheet = openSheet<RenameRulesSheet>(WindowState::Flag::showRenameRules);
    QVERIFY(sheet);
    sheet->matchField()->setText(QStringLiteral("Trip"));
    sheet->replacementField()->setText(QStringLiteral("Holiday"));
    QTest::mouseClick(buttonNamed(sheet, QStringLiteral("ADD")), Qt::LeftButton);
    QCOMPARE(context().renameRules->rules().size(), 1);
    QCOMPARE(context().renameRules->rules().first().replacement, QStringLiteral("Holiday"));
    // The button behind the sheet already counts it.
    QCOMPARE(panel()->renameRulesButton()->text(), QStringLiteral("RENAME RULES (1)"));
}

void TestToolSheetWiring::editsDuringARunDoNotReachIt()
{
    // One photo under a folder named Trip, so the rule's replacement can be seen in the planned
    // destination.
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("in/Trip/IMG_20230704_101500.jpg"))));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("out"))));
    context().sources->addSource(m_dir->filePath(QStringLiteral("in")));
    context().sources->chooseDestination(m_dir->filePath(QStringLiteral("out")));
    settings()->setText(Setting::namingStyle, QStringLiteral("original")); // year/month/event folders
    RenameRulesStore *rules = context().renameRules;
    QVERIFY(rules->add(QStringLiteral("Trip"), QStringLiteral("Holiday")));

    context().runs->startDryRun();
    QVERIFY(m_engine->isRunning());
    // Edited while the run works: switched off, and another rule first.
    rules->setEnabled(rules->rules().first().id, false);
    QVERIFY(rules->add(QStringLiteral("Trip"), QStringLiteral("Elsewhere")));
    QCOMPARE(m_engine->renameRules().size(), 1);
    QVERIFY(m_engine->renameRules().first().isEnabled);
    // Waits up to twenty seconds for the dry run to end.
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);

    QCOMPARE(m_engine->previewRows().size(), 1);
    const QString destination = m_engine->previewRows().first().destination;
    QVERIFY2(destination.contains(QStringLiteral("/Holiday/")), qPrintable(destination));
    // The next run takes the rules as they stand then.
    context().runs->startDryRun();
    QTRY_VERIFY_WITH_TIMEOUT(!m_engine->isRunning(), 20000);
    // The first rule is now off, so the new rule gives the destination folder.
    QVERIFY2(m_engine->previewRows().first().destination.contains(QStringLiteral("/Elsewhere/")),
             qPrintable(m_engine->previewRows().first().destination));
}

QTEST_MAIN(TestToolSheetWiring)
#include "tst_toolsheetwiring.moc"
