/*
 * Paints each log row with its marker bar, wrapped text and divider, and measures row heights for
 * the list. Wrapping is done by hand in wrapRows from per-character advances, so paint and the
 * height measure break a line at the same places. sizeHint reads heights from the model's cache,
 * keyed by viewport width, and measures only the rows missing there.
 */
#include "ActivityLogRow.h"

#include "ActivityLogModel.h"
#include "Theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>

namespace {

// The advance of one character (a code point) in the line font; kept, since
// a run's lines use few distinct characters. GUI thread only.
qreal advance(char32_t codePoint)
{
    // Most of a log is ASCII: its advances are kept in a table, the rest in
    // a hash. Row heights of a whole log are measured again whenever the log
    // changes width.
    static qreal ascii[128] = {};
    static bool asciiKnown[128] = {};
    static QHash<char32_t, qreal> advances;
    // The table is read only for code points marked known, since a cached width of 0 would be
    // indistinguishable from an empty slot.
    if (codePoint < 128 && asciiKnown[codePoint])
        return ascii[codePoint];
    const auto known = advances.constFind(codePoint);
    if (known != advances.constEnd())
        return *known;
    const QString text = QString::fromUcs4(&codePoint, 1);
    // Measured with lineFont, which is built once, so a cached advance never goes stale.
    const qreal width = QFontMetricsF(ActivityLogRow::lineFont()).horizontalAdvance(text);
    if (codePoint < 128) {
        ascii[codePoint] = width;
        asciiKnown[codePoint] = true;
    } else {
        advances.insert(codePoint, width);
    }
    return width;
}

// Breaks `text` into rows no wider than `available`, calling `row(start,
// length)` for each in order.
template <typename Row>
void wrapRows(const QString &text, int available, Row row)
{
    qsizetype start = 0;
    qreal used = 0;
    qsizetype i = 0;
    // Greedy: characters join the current row until the next one would pass `available`, and the
    // row ends before it.
    while (i < text.size()) {
        const QChar c = text.at(i);
        // A newline ends a row without itself belonging to any row.
        if (c == QLatin1Char('\n')) {
            row(start, i - start);
            start = i + 1;
            used = 0;
            ++i;
            continue;
        }
        // A surrogate pair is measured as one code point and never split across rows; a lone
        // surrogate is measured on its own.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const qreal w = advance(pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : char32_t(c.unicode()));
        // A combining mark stays with the character before it.
        const bool mark = !pair && c.unicode() >= 0x300 && c.isMark();
        // used > 0 keeps at least one character per row, so a character wider than the row stands
        // alone. E.g. with 100 available and advances of 7, the 15th character (98 + 7 = 105)
        // starts the second row.
        if (used > 0 && !mark && used + w > available) {
            row(start, i - start);
            start = i;
            used = 0;
        }
        used += w;
        i += length;
    }
    // The last row is reported even when empty, so "" gives one row and a trailing newline gives
    // an empty last row.
    row(start, text.size() - start);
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

// The row less the marker and padding on both sides, at least 1 so wrapping always has a width to
// measure against.
int ActivityLogRow::textWidth(int rowWidth) { return qMax(1, rowWidth - markerWidth - 2 * paddingX); }

QRect ActivityLogRow::textRect(const QRect &row)
{
    // The height leaves out the padding on both edges and the 1-px divider at the bottom.
    return QRect(row.left() + markerWidth + paddingX, row.top() + paddingY, textWidth(row.width()),
                 qMax(0, row.height() - 2 * paddingY - 1));
}

QStringList ActivityLogRow::wrappedText(const QString &text, int width)
{
    QStringList rows;
    wrapRows(text, textWidth(width), [&](qsizetype start, qsizetype length) { rows.append(text.mid(start, length)); });
    return rows;
}

int ActivityLogRow::rowHeight(const QString &text, int width)
{
    const QFontMetrics metrics(lineFont());
    qsizetype rows = 0;
    // Counts rows with the same wrapping paint uses, without building strings. E.g. three rows
    // give one font height, two line spacings, both paddings and 1 for the divider.
    wrapRows(text, textWidth(width), [&rows](qsizetype, qsizetype) { ++rows; });
    // The divider below the row.
    return metrics.height() + int(rows - 1) * metrics.lineSpacing() + 2 * paddingY + 1;
}

void ActivityLogRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect;
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    // Selection fills the whole row before the marker is painted over it.
    if (option.state.testFlag(QStyle::State_Selected))
        painter->fillRect(row, Theme::hover());
    // The marker stops 1 px short of the row's bottom, where the divider goes.
    painter->fillRect(QRect(row.left(), row.top(), markerWidth, row.height() - 1),
                      index.data(ActivityLogModel::MarkerColorRole).value<QColor>());
    painter->setFont(lineFont());
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    const QRect area = textRect(row);
    const QFontMetrics metrics(lineFont());
    int top = area.top();
    for (const QString &part : wrappedText(text, row.width())) {
        // Each part is drawn in a box wider than the text area by the font's widest character, so
        // a part the wrapper let run long, such as a lone oversize character, is not clipped.
        painter->drawText(QRect(area.left(), top, area.width() + metrics.maxWidth(), metrics.height()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, part);
        top += metrics.lineSpacing();
    }
    // The last row gets no divider, though rowHeight still counts one for it.
    if (index.row() < index.model()->rowCount() - 1)
        painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), Theme::border());
    painter->restore();
}

QSize ActivityLogRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Width comes from the list's viewport, which is the width the model's cache is keyed on;
    // other widgets fall back to the option's rect.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    const int row = index.row();
    int height = m_model->cachedHeight(row, width);
    // A miss measures the row and stores it; since a new width clears the cache, a width change
    // re-measures rows as they are asked for.
    if (height < 0) {
        height = rowHeight(m_model->line(row), width);
        m_model->cacheHeight(row, width, height);
    }
    return QSize(width, height);
}
