#pragma once
// A top-level window of the application holding one root view, edge to
// edge. The window deletes itself, and its view, when closed.

#include <QWidget>

class SceneWindow : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of `content`.
    SceneWindow(const QString &title, QWidget *content, const QSize &defaultSize);

    QWidget *content() const { return m_content; }

private:
    QWidget *m_content;
};
