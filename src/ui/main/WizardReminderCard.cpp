/*
 * Builds the reminder card as a rounded box laid over the window it is given: a symbol, a bold
 * title and a wrapped hint in one row, with a close button whose click is re-emitted as
 * closeRequested. One property animation on the card's position serves both present and dismiss.
 * m_leaving tells the animation's finished handler whether the slide was an exit, in which case
 * the card hides. The card filters the window's events so that a resize re-places it through
 * followWindow, except while a slide runs.
 */
#include "WizardReminderCard.h"

#include "Animations.h"
#include "Color.h"
#include "FlatButton.h"
#include "Theme.h"
#include "WizardComponents.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

// Horizontal gap between the card and each side of the window; followWindow still never makes the
// card narrower than 200.
constexpr int sideInset = 80;
constexpr int topInset = 8;

} // namespace

namespace {

QColor outlineColor()
{
    QColor outline = Color(QStringLiteral("F5C518"));
    // The outline is the symbol's colour at 35% opacity.
    outline.setAlphaF(0.35f);
    return outline;
}

} // namespace

WizardReminderCard::WizardReminderCard(QWidget *window)
    : RoundedBox(Color(QStringLiteral("141410")), window, 6, outlineColor())
{
    setObjectName(QStringLiteral("wizardReminder"));
    setAccessibleName(tr("Setup wizard available"));
    setAttribute(Qt::WA_NoSystemBackground);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    row->addWidget(Wizard::symbol(QStringLiteral("wand.and.stars"), 13, Color(QStringLiteral("F5C518"))), 0,
                   Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Wizard::label(QStringLiteral("SETUP WIZARD AVAILABLE"), Theme::mono(10, Theme::heavy, 1),
                                   Color(QStringLiteral("E8E8E0"))));
    texts->addWidget(Wizard::label(
        QStringLiteral("You can re-run the wizard anytime using the SETUP WIZARD button in Options › ADVANCED."),
        Theme::mono(10), Color(QStringLiteral("909088")), true));
    row->addLayout(texts, 1);

    // Reparented onto the card so the button is deleted with it and lies inside its row.
    m_close = Wizard::xmarkButton(10, tr("Close the setup wizard notice"));
    m_close->setParent(this);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_close, &FlatButton::clicked, this, &WizardReminderCard::closeRequested);

    // The shadow falls 4 px below the card, which is why dismiss sends the card further up than
    // its own height.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);

    // Animates the card's pos property; because one animation serves both directions, present and
    // dismiss each stop it first.
    m_slide = new QPropertyAnimation(this, "pos", this);
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        // Only an exit hides the card when its slide ends; an entry leaves it shown at rest.
        if (m_leaving)
            hide();
    });

    // Watching the window lets a resize re-place and re-width the card; followWindow sets the
    // first geometry now.
    window->installEventFilter(this);
    followWindow();
}

// Places the card at its resting geometry first, so `rest` is the top-inset position. It then
// starts one card height above the window's top (y = -height) and slides to rest. Clearing
// m_leaving keeps an interrupted dismiss from hiding the card later. With a zero duration the card
// just appears in place.
void WizardReminderCard::present(int ms)
{
    m_slide->stop();
    m_leaving = false;
    followWindow();
    const QPoint rest = pos();
    show();
    raise();
    // A zero from Animations::duration means no slide at all.
    const int duration = Animations::duration(ms);
    if (duration == 0)
        return;
    m_slide->setDuration(duration);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    m_slide->setStartValue(QPoint(rest.x(), -height()));
    m_slide->setEndValue(rest);
    m_slide->start();
}

// Slides from wherever the card is, including midway through an entry, up to just above the top
// edge; m_leaving makes the finished handler hide it then.
void WizardReminderCard::dismiss(int ms)
{
    m_slide->stop();
    const int duration = Animations::duration(ms);
    // With no duration, or a card already hidden, it hides at once and no exit is left pending.
    if (duration == 0 || !isVisible()) {
        m_leaving = false;
        hide();
        return;
    }
    m_leaving = true;
    m_slide->setDuration(duration);
    m_slide->setEasingCurve(QEasingCurve::InCubic);
    m_slide->setStartValue(pos());
    m_slide->setEndValue(QPoint(x(), -height() - 12)); // clear of its shadow
    m_slide->start();
}

bool WizardReminderCard::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes seen while a slide runs are skipped so followWindow does not jump the card out of
    // its animated position; the width then waits for the next resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_slide->state() != QAbstractAnimation::Running)
        followWindow();
    return RoundedBox::eventFilter(watched, event);
}

void WizardReminderCard::showEvent(QShowEvent *event)
{
    RoundedBox::showEvent(event);
    // Raising on every show keeps the card above content added to the window after it was made.
    raise();
}

// Width is the window's less 80 on each side, with a floor of 200, centred; height is what the
// layout needs at that width, using height-for-width when the wrapped hint supports it. E.g. an
// 800-wide window gives a 640-wide card at x = 80; a 300-wide window gives 200 at x = 50.
void WizardReminderCard::followWindow()
{
    const QWidget *window = parentWidget();
    const int width = std::max(200, window->width() - 2 * sideInset);
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                     : layout()->totalSizeHint().height();
    setGeometry((window->width() - width) / 2, topInset, width, height);
}
