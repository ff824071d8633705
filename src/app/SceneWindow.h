#pragma once
// A top-level window of the application holding one root view, edge to
// edge. The window deletes itself, and its view, when closed.

#include <QByteArray>
#include <QRect>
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

    // Puts the window where `saved` (saveGeometry()) says, then moves and
    // shrinks it as needed so that it lies within `available` (the screen's
    // free area), never below its minimum size. Returns false, changing
    // nothing, when `saved` is empty or unreadable.
    bool restoreSavedGeometry(const QByteArray &saved, const QRect &available);
    // `wanted` moved (and, when larger, shrunk, but not below `minimum`) to lie
    // within `available`; an invalid `available` leaves it as it is.
    static QRect fittedInto(const QRect &wanted, const QRect &available, const QSize &minimum);

signals:
    // A close was accepted; the window still has its geometry.
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *m_content;
    CloseGuard m_closeGuard;
};
