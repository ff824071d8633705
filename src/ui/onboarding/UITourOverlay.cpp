/*
 * Dims the whole window and walks through a list of stops, one card per step, each centred at a
 * fraction of the overlay's size, with a "Skip Tour ✕" button placed clear of the window's
 * controls. While it is up, an application-wide event filter swallows the window's keys or routes
 * them to the card's buttons, focus is pulled back into the card, and the window's direct child
 * widgets, including any added later, are held through ControlHold. A resize of the window, or a
 * move, resize or show of the bar given to keepClearOf, re-places the button and card at once and
 * again after layout. Back and Next emit stepChanged; Escape, skip, "Got it!" and a backdrop tap
 * emit dismissed; closing sets m_closed and releases every held part.
 */
#include "UITourOverlay.h"

#include "Animations.h"
#include "Color.h"
#include "ControlHold.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "ReadingOrder.h"
#include "Theme.h"
#include "WizardComponents.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The card: a dark rounded box with a faint accent outline. It takes every
// click on itself, so none reaches the backdrop behind it.
class TourCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Accent outline at 40% opacity over the near-black fill.
        QColor outline = Color(QStringLiteral("F5C518"));
        outline.setAlphaF(0.4f);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Color(QStringLiteral("111111")));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    // Accepting both keeps them from propagating to the overlay, whose release handler would
    // otherwise count a click on the card as a backdrop tap and dismiss the tour.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

// Each position is the card's centre as fractions of the overlay's width and height: {0.13, 0.25}
// in a 1000×800 window puts it at (130, 200) before clamping inside the margin.
QList<UITourOverlay::TourItem> UITourOverlay::tourItems()
{
    return {
        {QStringLiteral("Sources"),
         QStringLiteral("Add your photo folders here.\nLocal drives, external drives, or NAS network shares."),
         QStringLiteral("folder.fill"), {0.13, 0.25}, ArrowEdge::leading},
        {QStringLiteral("Destination"),
         QStringLiteral("Where sorted photos go.\nBrindell creates Year/Month folders automatically."),
         QStringLiteral("folder.badge.plus"), {0.13, 0.45}, ArrowEdge::leading},
        {QStringLiteral("Config"),
         QStringLiteral("Your current settings at a glance.\nNaming style, conflict handling, NAS mode, and more."),
         QStringLiteral("gearshape"), {0.13, 0.65}, ArrowEdge::leading},
        {QStringLiteral("DRY RUN & SORT PHOTOS"),
         QStringLiteral("Start here! DRY RUN previews everything\nwithout touching files. Sort Photos does the real "
                        "sort."),
         QStringLiteral("play.fill"), {0.5, 0.4}, ArrowEdge::top},
        {QStringLiteral("Dashboard"),
         QStringLiteral("Live stats while running:\nfiles processed, speed, ETA, and progress."),
         QStringLiteral("chart.bar.fill"), {0.5, 0.15}, ArrowEdge::top},
        {QStringLiteral("Log & Options"),
         QStringLiteral("Activity log below the file plan shows all that happens.\nOptions on the right for fine-tuning."),
         QStringLiteral("doc.text"), {0.85, 0.4}, ArrowEdge::trailing},
    };
}

// A step outside the item list is allowed: the card stays hidden and only the skip button is a
// stop.
UITourOverlay::UITourOverlay(QWidget *window, int step, const QList<TourItem> &items)
    : QWidget(window)
    , m_items(items)
    , m_step(step)
    , m_card(new TourCard(this))
    , m_move(new QPropertyAnimation(m_card, "pos", this))
{
    setAccessibleName(tr("Guided tour"));
    // The backdrop paints its own translucent fill, so no opaque background is drawn first.
    setAttribute(Qt::WA_NoSystemBackground);

    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setBlurRadius(20);
    shadow->setOffset(0, 8);
    m_card->setGraphicsEffect(shadow);
    m_card->setFixedWidth(cardWidth);
    m_card->setAccessibleName(tr("Tour stop"));

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_icon = new QLabel;
    m_icon->setFixedSize(16, 16);
    titleRow->addWidget(m_icon);
    m_title = Wizard::label(QString(), Theme::mono(14, Theme::heavy), Color(QStringLiteral("E8E8E0")), true);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);
    m_description = Wizard::label(QString(), Theme::mono(11), Color(QStringLiteral("B0B0A8")), true);
    column->addWidget(m_description);
    auto *buttons = new QHBoxLayout;
    m_counter = Wizard::label(QString(), Theme::mono(9), Color(QStringLiteral("555550")));
    buttons->addWidget(m_counter);
    buttons->addStretch(1);
    m_back = Wizard::textButton(QStringLiteral("← Back"), Theme::mono(11), QStringLiteral("707068"), 4, 4);
    connect(m_back, &FlatButton::clicked, this, &UITourOverlay::goBack);
    buttons->addWidget(m_back);
    m_accent = Wizard::accentButton(QStringLiteral("Next →"), 12, 14, 6);
    connect(m_accent, &FlatButton::clicked, this, &UITourOverlay::advanceTour);
    buttons->addWidget(m_accent);
    column->addLayout(buttons);

    m_skip = Wizard::textButton(QStringLiteral("Skip Tour ✕"), Theme::mono(10, Theme::medium), QStringLiteral("555550"), 8, 8);
    // Parented to the overlay rather than the card, so it keeps its place whatever step is shown.
    m_skip->setParent(this);
    connect(m_skip, &FlatButton::clicked, this, &UITourOverlay::dismissed);
    // With no valid step the card is hidden, so the skip button is the only stop focus can return
    // to.
    m_lastStop = validStep() ? m_accent : m_skip;

    // Every event passes here first: the keys of the window wherever focus
    // stands, and the window's and the header's resizes and moves.
    qApp->installEventFilter(this);
    // Tracks the last stop that had focus; a move to anything else in the same window queues a
    // single pull back, and m_pullQueued folds several changes into one.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || m_closed)
            return;
        if (keyboardStops().contains(now)) {
            m_lastStop = now;
            return;
        }
        // Pulled back once the focus change in hand is over.
        if (now->window() == this->window() && !m_pullQueued) {
            m_pullQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_pullQueued = false;
                pullFocusIn();
            }, Qt::QueuedConnection);
        }
    });
    // The window's other parts stay as they are but take no action while
    // the tour is up, whether it is shown yet or not.
    for (QObject *child : window->children()) {
        if (child->isWidgetType())
            holdPart(static_cast<QWidget *>(child));
    }
    // Geometry first: the card's placement below reads the overlay's size and the skip button's
    // geometry.
    followWindow();
    raise();
    refreshCard(false);
}

UITourOverlay::~UITourOverlay()
{
    releaseWindow();
}

void UITourOverlay::holdPart(QWidget *part)
{
    // Parts already held by someone else are left alone and not recorded, so releaseWindow never
    // releases a hold this overlay did not make.
    if (m_closed || part == this || part->isWindow() || ControlHold::isHeld(part))
        return;
    ControlHold::hold(part);
    if (ControlHold::isHeld(part))
        m_held.append(part);
}

void UITourOverlay::releaseWindow()
{
    // Emptying the list first makes a second call, as from the destructor after closeEvent, do
    // nothing; QPointer skips parts deleted meanwhile.
    const QList<QPointer<QWidget>> held = std::exchange(m_held, {});
    for (const QPointer<QWidget> &part : held) {
        if (part)
            ControlHold::release(part);
    }
}

void UITourOverlay::followWindow()
{
    setGeometry(parentWidget()->rect());
    m_skip->adjustSize();
    m_skip->move(skipPlace());
}

// The first resize arrives before the window lays out its controls, so a queued check runs
// afterwards; m_followQueued folds repeated resizes into one check, which moves the button and
// card only if the button's place has changed.
void UITourOverlay::followLayout()
{
    // The window lays its controls out after the resize that got here first.
    if (m_followQueued)
        return;
    m_followQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_followQueued = false;
        const QPoint skip = skipPlace();
        if (skip == m_skip->pos())
            return;
        m_skip->move(skip);
        if (validStep())
            placeCard(false);
    }, Qt::QueuedConnection);
}

// Rectangles in window coordinates of visible, non-empty widgets that take focus or are buttons,
// plus, inside the bar, every widget with no visible widget children; the overlay and its own
// children never count.
QList<QRect> UITourOverlay::occupied() const
{
    QList<QRect> taken;
    QWidget *window = parentWidget();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w == this || isAncestorOf(w) || !w->isVisible() || w->size().isEmpty())
            continue;
        const bool control = w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton *>(w);
        // Of the bar, also what it shows (its name, its status pill).
        const bool shownOnBar = m_clearOf && m_clearOf->isAncestorOf(w)
                                && !std::any_of(w->children().cbegin(), w->children().cend(), [](QObject *child) {
                                       return child->isWidgetType() && static_cast<QWidget *>(child)->isVisible();
                                   });
        if (control || shownOnBar)
            taken.append(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
    }
    return taken;
}

// Each line is scanned right to left in 4-pixel steps, from 12 pixels off the right edge down to x
// = 12, for the first spot whose rectangle, grown by 4 pixels, meets nothing occupied. Width 1000
// and button width 100 give right = 888, then 884, 880, and so on. With no free spot it falls back
// to the right-hand position on the last line.
QPoint UITourOverlay::skipPlace() const
{
    const QSize size = m_skip->size();
    const QList<QRect> taken = occupied();
    const auto free = [&taken, size](QPoint at) {
        const QRect place = QRect(at, size).adjusted(-4, -4, 4, 4);
        return std::none_of(taken.cbegin(), taken.cend(), [&place](const QRect &r) { return r.intersects(place); });
    };
    // On the bar's own line where it has room, else on the line below it;
    // without a bar, at the top.
    QList<int> lines;
    if (m_clearOf && m_clearOf->isVisible()) {
        const QRect bar(m_clearOf->mapTo(parentWidget(), QPoint(0, 0)), m_clearOf->size());
        if (bar.height() >= size.height())
            lines << bar.top() + (bar.height() - size.height()) / 2;
        lines << bar.bottom() + 1 + 8;
    } else {
        lines << 12;
    }
    const int right = width() - 12 - size.width();
    for (int y : lines) {
        for (int x = right; x >= 12; x -= 4) {
            if (free(QPoint(x, y)))
                return {x, y};
        }
    }
    return {right, lines.last()};
}

void UITourOverlay::keepClearOf(QWidget *bar)
{
    m_clearOf = bar;
    followWindow();
    placeCard(false);
}

QWidget *UITourOverlay::skipButton() const
{
    return m_skip;
}

// Centres the card on the step's target, clamps it inside the margin, where the left and top edges
// win when the window is too small, then moves it just below the skip button's area, grown by 8
// pixels, if it overlaps and fits there, otherwise just to its left.
QRect UITourOverlay::cardGeometryTarget(int height) const
{
    const QPointF centre = cardCentreTarget();
    QRect card((centre - QPointF(cardWidth / 2.0, height / 2.0)).toPoint(), QSize(cardWidth, height));
    // Inside the window by the margin, as far as the window is large enough.
    const QRect room = rect().adjusted(edgeMargin, edgeMargin, -edgeMargin, -edgeMargin);
    card.moveLeft(qMax(room.left(), qMin(card.left(), room.right() + 1 - card.width())));
    card.moveTop(qMax(room.top(), qMin(card.top(), room.bottom() + 1 - card.height())));
    // Below "Skip Tour ✕" where the two would meet, else beside it.
    const QRect skip = m_skip->geometry().adjusted(-8, -8, 8, 8);
    if (card.intersects(skip)) {
        if (skip.bottom() + 1 + card.height() <= room.bottom() + 1)
            card.moveTop(skip.bottom() + 1);
        else
            card.moveRight(skip.left() - 1);
    }
    return card;
}

void UITourOverlay::setStep(int step)
{
    // Setting the current step again neither refreshes nor animates.
    if (step == m_step)
        return;
    m_step = step;
    refreshCard(true);
}

QPointF UITourOverlay::cardCentreTarget() const
{
    if (!validStep())
        return {};
    const QPointF &fraction = m_items.at(m_step).position;
    return {fraction.x() * width(), fraction.y() * height()};
}

void UITourOverlay::advanceTour()
{
    // Past the last stop there is no step to go to, so the tour is dismissed instead; stepChanged
    // carries the new index after the card shows it.
    if (m_step < m_items.size() - 1) {
        setStep(m_step + 1);
        emit stepChanged(m_step);
    } else {
        emit dismissed();
    }
}

void UITourOverlay::goBack()
{
    // No-op on the first stop or before it.
    if (m_step < 1)
        return;
    setStep(m_step - 1);
    emit stepChanged(m_step);
}

void UITourOverlay::refreshCard(bool animate)
{
    m_card->setVisible(validStep());
    if (!validStep())
        return;
    const TourItem &item = m_items.at(m_step);
    m_icon->setPixmap(IconRegistry::pixmap(item.icon, 16, Color(QStringLiteral("F5C518")), devicePixelRatioF()));
    m_title->setText(item.title);
    m_description->setText(item.description);
    // Counting from one: step 1 of six items reads "2 of 6".
    m_counter->setText(QStringLiteral("%1 of %2").arg(m_step + 1).arg(m_items.size()));
    m_counter->setAccessibleName(m_counter->text());
    // "← Back" goes on the first stop: its focus passes to "Next →" first,
    // never out of the card.
    if (m_step < 1 && m_back->hasFocus())
        m_accent->setFocus(Qt::OtherFocusReason);
    if (m_step < 1 && m_lastStop == m_back)
        m_lastStop = m_accent;
    m_back->setVisible(m_step >= 1);
    // The label's width changes between "Next →" and "Got it!", so the layout is told to size it
    // again.
    m_accent->setText(m_step < m_items.size() - 1 ? QStringLiteral("Next →") : QStringLiteral("Got it!"));
    m_accent->updateGeometry();
    placeCard(animate);
}

void UITourOverlay::placeCard(bool animate)
{
    // Activating first makes the height below reflect the new texts; the wrapped labels usually
    // give a height for the fixed width, else the size hint is used.
    m_card->layout()->activate();
    const int height = m_card->heightForWidth(cardWidth) > 0 ? m_card->heightForWidth(cardWidth)
                                                               : m_card->sizeHint().height();
    m_card->resize(cardWidth, height);
    const QPoint target = cardGeometryTarget(height).topLeft();
    // Stopped before the new target is set, so a move still running cannot finish at the old
    // place.
    m_move->stop();
    // A zero duration jumps straight to the target.
    const int duration = animate ? Animations::duration(250) : 0;
    if (duration <= 0) {
        m_card->move(target);
        return;
    }
    m_move->setDuration(duration);
    m_move->setEasingCurve(Animations::easeInOut());
    m_move->setStartValue(m_card->pos());
    m_move->setEndValue(target);
    m_move->start();
}

// Order is Next, Back when shown, then Skip; the card's buttons count only for a valid step.
QList<QWidget *> UITourOverlay::keyboardStops() const
{
    QList<QWidget *> stops;
    if (validStep()) {
        stops.append(m_accent);
        if (m_back->isVisibleTo(this))
            stops.append(m_back);
    }
    stops.append(m_skip);
    return stops;
}

void UITourOverlay::cycleFocus(bool next)
{
    const QList<QWidget *> stops = keyboardStops();
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    // Focus outside the stops returns to the last stop, or to the first when that one is not among
    // them; otherwise it wraps: with three stops, backwards from index 0 gives (0 + 2) % 3 = 2,
    // the skip button.
    const qsizetype to = at < 0 ? qMax<qsizetype>(0, stops.indexOf(m_lastStop))
                                : (at + (next ? 1 : stops.size() - 1)) % stops.size();
    stops.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool UITourOverlay::focusNextPrevChild(bool next)
{
    // Once closed, Tab and Backtab move focus as in any other widget.
    if (m_closed)
        return QWidget::focusNextPrevChild(next);
    // Hidden a moment (the window fades the tour in), the tour keeps the
    // focus where it stands rather than hand it on.
    if (isVisible())
        cycleFocus(next);
    // Returning true keeps Qt from moving focus on its own.
    return true;
}

void UITourOverlay::pullFocusIn()
{
    if (m_closed || !parentWidget()->isVisible())
        return;
    // The window's own focus widget, active or not: an inactive window hands
    // the keyboard to it once it is activated.
    const QList<QWidget *> stops = keyboardStops();
    // Already on a stop, focus stays where it is; a hidden Back button is no stop, so the fallback
    // becomes the first one.
    if (stops.contains(window()->focusWidget()))
        return;
    QWidget *to = stops.contains(m_lastStop.data()) ? m_lastStop.data() : stops.first();
    to->setFocus(Qt::OtherFocusReason);
}

bool UITourOverlay::holdsKeysOf(QObject *receiver) const
{
    if (m_closed || !receiver->isWidgetType())
        return false;
    // Covers every widget in the overlay's window, the tour's own buttons included.
    return static_cast<QWidget *>(receiver)->window() == window();
}

bool UITourOverlay::takeKey(QWidget *receiver, QKeyEvent *key)
{
    // No shortcut of the window fires while the tour is up: every key comes
    // here as a key press instead.
    if (key->type() == QEvent::ShortcutOverride) {
        key->accept();
        return true;
    }
    if (key->type() == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
        key->accept();
        // Only the first press dismisses; held-down repeats are taken but ignored.
        if (!key->isAutoRepeat())
            emit dismissed();
        return true;
    }
    key->accept();
    // A key meant for anything but the tour's buttons (a control behind the
    // backdrop, the card, the window) brings focus back and goes nowhere.
    if (!keyboardStops().contains(receiver)) {
        pullFocusIn();
        return true;
    }
    if (key->type() == QEvent::KeyPress) {
        switch (key->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            cycleFocus(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // One click per press; auto-repeat does not click again.
            if (!key->isAutoRepeat())
                static_cast<QAbstractButton *>(receiver)->click();
            return true;
        default:
            break;
        }
    }
    // Space presses the button with focus as buttons do; other keys do
    // nothing.
    return !(key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier);
}

bool UITourOverlay::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (holdsKeysOf(watched))
            return takeKey(static_cast<QWidget *>(watched), static_cast<QKeyEvent *>(event));
        return false;
    default:
        break;
    }
    // A part the window gains while the tour is up is held too, once it is
    // made.
    if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
        // Guarded: the child may be deleted or given another parent before the queued call runs.
        QPointer<QObject> child = static_cast<QChildEvent *>(event)->child();
        QMetaObject::invokeMethod(this, [this, child] {
            if (child && child->isWidgetType() && child->parent() == parentWidget())
                holdPart(static_cast<QWidget *>(child.data()));
        }, Qt::QueuedConnection);
    }
    const bool barMoved = watched == m_clearOf.data()
                          && (event->type() == QEvent::Resize || event->type() == QEvent::Move
                              || event->type() == QEvent::Show);
    // Re-placed at once so nothing lags during the resize, then once more after the window's
    // layout has run.
    if ((watched == parentWidget() && event->type() == QEvent::Resize) || barMoved) {
        followWindow();
        if (validStep())
            placeCard(false);
        followLayout();
    }
    return QWidget::eventFilter(watched, event);
}

void UITourOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Layout has run by now, so the button's place is checked again, and focus is moved into the
    // card.
    followLayout();
    pullFocusIn();
}

void UITourOverlay::closeEvent(QCloseEvent *event)
{
    // Set first so the focus handler, key filter and holdPart stop acting before the parts are
    // released.
    m_closed = true;
    releaseWindow();
    QWidget::closeEvent(event);
}

void UITourOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Black at alpha 179 of 255, about 70% dimming over the window.
    painter.fillRect(rect(), QColor(0, 0, 0, 179));
}

void UITourOverlay::mousePressEvent(QMouseEvent *event)
{
    // Only a left press arms a tap; any other press disarms it.
    m_pressedOnBackdrop = event->button() == Qt::LeftButton;
    event->accept();
}

void UITourOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs both the press and the release on the backdrop; presses on the card never reach
    // here.
    const bool tapped = m_pressedOnBackdrop && rect().contains(event->position().toPoint());
    m_pressedOnBackdrop = false;
    event->accept();
    if (tapped)
        emit dismissed();
}
