#pragma once
// A value tile: a large figure over an upper-case caption. The figure stays on
// one line and shrinks to 70 % of its size before it is cut. Assistive
// technology reads it as static text named by the caption, whose value is
// the figure.

#include <QWidget>

class StatCard : public QWidget
{
    Q_OBJECT
public:
    // How the figure is drawn: in the secondary text colour, or in the accent.
    enum class Figure { plain, accent };
    Q_ENUM(Figure)

    StatCard(const QString &value, const QString &label, QWidget *parent = nullptr, Figure figure = Figure::plain);

    QString value() const { return m_value; }
    void setValue(const QString &value);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    bool accent() const { return m_accent; }
    void setAccent(bool accent);
    // A figure that belongs to settings the user has changed since: drawn in
    // the dim text colour, and told to assistive technology as such.
    bool isStale() const { return m_stale; }
    void setStale(bool stale);

    // The figure's colour: the accent when `accent`, else the dim text colour
    // for a lone em dash ("—", no value yet), else the secondary text colour.
    static QColor valueColor(const QString &value, bool accent);
    // The figure's shrink factor at the current width: 1 when it fits, down
    // to 0.7; below that the figure is cut.
    qreal valueScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_value;
    QString m_label;
    bool m_accent;
    bool m_stale = false;
};
