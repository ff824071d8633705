/*
 * Lays out a padded vertical column (16 px, or 20 when bright) holding an optional caption, then
 * the content. A trailing stretch keeps content that does not grow vertically at the top.
 * setContent() swaps the content and that stretch. paintEvent() fills a rounded rectangle and
 * strokes its outline inside it.
 */
#include "Panel.h"

#include "Color.h"
#include "KitAccessible.h"
#include "Theme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr qreal cornerRadius = 4;
}

// No caption and the plain look.
Panel::Panel(QWidget *parent)
    : Panel(std::nullopt, parent)
{
}

Panel::Panel(std::optional<QString> label, QWidget *parent, Look look)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_bright(look == Look::bright)
    , m_layout(new QVBoxLayout(this))
{
    KitAccessible::install();
    const int padding = m_bright ? 20 : 16;
    m_layout->setContentsMargins(padding, padding, padding, padding);
    // Spacing only matters between the caption and the content, so a panel without a caption has
    // none.
    m_layout->setSpacing(m_label ? 10 : 0);
    if (m_label) {
        m_caption = new QLabel(m_label->toUpper(), this);
        m_caption->setFont(Theme::mono(m_bright ? 12 : 11, Theme::bold, 2));
        Theme::setTextColor(m_caption, Theme::textPrimary());
        m_layout->addWidget(m_caption);
    }
    // The stretch for an empty panel; setContent() removes it and adds it back when needed.
    m_layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Panel::setContent(QWidget *content)
{
    // The earlier content is taken out and deleted, so a pointer kept to it dangles afterwards.
    if (m_content) {
        m_layout->removeWidget(m_content);
        delete m_content;
        m_content = nullptr;
    }
    // Drop the trailing stretch; it comes back only for content that does
    // not want to grow vertically.
    if (QLayoutItem *last = m_layout->itemAt(m_layout->count() - 1); last && last->spacerItem())
        delete m_layout->takeAt(m_layout->count() - 1);
    if (content) {
        m_content = content;
        m_layout->addWidget(content);
    }
    // A content with a Preferred vertical policy lacks ExpandFlag and gets a stretch below it. An
    // Expanding one takes the spare height. Null content restores the empty panel's stretch.
    if (!content || !(content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag))
        m_layout->addStretch(1);
}

void Panel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal lineWidth = m_bright ? 1.5 : 1.0;
    const QRectF outer = QRectF(rect());
    QPainterPath clip;
    clip.addRoundedRect(outer, cornerRadius, cornerRadius);
    // The clip keeps the fill out of the rounded corners.
    painter.setClipPath(clip);
    painter.fillRect(outer, m_bright ? Color(QStringLiteral("1C1C1C")) : Theme::panel());
    // The whole stroke lies inside the clipped outline.
    const qreal inset = lineWidth / 2;
    painter.setPen(QPen(m_bright ? Color(QStringLiteral("323232")) : Theme::border(), lineWidth));
    painter.setBrush(Qt::NoBrush);
    // Half the pen width in on every side. Example: the bright 1.5 px line is inset 0.75 with
    // radius 3.25, so the stroke follows the outer curve.
    painter.drawRoundedRect(outer.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
}
