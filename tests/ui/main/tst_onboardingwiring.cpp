// What the main window does when it is shown, the first-run wizard with its
// completion and reminder card, the tour, help, changelog and date correction
// flags, and camera cards, on a real window over the real engine.

#include "ActivityLogPanel.h"
#include "Animations.h"
#include "BindMount.h"
#include "CardFlow.h"
#include "CardImportSheet.h"
#include "CenterColumn.h"
#include "ChangelogReleases.h"
#include "ChangelogSheet.h"
#include "ColumnArea.h"
#include "ContentView.h"
#include "ControlHold.h"
#include "MountWatcher.h"
#include "DateCorrectionView.h"
#include "DesktopSeams.h"
#include "FirstRunWizard.h"
#include "FilePlanPanel.h"
#include "FlatButton.h"
#include "HeaderBar.h"
#include "HeldJob.h"
#include "HelpSheet.h"
#include "HelpTopics.h"
#include "OnboardingWiring.h"
#include "OptionToggle.h"
#include "OptionsPanel.h"
#include "OrganizerEngine.h"
#include "NamingStyleTab.h"
#include "PresetsStore.h"
#include "ProgressPanel.h"
#include "RunController.h"
#include "Screenshot.h"
#include "SettingsStore.h"
#include "SheetPresenter.h"
#include "SidebarColumn.h"
#include "SourceStore.h"
#include "StatusStripSlot.h"
#include "Theme.h"
#include "UITourOverlay.h"
#include "WindowState.h"
#include "WizardReminderCard.h"
#include "WizardTexts.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using Flag = WindowState::Flag;

namespace {

const QString screenshotDir = QStringLiteral(BRINDELL_BINARY_DIR "/screenshots");

FlatButton *button(QWidget *root, const QString &name)
{
    for (FlatButton *b : root->findChildren<FlatButton *>()) {
        if (b->text() == name || b->accessibleName() == name)
            return b;
    }
    return nullptr;
}

QStringList sourcePaths(const SourceStore *sources)
{
    QStringList paths;
    for (const SourceEntry &e : sources->entries())
        paths << e.path;
    return paths;
}

// The control of `role` and `name` in the window, outside the tour, as an
// assistive tool finds it.
QAccessibleInterface *behindTheTour(ContentView *view, QAccessible::Role role, const QString &name)
{
    for (QWidget *w : view->findChildren<QWidget *>()) {
        if (qobject_cast<UITourOverlay *>(w) || w->isWindow() || (w->window() != view))
            continue;
        bool inTour = false;
        for (QWidget *up = w; up && !inTour; up = up->parentWidget())
            inTour = qobject_cast<UITourOverlay *>(up) != nullptr;
        QAccessibleInterface *a11y = inTour ? nullptr : QAccessible::queryAccessibleInterface(w);
        if (a11y && a11y->role() == role && a11y->text(QAccessible::Name) == name)
            return a11y;
    }
    return nullptr;
}

// All that a control behind the tour could change: the stored settings (the
// sources among them), the sheets up and the run waiting for confirmation.
QStringList windowState(ContentView *view)
{
    QStringList state;
    QSettings &settings = view->settings()->settings();
    QStringList keys = settings.allKeys();
    keys.sort();
    for (const QString &key : keys)
        state << key + QLatin1Char('=') + settings.value(key).toString();
    const QMetaEnum flags = QMetaEnum::fromType<Flag>();
    for (int i = 0; i < flags.keyCount(); ++i) {
        if (view->state()->flag(Flag(flags.value(i))))
            state << QString::fromLatin1(flags.key(i));
    }
    state << sourcePaths(view->sources());
    if (view->context().runs->pendingRun())
        state << QStringLiteral("run waits");
    return state;
}

// What an assistive tool does to a control: one of its actions, or an edit
// of its text.
void actOn(QAccessibleInterface *a11y, const QString &action)
{
    if (action == QLatin1String("insert text"))
        a11y->editableTextInterface()->insertText(0, QStringLiteral("{YYYY}/"));
    else if (action == QLatin1String("set text"))
        a11y->setText(QAccessible::Value, QStringLiteral("{original}.{ext}"));
    else
        a11y->actionInterface()->doAction(action);
}

// The parts of the window the tour lies over.
QList<QWidget *> partsBehindTheTour(ContentView *view)
{
    return {view->headerBar(), view->columnArea(), view->statusStripSlot()};
}

} // namespace

class TestOnboardingWiring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Theme::applyApplicationLook(*qApp);
        Animations::setEnabled(false);
    }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_engine = std::make_unique<OrganizerEngine>();
    }
    void cleanup()
    {
        m_view.reset();
        m_engine.reset();
        DesktopSeams::setFolderChooser({});
    }

    void firstShowingOpensTheWizardAndReadsTheStore_data();
    void firstShowingOpensTheWizardAndReadsTheStore();
    void skippingTheWizardLeavesTheWindowReady();
    void completeWizardOrderAndReminderOnce();
    void reminderCardCloses();
    void textsNameWhereThingsAre();
    void wizardSourcesFollowTheRealList();
    void wizardCardsChooseTheMode();
    void eachFlagPresentsItsSheet_data();
    void eachFlagPresentsItsSheet();
    void tourStepFollowsTheOverlay();
    void tourSkipCoversNoControl_data();
    void tourSkipCoversNoControl();
    void tourTakesTheKeyboardFromTheWindow();
    void tourHoldsTheControlsBehindIt_data();
    void tourHoldsTheControlsBehindIt();
    void tourKeepsTheLookBehindIt();
    void dateCorrectionFollowsTheEngine();
    void cardSheetFlow();
    void cardImportAddsOnlyNewFolders_data();
    void cardImportAddsOnlyNewFolders();
    void realCardMountAndEject();

private:
    QString ini() const { return m_dir->filePath(QStringLiteral("settings.ini")); }
    QString folder(const QString &name) const
    {
        QDir(m_dir->path()).mkpath(name);
        return QDir(m_dir->path()).filePath(name);
    }
    ContentView *makeView(bool wizardDone = true)
    {
        auto *settings = new SettingsStore(ini());
        if (wizardDone && !settings->contains(Setting::hasCompletedWizard))
            settings->setBool(Setting::hasCompletedWizard, true);
        m_view = std::make_unique<ContentView>(m_engine.get(), OpenWindowAction(), nullptr, settings);
        m_view->resize(1280, 860);
        return m_view.get();
    }
    ContentView *shownView(bool wizardDone = true)
    {
        ContentView *view = makeView(wizardDone);
        view->show();
        if (!QTest::qWaitForWindowExposed(view))
            return nullptr;
        return view;
    }
    QWidget *openSheet(Flag flag) const { return m_view->context().sheets->openSheet(flag); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<OrganizerEngine> m_engine;
    std::unique_ptr<ContentView> m_view;
};

void TestOnboardingWiring::firstShowingOpensTheWizardAndReadsTheStore_data()
{
    QTest::addColumn<QVariant>("storedPresets"); // invalid = absent
    QTest::addColumn<bool>("completed");         // "has_completed_wizard" before launch
    QTest::addColumn<int>("presetsAfter");        // -1: as they were before showing
    QTest::newRow("first launch") << QVariant() << false << -1;
    QTest::newRow("empty preset list") << QVariant(QByteArray("[]")) << true << 0;
    QTest::newRow("unreadable presets") << QVariant(QByteArray("{oops")) << true << -1;
}

void TestOnboardingWiring::firstShowingOpensTheWizardAndReadsTheStore()
{
    QFETCH(QVariant, storedPresets);
    QFETCH(bool, completed);
    QFETCH(int, presetsAfter);
    {
        SettingsStore settings(ini());
        settings.setBool(Setting::includeVideos, true);
        settings.setBool(Setting::hasCompletedWizard, completed);
    }
    ContentView *view = makeView(false);
    // A preset the window held before it was shown (the sheet saved it).
    PresetsStore *presets = view->context().presets;
    presets->saveNew(QStringLiteral("Before"), Options());
    if (storedPresets.isValid())
        view->settings()->settings().setValue(PresetsStore::key(), storedPresets);

    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(view->settings()->boolValue(Setting::includeVideos), false);
    QCOMPARE(presets->presets().size(), presetsAfter < 0 ? 1 : presetsAfter);
    QCOMPARE(view->state()->flag(Flag::showWizard), !completed);
    QCOMPARE(qobject_cast<FirstRunWizard *>(openSheet(Flag::showWizard)) != nullptr, !completed);
    QVERIFY(view->onboarding()->cardFlow()->mountWatcher()->isActive());

    // Shown again after hiding: the steps run again (the wizard is open once).
    view->settings()->setBool(Setting::includeVideos, true);
    view->hide();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(view->settings()->boolValue(Setting::includeVideos), false);
    QCOMPARE(view->findChildren<FirstRunWizard *>().size(), completed ? 0 : 1);
}

void TestOnboardingWiring::skippingTheWizardLeavesTheWindowReady()
{
    ContentView *view = shownView(false);
    QVERIFY(view);
    auto *wizard = qobject_cast<FirstRunWizard *>(openSheet(Flag::showWizard));
    QVERIFY(wizard);
    QVERIFY(wizard->isVisible());
    FlatButton *skip = button(wizard, QStringLiteral("Skip Setup"));
    QVERIFY(skip);
    // The GUI scripts find it by its role and name, as a screen reader does.
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(skip);
    QVERIFY(a11y);
    QCOMPARE(a11y->role(), QAccessible::Button);
    QCOMPARE(a11y->text(QAccessible::Name), QStringLiteral("Skip Setup"));
    skip->click();

    QVERIFY(!view->state()->flag(Flag::showWizard));
    QVERIFY(!wizard->isVisible());
    QTRY_VERIFY(view->findChildren<FirstRunWizard *>().isEmpty()); // deleted on close
    QVERIFY(view->settings()->boolValue(Setting::hasCompletedWizard));
    QVERIFY(qobject_cast<UITourOverlay *>(openSheet(Flag::showTour)));

    // Next launch: no wizard.
    m_view.reset();
    view = shownView(false);
    QVERIFY(!view->state()->flag(Flag::showWizard));
    QVERIFY(view->findChildren<FirstRunWizard *>().isEmpty());
}

void TestOnboardingWiring::completeWizardOrderAndReminderOnce()
{
    ContentView *view = shownView();
    QVERIFY(view);
    OnboardingWiring *onboarding = view->onboarding();
    onboarding->setReminderTimings(30, 150);
    onboarding->setTourStep(3);
    view->state()->setFlag(Flag::showWizard, true);

    QStringList events;
    connect(view->settings(), &SettingsStore::changed, this, [&events](const QString &key) { events << key; });
    connect(view->state(), &WindowState::flagChanged, this, [&events](Flag flag, bool on) {
        events << QStringLiteral("%1 %2").arg(QVariant::fromValue(flag).toString(), on ? "on" : "off");
    });
    connect(onboarding, &OnboardingWiring::tourStepChanged, this,
            [&events](int step) { events << QStringLiteral("tourStep %1").arg(step); });
    QSignalSpy reminder(onboarding, &OnboardingWiring::wizardReminderVisibleChanged);

    onboarding->completeWizard();
    QCOMPARE(events, (QStringList{"has_completed_wizard", "showWizard off", "tourStep 0", "showTour on",
                                  "has_seen_wizard_reminder"}));
    // Not over the tour (it would hide the tour's skip button): the card
    // waits until the tour ends, then comes after the same delay.
    QTest::qWait(200);
    QVERIFY(!onboarding->isWizardReminderVisible());
    onboarding->dismissTour();
    QVERIFY(!onboarding->isWizardReminderVisible());
    QTRY_VERIFY(onboarding->isWizardReminderVisible());
    QVERIFY(onboarding->wizardReminder()->isVisible());
    QCOMPARE(onboarding->wizardReminder()->y(), 8);
    QCOMPARE(onboarding->wizardReminder()->width(), 1280 - 160);
    QTRY_VERIFY(!onboarding->isWizardReminderVisible());
    QVERIFY(!onboarding->wizardReminder()->isVisible());
    QCOMPARE(reminder.size(), 2);

    // A second completion (the wizard reopened from the toolbar) restarts
    // the tour but shows no reminder.
    view->state()->setFlag(Flag::showTour, false);
    view->state()->setFlag(Flag::showWizard, true);
    events.clear();
    onboarding->completeWizard();
    QCOMPARE(events, (QStringList{"has_completed_wizard", "showWizard off", "showTour on"}));
    QTest::qWait(300);
    QCOMPARE(reminder.size(), 2);
    QVERIFY(!onboarding->isWizardReminderVisible());
}

void TestOnboardingWiring::reminderCardCloses()
{
    ContentView *view = shownView();
    QVERIFY(view);
    OnboardingWiring *onboarding = view->onboarding();
    onboarding->setReminderTimings(0, 200);
    onboarding->presentWizardReminder();
    WizardReminderCard *card = onboarding->wizardReminder();
    QVERIFY(card && card->isVisible());
    QCOMPARE(card->closeButton()->accessibleName(), QStringLiteral("Close the setup wizard notice"));
    QVERIFY(!Screenshot::save(view, screenshotDir, QStringLiteral("WizardReminderCard")).isEmpty());
    card->closeButton()->click();
    QVERIFY(!onboarding->isWizardReminderVisible());
    QVERIFY(!card->isVisible());
    // The hiding timer still fires later and changes nothing.
    QTest::qWait(300);
    QVERIFY(!onboarding->isWizardReminderVisible());

    // Animated: it slides down into its place and back out of the window.
    Animations::setEnabled(true);
    onboarding->setReminderTimings(0, 1000);
    onboarding->presentWizardReminder();
    QVERIFY(card->isVisible());
    QVERIFY(card->y() < 8);
    QTRY_COMPARE(card->y(), 8);
    card->closeButton()->click();
    QVERIFY(!onboarding->isWizardReminderVisible());
    QTRY_VERIFY(!card->isVisible());
    QVERIFY(card->geometry().bottom() < 0);
    Animations::setEnabled(false);
}

// The onboarding texts that point somewhere name where the thing is in
// this window: checked against the window's own layout.
void TestOnboardingWiring::textsNameWhereThingsAre()
{
    ContentView *view = shownView();
    QVERIFY(view);
    OptionsPanel *options = view->sidebarColumn()->optionsPanel();
    const auto inAdvanced = [options](QWidget *w) { return w && options->advancedPage()->isAncestorOf(w); };

    // The reminder: SETUP WIZARD in Options › ADVANCED.
    WizardReminderCard card(view);
    QStringList reminderTexts;
    for (QLabel *label : card.findChildren<QLabel *>())
        reminderTexts << label->text();
    QVERIFY2(reminderTexts.join(QLatin1Char(' ')).contains(QStringLiteral("SETUP WIZARD button in Options › ADVANCED")),
             qPrintable(reminderTexts.join(QLatin1Char(' '))));
    QVERIFY(inAdvanced(options->wizardButton()));
    // The ready page: NAS storage mode in Options › ADVANCED.
    QVERIFY(WizardTexts::batchTipLines().join(QLatin1Char(' ')).contains(
        QStringLiteral("NAS storage mode in Options › ADVANCED")));
    QVERIFY(inAdvanced(options->optionRow(Setting::storageIsNetwork)));
    // The ready page: a mounted card opens the card sheet by its title.
    const QString powerTools = WizardTexts::powerToolLines().join(QLatin1Char(' '));
    QVERIFY2(powerTools.contains(QStringLiteral("the CAMERA CARD DETECTED sheet opens to add it as a source")),
             qPrintable(powerTools));
    QVERIFY(!powerTools.contains(QStringLiteral("banner")));
    CardImportSheet cardSheet(m_dir->path(), view);
    QStringList cardTexts;
    for (QLabel *label : cardSheet.findChildren<QLabel *>())
        cardTexts << label->text();
    QVERIFY(cardTexts.contains(QStringLiteral("CAMERA CARD DETECTED")));
    QVERIFY(button(&cardSheet, QStringLiteral("ADD AS SOURCE")));
    // The help's card topic names the same sheet and its choices.
    const QList<HelpTopic> topics = helpTopics();
    const auto cardTopic = std::find_if(topics.cbegin(), topics.cend(), [](const HelpTopic &topic) {
        return topic.title == QStringLiteral("SD Card Auto-Detection");
    });
    QVERIFY(cardTopic != topics.cend());
    QVERIFY2(cardTopic->content.contains(QStringLiteral("opens the CAMERA CARD DETECTED sheet")), qPrintable(cardTopic->content));
    QVERIFY(!cardTopic->content.contains(QStringLiteral("banner")));
    QVERIFY(button(&cardSheet, QStringLiteral("IGNORE")));

    // Tour stop 6: the log below the file plan, the options on the right.
    const UITourOverlay::TourItem last = UITourOverlay::tourItems().last();
    QVERIFY(last.description.contains(QStringLiteral("Activity log below the file plan")));
    QVERIFY(last.description.contains(QStringLiteral("Options on the right")));
    const auto topLeft = [view](QWidget *w) { return w->mapTo(view, QPoint(0, 0)); };
    QWidget *plan = view->centerColumn()->filePlanPanel();
    QWidget *log = view->centerColumn()->progressPanel()->activityLog();
    QVERIFY(topLeft(log).y() > topLeft(plan).y() + plan->height() - 1);
    QVERIFY(topLeft(options).x() > topLeft(log).x() + log->width() - 1);

    // The header's version is the changelog's newest release, which the
    // welcome page names.
    QCOMPARE(view->headerBar()->versionBox()->text(), QStringLiteral("v") + changelogReleases().first().version);
    QVERIFY(changelogReleases().first().isCurrent);
}

void TestOnboardingWiring::wizardSourcesFollowTheRealList()
{
    const QString kept = folder(QStringLiteral("kept"));
    const QString second = folder(QStringLiteral("second"));
    const QString a = folder(QStringLiteral("a"));
    const QString b = folder(QStringLiteral("b"));
    ContentView *view = shownView();
    QVERIFY(view);
    SourceStore *sources = view->sources();
    sources->addSource(kept);
    sources->addSource(second);
    view->state()->setFlag(Flag::showWizard, true);
    auto *wizard = qobject_cast<FirstRunWizard *>(openSheet(Flag::showWizard));
    QVERIFY(wizard);
    // A reopened wizard lists every source of the window.
    QCOMPARE(wizard->wizardSources(), (QStringList{kept, second}));

    QStringList nextPick{a, b, kept};
    DesktopSeams::setFolderChooser([&nextPick](QWidget *, const DesktopSeams::FolderRequest &) { return nextPick; });
    wizard->pickSources();
    QCOMPARE(sourcePaths(sources), (QStringList{kept, second, a, b}));
    QCOMPARE(wizard->wizardSources(), (QStringList{kept, second, a, b}));

    // Its "✕" takes the folder out of the window's sources and the stored
    // list, so no later run sorts it.
    wizard->removeSource(a);
    QCOMPARE(wizard->wizardSources(), (QStringList{kept, second, b}));
    QCOMPARE(sourcePaths(sources), (QStringList{kept, second, b}));
    {
        SettingsStore settings(ini());
        SourceStore reread(&settings);
        reread.loadSourceEntries();
        QCOMPARE(sourcePaths(&reread), (QStringList{kept, second, b}));
    }

    // A source removed in the window leaves the wizard's list too.
    sources->removeSource(second);
    QCOMPARE(wizard->wizardSources(), (QStringList{kept, b}));

    // CLEAR ALL empties both.
    wizard->clearSources();
    QVERIFY(wizard->wizardSources().isEmpty());
    QVERIFY(sourcePaths(sources).isEmpty());
    m_view.reset();
    SettingsStore settings(ini());
    SourceStore reread(&settings);
    reread.loadSourceEntries();
    QVERIFY(sourcePaths(&reread).isEmpty());
}

// The copy-or-move page's cards write the window's mode setting, and a
// reopened wizard marks the stored mode.
void TestOnboardingWiring::wizardCardsChooseTheMode()
{
    ContentView *view = shownView();
    QVERIFY(view);
    SettingsStore *settings = view->settings();
    QVERIFY(!settings->boolValue(Setting::moveOriginals)); // Copy unless chosen otherwise
    view->state()->setFlag(Flag::showWizard, true);
    auto *wizard = qobject_cast<FirstRunWizard *>(openSheet(Flag::showWizard));
    QVERIFY(wizard);
    QVERIFY(!wizard->moveOriginals());
    wizard->chooseMode(true);
    QVERIFY(settings->boolValue(Setting::moveOriginals));
    wizard->chooseMode(false);
    QVERIFY(!settings->boolValue(Setting::moveOriginals));
    wizard->chooseMode(true);
    view->state()->setFlag(Flag::showWizard, false);
    QTRY_VERIFY(!openSheet(Flag::showWizard));

    view->state()->setFlag(Flag::showWizard, true);
    wizard = qobject_cast<FirstRunWizard *>(openSheet(Flag::showWizard));
    QVERIFY(wizard);
    QVERIFY(wizard->moveOriginals());
    SettingsStore reread(ini());
    QVERIFY(reread.boolValue(Setting::moveOriginals));
}

void TestOnboardingWiring::eachFlagPresentsItsSheet_data()
{
    QTest::addColumn<Flag>("flag");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("closeControl"); // the sheet's own close button; "" = Esc
    QTest::newRow("help") << Flag::showHelp << "HelpSheet" << "";
    QTest::newRow("changelog") << Flag::showChangelog << "ChangelogSheet" << "";
    QTest::newRow("date correction") << Flag::showDateCorrector << "DateCorrectionView" << "";
    QTest::newRow("wizard") << Flag::showWizard << "FirstRunWizard" << "Skip Setup";
    QTest::newRow("tour") << Flag::showTour << "UITourOverlay" << "Skip Tour ✕";
}

void TestOnboardingWiring::eachFlagPresentsItsSheet()
{
    QFETCH(Flag, flag);
    QFETCH(QString, className);
    QFETCH(QString, closeControl);
    ContentView *view = shownView();
    QVERIFY(view);
    WindowState *state = view->state();

    // Raised: the sheet is built and shown; closed from inside: flag lowered.
    state->setFlag(flag, true);
    QPointer<QWidget> sheet = openSheet(flag);
    QVERIFY(sheet);
    QCOMPARE(QString::fromLatin1(sheet->metaObject()->className()), className);
    QVERIFY(sheet->isVisible());
    if (closeControl.isEmpty()) {
        QTest::keyClick(sheet, Qt::Key_Escape);
    } else {
        FlatButton *close = button(sheet, closeControl);
        QVERIFY(close);
        close->click();
    }
    QVERIFY(!state->flag(flag));
    QTRY_VERIFY(!sheet);

    // Raised again, then lowered by the window: the sheet goes away.
    state->setFlag(flag, true);
    sheet = openSheet(flag);
    QVERIFY(sheet && sheet->isVisible());
    state->setFlag(flag, false);
    QVERIFY(!openSheet(flag));
    QTRY_VERIFY(!sheet);
}

void TestOnboardingWiring::tourStepFollowsTheOverlay()
{
    ContentView *view = shownView();
    QVERIFY(view);
    OnboardingWiring *onboarding = view->onboarding();
    view->state()->setFlag(Flag::showTour, true);
    auto *tour = qobject_cast<UITourOverlay *>(openSheet(Flag::showTour));
    QVERIFY(tour);
    QCOMPARE(tour->step(), 0);
    tour->advanceTour();
    tour->advanceTour();
    QCOMPARE(onboarding->tourStep(), 2);
    tour->goBack();
    QCOMPARE(onboarding->tourStep(), 1);
    // Dismissing keeps the step; the next tour opens where the window says.
    onboarding->dismissTour();
    QCOMPARE(onboarding->tourStep(), 1);
    view->state()->setFlag(Flag::showTour, true);
    tour = qobject_cast<UITourOverlay *>(openSheet(Flag::showTour));
    QVERIFY(tour);
    QCOMPARE(tour->step(), 1);
    onboarding->setTourStep(4);
    QCOMPARE(tour->step(), 4);

    // Animated: the tour's picture fades in before the tour takes its place,
    // and fades out after it has gone; neither takes clicks.
    onboarding->dismissTour();
    Animations::setEnabled(true);
    view->state()->setFlag(Flag::showTour, true);
    QPointer<QWidget> fresh = openSheet(Flag::showTour);
    QVERIFY(fresh && !fresh->isVisible());
    QTRY_VERIFY(fresh->isVisible());
    QTest::qWait(50);
    const int childrenBefore = view->children().size();
    onboarding->dismissTour();
    QVERIFY(!view->state()->flag(Flag::showTour));
    QTRY_VERIFY(!fresh);
    QTRY_COMPARE(view->children().size(), childrenBefore - 1); // the tour, then its picture
    Animations::setEnabled(false);
}

void TestOnboardingWiring::tourSkipCoversNoControl_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("900x600") << QSize(900, 600);
    QTest::newRow("1280x860") << QSize(1280, 860);
    QTest::newRow("1600x1000") << QSize(1600, 1000);
}

// "Skip Tour ✕" stands near the top right of the real window, inside it,
// over no control (ESTIMATE and the other toolbar buttons stand at the top
// right below the header) and over nothing the header shows.
void TestOnboardingWiring::tourSkipCoversNoControl()
{
    QFETCH(QSize, size);
    ContentView *view = shownView();
    QVERIFY(view);
    view->resize(size);
    QTRY_COMPARE(view->size(), size);
    view->state()->setFlag(Flag::showTour, true);
    auto *tour = qobject_cast<UITourOverlay *>(openSheet(Flag::showTour));
    QVERIFY(tour);
    QCoreApplication::processEvents();
    const auto place = [view](QWidget *w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
    const QRect skip = place(tour->skipButton());
    QVERIFY(view->rect().contains(skip));
    QVERIFY2(skip.center().x() > size.width() / 2, qPrintable(QString::number(skip.x())));
    QVERIFY2(skip.top() < place(view->headerBar()).bottom() + 40, qPrintable(QString::number(skip.y())));
    int controls = 0;
    for (QWidget *w : view->findChildren<QWidget *>()) {
        if (w == tour || tour->isAncestorOf(w) || !w->isVisible())
            continue;
        const bool control = w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton *>(w);
        if (!control && !(qobject_cast<QLabel *>(w) && view->headerBar()->isAncestorOf(w)))
            continue;
        ++controls;
        const QString name = w->accessibleName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                            : w->accessibleName();
        QVERIFY2(!skip.intersects(place(w)), qPrintable(QStringLiteral("over %1").arg(name)));
    }
    QVERIFY(controls > 20);
}

// Over the real window the tour takes the keyboard wherever the window had
// left it: on "Next →", and Esc ends the tour from a control behind.
void TestOnboardingWiring::tourTakesTheKeyboardFromTheWindow()
{
    ContentView *view = shownView();
    QVERIFY(view);
    QApplication::setActiveWindow(view);
    QVERIFY(QTest::qWaitForWindowActive(view));
    FlatButton *clearAll = button(view, QStringLiteral("Clear all"));
    QVERIFY(clearAll);
    clearAll->setFocus();
    view->onboarding()->completeWizard();
    auto *tour = qobject_cast<UITourOverlay *>(openSheet(Flag::showTour));
    QVERIFY(tour);
    QTRY_COMPARE(QApplication::focusWidget(), button(tour, QStringLiteral("Next →")));
    clearAll->setFocus();
    QTest::keyClick(clearAll, Qt::Key_Space);
    QTRY_COMPARE(QApplication::focusWidget(), button(tour, QStringLiteral("Next →")));
    QTest::keyClick(clearAll, Qt::Key_Escape);
    QVERIFY(!view->state()->flag(Flag::showTour));
}

void TestOnboardingWiring::tourHoldsTheControlsBehindIt_data()
{
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("action");
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    QTest::newRow("Clear all") << QAccessible::Button << QStringLiteral("Clear all") << press;
    QTest::newRow("naming style tab")
        << QAccessible::PageTab << NamingStyleTab::label(NamingStyle::original) << press;
    QTest::newRow("option switch, press") << QAccessible::CheckBox << QStringLiteral("Check for duplicates") << press;
    QTest::newRow("option switch, toggle") << QAccessible::CheckBox << QStringLiteral("Check for duplicates") << toggle;
    QTest::newRow("Sort Photos") << QAccessible::Button << QStringLiteral("Sort Photos") << press;
    QTest::newRow("dry run") << QAccessible::Button << QStringLiteral("Dry Run — Preview") << press;
    QTest::newRow("toolbar UNDO") << QAccessible::Button << QStringLiteral("UNDO") << press;
    QTest::newRow("options tab") << QAccessible::PageTab << QStringLiteral("ADVANCED") << press;
    QTest::newRow("custom format, insert") << QAccessible::EditableText << QStringLiteral("Custom format")
                                           << QStringLiteral("insert text");
    QTest::newRow("custom format, set") << QAccessible::EditableText << QStringLiteral("Custom format")
                                        << QStringLiteral("set text");
}

// A screen reader acts on controls through their accessible interfaces, past
// the keyboard the tour holds: while the tour is up no such action changes
// anything behind its backdrop; once it ends, the same action works again.
void TestOnboardingWiring::tourHoldsTheControlsBehindIt()
{
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, action);
    ContentView *view = shownView();
    QVERIFY(view);
    view->sources()->addSource(folder(QStringLiteral("in")));
    view->sources()->addSource(folder(QStringLiteral("card")));
    view->sources()->chooseDestination(folder(QStringLiteral("out")));
    view->settings()->setText(Setting::namingStyle, QStringLiteral("custom"));
    view->onboarding()->completeWizard();
    auto *tour = qobject_cast<UITourOverlay *>(openSheet(Flag::showTour));
    QVERIFY(tour);

    QAccessibleInterface *a11y = behindTheTour(view, role, name);
    QVERIFY2(a11y, qPrintable(name));
    auto *pressed = qobject_cast<QAbstractButton *>(a11y->object());
    const QStringList before = windowState(view);
    actOn(a11y, action);
    // A pressed button clicks once it is let go: it would be down now.
    QVERIFY(!pressed || !pressed->isDown());
    QCoreApplication::processEvents();
    QCOMPARE(windowState(view), before);
    // The tour still shows, and a screen reader reads its card.
    QVERIFY(view->state()->flag(Flag::showTour));
    QAccessibleInterface *next = QAccessible::queryAccessibleInterface(button(tour, QStringLiteral("Next →")));
    QVERIFY(next && !next->state().disabled);
    QVERIFY(next->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

    view->onboarding()->dismissTour();
    QVERIFY(!openSheet(Flag::showTour));
    a11y = behindTheTour(view, role, name);
    QVERIFY(a11y && !a11y->state().disabled);
    actOn(a11y, action);
    QTRY_VERIFY(windowState(view) != before);
}

// Held, the controls behind the tour look exactly as before (a greyed look
// would mislead where the tour points at them), also after the application's
// palette changed under the tour; a control disabled on its own keeps its
// dimmed look, and everything comes back enabled as it was.
void TestOnboardingWiring::tourKeepsTheLookBehindIt()
{
    ContentView *view = shownView();
    QVERIFY(view);
    view->sources()->addSource(folder(QStringLiteral("in")));
    view->sources()->chooseDestination(folder(QStringLiteral("out")));
    QCoreApplication::processEvents();
    const QList<QWidget *> parts = partsBehindTheTour(view);
    const auto pictures = [&parts] {
        QList<QImage> taken;
        for (QWidget *part : parts)
            taken << part->grab().toImage();
        return taken;
    };
    // Disabled on their own, before and through the tour.
    QList<QWidget *> disabled;
    for (QWidget *w : view->findChildren<QWidget *>()) {
        if (w->isVisible() && !w->isEnabled())
            disabled << w;
    }
    QVERIFY(!disabled.isEmpty());
    QList<QWidget *> enabled;
    for (QWidget *w : view->findChildren<QWidget *>()) {
        if (w->isVisible() && w->isEnabled() && w->window() == view)
            enabled << w;
    }
    const QList<QImage> before = pictures();

    view->onboarding()->completeWizard();
    QVERIFY(openSheet(Flag::showTour));
    for (QWidget *part : parts)
        QVERIFY(ControlHold::isHeld(part) && !part->isEnabled());
    QVERIFY(ControlHold::looksEnabled(button(view, QStringLiteral("Clear all"))));
    for (QWidget *w : std::as_const(disabled))
        QVERIFY2(!ControlHold::looksEnabled(w), w->metaObject()->className());
    const QList<QImage> held = pictures();
    for (qsizetype i = 0; i < parts.size(); ++i)
        QVERIFY2(held.at(i) == before.at(i), parts.at(i)->metaObject()->className());

    view->onboarding()->dismissTour();
    QVERIFY(!openSheet(Flag::showTour));
    for (QWidget *part : parts)
        QVERIFY(!ControlHold::isHeld(part) && part->isEnabled());
    for (QWidget *w : std::as_const(disabled))
        QVERIFY2(!w->isEnabled(), w->metaObject()->className());
    for (QWidget *w : std::as_const(enabled))
        QVERIFY2(w->isEnabled(), w->metaObject()->className());
    view->setFocus(); // as before the tour: no control shows a focus ring
    const QList<QImage> after = pictures();
    for (qsizetype i = 0; i < parts.size(); ++i)
        QVERIFY2(after.at(i) == before.at(i), parts.at(i)->metaObject()->className());

    // Another palette while the tour is up: held or not, the window looks
    // the same under it.
    view->onboarding()->completeWizard();
    const QPalette dark = QApplication::palette();
    QPalette light = dark;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        light.setColor(role, QColor(QStringLiteral("#F4F4F0")));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        light.setColor(role, QColor(QStringLiteral("#202020")));
    const auto arrived = [view] {
        return view->headerBar()->palette().color(QPalette::Active, QPalette::WindowText)
               == QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    };
    QApplication::setPalette(light);
    QTRY_VERIFY(arrived());
    const QList<QImage> heldLight = pictures();
    QVERIFY(heldLight != held);
    view->onboarding()->dismissTour();
    view->setFocus();
    const QList<QImage> freeLight = pictures();
    QApplication::setPalette(dark);
    QTRY_VERIFY(arrived());
    for (qsizetype i = 0; i < parts.size(); ++i)
        QVERIFY2(heldLight.at(i) == freeLight.at(i), parts.at(i)->metaObject()->className());
}

void TestOnboardingWiring::dateCorrectionFollowsTheEngine()
{
    const QString photos = folder(QStringLiteral("photos"));
    const QString sorted = folder(QStringLiteral("sorted"));
    ContentView *view = shownView();
    QVERIFY(view);
    view->sources()->addSource(photos);
    view->sources()->chooseDestination(sorted);
    auto held = std::make_unique<HeldJob>(*m_engine);
    QVERIFY(m_engine->isRunning());

    view->state()->setFlag(Flag::showDateCorrector, true);
    auto *sheet = qobject_cast<DateCorrectionView *>(openSheet(Flag::showDateCorrector));
    QVERIFY(sheet);
    // The sorted copies, never the card or folder they came from.
    QCOMPARE(sheet->sourcesToProcess(), QStringList{sorted});
    sheet->stepHours(1);
    QVERIFY(!sheet->canApply()); // the engine is busy
    held->release();
    QVERIFY(sheet->canApply());
    held = std::make_unique<HeldJob>(*m_engine);
    QVERIFY(!sheet->canApply());
    held.reset();
    QVERIFY(sheet->canApply());
}

void TestOnboardingWiring::cardSheetFlow()
{
    const QString first = folder(QStringLiteral("EOS_DIGITAL"));
    const QString second = folder(QStringLiteral("NIKON_D750"));
    ContentView *view = shownView();
    QVERIFY(view);
    CardFlow *cards = view->onboarding()->cardFlow();
    WindowState *state = view->state();

    cards->handleVolumeMount(first);
    QCOMPARE(cards->detectedCard(), first);
    QVERIFY(state->flag(Flag::showCardImportSheet));
    QPointer<CardImportSheet> sheet = qobject_cast<CardImportSheet *>(openSheet(Flag::showCardImportSheet));
    QVERIFY(sheet && sheet->isVisible());
    QCOMPARE(sheet->selectedFolder(), first + QStringLiteral("/DCIM"));

    // A second card takes the open sheet's place.
    sheet->useCardRoot();
    cards->handleVolumeMount(second);
    QCOMPARE(openSheet(Flag::showCardImportSheet), sheet.data());
    QCOMPARE(sheet->cardRoot(), second);
    QCOMPARE(sheet->selectedFolder(), second + QStringLiteral("/DCIM"));

    // Ejecting another volume leaves it; ejecting the card shown closes it.
    cards->handleVolumeUnmount(first);
    QVERIFY(sheet && sheet->isVisible());
    cards->handleVolumeUnmount(second + QStringLiteral("/"));
    QVERIFY(!state->flag(Flag::showCardImportSheet));
    QTRY_VERIFY(!sheet);
    QCOMPARE(cards->detectedCard(), second); // kept until the next card

    // IGNORE closes and adds nothing.
    cards->handleVolumeMount(first);
    sheet = qobject_cast<CardImportSheet *>(openSheet(Flag::showCardImportSheet));
    QVERIFY(sheet);
    button(sheet, QStringLiteral("IGNORE"))->click();
    QVERIFY(!state->flag(Flag::showCardImportSheet));
    QTRY_VERIFY(!sheet);
    QVERIFY(view->sources()->entries().isEmpty());
}

void TestOnboardingWiring::cardImportAddsOnlyNewFolders_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<bool>("cardRoot");
    QTest::newRow("new DCIM folder") << false << false;
    QTest::newRow("new card root") << false << true;
    QTest::newRow("known path") << true << false;
}

void TestOnboardingWiring::cardImportAddsOnlyNewFolders()
{
    QFETCH(bool, listed);
    QFETCH(bool, cardRoot);
    const QString card = folder(QStringLiteral("CARD"));
    const QString dcim = folder(QStringLiteral("CARD/DCIM"));
    const QString other = folder(QStringLiteral("other"));
    ContentView *view = shownView();
    QVERIFY(view);
    SourceStore *sources = view->sources();
    sources->addSource(other);
    if (listed)
        sources->addSource(dcim);
    const QStringList before = sourcePaths(sources);
    QSignalSpy changes(sources, &SourceStore::changed);

    view->onboarding()->cardFlow()->handleVolumeMount(card);
    QPointer<CardImportSheet> sheet = qobject_cast<CardImportSheet *>(openSheet(Flag::showCardImportSheet));
    QVERIFY(sheet);
    if (cardRoot)
        button(sheet, QStringLiteral("Use card root"))->click();
    button(sheet, QStringLiteral("ADD AS SOURCE"))->click();

    QVERIFY(!view->state()->flag(Flag::showCardImportSheet));
    QTRY_VERIFY(!sheet);
    if (listed) {
        QCOMPARE(sourcePaths(sources), before);
        QCOMPARE(changes.size(), 0);
    } else {
        QCOMPARE(sourcePaths(sources), before + QStringList{cardRoot ? card : dcim});
        QVERIFY(sources->entries().last().bookmarkData);
    }
}

void TestOnboardingWiring::realCardMountAndEject()
{
    const QString card = folder(QStringLiteral("card"));
    folder(QStringLiteral("card/DCIM/100CANON"));
    const QString mountPoint = folder(QStringLiteral("mnt"));
    ContentView *view = shownView();
    QVERIFY(view);
    BindMount mount(card, mountPoint);
    if (!mount.isMounted())
        QSKIP("mounting is not permitted here (a bind mount needs root)");
    const QString root = QFileInfo(mountPoint).canonicalFilePath();
    QTRY_VERIFY_WITH_TIMEOUT(view->state()->flag(Flag::showCardImportSheet), 15000);
    QPointer<CardImportSheet> sheet = qobject_cast<CardImportSheet *>(openSheet(Flag::showCardImportSheet));
    QVERIFY(sheet);
    QCOMPARE(sheet->cardRoot(), root);
    QVERIFY(mount.unmount());
    QTRY_VERIFY_WITH_TIMEOUT(!view->state()->flag(Flag::showCardImportSheet), 15000);
    QTRY_VERIFY(!sheet);
    QVERIFY(view->sources()->entries().isEmpty());
}

QTEST_MAIN(TestOnboardingWiring)
#include "tst_onboardingwiring.moc"
