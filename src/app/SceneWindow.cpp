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
    resize(defaultSize.expandedTo(minimumSizeHint()));
}

void SceneWindow::closeEvent(QCloseEvent *event)
{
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

bool SceneWindow::restoreSavedGeometry(const QByteArray &saved, const QRect &available)
{
    if (saved.isEmpty() || !restoreGeometry(saved))
        return false;
    const QRect fitted = fittedInto(geometry(), available, minimumSizeHint().expandedTo(minimumSize()));
    if (fitted != geometry())
        setGeometry(fitted);
    return true;
}
