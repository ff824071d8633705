#include "OnboardingWiring.h"
#include "HeaderBar.h"

#include "Animations.h"
#include "CardFlow.h"
#include "ChangelogSheet.h"
#include "DateCorrectionView.h"
#include "FirstRunWizard.h"
#include "HelpSheet.h"
#include "OrganizerEngine.h"
#include "PresetsStore.h"
#include "SettingsStore.h"
#include "SheetPresenter.h"
#include "SourceStore.h"
#include "UITourOverlay.h"
#include "WindowState.h"
#include "WizardReminderCard.h"

#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

namespace {

using Flag = WindowState::Flag;

constexpr int tourFadeMs = 200;

// A picture of a widget, drawn at a changing opacity over the window while
// the widget itself fades in or out. (The widget is not faded through an
// opacity effect: the tour's card carries a shadow effect of its own, and
// effects cannot be nested.) It takes no clicks and deletes itself at the end.
class FadeSnapshot : public QWidget
{
public:
    FadeSnapshot(QWidget *of, qreal from, qreal to, int ms, std::function<void()> done)
        : QWidget(of->parentWidget())
        , m_picture(of->grab())
        , m_opacity(from)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(of->geometry());
        auto *animation = new QVariantAnimation(this);
        animation->setDuration(ms);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        animation->setStartValue(from);
        animation->setEndValue(to);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_opacity = value.toReal();
            update();
        });
        connect(animation, &QVariantAnimation::finished, this, [this, done = std::move(done)] {
            if (done)
                done();
            deleteLater();
        });
        show();
        raise();
        animation->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    qreal m_opacity;
};

// The help and changelog sheets answer "✕", CLOSE and Esc with a signal of
// their own and leave the closing to the window: finish them then.
template <typename SheetT>
SheetT *finishedOnDismiss(SheetT *sheet)
{
    QObject::connect(sheet, &SheetT::dismissed, sheet, [sheet] { sheet->done(QDialog::Rejected); });
    return sheet;
}

} // namespace

OnboardingWiring::OnboardingWiring(const WindowContext &context, QWidget *window)
    : QObject(window)
    , m_context(context)
    , m_window(window)
    , m_cards(new CardFlow(context, this))
{
    SheetPresenter *sheets = m_context.sheets;
    sheets->setBuilder(Flag::showWizard, [this](QWidget *w) { return buildWizard(w); });
    sheets->setBuilder(Flag::showTour, [this](QWidget *w) { return buildTour(w); });
    sheets->setBuilder(Flag::showHelp, [](QWidget *w) {
        return finishedOnDismiss(new HelpSheet(w));
    });
    sheets->setBuilder(Flag::showChangelog, [](QWidget *w) {
        return finishedOnDismiss(new ChangelogSheet(w));
    });
    sheets->setBuilder(Flag::showDateCorrector, [this](QWidget *w) { return buildDateCorrector(w); });
    connect(m_context.state, &WindowState::flagChanged, this, [this](Flag flag, bool on) {
        if (flag != Flag::showTour || on || !m_reminderWaitsForTour)
            return;
        m_reminderWaitsForTour = false;
        QTimer::singleShot(m_reminderDelayMs, this, &OnboardingWiring::reminderDue);
    });
    // The tour fades in: its picture comes up first, then the tour itself.
    connect(sheets, &SheetPresenter::sheetOpened, this, [](Flag flag, QWidget *sheet) {
        const int ms = Animations::duration(tourFadeMs);
        if (flag != Flag::showTour || ms == 0)
            return;
        QPointer<QWidget> tour(sheet);
        tour->hide();
        new FadeSnapshot(tour, 0.0, 1.0, ms, [tour] {
            if (tour)
                tour->show();
        });
    });
}

void OnboardingWiring::mainWindowAppeared()
{
    m_context.presets->load();
    m_context.sources->loadSourceEntries();
    if (!m_context.settings->boolValue(Setting::hasCompletedWizard))
        m_context.state->setFlag(Flag::showWizard, true);
    m_context.settings->setBool(Setting::includeVideos, false);
    m_cards->startWatching();
}

void OnboardingWiring::addWizardSource(const QString &path)
{
    SourceStore *sources = m_context.sources;
    if (sources->hasSource(path))
        sources->saveSourceEntries();
    else
        sources->addSource(path);
}

void OnboardingWiring::removeWizardSource(const QString &path)
{
    // The wizard names folders cleaned of trailing slashes and "." parts.
    const QString cleaned = QDir::cleanPath(path);
    QList<SourceEntry> kept;
    for (const SourceEntry &entry : m_context.sources->entries()) {
        if (QDir::cleanPath(entry.path) != cleaned)
            kept.append(entry);
    }
    if (kept.size() != m_context.sources->entries().size())
        m_context.sources->setEntries(kept);
}

void OnboardingWiring::completeWizard()
{
    m_context.settings->setBool(Setting::hasCompletedWizard, true);
    m_context.state->setFlag(Flag::showWizard, false);
    setTourStep(0);
    m_context.state->setFlag(Flag::showTour, true);
    if (!m_context.settings->boolValue(Setting::hasSeenWizardReminder)) {
        m_context.settings->setBool(Setting::hasSeenWizardReminder, true);
        QTimer::singleShot(m_reminderDelayMs, this, &OnboardingWiring::reminderDue);
    }
}

void OnboardingWiring::reminderDue()
{
    // Never over the tour, whose skip button the card would hide: it comes
    // the same delay after the tour ends.
    if (m_context.state->flag(Flag::showTour)) {
        m_reminderWaitsForTour = true;
        return;
    }
    presentWizardReminder();
}

void OnboardingWiring::presentWizardReminder()
{
    setWizardReminderVisible(true);
    // Not cancelled by the close button: hiding a hidden card changes nothing.
    QTimer::singleShot(m_reminderShownMs, this, [this] { setWizardReminderVisible(false); });
}

void OnboardingWiring::setWizardReminderVisible(bool visible, int animationMs)
{
    if (visible && !m_reminder && m_window) {
        m_reminder = new WizardReminderCard(m_window);
        m_reminder->hide();
        connect(m_reminder, &WizardReminderCard::closeRequested, this,
                [this] { setWizardReminderVisible(false, 200); });
    }
    if (m_reminderVisible == visible)
        return;
    m_reminderVisible = visible;
    if (m_reminder) {
        if (visible)
            m_reminder->present(animationMs);
        else
            m_reminder->dismiss(animationMs);
    }
    emit wizardReminderVisibleChanged(visible);
}

WizardReminderCard *OnboardingWiring::wizardReminder() const { return m_reminder; }

void OnboardingWiring::setTourStep(int step)
{
    if (auto *tour = qobject_cast<UITourOverlay *>(m_context.sheets->openSheet(Flag::showTour)))
        tour->setStep(step);
    if (m_tourStep == step)
        return;
    m_tourStep = step;
    emit tourStepChanged(step);
}

void OnboardingWiring::dismissTour()
{
    QWidget *tour = m_context.sheets->openSheet(Flag::showTour);
    if (const int ms = Animations::duration(tourFadeMs); tour && tour->isVisible() && ms > 0)
        new FadeSnapshot(tour, 1.0, 0.0, ms, {});
    m_context.state->setFlag(Flag::showTour, false);
}

void OnboardingWiring::setReminderTimings(int delayMs, int shownMs)
{
    m_reminderDelayMs = delayMs;
    m_reminderShownMs = shownMs;
}

QWidget *OnboardingWiring::buildWizard(QWidget *window)
{
    // Completing the wizard lowers its flag, which finishes the sheet.
    SourceStore *sources = m_context.sources;
    const auto sourcePaths = [sources] {
        QStringList paths;
        for (const SourceEntry &entry : sources->entries())
            paths.append(entry.path);
        return paths;
    };
    auto *wizard = new FirstRunWizard(sourcePaths(), sources->destPath(), window);
    wizard->setMoveOriginals(m_context.settings->boolValue(Setting::moveOriginals));
    connect(wizard, &FirstRunWizard::sourcePicked, this, &OnboardingWiring::addWizardSource);
    connect(wizard, &FirstRunWizard::sourceRemoved, this, &OnboardingWiring::removeWizardSource);
    connect(wizard, &FirstRunWizard::sourcesCleared, sources, [sources] { sources->setEntries({}); });
    // The wizard shows the window's list as it is, whoever changed it.
    connect(sources, &SourceStore::changed, wizard, [wizard, sourcePaths] { wizard->setSources(sourcePaths()); });
    connect(wizard, &FirstRunWizard::modeChosen, this,
            [this](bool move) { m_context.settings->setBool(Setting::moveOriginals, move); });
    connect(wizard, &FirstRunWizard::destinationChosen, this, [this](const QString &path) {
        m_context.sources->chooseDestination(path, SourceStore::RecentUse::skip);
    });
    connect(wizard, &FirstRunWizard::destinationCleared, m_context.sources, &SourceStore::clearDestination);
    connect(wizard, &FirstRunWizard::completed, this, &OnboardingWiring::completeWizard);
    return wizard;
}

QWidget *OnboardingWiring::buildTour(QWidget *window)
{
    auto *tour = new UITourOverlay(window, m_tourStep);
    // "Skip Tour ✕" on the header's line or below it, clear of what it shows.
    tour->keepClearOf(window->findChild<HeaderBar *>());
    connect(tour, &UITourOverlay::stepChanged, this, &OnboardingWiring::setTourStep);
    connect(tour, &UITourOverlay::dismissed, this, &OnboardingWiring::dismissTour);
    return tour;
}

QWidget *OnboardingWiring::buildDateCorrector(QWidget *window)
{
    // The shift works on the sorted copies by default, never on the card or
    // folder they came from; another folder can be typed in or browsed for.
    QStringList folders;
    const QString destination = m_context.settings->textValue(Setting::destPath);
    if (!destination.isEmpty())
        folders << destination;
    auto *sheet = new DateCorrectionView(folders, window);
    OrganizerEngine *engine = m_context.engine;
    sheet->setEngineBusy(engine && engine->isRunning());
    if (engine)
        connect(engine, &OrganizerEngine::isRunningChanged, sheet, &DateCorrectionView::setEngineBusy);
    connect(sheet, &DateCorrectionView::dismissRequested, sheet, &QWidget::close);
    return sheet;
}
