/*
 * Holds one view edge to edge in a top-level window that deletes itself on close, refuses any
 * close its guard denies, and keeps the window within the screen's free area. placeIn and
 * restoreSavedGeometry fit the window at once without its frame and remember the area in
 * m_fitInto. Until the frame is known, event() retries fitFrame on each show, move, resize or
 * activation. Once it is known, fitFrame fits once more with the frame added and clears m_fitInto,
 * which ends the retries.
 */
#include "SceneWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

SceneWindow::SceneWindow(const QString &title, QWidget *content, const QSize &defaultSize)
    : QWidget(nullptr, Qt::Window)
    , m_content(content)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    // Starts at the default size, but never smaller than the content's minimum size hint.
    resize(defaultSize.expandedTo(minimumSizeHint()));
}

void SceneWindow::closeEvent(QCloseEvent *event)
{
    // The guard is asked before the base handler, so a refused close neither reaches it nor emits
    // closing().
    if (m_closeGuard && !m_closeGuard()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closing();
}

QRect SceneWindow::fittedInto(const QRect &wanted, const QRect &available, const QSize &minimum)
{
    if (!available.isValid() || !wanted.isValid())
        return wanted;
    QSize size = wanted.size().boundedTo(available.size()).expandedTo(minimum);
    QRect fitted(wanted.topLeft(), size);
    // Right and bottom are pulled in before left and top. When the minimum is larger than the
    // area, the top-left edge therefore ends up inside it, e.g. a 800 wide window at x=1500 in a
    // 1920 wide area moves to x=1120.
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

QSize SceneWindow::leastSize() const
{
    return minimumSizeHint().expandedTo(minimumSize());
}

bool SceneWindow::restoreSavedGeometry(const QByteArray &saved, const QRect &available)
{
    if (saved.isEmpty() || !restoreGeometry(saved))
        return false;
    const QRect fitted = fittedInto(geometry(), available, leastSize());
    if (fitted != geometry())
        setGeometry(fitted);
    // The frame, too, once it is known.
    m_fitInto = available;
    return true;
}

QRect SceneWindow::placedIn(const QSize &wanted, const QRect &available, const QSize &minimum, const QMargins &frame)
{
    if (!available.isValid())
        return QRect(QPoint(0, 0), wanted);
    // The frame is taken off the area first, so that frame plus content fits. E.g. a 1920x1040
    // area with 1px sides and a 30px title bar leaves 1918x1009 of room.
    const QSize room = available.size().shrunkBy(frame);
    const QSize size = wanted.boundedTo(room).expandedTo(minimum);
    QRect outer(QPoint(0, 0), size.grownBy(frame));
    outer.moveCenter(available.center());
    // A window larger than the screen keeps its title bar on it.
    outer.moveLeft(qMax(outer.left(), available.left()));
    outer.moveTop(qMax(outer.top(), available.top()));
    return outer.marginsRemoved(frame);
}

void SceneWindow::placeIn(const QRect &available)
{
    m_fitInto = available;
    setGeometry(placedIn(size(), available, leastSize(), frame()));
}

QMargins SceneWindow::frame() const
{
    // Before the window is on the screen both rectangles are equal, so every margin is zero.
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool SceneWindow::fitFrame()
{
    if (!m_fitInto.isValid())
        return true;
    const QMargins around = frame();
    // m_fitInto is kept here so that a later event tries again.
    if (around.isNull())
        return false; // the frame is not known yet
    const QRect inner = geometry();
    const QRect fitted =
        fittedInto(inner.marginsAdded(around), m_fitInto, leastSize().grownBy(around)).marginsRemoved(around);
    // Cleared before setGeometry, whose own move and resize events would otherwise run fitFrame
    // again from event().
    m_fitInto = QRect();
    if (fitted != inner)
        setGeometry(fitted);
    return true;
}

bool SceneWindow::event(QEvent *event)
{
    // The base handler runs first so that the geometry and frame read by fitFrame are already
    // updated.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
        if (m_fitInto.isValid() && isVisible())
            fitFrame();
        break;
    default:
        break;
    }
    return handled;
}
