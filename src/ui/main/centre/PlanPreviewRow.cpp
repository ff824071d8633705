/*
 * Draws each plan-preview entry as an optional divider, the row, and a separator. sizeHint() and
 * paint() both ask EventStartRole, so the height they add for the divider must agree. The row
 * itself is handed to FilePlanRow::paintRow with the model's row data and the option's hover and
 * focus state.
 */
#include "PlanPreviewRow.h"

#include "Color.h"
#include "FilePlanRow.h"
#include "PlanPreviewModel.h"
#include "Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// Built once on first use. dividerHeight() measures with the same font that paintDivider() draws
// in.
const QFont &dividerFont()
{
    static const QFont font = Theme::mono(8, Theme::heavy, 2);
    return font;
}

} // namespace

PlanPreviewRow::PlanPreviewRow(FilePlanRow *row, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_row(row)
{
}

// The + 8 is the 4 pixels above and 4 below that paintDivider() removes from its rectangle.
int PlanPreviewRow::dividerHeight() { return QFontMetrics(dividerFont()).height() + 8; }

void PlanPreviewRow::paintDivider(QPainter &painter, const QRect &rect)
{
    painter.fillRect(rect, Color(QStringLiteral("111100")));
    const QColor accent = Color(QStringLiteral("F5C518"));
    const QString text = QStringLiteral("NEW EVENT");
    const QFontMetrics metrics(dividerFont());
    const int textWidth = metrics.horizontalAdvance(text);
    const QRect inner = rect.adjusted(12, 4, -12, -4);
    // The two lines split what the text and its 8-pixel gaps leave. Example: inner width 300 and
    // text 80 give (300 − 80 − 16) / 2 = 102 each. Very narrow rows clamp this to 0.
    const int lineWidth = qMax(0, (inner.width() - textWidth - 16) / 2);
    const int middle = inner.center().y();

    // Saved and restored so the opacity, pen and font do not reach the row painted next.
    painter.save();
    painter.setOpacity(0.35);
    painter.fillRect(QRect(inner.left(), middle, lineWidth, 1), accent);
    // QRect::right() is the last pixel inside, so + 1 makes this line end flush with the inner
    // edge.
    painter.fillRect(QRect(inner.right() + 1 - lineWidth, middle, lineWidth, 1), accent);
    QColor words = accent;
    words.setAlphaF(0.6f);
    painter.setPen(words);
    painter.setFont(dividerFont());
    painter.drawText(QRect(inner.left() + lineWidth + 8, inner.top(), textWidth, inner.height()), Qt::AlignCenter,
                     text);
    painter.restore();
}

void PlanPreviewRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QRect rect = option.rect;
    if (index.data(PlanPreviewModel::EventStartRole).toBool()) {
        paintDivider(*painter, QRect(rect.left(), rect.top(), rect.width(), dividerHeight()));
        // The row starts below the divider, inside the taller rect that sizeHint() asked for.
        rect.setTop(rect.top() + dividerHeight());
    }
    const QRect row(rect.left(), rect.top(), rect.width(), FilePlanRow::rowHeight());
    m_row->paintRow(*painter, row, index.data(PlanRowModel::RowRole).value<PlanRow>(),
                    index.data(PlanRowModel::IsDupRole).toBool(), index.row(),
                    option.state.testFlag(QStyle::State_MouseOver), option.widget,
                    option.state.testFlag(QStyle::State_HasFocus));
    // The separator sits one pixel below the row; this is the + 1 in sizeHint().
    painter->fillRect(QRect(rect.left(), row.bottom() + 1, rect.width(), 1), Color(QStringLiteral("151515")));
}

QSize PlanPreviewRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize row = m_row->sizeHint(option, index);
    const int divider = index.data(PlanPreviewModel::EventStartRole).toBool() ? dividerHeight() : 0;
    // Only the width comes from FilePlanRow. The height is rebuilt as divider + row + 1 to match
    // paint().
    return QSize(row.width(), divider + FilePlanRow::rowHeight() + 1);
}
