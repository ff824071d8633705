/*
 * Shows the plan window's file list. PlanWindowList is a QListView over a PlanRowModel, and
 * PlanWindowRowDelegate paints each row as thumbnail, source, destination, camera, action badges
 * and date cells laid out by cellRects. The list keeps the delegate's action cell as wide as the
 * widest badges by recomputing it after a reset, insertions and data changes. When the thumbnail
 * cache finishes an image, only visible rows with that source are repainted. Clicks and the open
 * key report the row's PlanRow through rowClicked.
 */
#include "PlanWindowList.h"

#include "ActionBadgeView.h"
#include "Color.h"
#include "FilePlanList.h"
#include "FilePlanRow.h"
#include "FocusRing.h"
#include "PlanFilters.h"
#include "PlanRowModel.h"
#include "PrintableText.h"
#include "ShortenedPath.h"
#include "Theme.h"
#include "ThumbnailCache.h"
#include "ThumbnailView.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {

// The thumbnail square's side in pixels, also used for the pixel size asked of the cache.
constexpr int thumbnailSide = 72;

// Draws one line of text, cut with the given mode to the rect's width and centred vertically.
void drawText(QPainter &painter, const QRect &rect, const QString &text, const QFont &font, const QColor &color,
              Qt::TextElideMode mode)
{
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetrics(font).elidedText(text, mode, rect.width());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace

// The delegate keeps a reference to the cache, so the cache must outlive it.
PlanWindowRowDelegate::PlanWindowRowDelegate(ThumbnailCache &cache, QObject *parent)
    : QStyledItemDelegate(parent), m_cache(cache)
{
}

QList<QRect> PlanWindowRowDelegate::cellRects(int left, int top, int width, int height, int actionWidth)
{
    // What remains after the thumbnail, the action cell and the padding: 10 paddings, because five
    // cells are padded on both sides.
    const int flexible = width - (thumbW + actionWidth + 10 * cellPadding);
    // What the destination lacks of its least is taken from the camera,
    // then from the source, then from the date.
    int lacking = qMax(0, srcW + camW + dateW + destinationLeastW - flexible);
    // Each cell gives up at most its room above its least. With 30 lacking and the camera 20 above
    // its least, the camera gives 20 and the source gives the other 10. Whatever is still lacking
    // after the date comes out of the destination.
    const auto giveWay = [&lacking](int wide, int least) {
        const int given = qMin(lacking, wide - least);
        lacking -= given;
        return wide - given;
    };
    const int cameraWidth = giveWay(camW, camLeastW);
    const int sourceWidth = giveWay(srcW, srcLeastW);
    const int dateWidth = giveWay(dateW, dateLeastW);
    // The destination gets the rest, floored at 0 when even the least widths do not fit.
    const int destinationW = qMax(0, flexible - sourceWidth - cameraWidth - dateWidth);
    QList<QRect> cells;
    int x = left;
    // A padded cell's rect starts one padding in, and x advances by its width plus both paddings.
    // The call order fixes the indices paint uses: 0 thumbnail, 1 source, 2 destination, 3 camera,
    // 4 action, 5 date.
    const auto cell = [&](int w, bool padded) {
        const int outer = w + (padded ? 2 * cellPadding : 0);
        cells.append(padded ? QRect(x + cellPadding, top, w, height) : QRect(x, top, w, height));
        x += outer;
    };
    cell(thumbW, false);
    cell(sourceWidth, true);
    cell(destinationW, true);
    cell(cameraWidth, true);
    cell(actionWidth, true);
    cell(dateWidth, true);
    return cells;
}

void PlanWindowRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const PlanRow row = index.data(PlanRowModel::RowRole).value<PlanRow>();
    const bool isDup = index.data(PlanRowModel::IsDupRole).toBool();
    const QRect rect = option.rect;
    painter->save();
    // The clip keeps elided text and badges from spilling into neighbouring rows.
    painter->setClipRect(rect);
    // The row background is rowHeight tall, with a 1-pixel separator below; that is why sizeHint
    // adds 1.
    painter->fillRect(QRect(rect.left(), rect.top(), rect.width(), rowHeight), Color(rowBackgroundHex(index.row(), isDup)));
    painter->fillRect(QRect(rect.left(), rect.top() + rowHeight, rect.width(), 1), Color(QStringLiteral("151515")));
    painter->setRenderHint(QPainter::Antialiasing);

    const QList<QRect> cells = cellRects(rect.left(), rect.top(), rect.width(), rowHeight, m_actionWidth);
    const QRect thumb = cells.at(0);
    // The thumbnail square is centred in the thumbnail cell.
    const QRectF square(thumb.left() + (thumb.width() - thumbnailSide) / 2.0,
                        thumb.top() + (thumb.height() - thumbnailSide) / 2.0, thumbnailSide, thumbnailSide);
    // Draws whatever the cache returns for this source now. A later finished image reaches
    // thumbnailArrived, which repaints the row.
    ThumbnailView::paint(*painter, square,
                         m_cache.request(row.source, ThumbnailCache::pixelSizeFor(thumbnailSide)));

    // The source's last two path parts are cut in the middle, so both the folder and the end of
    // the file name stay visible.
    drawText(*painter, cells.at(1), lastPathComponents(row.source, 2), Theme::mono(11), Color(QStringLiteral("E8E8E0")),
             Qt::ElideMiddle);
    // Where in the dated tree the file goes: year, month and name stay in
    // sight; the whole path is the row's tooltip.
    painter->setFont(Theme::mono(11));
    painter->setPen(Color(QStringLiteral("B0B0A8")));
    painter->drawText(cells.at(2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      elidedDatedPath(printableText(row.destination), QFontMetricsF(Theme::mono(11)),
                                      cells.at(2).width()));
    QColor camera = Theme::accent();
    camera.setAlphaF(0.85f);
    drawText(*painter, cells.at(3), row.cameraModel, Theme::mono(12, Theme::semibold), camera, Qt::ElideRight);

    // The cell is as wide as the widest badges (fitActionCell()).
    const QRect action = cells.at(4);
    qreal x = action.left();
    // A duplicate gets a second badge after the action badge. Each badge is centred vertically and
    // placed 5 pixels after the previous one.
    for (const BadgeLook &look : isDup ? QList<BadgeLook>{actionBadgeLook(row.action), dupBadgeLook()}
                                       : QList<BadgeLook>{actionBadgeLook(row.action)}) {
        const QSize size = badgeSize(look);
        paintBadge(*painter, QRectF(QPointF(x, action.top() + (action.height() - size.height()) / 2.0), QSizeF(size)),
                   look);
        x += size.width() + 5;
    }

    painter->setFont(Theme::mono(10));
    painter->setPen(Color(QStringLiteral("909088")));
    // A narrow date cell puts the time under the day.
    painter->drawText(cells.at(5), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, row.resolvedDate);

    // The row a keyboard user stands on.
    if (option.state.testFlag(QStyle::State_HasFocus))
        FocusRing::paint(*painter, QRectF(QRect(rect.left(), rect.top(), rect.width(), rowHeight)), 0,
                         Color(rowBackgroundHex(index.row(), isDup)));
    // Restoring undoes the clip, font, pen and render hint before the next row is painted.
    painter->restore();
}

QSize PlanWindowRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Every row has the same height, the row plus its separator, which setUniformItemSizes lets
    // the view rely on.
    return QSize(thumbW, rowHeight + 1);
}

// The delegate and the finished connection both use the given cache, or the shared one when none
// is given.
PlanWindowList::PlanWindowList(PlanRowModel *model, QWidget *parent, ThumbnailCache *cache)
    : QListView(parent)
    , m_delegate(new PlanWindowRowDelegate(cache ? *cache : ThumbnailCache::shared(), this))
{
    ThumbnailCache &thumbnails = cache ? *cache : ThumbnailCache::shared();
    setItemDelegate(m_delegate);
    setModel(model);
    setUniformItemSizes(true);
    // No selection: a click reports the row instead of marking it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab reaches the rows; the arrows move along them, Return or Space
    // opens the row's inspector as a click does.
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Each arrow or wheel step scrolls 27 pixels in per-pixel mode.
    verticalScrollBar()->setSingleStep(27);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the scroll bar always shown, the viewport width, and with it the cell layout, does not
    // change when the list grows past one screen.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAccessibleName(QStringLiteral("Planned files"));
    viewport()->setAutoFillBackground(true);
    QPalette look = viewport()->palette();
    look.setColor(QPalette::Base, Theme::background());
    viewport()->setPalette(look);
    connect(this, &QAbstractItemView::clicked, this, &PlanWindowList::reportRow);
    connect(&thumbnails, &ThumbnailCache::finished, this,
            [this](const QString &path, int, const QImage &) { thumbnailArrived(path); });
}

void PlanWindowList::reportRow(const QModelIndex &index)
{
    // An invalid index, for example with no current row, emits nothing.
    if (index.isValid())
        emit rowClicked(index.data(PlanRowModel::RowRole).value<PlanRow>());
}

void PlanWindowList::keyPressEvent(QKeyEvent *event)
{
    if (PlanListKeys::takeOpenKey(event)) {
        // When the event is the open key, an auto-repeat is swallowed so holding the key reports
        // the row once. Other keys go to QListView, which moves along the rows.
        if (!event->isAutoRepeat())
            reportRow(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void PlanWindowList::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    PlanListKeys::standOnARow(this);
}

void PlanWindowList::thumbnailArrived(const QString &path)
{
    // The row at the viewport's top-left is the first visible one. The walk stops at the first row
    // whose top lies below the viewport and repaints only rows whose source equals path.
    const QModelIndex first = indexAt(QPoint(1, 1));
    if (!first.isValid())
        return;
    for (int row = first.row(); row < model()->rowCount(); ++row) {
        const QModelIndex index = model()->index(row, 0);
        const QRect rect = visualRect(index);
        if (rect.top() > viewport()->height())
            break;
        if (index.data(PlanRowModel::SourceRole).toString() == path)
            viewport()->update(rect);
    }
}

void PlanWindowList::reset()
{
    QListView::reset();
    fitActionCell();
}

void PlanWindowList::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QListView::rowsInserted(parent, start, end);
    fitActionCell();
}

void PlanWindowList::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    fitActionCell();
}

void PlanWindowList::fitActionCell()
{
    // Does nothing without a delegate or a model.
    if (!m_delegate || !model())
        return;
    const int badges = FilePlanRow::contentOf(*model(), 0, model()->rowCount() - 1).action;
    // The cell is never narrower than actionW, even when every badge is smaller.
    const int width = qMax(int(PlanWindowRowDelegate::actionW), badges);
    // An unchanged width causes no repaint and no signal, so frequent data changes do not emit
    // actionWidthChanged again and again.
    if (width == m_delegate->actionWidth())
        return;
    m_delegate->setActionWidth(width);
    viewport()->update();
    emit actionWidthChanged(width);
}
