#pragma once
// The icon registry: every symbol name the windows use (the dotted names such
// as "doc.on.doc" or "exclamationmark.triangle.fill") maps to a glyph of the
// Material Icons font, addressed by its ligature name ("content_copy"). The
// font draws the ligature text as one glyph, coloured by the pen. An unknown
// symbol name draws nothing.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

class IconRegistry
{
public:
    // The icon font's family name.
    static QString fontFamily();
    // The icon font at `size` pixels (an icon is about `size` by `size`).
    static QFont font(int size);

    // The Material Icons ligature for a symbol name; empty when unknown.
    static QString ligature(const QString &symbolName);
    static bool contains(const QString &symbolName);
    // Every known symbol name, sorted.
    static QStringList symbolNames();

    // Draws the symbol centred in `rect` at `size` pixels in `color`.
    // Does nothing for an unknown name.
    static void draw(QPainter &painter, const QRectF &rect, const QString &symbolName, const QColor &color, int size);
    // A square pixmap of side `size` holding the symbol; transparent when unknown.
    static QPixmap pixmap(const QString &symbolName, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString &symbolName, int size, const QColor &color);
};
