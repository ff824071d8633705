#include "ActivityLogRow.h"

#include "ActivityLogModel.h"
#include "Theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>

namespace {

// The advance of one character (or surrogate pair) in the line font, kept
// once measured: a run publishes thousands of lines a second, and shaping
// each one to find its wrap points took about half a millisecond of the GUI
// thread per line.
qreal advance(QStringView character)
{
    static QHash<QString, qreal> advances;
    const QString key = character.toString();
    auto it = advances.constFind(key);
    if (it == advances.constEnd())
        it = advances.insert(key, QFontMetricsF(ActivityLogRow::lineFont()).horizontalAdvance(key));
    return *it;
}

// Where a line wraps in a text box `width` wide: anywhere, before the first
// character that would overflow (a line keeps at least one character). The
// row is measured and painted from the same pieces, so they always agree.
QList<QStringView> wrappedPieces(QStringView text, int width)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    qreal x = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const qreal w = advance(text.mid(i, length));
        if (x + w > width && i > start) {
            pieces.append(text.mid(start, i - start));
            start = i;
            x = 0;
        }
        x += w;
        i += length;
    }
    pieces.append(text.mid(start));
    return pieces;
}

int textWidth(int rowWidth)
{
    return qMax(1, rowWidth - ActivityLogRow::markerWidth - 2 * ActivityLogRow::paddingX);
}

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
    const int lines = int(wrappedPieces(text, textWidth(width)).size());
    // The divider below the row.
    return lines * metrics.height() + 2 * paddingY + 1;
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
    const QFontMetrics metrics(lineFont());
    const QRect box = textRect(row);
    painter->setClipRect(box);
    int baseline = box.top() + metrics.ascent();
    for (const QStringView piece : wrappedPieces(text, box.width())) {
        painter->drawText(QPoint(box.left(), baseline), piece.toString());
        baseline += metrics.height();
    }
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
