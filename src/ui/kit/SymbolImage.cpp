/*
 * Paints one symbol from the icon registry at a fixed icon size. The setters trigger a repaint,
 * and only the frame width changes the size hint.
 */
#include "SymbolImage.h"

#include "IconRegistry.h"

#include <QPainter>

SymbolImage::SymbolImage(const QString &symbolName, int size, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_symbolName(symbolName)
    , m_size(size)
    , m_color(color)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolImage::setSymbolName(const QString &symbolName)
{
    if (m_symbolName == symbolName)
        return;
    m_symbolName = symbolName;
    update();
}

void SymbolImage::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void SymbolImage::setFrameWidth(int width)
{
    // There is no equality check, so every call relayouts and repaints.
    m_frameWidth = width;
    updateGeometry();
    update();
}

QSize SymbolImage::sizeHint() const
{
    // A frame of 0, or one narrower than the icon, leaves the widget size by size. An icon of 16
    // in a frame of 24 gives 24 × 16.
    return {qMax(m_size, m_frameWidth), m_size};
}

void SymbolImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    IconRegistry::draw(painter, rect(), m_symbolName, m_color, m_size);
}
