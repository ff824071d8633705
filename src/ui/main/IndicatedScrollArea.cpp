/*
 * Wraps a frameless QScrollArea that has its bars hidden, with a ScrollIndicator beside it. The
 * indicator's three inputs are cached here: the offset comes from the hidden vertical bar's
 * valueChanged, and both heights come from resize events filtered on the viewport and on the
 * content. The content height only follows once setContent has installed the filter.
 */
#include "IndicatedScrollArea.h"

#include "ScrollIndicator.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

IndicatedScrollArea::IndicatedScrollArea(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_indicator(new ScrollIndicator(this))
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Tab goes to the controls inside, which scroll into sight.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // The hidden bars still hold the scroll value that the indicator and rise() read.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        m_scrollOffset = value;
        updateIndicator();
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_scroll, 1);
    auto *track = new QVBoxLayout;
    track->setContentsMargins(3, 4, 3, 4);
    track->addWidget(m_indicator);
    row->addLayout(track);
}

void IndicatedScrollArea::setContent(QWidget *content)
{
    m_scroll->setWidget(content);
    content->installEventFilter(this);
}

bool IndicatedScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        const qreal before = m_containerHeight;
        // Both heights are re-read when either widget resizes, and each is kept at least 1, even
        // with a zero-high viewport or no content.
        m_containerHeight = std::max(1, m_scroll->viewport()->height());
        m_contentHeight = m_scroll->widget() ? std::max(1, m_scroll->widget()->height()) : 1;
        // Only growth of the viewport rises; a resize of the content never does.
        if (m_risesWhenGrown && watched == m_scroll->viewport() && m_containerHeight > before)
            rise();
        updateIndicator();
    }
    return QWidget::eventFilter(watched, event);
}

void IndicatedScrollArea::rise()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    int offset = 0;
    QWidget *focused = QApplication::focusWidget();
    if (focused && m_scroll->widget() && m_scroll->widget()->isAncestorOf(focused)) {
        const int bottom = focused->mapTo(m_scroll->widget(), QPoint(0, focused->height())).y();
        // Example: a focused field whose bottom lies at 500 in content coordinates, in a 300-high
        // viewport, gives an offset of 208. With no focused control inside, the offset stays 0,
        // which is the top.
        offset = std::max(0, bottom + 8 - m_scroll->viewport()->height());
    }
    // This only ever scrolls up: a view already above the offset is left where it is.
    if (offset < bar->value())
        bar->setValue(offset);
}

void IndicatedScrollArea::updateIndicator()
{
    m_indicator->setGeometryValues(m_containerHeight, m_contentHeight, m_scrollOffset);
}
