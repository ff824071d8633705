#pragma once
// The small framed labels of a plan row: the action badge, which names a
// planned action ("COPY", "MOVE", "SKIP ...", "FAILED" once its file
// failed, or "UNDONE" once an undo put it back) in that action's colours, and
// the orange DUP badge of a duplicate. Rows of a list paint them straight
// from a BadgeLook; the widgets are for places that lay out real widgets.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;

struct BadgeLook {
    QString label;
    QColor textColor;
    QColor fill;
    QColor border;
    int paddingX = 6; // left and right; 2 above and below
};

// The action badge of a plan row's action text. The label is the text up
// to the first "->" (all of it when there is none; nothing is trimmed). The
// colours follow the start of the whole text, case-sensitively: "FAILED" (a
// file that failed during the run) in bright red, "SKIP" in dull red,
// "UNDONE" (a file an undo put back) in grey, "COPY" in green, anything else
// (moves) in the accent colours.
BadgeLook actionBadgeLook(const QString &actionText);
// The DUP badge of a duplicate row.
BadgeLook dupBadgeLook();

// 10 px monospaced with 0.5 px letter spacing, the font of both badges.
QFont badgeFont();
// The size a badge takes: its label plus the padding.
QSize badgeSize(const BadgeLook &look);
// Paints the badge into `rect` (normally of badgeSize()): the fill, the label
// centred, and a 1 px outline, all inside a rounded rectangle of radius 2.
void paintBadge(QPainter &painter, const QRectF &rect, const BadgeLook &look);

// A badge as a widget of its own fixed size; static text to assistive
// technology, named by its label.
class BadgeView : public QWidget
{
    Q_OBJECT
public:
    explicit BadgeView(const BadgeLook &look, QWidget *parent = nullptr);

    const BadgeLook &look() const { return m_look; }
    void setLook(const BadgeLook &look);

    QSize sizeHint() const override { return badgeSize(m_look); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BadgeLook m_look;
};

// The action badge of one action text.
class ActionBadgeView : public BadgeView
{
    Q_OBJECT
public:
    explicit ActionBadgeView(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

private:
    QString m_text;
};
