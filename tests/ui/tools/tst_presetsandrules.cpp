// The presets sheet over its store (stored list, summaries, names, the
// unreadable list kept aside) and the rename-rules sheet over its store.

#include "AccentSwitch.h"
#include "Animations.h"
#include "FlatButton.h"
#include "PresetsSheet.h"
#include "PresetsStore.h"
#include "RenameRulesSheet.h"
#include "RenameRulesStore.h"
#include "Screenshot.h"
#include "Theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Registers Options and OptionsPreset with the meta-type system. QFETCH needs this to carry
// Options in data rows, and the spied loadRequested argument needs it to be read back with
// value<OptionsPreset>().
Q_DECLARE_METATYPE(Options)
Q_DECLARE_METATYPE(OptionsPreset)

namespace {

// Returns the first FlatButton under root whose text or accessible name equals name, or nullptr.
// Callers click the result without checking it.
FlatButton *buttonNamed(QWidget *root, const QString &name)
{
    for (FlatButton *b : root->findChildren<FlatButton *>()) {
        // A button is passed over only when isVisible() is false and isHidden() is true at the
        // same time.
        if (b->isVisible() || !b->isHidden()) {
            if (b->text() == name || b->accessibleName() == name)
                return b;
        }
    }
    return nullptr;
}

// Starts from default Options and sets just the four fields that the summary and screenshot data
// vary. Every other field keeps its default.
Options optionsWith(NamingStyle style, bool images, bool other, ConflictPolicy policy)
{
    Options o;
    o.namingStyle = style;
    o.includeImages = images;
    o.includeOther = other;
    o.conflictPolicy = policy;
    return o;
}

} // namespace

class TestPresetsAndRules : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // init() rebuilds this before every test on the same settings.ini inside m_dir, which lives as
    // long as the test object.
    std::unique_ptr<QSettings> m_settings;

private slots:
    // Runs once before all tests. The cast assumes QTEST_MAIN made a QApplication, which it does
    // for a test linked against QtWidgets.
    void initTestCase()
    {
        Animations::setEnabled(false);
        Theme::ensureFonts();
        Theme::applyApplicationLook(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void init()
    {
        // Reopening the file and then clearing it means no test sees presets or kept-aside data
        // written by an earlier one.
        m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        m_settings->clear();
    }

    // The rows pin the summary format: naming style, then IMG and OTHER separated by a space, then
    // "conflict: " and the capitalised policy, all joined by " · ". With neither flag set the
    // middle part is empty, which leaves two spaces between the dots.
    void summary_data()
    {
        QTest::addColumn<Options>("options");
        QTest::addColumn<QString>("text");
        QTest::newRow("images and other")
            << optionsWith(NamingStyle::recommended, true, true, ConflictPolicy::rename)
            << "recommended · IMG OTHER · conflict: Rename";
        QTest::newRow("images only") << optionsWith(NamingStyle::original, true, false, ConflictPolicy::skip)
                                     << "original · IMG · conflict: Skip";
        QTest::newRow("neither: two spaces between the dots")
            << optionsWith(NamingStyle::custom, false, false, ConflictPolicy::overwrite)
            << "custom ·  · conflict: Overwrite";
    }

    void summary()
    {
        QFETCH(Options, options);
        QFETCH(QString, text);
        // The preset name "x" does not appear in any expected text, so the summary is built from
        // the options alone.
        QCOMPARE(PresetsStore::summary(OptionsPreset::fromOptions(QStringLiteral("x"), options)), text);
    }

    // A name made only of blanks (spaces, a tab, or nothing) is refused. A name with text is
    // stored exactly as typed, leading spaces and trailing tab included.
    void savingNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("blanks around the name are kept") << "  Card dump\t" << true;
        QTest::newRow("three spaces save nothing") << "   " << false;
        QTest::newRow("a tab alone saves nothing") << "\t" << false;
        QTest::newRow("empty saves nothing") << "" << false;
    }

    void savingNames()
    {
        QFETCH(QString, typed);
        QFETCH(bool, saved);
        PresetsStore store(m_settings.get());
        QWidget window;
        PresetsSheet sheet(&store, Options{}, &window);
        sheet.nameField()->setText(typed);
        buttonNamed(&sheet, QStringLiteral("SAVE CURRENT"))->click();
        QCOMPARE(store.presets().size(), saved ? 1 : 0);
        // On a save the field is cleared. On a refusal the typed text stays so it can be edited.
        QCOMPARE(sheet.nameField()->text(), saved ? QString() : typed);
        if (saved) {
            QCOMPARE(store.presets().first().name, typed);
            // A second store reading the same QSettings shows that the name, blanks and all, was
            // written out and not only held in memory.
            PresetsStore reread(m_settings.get());
            QVERIFY(reread.load());
            QCOMPARE(reread.presets().first().name, typed);
        }
    }

    // saveNew accepts a repeated name and puts the newest preset at index 0, so the archival
    // preset saved first ends at index 1. remove() works by id, so of two presets named "Trip"
    // only the chosen one goes.
    void sameNameTwiceNewestFirstAndDeleteById()
    {
        PresetsStore store(m_settings.get());
        Options first;
        first.namingStyle = NamingStyle::archival;
        QVERIFY(store.saveNew(QStringLiteral("Trip"), first));
        QVERIFY(store.saveNew(QStringLiteral("Trip"), Options{}));
        QCOMPARE(store.presets().size(), 2);
        QCOMPARE(store.presets().at(1).makeOptions().namingStyle, NamingStyle::archival);

        store.remove(store.presets().at(0).id);
        QCOMPARE(store.presets().size(), 1);
        QCOMPARE(store.presets().at(0).makeOptions().namingStyle, NamingStyle::archival);
        store.remove(store.presets().at(0).id);
        // Removing the last preset writes an empty JSON array under key(); it does not drop the
        // key.
        QCOMPARE(m_settings->value(PresetsStore::key()).toByteArray(), QByteArray("[]"));
    }

    // resumeFromManifest and storageIsNetwork come back false after a save and reload through
    // makeOptions(), while an ordinary field such as includeVideos survives.
    void presetsStoreNeitherResumeNorNetwork()
    {
        PresetsStore store(m_settings.get());
        Options options;
        options.resumeFromManifest = true;
        options.storageIsNetwork = true;
        options.includeVideos = true;
        QVERIFY(store.saveNew(QStringLiteral("x"), options));
        const Options back = store.presets().first().makeOptions();
        QVERIFY(!back.resumeFromManifest);
        QVERIFY(!back.storageIsNetwork);
        QVERIFY(back.includeVideos);
    }

    // A stored list that load() rejects, here one entry carrying only a name, makes load() return
    // false and leaves the list empty. The first saveNew copies those raw bytes under
    // unreadableKey() before it overwrites key(), so the old data is not lost.
    void unreadableListIsKeptAsideBeforeTheFirstWrite()
    {
        const QByteArray damaged = "[{\"name\":\"Old one\"}]";
        m_settings->setValue(PresetsStore::key(), damaged);
        PresetsStore store(m_settings.get());
        QVERIFY(!store.load());
        QVERIFY(store.presets().isEmpty());
        QVERIFY(store.saveNew(QStringLiteral("New"), Options{}));
        QCOMPARE(m_settings->value(PresetsStore::unreadableKey()).toByteArray(), damaged);
        QVERIFY(store.load());
        QCOMPARE(store.presets().size(), 1);
        // A later save keeps what was put aside.
        QVERIFY(store.saveNew(QStringLiteral("Newer"), Options{}));
        // The kept-aside copy is not replaced by the now-readable list on later saves.
        QCOMPARE(m_settings->value(PresetsStore::unreadableKey()).toByteArray(), damaged);
    }

    // The Load button, found by the accessible name "Load " plus the preset name, emits
    // loadRequested once with that preset and leaves the store untouched.
    void loadAsksAndListStays()
    {
        PresetsStore store(m_settings.get());
        QVERIFY(store.saveNew(QStringLiteral("Phone"), Options{}));
        QWidget window;
        PresetsSheet sheet(&store, Options{}, &window);
        QSignalSpy loads(&sheet, &PresetsSheet::loadRequested);
        buttonNamed(&sheet, QStringLiteral("Load Phone"))->click();
        QCOMPARE(loads.count(), 1);
        QCOMPARE(loads.at(0).at(0).value<OptionsPreset>().name, QStringLiteral("Phone"));
        QCOMPARE(store.presets().size(), 1);
    }

    // The presets sheet opens ready for a name, not on its small "✕".
    void presetsOpenOnTheNameField()
    {
        PresetsStore presets(m_settings.get());
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The sheet is created on the heap with WA_DeleteOnClose, so the close() at the end frees
        // it.
        auto *sheet = new PresetsSheet(&presets, Options{}, &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // Focus moves only within the active window. QTRY_COMPARE polls because focus arrives
        // after the sheet is shown.
        QApplication::setActiveWindow(sheet);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sheet->nameField()));
        sheet->close();
    }

    // Pressing Return in the preset name field saves nothing, and pressing Return in the rule
    // replacement field adds nothing. Only the buttons commit.
    void returnSavesAndAddsNothing()
    {
        PresetsStore presets(m_settings.get());
        RenameRulesStore rules;
        QWidget window;
        window.show();
        auto *presetsSheet = new PresetsSheet(&presets, Options{}, &window);
        presetsSheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(presetsSheet));
        presetsSheet->nameField()->setFocus();
        QTest::keyClicks(presetsSheet->nameField(), QStringLiteral("Named"));
        QTest::keyClick(presetsSheet->nameField(), Qt::Key_Return);
        QVERIFY(presets.presets().isEmpty());
        presetsSheet->close();

        auto *rulesSheet = new RenameRulesSheet(&rules, &window);
        rulesSheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(rulesSheet));
        rulesSheet->matchField()->setText(QStringLiteral("Trip"));
        rulesSheet->replacementField()->setFocus();
        QTest::keyClicks(rulesSheet->replacementField(), QStringLiteral("Travel"));
        QTest::keyClick(rulesSheet->replacementField(), Qt::Key_Return);
        QCOMPARE(rules.rules().size(), 0);
        rulesSheet->close();
    }

    // If either rule field is empty, ADD does nothing and both fields keep their text. A single
    // space counts as match text. A rule that is added clears both fields and starts enabled.
    void addGuardsKeepTheOtherField_data()
    {
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("added");
        QTest::newRow("no replacement") << "Trip" << "" << false;
        QTest::newRow("no match text") << "" << "Travel" << false;
        QTest::newRow("a space is text") << " " << "X" << true;
        QTest::newRow("both") << "vacation" << "Vacaciones" << true;
    }

    void addGuardsKeepTheOtherField()
    {
        QFETCH(QString, match);
        QFETCH(QString, replacement);
        QFETCH(bool, added);
        RenameRulesStore rules;
        QWidget window;
        RenameRulesSheet sheet(&rules, &window);
        sheet.matchField()->setText(match);
        sheet.replacementField()->setText(replacement);
        buttonNamed(&sheet, QStringLiteral("ADD"))->click();
        QCOMPARE(rules.rules().size(), added ? 1 : 0);
        QCOMPARE(sheet.matchField()->text(), added ? QString() : match);
        QCOMPARE(sheet.replacementField()->text(), added ? QString() : replacement);
        if (added) {
            QCOMPARE(rules.rules().first().matchText, match);
            QVERIFY(rules.rules().first().isEnabled);
        }
    }

    // Two identical add() calls give two rules with different ids. Clicking the second switch
    // disables only the second rule, and removing by the first id leaves exactly the second.
    void switchAndDeleteActOnTheirOwnRule()
    {
        RenameRulesStore rules;
        QSignalSpy changes(&rules, &RenameRulesStore::changed);
        QVERIFY(rules.add(QStringLiteral("Trip"), QStringLiteral("Travel")));
        QVERIFY(rules.add(QStringLiteral("Trip"), QStringLiteral("Travel")));
        QWidget window;
        RenameRulesSheet sheet(&rules, &window);
        QCOMPARE(rules.enabledCount(), 2);

        const QList<FolderRenameRule> before = rules.rules();
        const QList<AccentSwitch *> switches = sheet.findChildren<AccentSwitch *>();
        QCOMPARE(switches.size(), 2);
        switches.at(1)->click();
        QCOMPARE(rules.enabledCount(), 1);
        QVERIFY(rules.rules().at(0).isEnabled);
        QVERIFY(!rules.rules().at(1).isEnabled);

        rules.remove(before.at(0).id);
        QCOMPARE(rules.rules().size(), 1);
        QCOMPARE(rules.rules().at(0).id, before.at(1).id);
        // A copy taken for a run does not follow later edits.
        QVERIFY(changes.count() >= 4);
        // before is a value copy, so it still holds both rules after the removal.
        QCOMPARE(before.size(), 2);
    }

    // Writes PNGs of both sheets at their minimum sizes. BRINDELL_BINARY_DIR must expand to a
    // string literal because it is pasted next to "/screenshots".
    void screenshots()
    {
        PresetsStore presets(m_settings.get());
        presets.saveNew(QStringLiteral("Card dump"), optionsWith(NamingStyle::recommended, true, true, ConflictPolicy::rename));
        presets.saveNew(QStringLiteral("Archive NAS"), optionsWith(NamingStyle::archival, true, false, ConflictPolicy::skip));
        QWidget window;
        PresetsSheet presetsSheet(&presets, Options{}, &window);
        presetsSheet.resize(PresetsSheet::minimumSheetSize);
        QVERIFY(!Screenshot::save(&presetsSheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                  QStringLiteral("PresetsSheet")).isEmpty());

        RenameRulesStore rules;
        rules.add(QStringLiteral("Vacation"), QStringLiteral("Vacaciones"));
        rules.add(QStringLiteral("Summer Trip"), QStringLiteral("Holiday"));
        // The second rule is turned off so the picture includes a switch in its off state.
        rules.setEnabled(rules.rules().at(1).id, false);
        RenameRulesSheet rulesSheet(&rules, &window);
        rulesSheet.resize(RenameRulesSheet::minimumSheetSize);
        QVERIFY(!Screenshot::save(&rulesSheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                  QStringLiteral("RenameRulesSheet")).isEmpty());
    }
};

QTEST_MAIN(TestPresetsAndRules)
#include "tst_presetsandrules.moc"
