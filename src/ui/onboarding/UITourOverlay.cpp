#include "UITourOverlay.h"

#include "Animations.h"
#include "Color.h"
#include "FlatButton.h"
#include "IconRegistry.h"
#include "ReadingOrder.h"
#include "Theme.h"
#include "WizardComponents.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QVBoxLayout>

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
        QColor outline = Color(QStringLiteral("F5C518"));
        outline.setAlphaF(0.4f);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Color(QStringLiteral("111111")));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
};

} // namespace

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
         QStringLiteral("Live stats while running: files processed,\nspeed, ETA, and progress."),
         QStringLiteral("chart.bar.fill"), {0.5, 0.15}, ArrowEdge::top},
        {QStringLiteral("Log & Options"),
         QStringLiteral("Activity log below the file plan shows all\nthat happens. Options on the right for fine-tuning."),
         QStringLiteral("doc.text"), {0.85, 0.4}, ArrowEdge::trailing},
    };
}

UITourOverlay::UITourOverlay(QWidget *window, int step, const QList<TourItem> &items)
    : QWidget(window)
    , m_items(items)
    , m_step(step)
    , m_card(new TourCard(this))
    , m_move(new QPropertyAnimation(m_card, "pos", this))
{
    setAccessibleName(tr("Guided tour"));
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
    m_counter->setAccessibleName(tr("Tour stop number"));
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
    m_skip->setParent(this);
    connect(m_skip, &FlatButton::clicked, this, &UITourOverlay::dismissed);
    // Esc ends the tour wherever focus stands in the window (a shortcut of
    // a hidden overlay never fires).
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &UITourOverlay::dismissed);

    window->installEventFilter(this);
    followWindow();
    raise();
    refreshCard(false);
}

void UITourOverlay::followWindow()
{
    setGeometry(parentWidget()->rect());
    m_skip->adjustSize();
    int top = 12;
    if (m_clearOf && m_clearOf->isVisible())
        top = qMax(top, m_clearOf->mapTo(parentWidget(), QPoint(0, m_clearOf->height())).y() + 8);
    m_skip->move(width() - 12 - m_skip->width(), top);
}

void UITourOverlay::keepClearOf(QWidget *bar)
{
    m_clearOf = bar;
    if (bar)
        bar->installEventFilter(this);
    followWindow();
    placeCard(false);
}

QWidget *UITourOverlay::skipButton() const
{
    return m_skip;
}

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
    if (m_step < m_items.size() - 1) {
        setStep(m_step + 1);
        emit stepChanged(m_step);
    } else {
        emit dismissed();
    }
}

void UITourOverlay::goBack()
{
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
    m_counter->setText(QStringLiteral("%1 of %2").arg(m_step + 1).arg(m_items.size()));
    m_back->setVisible(m_step >= 1);
    m_accent->setText(m_step < m_items.size() - 1 ? QStringLiteral("Next →") : QStringLiteral("Got it!"));
    m_accent->updateGeometry();
    placeCard(animate);
}

void UITourOverlay::placeCard(bool animate)
{
    m_card->layout()->activate();
    const int height = m_card->heightForWidth(cardWidth) > 0 ? m_card->heightForWidth(cardWidth)
                                                               : m_card->sizeHint().height();
    m_card->resize(cardWidth, height);
    const QPoint target = cardGeometryTarget(height).topLeft();
    m_move->stop();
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

bool UITourOverlay::focusNextPrevChild(bool next)
{
    // Tab stays on the tour's own buttons, in reading order.
    return ReadingOrder::moveFocus(ReadingOrder::tabStops(this), next) || QWidget::focusNextPrevChild(next);
}

bool UITourOverlay::eventFilter(QObject *watched, QEvent *event)
{
    const bool barMoved = watched == m_clearOf.data()
                          && (event->type() == QEvent::Resize || event->type() == QEvent::Move
                              || event->type() == QEvent::Show);
    if ((watched == parentWidget() && event->type() == QEvent::Resize) || barMoved) {
        followWindow();
        if (validStep())
            placeCard(false);
    }
    return QWidget::eventFilter(watched, event);
}

void UITourOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Keyboard use starts on the card's accent button (Space presses it).
    if (validStep())
        m_accent->setFocus(Qt::OtherFocusReason);
    else
        m_skip->setFocus(Qt::OtherFocusReason);
}

void UITourOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 179));
}

void UITourOverlay::mousePressEvent(QMouseEvent *event)
{
    m_pressedOnBackdrop = event->button() == Qt::LeftButton;
    event->accept();
}

void UITourOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tapped = m_pressedOnBackdrop && rect().contains(event->position().toPoint());
    m_pressedOnBackdrop = false;
    event->accept();
    if (tapped)
        emit dismissed();
}
