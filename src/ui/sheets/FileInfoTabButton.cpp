/*
 * Paints an inspector tab as a symbol followed by its title, centred as one row, with a darker
 * fill and an accent underline while checked. sizeHint and paintEvent use the same constants and
 * title font, so the hinted size fits exactly what is drawn; minimumSizeHint returns that same
 * size so layouts do not squeeze the tab.
 */
#include "FileInfoTabButton.h"

#include "Color.h"
#include "FocusRing.h"
#include "IconRegistry.h"
#include "KitAccessible.h"
#include "Theme.h"

#include <QPainter>

namespace {
constexpr int symbolSize = 10;
constexpr int padX = 16;
constexpr int padY = 10;
QFont titleFont()
{
    return Theme::mono(10, Theme::heavy, 0.5);
}
} // namespace

FileInfoTabButton::FileInfoTabButton(const QString &symbolName, const QString &title, QWidget *parent)
    : QAbstractButton(parent), m_symbolName(symbolName)
{
    setText(title);
    setCheckable(true);
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    // A tab to assistive technology: selected while shown, and its press
    // action clicks it as the mouse does (a checkable button's own toggle
    // action would check it without showing its tab).
    KitAccessible::makeChoice(this, KitAccessible::Choice::tab);
}

QSize FileInfoTabButton::sizeHint() const
{
    const QFontMetrics metrics(titleFont());
    // Symbol, 5-pixel gap, title, then padX on each side; a 40-pixel title gives 10 + 5 + 40 + 32
    // = 87.
    const int width = symbolSize + 5 + metrics.horizontalAdvance(text()) + 2 * padX;
    // The row height plus a 4-pixel gap and the 2-pixel underline, then padY above and below.
    const int height = qMax(metrics.height(), symbolSize) + 4 + 2 + 2 * padY;
    return {width, height};
}

void FileInfoTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    const QColor ink = selected ? Theme::accent() : Color(QStringLiteral("707068"));
    if (selected)
        painter.fillRect(rect(), Color(QStringLiteral("0D0D0D")));
    const QFontMetrics metrics(titleFont());
    const int contentWidth = symbolSize + 5 + metrics.horizontalAdvance(text());
    const int rowHeight = qMax(metrics.height(), symbolSize);
    // Centred horizontally; when the button is narrower than its content, left goes negative and
    // the row is clipped on both sides.
    const int left = (width() - contentWidth) / 2;
    const int top = padY;
    IconRegistry::draw(painter, QRectF(left, top, symbolSize, rowHeight), m_symbolName, ink, symbolSize);
    painter.setFont(titleFont());
    painter.setPen(ink);
    // The text box starts after the symbol and gap and is contentWidth wide, more than the title
    // needs, so it never cuts the title.
    painter.drawText(QRect(left + symbolSize + 5, top, contentWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
    if (selected)
        painter.fillRect(QRect(left, top + rowHeight + 4, contentWidth, 2), Theme::accent());
    if (hasFocus())
        FocusRing::paint(painter, QRectF(rect()), 0, Qt::transparent);
}
