// The options panel: every control writes its own key and shows the stored
// value, the two confirmations with their Cancel and confirm paths, the
// settings that constrain each other, the rows that say when a run leaves
// their step out, the corrected help texts, the tab kept across launches,
// and the tools row (its flags, the rules count, DATE CORRECTION during a
// run).

#include "AccentSwitch.h"
#include "Animations.h"
#include "ContentView.h"
#include "ExifTool.h"
#include "FlatButton.h"
#include "HeldJob.h"
#include "OptionToggle.h"
#include "OptionsPanel.h"
#include "OrganizerEngine.h"
#include "Panel.h"
#include "RenameRulesStore.h"
#include "Screenshot.h"
#include "SettingsStore.h"
#include "SidebarColumn.h"
#include "SourceStore.h"
#include "Theme.h"
#include "WindowState.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Drives an OptionsPanel hosted inside a full ContentView, which is rebuilt for every test row
// over a settings.ini in a fresh temporary directory, and checks behaviour through the
// SettingsStore as well as through the widgets. The snapshot and changedKeys helpers turn the
// whole store into key/text pairs, so a test can prove that a click wrote exactly one key and
// nothing else. Each _data function feeds rows through QFETCH, and init and cleanup bracket every
// row, so the settings file and the ExifTool override are replaced each time. These two metatype
// declarations let Setting and WindowState::Flag travel in test columns and inside QVariant signal
// arguments.
Q_DECLARE_METATYPE(Setting)
Q_DECLARE_METATYPE(WindowState::Flag)

namespace {

// The path is joined at compile time from the BRINDELL_BINARY_DIR macro, so it is fixed when the
// test is built; only screenshots() writes here.
const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

// Every setting's value as the store reads it.
QMap<QString, QString> snapshot(const SettingsStore &store)
{
    // Keyed by the setting's key string, so QMap keeps entries sorted; whole-map QCOMPARE is then
    // deterministic, and changedKeys reports keys in key order.
    QMap<QString, QString> values;
    // Walks the store's own table, so a setting added there is covered by every snapshot without
    // changing this helper.
    for (const SettingsStore::Row &row : SettingsStore::table()) {
        switch (row.type) {
        // Booleans become the literal strings true and false, the same spelling the _data tables
        // use in their stored columns.
        case SettingsStore::Type::boolean: values[row.key] = store.boolValue(row.setting) ? "true" : "false"; break;
        case SettingsStore::Type::integer: values[row.key] = QString::number(store.intValue(row.setting)); break;
        // Text and choice settings both read through textValue; for example, the conflict policy
        // comes back as "Skip" or "Rename".
        case SettingsStore::Type::text:
        case SettingsStore::Type::choice: values[row.key] = store.textValue(row.setting); break;
        // Byte settings are stored as hex, so binary values survive in the QString map and still
        // compare byte for byte.
        case SettingsStore::Type::bytes: values[row.key] = QString::fromLatin1(store.bytesValue(row.setting).toHex()); break;
        }
    }
    return values;
}

// Only keys in before are visited; both maps come from the same table, so they hold the same keys.
// A key absent from after reads as an empty string and counts as changed unless it was already
// empty.
QStringList changedKeys(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QStringList keys;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (after.value(it.key()) != it.value())
            keys.append(it.key());
    }
    return keys;
}

// Matches the visible button text exactly. Returns null when no button has that text, or when the
// match is not a QPushButton.
QPushButton *boxButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}

} // namespace

// Each private slot is one QtTest case. A slot with a _data twin runs once per data row, with init
// before and cleanup after each row.
class TestOptionsPanel : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test, so the look and the animation switch hold for the whole run.
    void initTestCase();
    void init();
    void cleanup();
    void everyControlWritesItsOwnKey_data();
    void everyControlWritesItsOwnKey();
    void rowsFollowTheStoredValues();
    void confirmations_data();
    void confirmations();
    void hashingAsksOnlyForALargeOrUncountedLibrary_data();
    void hashingAsksOnlyForALargeOrUncountedLibrary();
    void overwriteAsksOnlyWhenNew_data();
    void overwriteAsksOnlyWhenNew();
    void strippingSwitchesExcludeEachOther_data();
    void strippingSwitchesExcludeEachOther();
    void fileTypeWarnings_data();
    void fileTypeWarnings();
    void rowsSayWhenARunLeavesThemOut_data();
    void rowsSayWhenARunLeavesThemOut();
    void correctedHelpTexts_data();
    void correctedHelpTexts();
    void tabIsKeptAcrossLaunches();
    void toolsRowRaisesItsFlags_data();
    void toolsRowRaisesItsFlags();
    void renameRulesCountFollowsAtOnce();
    void dateCorrectionIsOffWhileTheEngineRuns();
    void screenshots();

private:
    void makeView();
    // Looked up through the view on every call, so after makeView replaces the view this returns
    // the new view's panel, not a stale pointer.
    OptionsPanel *panel() const { return m_view->sidebarColumn()->optionsPanel(); }
    SettingsStore *settings() const { return m_view->settings(); }
    const WindowContext &context() const { return m_view->context(); }
    // Shows the tab that holds `widget`.
    void reveal(QWidget *widget);

    // cleanup resets the view before the engine, because the view was built with a raw pointer to
    // the engine.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrganizerEngine> m_engine;
    std::unique_ptr<ContentView> m_view;
};

void TestOptionsPanel::initTestCase()
{
    Theme::applyApplicationLook(*qApp);
    // Animations are switched off so that checks made right after a click or a setting change see
    // the final widget state.
    Animations::setEnabled(false);
}

void TestOptionsPanel::init()
{
    // Whatever is installed here, the panel sees a found ExifTool unless a
    // test says otherwise.
    overrideExifToolCommand(ExifToolCommand{QStringLiteral("/usr/bin/exiftool"), {}});
    // Assigning a new directory destroys the previous one along with its settings.ini, so each row
    // starts from a settings file nothing has written to.
    m_dir = std::make_unique<QTemporaryDir>();
    m_engine = std::make_unique<OrganizerEngine>();
    makeView();
}

void TestOptionsPanel::makeView()
{
    // The old view goes first. The new store opens the same settings.ini path, so values written
    // through the old view carry over; tabIsKeptAcrossLaunches relies on this to stand in for a
    // relaunch.
    m_view.reset();
    auto *store = new SettingsStore(m_dir->filePath(QStringLiteral("settings.ini")));
    store->setBool(Setting::hasCompletedWizard, true); // no wizard over the window
    m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, store);
    // A fixed size keeps the layout the same from run to run, screenshots included.
    m_view->resize(1280, 860);
}

void TestOptionsPanel::cleanup()
{
    // View before engine, matching the raw engine pointer the view holds; the ExifTool override is
    // cleared last.
    m_view.reset();
    m_engine.reset();
    clearExifToolCommandOverride();
}

void TestOptionsPanel::reveal(QWidget *widget)
{
    // The tab follows containment: a widget inside the advanced page selects the advanced tab, and
    // every other widget, the basic page included, selects the basic tab.
    panel()->setShowAdvanced(panel()->advancedPage()->isAncestorOf(widget));
    // The window is shown and awaited only the first time, so mouse clicks land on an exposed
    // window while later calls only switch tabs.
    if (!m_view->isVisible()) {
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }
}

void TestOptionsPanel::everyControlWritesItsOwnKey_data()
{
    // control is either a setting key that has a toggle row, or the text of a chip, segment or tab
    // button.
    QTest::addColumn<QString>("control");
    // key is the single setting the click must change, for example "IMG" writing
    // opt_includeImages.
    QTest::addColumn<QString>("key");
    // stored is the value after one click from a fresh store, so each row also fixes the default:
    // "true" for the HEIC row means HEIC conversion starts off.
    QTest::addColumn<QString>("stored");
    QTest::newRow("fuzzy months") << "opt_parseMonthWords" << "opt_parseMonthWords" << "false";
    QTest::newRow("exiftool images") << "opt_useExifImages" << "opt_useExifImages" << "false";
    QTest::newRow("duplicates off") << "opt_computeHash" << "opt_computeHash" << "false";
    QTest::newRow("heic") << "opt_convertHEIC" << "opt_convertHEIC" << "true";
    QTest::newRow("sidecars") << "opt_moveSidecars" << "opt_moveSidecars" << "false";
    QTest::newRow("strip gps") << "opt_stripGPS" << "opt_stripGPS" << "true";
    QTest::newRow("strip all") << "opt_stripAllMeta" << "opt_stripAllMeta" << "true";
    QTest::newRow("phash") << "opt_pHash" << "opt_pHash" << "true";
    QTest::newRow("sync dates") << "opt_syncFSDates" << "opt_syncFSDates" << "true";
    QTest::newRow("resume") << "opt_resume" << "opt_resume" << "true";
    QTest::newRow("nas") << "opt_storageIsNAS" << "opt_storageIsNAS" << "true";
    QTest::newRow("move originals") << "opt_moveOriginals" << "opt_moveOriginals" << "true";
    QTest::newRow("raw jpeg") << "opt_keepRawJpeg" << "opt_keepRawJpeg" << "false";
    QTest::newRow("verify") << "opt_verifyAfterCopy" << "opt_verifyAfterCopy" << "false";
    QTest::newRow("IMG chip") << "IMG" << "opt_includeImages" << "false";
    QTest::newRow("OTHER chip") << "OTHER" << "opt_includeOther" << "true";
    QTest::newRow("Skip segment") << "Skip" << "opt_conflictPolicy" << "Skip";
    QTest::newRow("ADVANCED tab") << "ADVANCED" << "ui_showAdvanced" << "true";
}

void TestOptionsPanel::everyControlWritesItsOwnKey()
{
    QFETCH(QString, control);
    QFETCH(QString, key);
    QFETCH(QString, stored);

    QAbstractButton *button = nullptr;
    // The toggle rows are found by matching the control name against each table key that has a row
    // on the panel.
    for (const SettingsStore::Row &row : SettingsStore::table()) {
        // Settings without a panel row return null here and are skipped.
        if (control == QLatin1String(row.key) && panel()->optionRow(row.setting))
            button = panel()->optionRow(row.setting)->toggleSwitch();
    }
    // Names that are not setting keys fall back to the four text buttons; for example, "Skip"
    // matches the Skip segment of the conflict policy.
    if (!button) {
        const QList<FlatButton *> controls{panel()->imagesChip(), panel()->otherChip(),
                                           panel()->conflictSegment(ConflictPolicy::skip), panel()->advancedTab()};
        for (FlatButton *b : controls) {
            if (b->text() == control)
                button = b;
        }
    }
    QVERIFY(button);
    // For the ADVANCED tab, the basic page is revealed instead, so the click moves from basic to
    // advanced and ui_showAdvanced flips to true.
    if (control != QLatin1String("ADVANCED"))
        reveal(button);
    else
        reveal(panel()->basicPage());

    // The snapshot is taken after reveal, so anything revealing the tab writes is not charged to
    // the click.
    const QMap<QString, QString> before = snapshot(*settings());
    QTest::mouseClick(button, Qt::LeftButton);
    const QMap<QString, QString> after = snapshot(*settings());
    // Exactly one key changed, and it is the expected one; a control that also touched a neighbour
    // setting would fail here.
    QCOMPARE(changedKeys(before, after), QStringList{key});
    QCOMPARE(after.value(key), stored);
    // None of these clicks may ask first; the hashing row goes from on to off ("false"), which
    // never asks.
    QVERIFY(!panel()->confirmation());
    // Only switches have an on state to compare; chips, segments and tabs are skipped.
    if (auto *toggle = qobject_cast<AccentSwitch *>(button))
        QCOMPARE(toggle->isOn(), stored == QLatin1String("true")); // the switch shows the stored value
}

void TestOptionsPanel::rowsFollowTheStoredValues()
{
    // A value written elsewhere (a preset) shows at once, with no key of its own
    // written by the panel.
    for (OptionToggle *row : panel()->optionRows()) {
        // The inner loop finds the table row that backs this OptionToggle, because rows carry no
        // key of their own here.
        for (const SettingsStore::Row &r : SettingsStore::table()) {
            if (panel()->optionRow(r.setting) != row)
                continue;
            // The flip is relative to the current value, so the check holds whatever each
            // setting's default is.
            const bool flipped = !settings()->boolValue(r.setting);
            settings()->setBool(r.setting, flipped);
            QVERIFY2(row->isOn() == flipped, r.key);
            QCOMPARE(row->toggleSwitch()->isOn(), flipped);
        }
    }
    // The fourteen rows match the fourteen toggle rows listed in everyControlWritesItsOwnKey_data.
    QCOMPARE(panel()->optionRows().size(), 14);
}

void TestOptionsPanel::confirmations_data()
{
    // asks picks the control whose click opens the question: the hashing switch, or the Overwrite
    // segment.
    QTest::addColumn<QString>("asks");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    // Return leaves hashing off, just as Cancel and Esc do; only clicking the confirming button
    // stores the new value.
    QTest::newRow("hashing: Cancel") << "hash" << "Cancel" << "SHA-256 Hashing on Large Library?" << "opt_computeHash"
                                     << "false";
    QTest::newRow("hashing: Esc") << "hash" << "Esc" << "SHA-256 Hashing on Large Library?" << "opt_computeHash"
                                  << "false";
    QTest::newRow("hashing: Return") << "hash" << "Return" << "SHA-256 Hashing on Large Library?" << "opt_computeHash"
                                     << "false";
    QTest::newRow("hashing: Enable Anyway") << "hash" << "Enable Anyway" << "SHA-256 Hashing on Large Library?"
                                            << "opt_computeHash" << "true";
    // The overwrite rows expect Rename after a refusal, because this test leaves the policy at
    // what a fresh store reads.
    QTest::newRow("overwrite: Cancel") << "overwrite" << "Cancel" << "Overwrite Existing Files?"
                                       << "opt_conflictPolicy" << "Rename";
    QTest::newRow("overwrite: Esc") << "overwrite" << "Esc" << "Overwrite Existing Files?" << "opt_conflictPolicy"
                                    << "Rename";
    QTest::newRow("overwrite: Use Overwrite") << "overwrite" << "Use Overwrite" << "Overwrite Existing Files?"
                                              << "opt_conflictPolicy" << "Overwrite";
}

void TestOptionsPanel::confirmations()
{
    QFETCH(QString, asks);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, key);
    QFETCH(QString, stored);

    // Hashing is forced off, so the click means turning it on, which is the direction that can
    // ask.
    settings()->setBool(Setting::computeHash, false);
    // A source with no estimate is the uncounted case; hashingAsksOnlyForALargeOrUncountedLibrary
    // shows that this case asks.
    context().sources->addSource(m_dir->path()); // a chosen source, no estimate yet
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    const QMap<QString, QString> before = snapshot(*settings());

    // Both controls are held as QAbstractButton, so the clicks and checks below are shared by the
    // two kinds of question.
    QAbstractButton *control = asks == QLatin1String("hash") ? static_cast<QAbstractButton *>(
                                   panel()->optionRow(Setting::computeHash)->toggleSwitch())
                                                             : panel()->conflictSegment(ConflictPolicy::overwrite);
    QTest::mouseClick(control, Qt::LeftButton);
    QPointer<QMessageBox> box = panel()->confirmation();
    QVERIFY(box);
    // QTRY polls because the box becomes the active modal widget only after the event loop has
    // run.
    QTRY_COMPARE(QApplication::activeModalWidget(), box.data());
    // Window-modal and parented to the view: the question blocks this window only, not the whole
    // application.
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(box->parentWidget(), m_view.get());
    QCOMPARE(box->text(), title);
    QVERIFY(boxButton(box, QStringLiteral("Cancel")));
    // Nothing is stored while the question is open; a second click asks nothing more.
    QCOMPARE(snapshot(*settings()), before);
    QTest::mouseClick(control, Qt::LeftButton);
    // The panel still reports the same box after the second click, so no second question was
    // opened.
    QCOMPARE(panel()->confirmation(), box.data());

    // The confirming button is found by role rather than text, so the test needs exactly one
    // destructive button whatever it is labelled.
    QPushButton *destructive = nullptr;
    for (QAbstractButton *b : box->buttons()) {
        if (box->buttonRole(b) == QMessageBox::DestructiveRole)
            destructive = qobject_cast<QPushButton *>(b);
    }
    QVERIFY(destructive);
    // Cancel carries the reject role, which is why Esc and Cancel end the same way.
    QCOMPARE(box->buttonRole(boxButton(box, QStringLiteral("Cancel"))), QMessageBox::RejectRole);

    // The three ways to answer: Esc, Return, or a click on the named button.
    if (answer == QLatin1String("Esc"))
        QTest::keyClick(box, Qt::Key_Escape);
    else if (answer == QLatin1String("Return"))
        QTest::keyClick(box, Qt::Key_Return);
    else
        QTest::mouseClick(boxButton(box, answer), Qt::LeftButton);
    // QPointer goes null once the box is destroyed; QTRY waits, because the box may be deleted
    // only after control returns to the event loop.
    QTRY_VERIFY(!box);
    QVERIFY(!panel()->confirmation());

    const QMap<QString, QString> after = snapshot(*settings());
    QCOMPARE(after.value(key), stored);
    // One changed key only when the value moved. For example, "Enable Anyway" takes
    // opt_computeHash from false to true and expects 1, while Cancel leaves it false and expects
    // 0.
    QCOMPARE(changedKeys(before, after).size(), after.value(key) == before.value(key) ? 0 : 1);
    // The hashing row must also redraw to match whatever was stored.
    if (asks == QLatin1String("hash"))
        QCOMPARE(panel()->optionRow(Setting::computeHash)->isOn(), stored == QLatin1String("true"));
}

void TestOptionsPanel::hashingAsksOnlyForALargeOrUncountedLibrary_data()
{
    // storedBefore is the value in the store before the request, and asked is the value requested.
    QTest::addColumn<bool>("storedBefore");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("hasSource");
    QTest::addColumn<qint64>("estimatedFiles"); // -1: no estimate
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("storedAfter");
    // The question names a figure only when the library was counted.
    QTest::addColumn<bool>("namesAFigure");
    QTest::newRow("off never asks") << true << false << true << qint64(90000) << false << false << false;
    QTest::newRow("already on") << true << true << true << qint64(90000) << false << true << false;
    QTest::newRow("no source, no estimate") << false << true << false << qint64(-1) << false << true << false;
    // With a source but no count, the question is asked, with no figure in it.
    QTest::newRow("source, no estimate") << false << true << true << qint64(-1) << true << false << false;
    // An estimate of zero with a source is treated like no estimate: it asks without a figure,
    // whereas one file does not ask.
    QTest::newRow("source, estimate found nothing") << false << true << true << qint64(0) << true << false << false;
    QTest::newRow("no source, estimate of 0") << false << true << false << qint64(0) << false << true << false;
    // The threshold is strict: 50,000 files stores the value without asking, and 50,001 asks and
    // names the figure.
    QTest::newRow("exactly 50,000") << false << true << true << qint64(50000) << false << true << false;
    QTest::newRow("50,001") << false << true << true << qint64(50001) << true << false << true;
    QTest::newRow("one file") << false << true << true << qint64(1) << false << true << false;
}

void TestOptionsPanel::hashingAsksOnlyForALargeOrUncountedLibrary()
{
    QFETCH(bool, storedBefore);
    QFETCH(bool, asked);
    QFETCH(bool, hasSource);
    QFETCH(qint64, estimatedFiles);
    QFETCH(bool, asks);
    QFETCH(bool, storedAfter);
    QFETCH(bool, namesAFigure);

    // Set straight in the store, so the row starts in the wanted state without any confirmation.
    settings()->setBool(Setting::computeHash, storedBefore);
    if (hasSource)
        context().sources->addSource(m_dir->path());
    // A negative column value means no estimate is set at all; otherwise the file count fills the
    // first field of RunEstimate.
    if (estimatedFiles >= 0)
        context().state->setEstimate(RunEstimate{estimatedFiles, 0, 0});
    // Calls the request directly instead of clicking, so the window never needs to be shown.
    panel()->requestHashing(asked);
    QCOMPARE(panel()->confirmation() != nullptr, asks);
    // While a question is open the store keeps its old value, so storedAfter is false in every row
    // that asks.
    QCOMPARE(settings()->boolValue(Setting::computeHash), storedAfter);
    if (!panel()->confirmation())
        return;
    const QString message = panel()->confirmation()->informativeText();
    // The figure and the time warning appear together, and only for a counted library above the
    // threshold.
    QCOMPARE(message.contains(QStringLiteral("50,000")), namesAFigure);
    QCOMPARE(message.contains(QStringLiteral("hours")), namesAFigure);
    if (!namesAFigure)
        QVERIFY2(message.contains(QStringLiteral("grows with the library's size")), qPrintable(message));
    // The box is rejected so that no open question outlives the row when cleanup destroys the
    // view.
    panel()->confirmation()->reject();
}

void TestOptionsPanel::overwriteAsksOnlyWhenNew_data()
{
    QTest::addColumn<QString>("storedBefore");
    QTest::addColumn<int>("chosen");
    // Only a move to Overwrite from another policy asks; choosing Overwrite again, or leaving it,
    // stores at once.
    QTest::addColumn<bool>("asks");
    QTest::addColumn<QString>("storedAfter");
    QTest::newRow("rename to skip") << "Rename" << int(ConflictPolicy::skip) << false << "Skip";
    QTest::newRow("skip to rename") << "Skip" << int(ConflictPolicy::rename) << false << "Rename";
    QTest::newRow("overwrite to rename") << "Overwrite" << int(ConflictPolicy::rename) << false << "Rename";
    // While the question is open, the old policy stays stored, so storedAfter equals storedBefore
    // in the rows that ask.
    QTest::newRow("rename to overwrite") << "Rename" << int(ConflictPolicy::overwrite) << true << "Rename";
    QTest::newRow("skip to overwrite") << "Skip" << int(ConflictPolicy::overwrite) << true << "Skip";
    QTest::newRow("overwrite again") << "Overwrite" << int(ConflictPolicy::overwrite) << false << "Overwrite";
}

void TestOptionsPanel::overwriteAsksOnlyWhenNew()
{
    QFETCH(QString, storedBefore);
    QFETCH(int, chosen);
    QFETCH(bool, asks);
    QFETCH(QString, storedAfter);

    // The policy is written as text, the same form snapshot reads back.
    settings()->setText(Setting::conflictPolicy, storedBefore);
    // The column holds an int, so it is cast back to ConflictPolicy to pick the segment.
    QTest::mouseClick(panel()->conflictSegment(ConflictPolicy(chosen)), Qt::LeftButton);
    QCOMPARE(panel()->confirmation() != nullptr, asks);
    QCOMPARE(settings()->textValue(Setting::conflictPolicy), storedAfter);
    // The stored policy is the one drawn as chosen; Overwrite in red.
    for (ConflictPolicy policy : allConflictPolicies) {
        // The unqualified textValue turns a policy into the text the store holds; for example,
        // ConflictPolicy::skip becomes "Skip".
        const bool selected = textValue(policy) == storedAfter;
        // Selection is read from the accessible description, which holds "selected" only for the
        // stored policy.
        QCOMPARE(panel()->conflictSegment(policy)->accessibleDescription() == QLatin1String("selected"), selected);
    }
    // An open Overwrite question is rejected, leaving the stored policy as it was.
    if (panel()->confirmation())
        panel()->confirmation()->reject();
}

void TestOptionsPanel::strippingSwitchesExcludeEachOther_data()
{
    // Each row starts from at most one of the two switches on, and flips one of them.
    QTest::addColumn<bool>("gpsBefore");
    QTest::addColumn<bool>("allBefore");
    QTest::addColumn<QString>("flip"); // the row clicked
    QTest::addColumn<bool>("gpsAfter");
    QTest::addColumn<bool>("allAfter");
    // Turning one switch on turns the other off; turning one off leaves the other untouched.
    QTest::newRow("GPS on turns all off") << false << true << "gps" << true << false;
    QTest::newRow("all on turns GPS off") << true << false << "all" << false << true;
    QTest::newRow("GPS off leaves all") << true << false << "gps" << false << false;
    QTest::newRow("all off leaves GPS") << false << true << "all" << false << false;
    QTest::newRow("GPS on from none") << false << false << "gps" << true << false;
    QTest::newRow("all on from none") << false << false << "all" << false << true;
}

void TestOptionsPanel::strippingSwitchesExcludeEachOther()
{
    QFETCH(bool, gpsBefore);
    QFETCH(bool, allBefore);
    QFETCH(QString, flip);
    QFETCH(bool, gpsAfter);
    QFETCH(bool, allAfter);

    settings()->setBool(Setting::stripGPS, gpsBefore);
    settings()->setBool(Setting::stripAllMeta, allBefore);
    // Picks the row named by the flip column, then clicks its switch like a user would.
    OptionToggle *row = panel()->optionRow(flip == QLatin1String("gps") ? Setting::stripGPS : Setting::stripAllMeta);
    reveal(row);
    QTest::mouseClick(row->toggleSwitch(), Qt::LeftButton);
    QCOMPARE(settings()->boolValue(Setting::stripGPS), gpsAfter);
    QCOMPARE(settings()->boolValue(Setting::stripAllMeta), allAfter);
    // Both rows must redraw to match the store, including the one that was not clicked.
    QCOMPARE(panel()->optionRow(Setting::stripGPS)->isOn(), gpsAfter);
    QCOMPARE(panel()->optionRow(Setting::stripAllMeta)->isOn(), allAfter);
}

void TestOptionsPanel::fileTypeWarnings_data()
{
    // Videos do not count here: the warning appears only when both images and other files are off.
    QTest::addColumn<bool>("images");
    QTest::addColumn<bool>("other");
    QTest::addColumn<bool>("videos");
    QTest::addColumn<bool>("warned");
    QTest::newRow("images") << true << false << false << false;
    QTest::newRow("other") << false << true << false << false;
    QTest::newRow("both") << true << true << false << false;
    QTest::newRow("neither") << false << false << false << true;
    QTest::newRow("neither, videos on") << false << false << true << true;
}

void TestOptionsPanel::fileTypeWarnings()
{
    QFETCH(bool, images);
    QFETCH(bool, other);
    QFETCH(bool, videos);
    QFETCH(bool, warned);

    settings()->setBool(Setting::includeImages, images);
    settings()->setBool(Setting::includeOther, other);
    settings()->setBool(Setting::includeVideos, videos);
    // isVisibleTo is measured against each page, so both warnings can be checked whether or not
    // their tab or the window is showing.
    QCOMPARE(panel()->basicWarning()->isVisibleTo(panel()->basicPage()), warned);
    QCOMPARE(panel()->advancedWarning()->isVisibleTo(panel()->advancedPage()), warned);
    // The texts are checked in every row, hidden or not.
    QCOMPARE(panel()->basicWarning()->text(), QStringLiteral("Select at least one file type in Advanced"));
    QCOMPARE(panel()->advancedWarning()->text(), QStringLiteral("Select at least one type"));
    if (warned) {
        // Either chip turned on clears both warnings.
        reveal(panel()->otherChip());
        // In every warned row the other chip starts off, so one click turns it on.
        QTest::mouseClick(panel()->otherChip(), Qt::LeftButton);
        QVERIFY(!panel()->basicWarning()->isVisibleTo(panel()->basicPage()));
        QVERIFY(!panel()->advancedWarning()->isVisibleTo(panel()->advancedPage()));
    }
}

void TestOptionsPanel::rowsSayWhenARunLeavesThemOut_data()
{
    // What the engine does: a run that moves originals moves the sidecars
    // with their photos, and converts, strips and re-dates nothing (those
    // steps follow a copy only),
    // and stripping without ExifTool changes nothing and logs a warning.
    QTest::addColumn<bool>("moves");
    QTest::addColumn<bool>("exifTool");
    QTest::addColumn<QStringList>("shown"); // HEIC, sidecars, GPS, all, sync
    // The two reasons are shared by the rows below; shown lists the sub-labels in the order of the
    // rows list in the test.
    const QString moved = QStringLiteral("Not applied: originals are moved");
    const QString noTool = QStringLiteral("Not applied: ExifTool not found");
    QTest::newRow("copy, ExifTool found") << false << true
                                          << QStringList{"Copies only", "Of every photo and video", "Remove location data",
                                                         "Remove all EXIF/IPTC/XMP", "Shoot date → file date"};
    // Without ExifTool only the two strip rows change; HEIC conversion and the date sync keep
    // their own sub-labels.
    QTest::newRow("copy, no ExifTool") << false << false
                                       << QStringList{"Copies only", "Of every photo and video", noTool, noTool,
                                                      "Shoot date → file date"};
    // When moving, every row except the sidecars one reads the move reason, and the move reason
    // wins over a missing tool, as the last row shows.
    QTest::newRow("move, ExifTool found") << true << true << QStringList{moved, "Of every photo and video", moved, moved, moved};
    QTest::newRow("move, no ExifTool") << true << false << QStringList{moved, "Of every photo and video", moved, moved, moved};
}

void TestOptionsPanel::rowsSayWhenARunLeavesThemOut()
{
    QFETCH(bool, moves);
    QFETCH(bool, exifTool);
    QFETCH(QStringList, shown);

    // An empty override stands for ExifTool not being found.
    if (!exifTool)
        overrideExifToolCommand(std::nullopt);
    // It replaces the view that init built, which had looked for the tool with the found command.
    makeView(); // the tool is looked for when the panel redraws
    settings()->setBool(Setting::stripGPS, true);
    settings()->setBool(Setting::moveOriginals, moves); // the panel follows the move switch at once
    // The order must match the shown column.
    const QList<Setting> rows{Setting::convertHEIC, Setting::moveSidecars, Setting::stripGPS, Setting::stripAllMeta,
                              Setting::syncFSDates};
    for (int i = 0; i < rows.size(); ++i) {
        OptionToggle *row = panel()->optionRow(rows[i]);
        QCOMPARE(row->subLabelWidget()->text(), shown[i]);
        QCOMPARE(row->toggleSwitch()->accessibleDescription(), shown[i]);
        // notAppliedReason gives no value when the step applies, and value_or then falls back to
        // the row's own sub-label. The fallback argument is evaluated first, so each of these rows
        // must have a sub-label.
        QCOMPARE(OptionsPanel::notAppliedReason(rows[i], moves, exifTool).value_or(row->subLabel().value()), shown[i]);
        // The switch still works: the setting is kept for the next copy run.
        QVERIFY(row->toggleSwitch()->isEnabled());
    }
    // Verification runs in both modes (a move checks the copy before the
    // source goes), so its row never says it is left out.
    QVERIFY(!OptionsPanel::notAppliedReason(Setting::verifyAfterCopy, moves, exifTool));
    // Back to copying: the rows read as before.
    settings()->setBool(Setting::moveOriginals, false);
    // Turning the move switch off restores the copy-mode sub-label at once, with no new view.
    QCOMPARE(panel()->optionRow(Setting::convertHEIC)->subLabelWidget()->text(), QStringLiteral("Copies only"));
}

void TestOptionsPanel::correctedHelpTexts_data()
{
    // The Setting column relies on the Q_DECLARE_METATYPE at the top of the file.
    QTest::addColumn<Setting>("setting");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("subLabel");
    QTest::addColumn<QString>("help");
    // HEIC conversion decodes with the built-in library: no ExifTool needed.
    QTest::newRow("ExifTool for images")
        << Setting::useExifImages << "ExifTool for images" << "More accurate EXIF dates"
        << "Uses ExifTool (sudo apt install libimage-exiftool-perl) for reading EXIF data. Unlocks GPS stripping and "
           "date correction.";
    // "Copies only" is the same sub-label rowsSayWhenARunLeavesThemOut expects while copying.
    QTest::newRow("HEIC") << Setting::convertHEIC << "Convert HEIC → JPEG" << "Copies only"
                          << "Automatically converts HEIC/HEIF copies to 92% quality JPEG after sorting, keeping their "
                             "date and camera data. Built in: ExifTool is not needed. A run that moves originals "
                             "converts nothing.";
    // Sidecars go with their photo, copied or moved, OTHER files on or off,
    // and the undo takes them back with it.
    QTest::newRow("sidecars") << Setting::moveSidecars << "Copy .xmp sidecars" << "Of every photo and video"
                              << "Sidecar files (.xmp, .pp3, .dop, .cos, .on1, .aae) named like a photo or video in "
                                 "its folder are copied beside its copy under its new name, whether OTHER files are "
                                 "included or not. With Strip GPS on only .xmp sidecars go, without their GPS; with "
                                 "Strip all metadata on none does. A run that moves originals moves them along with "
                                 "it. An undo removes the copies and brings moved ones back.";
    // What the strips remove never shows in the destination: a copy appears
    // there stripped, or not at all.
    QTest::newRow("strip GPS") << Setting::stripGPS << "Strip GPS from copies" << "Remove location data"
                               << "Removes GPS latitude, longitude, altitude, and timestamp from copied files and their "
                                  ".xmp sidecars before they appear in the destination; other sidecars are not "
                                  "carried. Originals are not modified. Needs ExifTool: a photo whose GPS cannot be "
                                  "removed is not copied. A run that moves originals strips nothing.";
    // The sub-label matches the one shown while copying with ExifTool found.
    QTest::newRow("strip all") << Setting::stripAllMeta << "Strip all metadata" << "Remove all EXIF/IPTC/XMP"
                               << "Wipes all EXIF, IPTC, and XMP metadata from copies before they appear in the "
                                  "destination; sidecars are not carried. Use this before sharing photos publicly. "
                                  "Needs ExifTool: a photo that cannot be stripped is not copied. A run that moves "
                                  "originals strips nothing.";
    // The date sync sets the copy's modification time; EXIF stays as it is.
    QTest::newRow("sync dates") << Setting::syncFSDates << "Sync FS dates" << "Shoot date → file date"
                                << "Sets each copy's file modification date to the shoot date chosen for it. EXIF is "
                                   "not changed. A run that moves originals changes no dates.";
    // Duplicates are looked for once the files are in place, near-duplicates
    // only with pHash on.
    QTest::newRow("duplicates") << Setting::computeHash << "Check for duplicates" << "Found after sorting"
                                << "Hashes every file (SHA-256) and, once the files are sorted, finds exact "
                                   "duplicates; near-duplicates too while pHash is on. Duplicates can be logged, "
                                   "skipped, or moved to a _Duplicates folder.";
    // A cancelled run leaves its undo record too, and resume reads the newest.
    QTest::newRow("resume") << Setting::resumeRun << "Resume interrupted run" << "Skip already-copied files"
                            << "If the last run into this destination was interrupted or cancelled, Brindell skips "
                               "the files it already copied or moved there.";
    // A file with an uncertain date stays on the card in move mode.
    QTest::newRow("move originals") << Setting::moveOriginals << "Move originals when reliable" << QString()
                                    << "When a strong date source is found (EXIF, filename), the original is moved "
                                       "instead of copied. Files with uncertain dates are not moved: they stay where "
                                       "they are, and no copy is made of them.";
    // Pairs are counted; each file is dated on its own.
    QTest::newRow("RAW+JPEG") << Setting::keepRawJpegPairs << "Keep RAW + JPEG pairs" << QString()
                              << "Counts RAW+JPEG pairs (same name, same folder) and reports them in the log. Each "
                                 "file is dated on its own, so a pair shares a folder when both files carry the same "
                                 "date.";
}

void TestOptionsPanel::correctedHelpTexts()
{
    QFETCH(Setting, setting);
    QFETCH(QString, label);
    QFETCH(QString, subLabel);
    QFETCH(QString, help);

    // Every setting listed must have a row on the panel.
    OptionToggle *row = panel()->optionRow(setting);
    QVERIFY(row);
    QCOMPARE(row->label(), label);
    // A missing sub-label compares as an empty string, so the rows given QString() expect no
    // sub-label at all.
    QCOMPARE(row->subLabel().value_or(QString()), subLabel);
    // The full help text is the row's tooltip and must match word for word.
    QCOMPARE(row->tooltip(), help);
    // The switch's accessible name equals the row label.
    QCOMPARE(row->toggleSwitch()->accessibleName(), label);
}

void TestOptionsPanel::tabIsKeptAcrossLaunches()
{
    // A fresh store opens on the basic tab, with the advanced page hidden.
    QVERIFY(panel()->basicPage()->isVisibleTo(panel()));
    QVERIFY(!panel()->advancedPage()->isVisibleTo(panel()));
    // A click on the tab writes the setting as well as switching pages.
    QTest::mouseClick(panel()->advancedTab(), Qt::LeftButton);
    QVERIFY(settings()->boolValue(Setting::showAdvancedOptions));
    QVERIFY(panel()->advancedPage()->isVisibleTo(panel()));
    QVERIFY(!panel()->basicPage()->isVisibleTo(panel()));
    // Clicking the chosen tab stores the same value again.
    QTest::mouseClick(panel()->advancedTab(), Qt::LeftButton);
    QVERIFY(settings()->boolValue(Setting::showAdvancedOptions));

    // The view is rebuilt over the same settings.ini, so the advanced tab must come back selected
    // without any click.
    makeView();
    QVERIFY(panel()->advancedPage()->isVisibleTo(panel()));
    QCOMPARE(panel()->advancedTab()->accessibleDescription(), QStringLiteral("selected"));
    // The basic tab writes false, and the basic page shows again.
    QTest::mouseClick(panel()->basicTab(), Qt::LeftButton);
    QVERIFY(!settings()->boolValue(Setting::showAdvancedOptions));
    QVERIFY(panel()->basicPage()->isVisibleTo(panel()));
}

void TestOptionsPanel::toolsRowRaisesItsFlags_data()
{
    // title is the button's text, and flag is the window flag its click must raise.
    QTest::addColumn<QString>("title");
    QTest::addColumn<WindowState::Flag>("flag");
    QTest::newRow("presets") << "PRESETS" << WindowState::Flag::showPresetsSheet;
    QTest::newRow("rename rules") << "RENAME RULES" << WindowState::Flag::showRenameRules;
    QTest::newRow("wizard") << "SETUP WIZARD" << WindowState::Flag::showWizard;
    QTest::newRow("date correction") << "DATE CORRECTION" << WindowState::Flag::showDateCorrector;
}

void TestOptionsPanel::toolsRowRaisesItsFlags()
{
    QFETCH(QString, title);
    QFETCH(WindowState::Flag, flag);

    // The four tools-row buttons, searched by text.
    const QList<FlatButton *> buttons{panel()->presetsButton(), panel()->renameRulesButton(), panel()->wizardButton(),
                                      panel()->dateCorrectionButton()};
    FlatButton *button = nullptr;
    for (FlatButton *b : buttons) {
        // Exact text matching works because no rename rule exists yet, so the rename rules button
        // shows no count.
        if (b->text() == title)
            button = b;
    }
    QVERIFY(button);
    // The accessible name must equal the title; a button without one falls back to its text.
    QCOMPARE(button->accessibleName().isEmpty() ? button->text() : button->accessibleName(), title);
    QVERIFY(panel()->advancedPage()->isAncestorOf(button));
    reveal(button);
    // The spy starts after reveal, so only signals caused by the click are recorded.
    QSignalSpy raised(context().state, &WindowState::flagChanged);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!raised.isEmpty());
    // The first change recorded must be this flag going up.
    QCOMPARE(raised.first().at(0).value<WindowState::Flag>(), flag);
    QCOMPARE(raised.first().at(1).toBool(), true);
    // No other flag went up.
    for (const QList<QVariant> &change : raised) {
        if (change.at(1).toBool())
            QCOMPARE(change.at(0).value<WindowState::Flag>(), flag);
    }
    // The flag is lowered again so the window state ends as it began.
    context().state->setFlag(flag, false);
}

// The count in brackets follows the enabled rules only, and disappears when none is enabled.
void TestOptionsPanel::renameRulesCountFollowsAtOnce()
{
    FlatButton *button = panel()->renameRulesButton();
    QCOMPARE(button->text(), QStringLiteral("RENAME RULES"));
    RenameRulesStore *rules = context().renameRules;
    // add returns true when the rule was stored.
    QVERIFY(rules->add(QStringLiteral("Trip"), QStringLiteral("Holiday")));
    QCOMPARE(button->text(), QStringLiteral("RENAME RULES (1)"));
    QVERIFY(rules->add(QStringLiteral("Wed"), QStringLiteral("Wedding")));
    QVERIFY(rules->add(QStringLiteral("x"), QStringLiteral("y")));
    QCOMPARE(button->text(), QStringLiteral("RENAME RULES (3)"));
    // Disabling the third of three enabled rules drops the count from 3 to 2.
    rules->setEnabled(rules->rules().at(2).id, false);
    QCOMPARE(button->text(), QStringLiteral("RENAME RULES (2)"));
    // Rules that all are off count as none.
    rules->setEnabled(rules->rules().at(0).id, false);
    rules->setEnabled(rules->rules().at(1).id, false);
    QCOMPARE(button->text(), QStringLiteral("RENAME RULES"));
    // Re-enabling one disabled rule brings the count back to 1.
    rules->setEnabled(rules->rules().at(1).id, true);
    QCOMPARE(button->text(), QStringLiteral("RENAME RULES (1)"));
    // Removing the only enabled rule leaves two disabled rules, which show no count.
    rules->remove(rules->rules().at(1).id);
    QCOMPARE(button->text(), QStringLiteral("RENAME RULES"));
}

void TestOptionsPanel::dateCorrectionIsOffWhileTheEngineRuns()
{
    FlatButton *button = panel()->dateCorrectionButton();
    reveal(button);
    QVERIFY(button->isEnabled());
    {
        // While the HeldJob exists the engine reports it is running, and the button must follow at
        // once.
        HeldJob job(*m_engine);
        QVERIFY(m_engine->isRunning());
        QVERIFY(!button->isEnabled());
        // A click on the disabled button must not raise the date-corrector flag.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!context().state->flag(WindowState::Flag::showDateCorrector));
        // The other tools stay usable during a run.
        QVERIFY(panel()->presetsButton()->isEnabled());
        QVERIFY(panel()->renameRulesButton()->isEnabled());
        QVERIFY(panel()->wizardButton()->isEnabled());
        // Releasing the job inside the scope shows that the button turns back on as soon as the
        // engine stops.
        job.release();
        QVERIFY(!m_engine->isRunning());
        QVERIFY(button->isEnabled());
    }
    // Once the job is gone, the same click raises the flag.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(context().state->flag(WindowState::Flag::showDateCorrector));
    context().state->setFlag(WindowState::Flag::showDateCorrector, false);
}

void TestOptionsPanel::screenshots()
{
    // Two rules make the rename rules button show a count in the shot.
    context().renameRules->add(QStringLiteral("Trip"), QStringLiteral("Holiday"));
    context().renameRules->add(QStringLiteral("Wed"), QStringLiteral("Wedding"));
    // Turning GPS stripping on makes that row show as on in the basic shot.
    settings()->setBool(Setting::stripGPS, true);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    // The shot takes the surrounding Panel frame when the panel's parent is one, and the panel
    // itself otherwise.
    auto *frame = qobject_cast<Panel *>(panel()->parentWidget());
    QWidget *shot = frame ? static_cast<QWidget *>(frame) : panel();
    // A short wait lets pending paints finish before the grab.
    QTest::qWait(50);
    // An empty result from Screenshot::save fails the test.
    QVERIFY(!Screenshot::save(shot, screenshotDir, QStringLiteral("OptionsPanel_basic")).isEmpty());
    panel()->setShowAdvanced(true);
    // The other chip starts off in a fresh store, so this draws it on in the advanced shot.
    settings()->setBool(Setting::includeOther, true);
    QTest::qWait(50);
    QVERIFY(!Screenshot::save(shot, screenshotDir, QStringLiteral("OptionsPanel_advanced")).isEmpty());
}

// Creates the application object and runs every private slot in declaration order.
QTEST_MAIN(TestOptionsPanel)
#include "tst_optionspanel.moc"
