#include "Sheet.h"

#include "ReadingOrder.h"
#include "Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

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
    QDialog::setVisible(visible);
    if (visible)
        placeInitialFocus();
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
    return ReadingOrder::moveFocus(ReadingOrder::tabStops(this), next) || QDialog::focusNextPrevChild(next);
}
