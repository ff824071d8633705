#pragma once
// A scroll area of the main window's columns: no platform scroll bars, and
// beside it the window's thin scroll indicator in a 10-wide track (padded 4
// above and below). The indicator follows the visible height, the content
// height and the scroll offset whenever one of them changes.

#include <QWidget>

class QScrollArea;
class ScrollIndicator;

class IndicatedScrollArea : public QWidget
{
    Q_OBJECT
public:
    explicit IndicatedScrollArea(QWidget *parent = nullptr);

    // The scrolling content (owned from now on).
    void setContent(QWidget *content);
    // When the visible height grows (the window was made larger), scroll
    // back up as far as the control that has focus allows: to the top, or
    // just so far that the focused control stays in sight.
    void setRisesWhenGrown(bool rises) { m_risesWhenGrown = rises; }

    QScrollArea *scrollArea() const { return m_scroll; }
    ScrollIndicator *indicator() const { return m_indicator; }
    qreal scrollOffset() const { return m_scrollOffset; }
    qreal contentHeight() const { return m_contentHeight; }
    qreal containerHeight() const { return m_containerHeight; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateIndicator();
    void rise();

    QScrollArea *m_scroll;
    ScrollIndicator *m_indicator;
    qreal m_scrollOffset = 0;
    qreal m_contentHeight = 1;
    qreal m_containerHeight = 1;
    bool m_risesWhenGrown = false;
};
