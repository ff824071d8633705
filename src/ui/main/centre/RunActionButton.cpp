/*
 * Paints the two run buttons itself rather than through the style. The look chosen at construction
 * fixes the text, the colours and the symbol. paintEvent draws an outlined or filled rounded box,
 * an optional focus ring, then the symbol and text centred as one group. enterEvent and leaveEvent
 * keep the hover flag that the paint reads, and whether the button is drawn as enabled comes from
 * ControlHold::looksEnabled.
 */
#include "RunActionButton.h"

#include "Color.h"
#include "ControlHold.h"
#include "FocusRing.h"
#include "IconRegistry.h"
#include "Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {
// Scales the colour's own alpha instead of replacing it, so 0.5 on an opaque colour gives 0.5 and
// on a half-transparent one gives 0.25.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(float(c.alphaF() * alpha));
    return c;
}
} // namespace

RunActionButton::RunActionButton(Look look, QWidget *parent)
    : QAbstractButton(parent)
    , m_look(look)
{
    setText(look == Look::dryRun ? QStringLiteral("Dry Run — Preview") : QStringLiteral("Sort Photos"));
    setFont(Theme::mono(12, Theme::semibold));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RunActionButton::sizeHint() const
{
    // The measured text width plus a fixed 60 pixels; the height is always 38, which the Fixed
    // vertical size policy keeps.
    return {QFontMetrics(font()).horizontalAdvance(text()) + 60, 38};
}

void RunActionButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RunActionButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RunActionButton::paintEvent(QPaintEvent *)
{
    const bool can = ControlHold::looksEnabled(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fore;
    QString symbol;
    int symbolSize = 11;
    if (m_look == Look::dryRun) {
        fore = can ? Theme::accent() : Theme::textDim();
        p.setBrush(m_hovered && can ? withAlpha(Theme::accent(), 0.08) : QColor(Qt::transparent));
        p.setPen(QPen(can ? Theme::accent() : Theme::border(), 1.5));
        p.drawRoundedRect(box, 6, 6);
        symbol = QStringLiteral("record.circle");
        symbolSize = 13;
    } else {
        fore = can ? Color(QStringLiteral("080808")) : withAlpha(Color(QStringLiteral("080808")), 0.5);
        QColor fill = can ? (m_hovered ? Color(QStringLiteral("FFD732")) : Theme::accent())
                          : withAlpha(Theme::accent(), 0.3);
        p.setPen(Qt::NoPen);
        if (can) { // a soft accent glow below the button
            // Three layers, largest first, each one pixel wider on every side than the next and
            // shifted 3 pixels down, all at 6% of the accent; where they overlap their alphas add,
            // so the glow is densest next to the button, which is filled over them.
            for (int i = 3; i >= 1; --i) {
                p.setBrush(withAlpha(Theme::accent(), 0.06));
                p.drawRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), 6 + i, 6 + i);
            }
        }
        p.setBrush(fill);
        p.drawRoundedRect(box, 6, 6);
        symbol = QStringLiteral("play.fill");
    }
    if (hasFocus())
        FocusRing::paint(p, box.adjusted(1, 1, -1, -1), 5, m_look == Look::dryRun ? QColor(Qt::transparent) : Theme::accent());
    const QFontMetrics fm(font());
    const int textWidth = fm.horizontalAdvance(text());
    // Symbol, a 6-pixel gap and the text are centred as one block: a 300-wide button with a 13
    // symbol and 150 of text gives total 169 and left (300 − 169) / 2 = 65.5.
    const int total = symbolSize + 6 + textWidth;
    const qreal left = (width() - total) / 2.0;
    IconRegistry::draw(p, QRectF(left, (height() - symbolSize) / 2.0, symbolSize, symbolSize), symbol, fore,
                       symbolSize);
    p.setFont(font());
    p.setPen(fore);
    // The text box is 2 pixels wider than the measured advance, so the text is not cut at the
    // right edge.
    p.drawText(QRectF(left + symbolSize + 6, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}
