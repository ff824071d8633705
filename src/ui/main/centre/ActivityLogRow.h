#pragma once
// Paints one line of the activity log: a 2-wide marker bar in the line's
// marker colour, the line verbatim in 11 px monospace in its text colour
// (wrapped anywhere when it is longer than the row), padded 14 left and right
// and 4 above and below, and a 1-high divider in the border colour under
// every row but the last. Selected rows lie on the hover colour.
//
// A run writes thousands of lines, so measuring must be cheap: a line is
// broken into rows from the advance of each character (kept per character)
// instead of being laid out as text, and the same breaks are painted. Row
// heights are kept in the model, so a batch of new lines measures only the
// new rows.

#include <QStyledItemDelegate>

class ActivityLogModel;

class ActivityLogRow : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int markerWidth = 2;
    static constexpr int paddingX = 14;
    static constexpr int paddingY = 4;

    explicit ActivityLogRow(ActivityLogModel *model, QObject *parent = nullptr);

    static QFont lineFont();
    // The height of a row showing `text` in a list `width` wide.
    static int rowHeight(const QString &text, int width);
    // `text` broken into the rows it takes in a list `width` wide: at a line
    // break, and anywhere else where the next character would not fit.
    static QStringList wrappedText(const QString &text, int width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static QRect textRect(const QRect &row);
    static int textWidth(int rowWidth);

    ActivityLogModel *m_model;
};
