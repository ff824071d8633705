/*
 * Lays out the right column: a scroll area holding the padded toolbar block and the Options panel,
 * then a divider and the statistics section fixed below it. A BottomFade floats over the scroll
 * area's lower edge. On every viewport resize it is moved back to the bottom and raised, so it
 * follows the area's size and stays drawn over the content. The scroll getters pass straight
 * through to the scroll area.
 */
#include "SidebarColumn.h"

#include "IndicatedScrollArea.h"
#include "OptionsPanel.h"
#include "Panel.h"
#include "PanelParts.h"
#include "ScrollIndicator.h"
#include "StatisticsSection.h"
#include "Theme.h"
#include "ToolbarSection.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The 28-high fade over the lower edge of the scrolling region: clear at the
// top to the panel colour at 95 % at the bottom. Clicks pass through it.
class BottomFade : public QWidget
{
public:
    explicit BottomFade(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The gradient runs vertically from the top edge at 0 to the bottom edge at the widget's
        // height.
        QLinearGradient gradient(0, 0, 0, height());
        QColor clear = Theme::panel();
        clear.setAlphaF(0);
        QColor solid = Theme::panel();
        solid.setAlphaF(0.95);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, solid);
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

SidebarColumn::SidebarColumn(const WindowContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_toolbar(new ToolbarSection(context, this))
    , m_options(new OptionsPanel(context, this))
    , m_stats(new StatisticsSection(context, this))
    , m_upper(new IndicatedScrollArea(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_upper->setContent(buildScrollContent());
    // The fade is a child of the scroll area, not of the column layout, so it overlays the content
    // instead of taking space.
    m_fade = new BottomFade(m_upper->scrollArea());
    connect(m_upper, &IndicatedScrollArea::viewportResized, this, [this] {
        QScrollArea *scroll = m_upper->scrollArea();
        // Pinned to the bottom 28 pixels at full width: in a 400-high area it spans 372 to 400.
        m_fade->setGeometry(0, scroll->height() - m_fade->height(), scroll->width(), m_fade->height());
        // Raising keeps it drawn above the viewport.
        m_fade->raise();
    });
    column->addWidget(m_upper, 1);
    column->addWidget(dividerLine());
    column->addWidget(m_stats);
    refresh();
}

QWidget *SidebarColumn::buildScrollContent()
{
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *blocks = new QVBoxLayout(content);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(0);

    auto *toolbarBlock = new QWidget(content);
    auto *toolbarLayout = new QVBoxLayout(toolbarBlock);
    toolbarLayout->setContentsMargins(14, 14, 14, 14);
    toolbarLayout->addWidget(m_toolbar);
    blocks->addWidget(toolbarBlock);
    blocks->addWidget(dividerLine());

    auto *options = new Panel(QStringLiteral("Options"), content);
    options->setContent(m_options);
    blocks->addWidget(options);
    // The stretch takes any spare height, keeping the blocks at the top when the content is
    // shorter than the viewport.
    blocks->addStretch(1);
    return content;
}

QScrollArea *SidebarColumn::scrollArea() const { return m_upper->scrollArea(); }
ScrollIndicator *SidebarColumn::scrollIndicator() const { return m_upper->indicator(); }
qreal SidebarColumn::sidebarScrollOffset() const { return m_upper->scrollOffset(); }
qreal SidebarColumn::sidebarContentHeight() const { return m_upper->contentHeight(); }
qreal SidebarColumn::sidebarContainerHeight() const { return m_upper->containerHeight(); }

// The options panel is not refreshed from here.
void SidebarColumn::refresh()
{
    m_toolbar->refresh();
    m_stats->refresh();
}
