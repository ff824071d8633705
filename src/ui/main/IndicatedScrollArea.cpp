#include "IndicatedScrollArea.h"

#include "ScrollIndicator.h"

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
        m_containerHeight = std::max(1, m_scroll->viewport()->height());
        m_contentHeight = m_scroll->widget() ? std::max(1, m_scroll->widget()->height()) : 1;
        updateIndicator();
    }
    return QWidget::eventFilter(watched, event);
}

void IndicatedScrollArea::updateIndicator()
{
    m_indicator->setGeometryValues(m_containerHeight, m_contentHeight, m_scrollOffset);
}
