#pragma once
// A value tile: a large figure over an upper-case caption. The figure stays on
// one line and shrinks to 70 % of its size; a count that still does not fit
// takes a shorter form ("1900 / 3440", "1900/3440", "1.9k/3.4k"), so a total
// is never cut. The tile is never narrower than its caption and the shortest
// form of its figure need. Assistive technology reads it as static text named
// by the caption, whose value is the whole figure; a shortened figure gives
// the whole one as tooltip.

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
    // The forms the figure may take, longest first: the value itself, then
    // for a count ("1900") or a count of a total ("1900 / 3440") the form
    // without blanks and the one in thousands ("1.9k") or millions ("2.5M").
    static QStringList figureForms(const QString &value);
    // The form drawn at the current width: the first that fits at 70 % of
    // its size (the last one when none does).
    QString shownFigure() const;
    // The shown figure's shrink factor at the current width: 1 when it fits,
    // down to 0.7; below that the figure is cut.
    qreal valueScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();

    QString m_value;
    QString m_label;
    bool m_accent;
    bool m_stale = false;
};
