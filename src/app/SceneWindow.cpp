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
}
