#pragma once
// Paints an entry of the main window's plan preview: above a row that begins
// a new event the NEW EVENT divider (a faint accent line, the words, another
// line, on a dark olive band), then the kit's plan row, then a 1-high
// separator ("151515"). The row itself is drawn by the list's FilePlanRow.

#include <QStyledItemDelegate>

class FilePlanRow;

class PlanPreviewRow : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit PlanPreviewRow(FilePlanRow *row, QObject *parent = nullptr);

    static int dividerHeight();

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    static void paintDivider(QPainter &painter, const QRect &rect);

    FilePlanRow *m_row;
};
