#include "Sheet.h"

#include "ControlHold.h"
#include "ReadingOrder.h"
#include "Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>

#include <utility>

namespace {

constexpr char closeButtonProperty[] = "sheetCloseButton";

bool isReturn(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
           && !(event->modifiers() & ~Qt::KeypadModifier);
}

void clearDefault(QPushButton *button)
{
    button->setAutoDefault(false);
    button->setDefault(false);
}

} // namespace

Sheet::Sheet(QWidget *parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::background());
    setPalette(p);
    // Key presses reach a focused button before the sheet sees them, so the
    // sheet watches them on their way in: every button inside it, there when
    // it opened or added later, is covered.
    qApp->installEventFilter(this);
}

Sheet::~Sheet()
{
    releaseWindow();
}

void Sheet::holdWindow()
{
    m_hold.hold(this);
}

void Sheet::releaseWindow()
{
    m_hold.release();
}

void Sheet::setInitialFocus(QWidget *widget)
{
    m_initialFocus = widget;
}

void Sheet::markCloseButton(QWidget *button)
{
    button->setProperty(closeButtonProperty, true);
}

QSize Sheet::firstSize(QSize wanted, QSize minimum, QSize available)
{
    if (available.isEmpty())
        return wanted;
    return QSize(qMax(minimum.width(), qMin(wanted.width(), available.width())),
                 qMax(minimum.height(), qMin(wanted.height(), available.height())));
}

void Sheet::setVisible(bool visible)
{
    if (visible && !m_shownOnce && !isVisible()) {
        m_shownOnce = true;
        // The first size, before the dialog places itself over its window.
        QScreen *where = parentWidget() ? parentWidget()->screen() : screen();
        if (where) {
            const QSize capped = firstSize(size(), minimumSize(), where->availableGeometry().size());
            if (capped != size())
                resize(capped);
        }
    }
    if (visible)
        holdWindow();
    QDialog::setVisible(visible);
    if (visible)
        placeInitialFocus();
    else
        releaseWindow();
}

void Sheet::placeInitialFocus()
{
    QWidget *current = focusWidget();
    const bool onClose = current && current->property(closeButtonProperty).toBool();
    if (current && current != this && !onClose && !m_initialFocus)
        return;
    QWidget *target = m_initialFocus && m_initialFocus->isVisibleTo(this) && m_initialFocus->isEnabled()
                          ? m_initialFocus.data()
                          : nullptr;
    if (!target) {
        for (QWidget *stop : ReadingOrder::tabStops(this)) {
            if (!stop->property(closeButtonProperty).toBool()) {
                target = stop;
                break;
            }
        }
    }
    if (target && target != current)
        target->setFocus(Qt::OtherFocusReason);
    // On a short screen the body scrolls: the control with focus is in
    // sight, so Space never changes something unseen.
    QWidget *focus = target ? target : current;
    for (QWidget *p = focus ? focus->parentWidget() : nullptr; p && p != this; p = p->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(p);
        if (area && area->widget() && area->widget()->isAncestorOf(focus)) {
            if (QLayout *layout = area->widget()->layout())
                layout->activate();
            area->ensureWidgetVisible(focus, 0, 8);
        }
    }
}

void Sheet::showEvent(QShowEvent *event)
{
    for (QPushButton *button : findChildren<QPushButton *>())
        clearDefault(button);
    QDialog::showEvent(event);
}

bool Sheet::eventFilter(QObject *watched, QEvent *event)
{
    // A focused push button presses itself on Return when it counts as a
    // dialog's default; inside a sheet it never does.
    if (event->type() == QEvent::KeyPress && isReturn(static_cast<QKeyEvent *>(event))) {
        if (auto *button = qobject_cast<QAbstractButton *>(watched); button && isAncestorOf(button))
            return true;
    } else if (event->type() == QEvent::FocusIn) {
        // Nor does a push button added later look like the default one.
        if (auto *button = qobject_cast<QPushButton *>(watched); button && isAncestorOf(button))
            clearDefault(button);
    }
    return QDialog::eventFilter(watched, event);
}

void Sheet::keyPressEvent(QKeyEvent *event)
{
    // Return that no child took (a text field passes it on) would press the
    // default button; it presses nothing.
    if (isReturn(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool Sheet::focusNextPrevChild(bool next)
{
    const QList<QWidget *> stops = ReadingOrder::tabStops(this);
    // The control with focus was disabled or hidden (RUN NOW once the
    // estimate finds the destination gone): focus goes to its neighbour in
    // reading order, the next stop after its place or else the one before
    // it, never to the header's "✕" as the first stop of all.
    QWidget *focus = QApplication::focusWidget();
    if (focus && isAncestorOf(focus) && !stops.contains(focus) && !stops.isEmpty()) {
        const QRect place(focus->mapTo(this, QPoint(0, 0)), focus->size());
        const auto after = [&](QWidget *stop) {
            const QRect at(stop->mapTo(this, QPoint(0, 0)), stop->size());
            const bool sameLine = at.center().y() >= place.top() && at.center().y() <= place.bottom();
            return sameLine ? at.left() > place.left() : at.top() > place.top();
        };
        QWidget *target = nullptr;
        for (QWidget *stop : stops) {
            if (!stop->property(closeButtonProperty).toBool() && after(stop)) {
                target = stop;
                break;
            }
        }
        for (qsizetype i = stops.size() - 1; !target && i >= 0; --i) {
            if (!stops.at(i)->property(closeButtonProperty).toBool())
                target = stops.at(i);
        }
        if (target) {
            target->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return ReadingOrder::moveFocus(stops, next) || QDialog::focusNextPrevChild(next);
}
