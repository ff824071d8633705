#include "FilePlanRow.h"

#include "ActionBadgeView.h"
#include "Color.h"
#include "PlanRowModel.h"
#include "PrintableText.h"
#include "ShortenedPath.h"
#include "Theme.h"
#include "ThumbnailCache.h"
#include "ThumbnailView.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int textColumns = 5;

// Every column holds outside text (paths, camera names): its control and
// bidirectional characters are drawn escaped, never obeyed.
void drawColumnText(QPainter &painter, const QRect &rect, const QString &text, const QFont &font, const QColor &color,
                    Qt::TextElideMode elide)
{
    if (rect.width() <= 0 || text.isEmpty())
        return;
    const QFontMetrics metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(printableText(text), elide, rect.width()));
}

} // namespace

FilePlanRow::FilePlanRow(QObject *parent, ThumbnailCache *cache)
    : QStyledItemDelegate(parent)
    , m_cache(cache ? cache : &ThumbnailCache::shared())
{
}

QColor FilePlanRow::backgroundColor(bool isDup, bool isHovered, qint64 index)
{
    if (isDup)
        return Color(QStringLiteral("1A0E00"));
    if (isHovered)
        return Theme::hover();
    if (index % 2 != 0) {
        QColor odd = Theme::panel();
        odd.setAlphaF(0.6f);
        return odd;
    }
    return Theme::background();
}

int FilePlanRow::rowHeight()
{
    return qMax(minimumHeight, thumbnailSide + 2 * paddingY);
}

QList<QRect> FilePlanRow::columnRects(const QRect &rect)
{
    QList<QRect> columns;
    const int top = rect.top() + paddingY;
    const int height = qMax(0, rect.height() - 2 * paddingY);
    const int thumbLeft = rect.left() + columnPadding;
    columns.append(QRect(thumbLeft, rect.top() + (rect.height() - thumbnailSide) / 2, thumbnailSide, thumbnailSide));

    // The five flexible columns share the width left after the thumbnail.
    const int start = thumbLeft + thumbnailSide;
    const int rest = qMax(0, rect.right() + 1 - start);
    for (int i = 0; i < textColumns; ++i) {
        const int left = start + rest * i / textColumns;
        const int right = start + rest * (i + 1) / textColumns;
        columns.append(QRect(left + columnPadding, top, qMax(0, right - left - 2 * columnPadding), height));
    }
    return columns;
}

void FilePlanRow::paintRow(QPainter &painter, const QRect &rect, const PlanRow &row, bool isDup, qint64 index,
                           bool isHovered, const QObject *viewer, bool isCurrent) const
{
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    // The list's own background shows through the translucent odd rows.
    painter.fillRect(rect, Theme::background());
    painter.fillRect(rect, backgroundColor(isDup, isHovered, index));
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QList<QRect> columns = columnRects(rect);
    const int px = ThumbnailCache::pixelSizeFor(thumbnailSide);
    ThumbnailView::paint(painter, QRectF(columns.at(0)), m_cache->request(row.source, px, viewer));

    const QFont text = Theme::mono(12);
    drawColumnText(painter, columns.at(1), shortenedPath(row.source), text, Theme::textPrimary(), Qt::ElideMiddle);
    drawColumnText(painter, columns.at(2), shortenedPath(row.destination), text, Theme::accent(), Qt::ElideMiddle);
    QColor camera = Color(QStringLiteral("F5C518"));
    camera.setAlphaF(0.85f);
    drawColumnText(painter, columns.at(3), row.cameraModel, Theme::mono(12, Theme::semibold), camera, Qt::ElideRight);

    // The action badge, then the DUP badge, from the column's leading edge.
    const QRect action = columns.at(4);
    painter.save();
    painter.setClipRect(action, Qt::IntersectClip);
    qreal x = action.left();
    const auto drawBadge = [&](const BadgeLook &look) {
        const QSize size = badgeSize(look);
        paintBadge(painter, QRectF(QPointF(x, action.top() + (action.height() - size.height()) / 2.0), QSizeF(size)),
                   look);
        x += size.width() + badgeSpacing;
    };
    drawBadge(actionBadgeLook(row.action));
    if (isDup)
        drawBadge(dupBadgeLook());
    painter.restore();

    drawColumnText(painter, columns.at(5), row.resolvedDate, text, Theme::textSecondary(), Qt::ElideMiddle);

    if (isCurrent) {
        QColor ring = Theme::accent();
        ring.setAlphaF(0.7f);
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter.restore();
}

void FilePlanRow::withdrawOutOfSight(const QAbstractItemView *view) const
{
    if (!view || !view->model())
        return;
    const QRect sight = view->viewport()->rect();
    QStringList paths;
    QModelIndex index = view->indexAt(sight.topLeft());
    const QModelIndex last = view->indexAt(QPoint(sight.left(), sight.bottom()));
    const int lastRow = last.isValid() ? last.row() : view->model()->rowCount() - 1;
    for (int r = index.isValid() ? index.row() : lastRow + 1; r <= lastRow; ++r)
        paths.append(view->model()->index(r, 0).data(PlanRowModel::SourceRole).toString());
    m_cache->retain(view, paths, ThumbnailCache::pixelSizeFor(thumbnailSide));
}

QString FilePlanRow::accessibleText(const PlanRow &row, bool isDup)
{
    QStringList parts{QCoreApplication::translate("FilePlanRow", "%1 to %2")
                          .arg(shortenedPath(row.source), shortenedPath(row.destination))};
    if (!row.cameraModel.isEmpty())
        parts.append(row.cameraModel);
    parts.append(actionBadgeLook(row.action).label);
    if (isDup)
        parts.append(dupBadgeLook().label);
    if (!row.resolvedDate.isEmpty())
        parts.append(row.resolvedDate);
    return printableText(parts.join(QStringLiteral(", ")));
}

void FilePlanRow::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PlanRow row = index.data(PlanRowModel::RowRole).value<PlanRow>();
    const bool isDup = index.data(PlanRowModel::IsDupRole).toBool();
    const QVariant position = index.data(PlanRowModel::PositionRole);
    const qint64 place = position.isValid() ? position.toLongLong() : index.row();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    // The view marks its current item with focus while it has focus itself.
    const bool current = option.state.testFlag(QStyle::State_HasFocus);
    paintRow(*painter, option.rect, row, isDup, place, hovered, option.widget, current);
}

QSize FilePlanRow::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // A list stretches its rows to its own width; the row only needs room
    // for the thumbnail.
    return QSize(thumbnailSide + columnPadding, rowHeight());
}
