#pragma once
// A symbol from the icon registry shown as a small fixed-size widget, for
// rows that place an icon beside a text.

#include <QColor>
#include <QWidget>

class SymbolImage : public QWidget
{
    Q_OBJECT
public:
    // `size` is the icon size in pixels; the widget is `size` by `size`
    // unless a wider frame is set.
    SymbolImage(const QString &symbolName, int size, const QColor &color, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString &symbolName);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    int iconSize() const { return m_size; }
    // A frame wider than the icon, the icon centred in it (0 = the icon size).
    void setFrameWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
    int m_size;
    QColor m_color;
    int m_frameWidth = 0;
};
