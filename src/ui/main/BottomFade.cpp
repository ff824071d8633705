/*
 * Paints a gradient strip and keeps it pinned to its parent's bottom edge by watching the parent's
 * resize events.
 */
#include "BottomFade.h"

#include "Theme.h"

#include <QEvent>
#include <QPainter>

BottomFade::BottomFade(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(28);
    // A parent is required. Filtering its events lets each resize move the strip.
    parent->installEventFilter(this);
    place();
}

bool BottomFade::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void BottomFade::place()
{
    const QWidget *over = parentWidget();
    setGeometry(0, over->height() - height(), over->width(), height());
    // Raising on every placement puts the strip back above siblings created after it.
    raise();
}

void BottomFade::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    QColor clear = Theme::panel();
    clear.setAlphaF(0);
    QColor solid = Theme::panel();
    solid.setAlphaF(0.95);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, solid);
    painter.fillRect(rect(), gradient);
}
