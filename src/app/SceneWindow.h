#pragma once
// A top-level window of the application holding one root view, edge to
// edge. The window deletes itself, and its view, when closed.

#include <QWidget>

#include <functional>

class SceneWindow : public QWidget
{
    Q_OBJECT
public:
    // Takes ownership of `content`.
    SceneWindow(const QString &title, QWidget *content, const QSize &defaultSize);

    QWidget *content() const { return m_content; }

    // Asked on every close; a close it answers false for is refused. None
    // by default.
    using CloseGuard = std::function<bool()>;
    void setCloseGuard(CloseGuard guard) { m_closeGuard = std::move(guard); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *m_content;
    CloseGuard m_closeGuard;
};
