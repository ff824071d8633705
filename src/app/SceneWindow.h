#pragma once
// A top-level window of the application holding one root view, edge to
// edge. The window deletes itself, and its view, when closed.

#include <QByteArray>
#include <QMargins>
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

    // Opens the window centred in `available` (the screen's free area) at
    // its present size, shrunk as needed so that the window and its frame
    // (title bar and borders) lie within that area. The frame is known only
    // once the window is on the screen: from then on, the first time it is,
    // the window is fitted again with it.
    void placeIn(const QRect &available);
    // The content geometry of a window whose content wants `wanted` and
    // whose frame adds `frame`: centred in `available`, frame included,
    // shrunk to fit it, but not below `minimum`.
    static QRect placedIn(const QSize &wanted, const QRect &available, const QSize &minimum, const QMargins &frame);

signals:
    // A close was accepted; the window still has its geometry.
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QSize leastSize() const;
    // The window frame's width on each side; none before the window is on
    // the screen (or where it has no frame).
    QMargins frame() const;
    // Fits the window and its frame into the screen's free area once the
    // frame is known; true when done (or nothing is left to do).
    bool fitFrame();

    QWidget *m_content;
    CloseGuard m_closeGuard;
    QRect m_fitInto;
};
