#include "ActivityLogRow.h"

#include "ActivityLogModel.h"
#include "Theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;

} // namespace

ActivityLogRow::ActivityLogRow(ActivityLogModel *model, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

QFont ActivityLogRow::lineFont()
{
    static const QFont font = Theme::mono(11);
    return font;
}

QRect ActivityLogRow::textRect(const QRect &row)
{
    return QRect(row.left() + markerWidth + paddingX, row.top() + paddingY,
                 qMax(1, row.width() - markerWidth - 2 * paddingX), qMax(0, row.height() - 2 * paddingY - 1));
}

int ActivityLogRow::rowHeight(const QString &text, int width)
{
    const QFontMetrics metrics(lineFont());
    const int textWidth = qMax(1, width - markerWidth - 2 * paddingX);
    int textHeight = metrics.height();
    if (metrics.horizontalAdvance(text) > textWidth)
        textHeight = qMax(textHeight, metrics.boundingRect(QRect(0, 0, textWidth, 1 << 20), textFlags, text).height());
    // The divider below the row.
    return textHeight + 2 * paddingY + 1;
}

void ActivityLogRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    if (option.state.testFlag(QStyle::State_Selected))
        painter->fillRect(row, Theme::hover());
    painter->fillRect(QRect(row.left(), row.top(), markerWidth, row.height() - 1),
                      index.data(ActivityLogModel::MarkerColorRole).value<QColor>());
    painter->setFont(lineFont());
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    painter->drawText(textRect(row), textFlags, text);
    if (index.row() < index.model()->rowCount() - 1)
        painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), Theme::border());
    painter->restore();
}

QSize ActivityLogRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    const int row = index.row();
    int height = m_model->cachedHeight(row, width);
    if (height < 0) {
        height = rowHeight(m_model->line(row), width);
        m_model->cacheHeight(row, width, height);
    }
    return QSize(width, height);
}
