#pragma once
// The guided tour: a dimmed layer over the whole main window with one card at
// a time that explains a region of the window. The overlay is a child of the
// window it covers and follows its size. The card's centre sits at the item's
// point (fractions of the overlay's width and height), moved only as far as
// it takes to keep the whole card `edgeMargin` inside the window and clear of
// "Skip Tour ✕"; a change of step glides it there over 0.25 s. "Skip Tour ✕"
// stands as far right as it goes on the line of the bar given to
// keepClearOf() (the window's header), or on the line below it, where it
// covers no control of the window and nothing the bar shows.
//
// The window owns the step and the showing: the overlay reports
// stepChanged(step) for "← Back" and "Next →" and dismissed() for a click on
// the dimmed backdrop, "Skip Tour ✕", Esc and "Got it!" on the last item; it
// never changes the step when it asks to be dismissed. A click on the card
// outside its buttons does nothing.
//
// Until it is closed the tour holds the keyboard of its window, whether it
// is shown yet or not: focus stays on its three buttons (Tab and Shift+Tab
// go round "Next →", "← Back" and "Skip Tour ✕"; focus that lands anywhere
// else in the window, after a sheet closed or the window was activated, comes
// back to them), Space and Return press the button with focus, Esc ends the
// tour wherever focus stands, and no key reaches a control or a shortcut
// behind the backdrop. For as long, every other part of the window is held
// (ControlHold): an assistive tool can read the controls behind the backdrop
// but not press, toggle or focus them, while they look as they did; closing
// the tour gives each back as it is then. Main thread only.

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <QList>

class FlatButton;
class QKeyEvent;
class QLabel;
class QPropertyAnimation;

class UITourOverlay : public QWidget
{
    Q_OBJECT
public:
    enum class ArrowEdge { top, leading, bottom, trailing };

    struct TourItem {
        QString title;
        QString description; // two lines joined by one line break
        QString icon;        // symbol name
        QPointF position;    // the card's centre, as fractions of the overlay
        ArrowEdge arrowEdge; // kept with each item; no arrow is drawn
    };

    // The six stops of the tour, in order.
    static QList<TourItem> tourItems();

    static constexpr int cardWidth = 300;
    static constexpr int edgeMargin = 16;

    // Covers `window` (its whole rect, above its other children) at `step`.
    UITourOverlay(QWidget *window, int step = 0, const QList<TourItem> &items = tourItems());
    ~UITourOverlay() override;

    int step() const { return m_step; }
    // Shows item `step`; an index outside the items shows no card.
    void setStep(int step);
    const QList<TourItem> &items() const { return m_items; }

    // Where the card's centre belongs for the current step and size.
    QPointF cardCentreTarget() const;
    // Where the card of `height` goes: its centre at cardCentreTarget(),
    // kept inside the window and clear of "Skip Tour ✕".
    QRect cardGeometryTarget(int height) const;
    // Keeps "Skip Tour ✕" below `bar` (a child of the covered window).
    void keepClearOf(QWidget *bar);
    QWidget *skipButton() const;
    QWidget *card() const { return m_card; }
    // The buttons Tab goes round, in order: "Next →" (or "Got it!"),
    // "← Back" while shown, "Skip Tour ✕".
    QList<QWidget *> keyboardStops() const;

    // The card's actions, as its buttons do them.
    void advanceTour();
    void goBack();

signals:
    void stepChanged(int step);
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void followWindow();
    void followLayout();
    // Where the window's controls stand, and what the bar shows.
    QList<QRect> occupied() const;
    QPoint skipPlace() const;
    void refreshCard(bool animate);
    void placeCard(bool animate);
    bool validStep() const { return m_step >= 0 && m_step < m_items.size(); }
    bool holdsKeysOf(QObject *receiver) const;
    bool takeKey(QWidget *receiver, QKeyEvent *key);
    // Puts focus back on the button that last had it (at first "Next →")
    // when it stands anywhere else in the window.
    void pullFocusIn();
    void cycleFocus(bool next);
    // Holds `part` of the window (not the tour, nor a window of its own).
    void holdPart(QWidget *part);
    void releaseWindow();

    QList<TourItem> m_items;
    int m_step;
    bool m_pressedOnBackdrop = false;
    bool m_closed = false;
    bool m_pullQueued = false;
    bool m_followQueued = false;

    QWidget *m_card;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_description;
    QLabel *m_counter;
    FlatButton *m_back;
    FlatButton *m_accent;
    FlatButton *m_skip;
    QPointer<QWidget> m_clearOf;
    QPointer<QWidget> m_lastStop;
    QList<QPointer<QWidget>> m_held;
    QPropertyAnimation *m_move;
};
