/*
 * Draws a flat, rounded button by hand from three colours (text, fill and border), which its Kind
 * picks and setColors overrides. The size hint comes from the label, the icon and the padding.
 * Enter and leave events track hover. Painting lightens the fill on hover, darkens it while
 * pressed, drops to 0.4 opacity when ControlHold says the button should not look enabled, and
 * outlines it while it has focus.
 */
#include "FlatButton.h"

#include "ControlHold.h"
#include "FocusRing.h"
#include "Theme.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionFocusRect>

FlatButton::FlatButton(const QString &text, QWidget *parent, Kind kind)
    : FlatButton(parent, kind)
{
    setText(text);
}

FlatButton::FlatButton(QWidget *parent, Kind kind)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::mono(11, Theme::bold, 0.5));
    applyKindColors();
}

void FlatButton::setKind(Kind kind)
{
    m_kind = kind;
    applyKindColors();
    update();
}

void FlatButton::setLabelFont(int pixelSize, QFont::Weight weight)
{
    // The current letter spacing is kept, so only the size and weight change.
    setFont(Theme::mono(pixelSize, weight, font().letterSpacing()));
    updateGeometry();
}

void FlatButton::setPadding(int horizontal, int vertical)
{
    m_padX = horizontal;
    m_padY = vertical;
    // updateGeometry makes layouts ask sizeHint again with the new padding.
    updateGeometry();
}

void FlatButton::setColors(const QColor &text, const QColor &fill, const QColor &border)
{
    m_text = text;
    m_fill = fill;
    m_border = border;
    update();
}

void FlatButton::applyKindColors()
{
    switch (m_kind) {
    case Kind::Primary:
        setColors(Theme::background(), Theme::accent(), Theme::accent());
        break;
    case Kind::Secondary:
        setColors(Theme::textPrimary(), Theme::panel(), Theme::borderStrong());
        break;
    case Kind::Quiet:
        setColors(Theme::textSecondary(), Qt::transparent, Qt::transparent);
        break;
    case Kind::Destructive:
        setColors(Theme::error(), Theme::panel(), Theme::error());
        break;
    }
}

QSize FlatButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(text()) + 2 * m_padX;
    if (!icon().isNull())
        width += iconSize().width() + (text().isEmpty() ? 0 : 6);
    const int height = qMax(metrics.height(), icon().isNull() ? 0 : iconSize().height()) + 2 * m_padY;
    return {width, height};
}

void FlatButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so the antialiased edge is
    // not cut at the widget's bounds.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Held under something that lies over the window, it looks as before.
    const bool lively = ControlHold::looksEnabled(this);
    QColor fill = m_fill;
    // A transparent fill, as a Quiet button has, cannot be lightened, so hover falls back to the
    // theme's hover colour.
    if (m_hovered && lively && fill.alpha() > 0)
        fill = fill.lighter(115);
    else if (m_hovered && lively)
        fill = Theme::hover();
    // Pressing darkens whatever hover produced, so a hovered, pressed button is the lightened fill
    // darkened again.
    if (isDown())
        fill = fill.darker(115);
    painter.setOpacity(lively ? 1.0 : 0.4);
    painter.setPen(m_border.alpha() > 0 ? QPen(m_border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 4, 4);

    QRect content = rect().adjusted(m_padX, 0, -m_padX, 0);
    if (!icon().isNull()) {
        const QSize is = iconSize();
        const int textWidth = text().isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(text()) + 6;
        const int left = content.left() + qMax(0, (content.width() - is.width() - textWidth) / 2);
        const QRect iconRect(left, (height() - is.height()) / 2, is.width(), is.height());
        icon().paint(&painter, iconRect);
        // The text box starts 7 pixels past the icon and is as wide as the text plus its gap, so
        // icon and label stay centred together.
        content.setLeft(iconRect.right() + 7);
        content.setRight(content.left() + textWidth);
    }
    painter.setPen(m_text);
    painter.setFont(font());
    const QString label = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, content.width() + 1);
    painter.drawText(content, Qt::AlignCenter, label);

    if (hasFocus())
        FocusRing::paint(painter, QRectF(rect()), 4, m_fill);
}

void FlatButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FlatButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
