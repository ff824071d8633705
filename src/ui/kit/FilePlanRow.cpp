#include "FilePlanRow.h"

#include "ActionBadgeView.h"
#include "Color.h"
#include "FocusRing.h"
#include "PlanRowModel.h"
#include "PrintableText.h"
#include "ShortenedPath.h"
#include "Theme.h"
#include "ThumbnailCache.h"
#include "ThumbnailView.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include <cmath>

namespace {

constexpr int textColumns = 5;

// Draws text already cut to the column's width (and escaped: every column
// holds outside text, whose control and bidirectional characters are shown,
// never obeyed).
void drawColumnText(QPainter &painter, const QRect &rect, const QString &text, const QFont &font, const QColor &color)
{
    if (rect.width() <= 0 || text.isEmpty())
        return;
    painter.setFont(font);
    painter.setPen(color);
    // A cut text can be a fraction of a pixel wider than the column.
    painter.drawText(rect.adjusted(0, 0, 1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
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

namespace {

QFont textFont() { return Theme::mono(12); }
QFont cameraFont() { return Theme::mono(12, Theme::semibold); }

int textWidth(const QFont &font, const QString &text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

int actionCellWidth(const QString &action, bool isDup)
{
    int width = badgeSize(actionBadgeLook(action)).width();
    if (isDup)
        width += FilePlanRow::badgeSpacing + badgeSize(dupBadgeLook()).width();
    return width;
}

// The action column: the widest action cell, at least a COPY badge.
int actionWidth(int room, const FilePlanRow::ColumnContent &content)
{
    return qMin(room, qMax(content.action, badgeSize(actionBadgeLook(QStringLiteral("COPY"))).width()));
}

struct TextWidths {
    int source, destination, camera, action, date;
};

// The least a path keeps of its tail on one line: a few characters of its
// file name.
int pathFloor() { return textWidth(textFont(), QStringLiteral("…0000.jpg")); }

// The least of a file name that the destination shows after its folders
// (see elidedDatedPath()).
int leastName() { return textWidth(textFont(), QStringLiteral("0…0.jpg")); }

int wholeDate() { return textWidth(textFont(), QStringLiteral("0000-00-00 00:00:00")); }

// Room for a short name even while no row names a camera; no more than 16
// characters of the longest.
int cameraWant(const FilePlanRow::ColumnContent &content)
{
    return qBound(textWidth(cameraFont(), QString(6, QLatin1Char('M'))), content.camera,
                  textWidth(cameraFont(), QString(16, QLatin1Char('M'))));
}

// What the destination keeps on one line: its heading, its folders and a
// little of the name, or at least a path's tail.
int destinationNeed(const FilePlanRow::ColumnContent &content)
{
    return qMax(qMax(pathFloor(), content.names), qMax(content.destination, content.folders));
}

// How the text columns share `room` pixels of text (paddings taken off) on
// one line.
TextWidths shareColumns(int room, const FilePlanRow::ColumnContent &content)
{
    const int action = actionWidth(room, content);
    int rest = room - action;
    const int date = qMax(0, qMin(rest, wholeDate()));
    rest -= date;
    // The paths need a tail each, the destination its folders: the camera
    // gives way down to a short name before they go short.
    const int want = cameraWant(content);
    const int pathsNeed = pathFloor() + destinationNeed(content);
    const int shortCamera = qMin(want, qMax(textWidth(cameraFont(), QString(6, QLatin1Char('M'))), content.camera));
    const int camera = qMax(0, qMin(want, qMax(qMin(shortCamera, rest / 4), qMin(rest / 4, rest - pathsNeed))));
    rest -= camera;
    // The destination keeps what it needs as long as the source keeps a tail.
    const int destination = qMax(rest * 3 / 5, qMin(destinationNeed(content), rest - pathFloor()));
    return {rest - destination, destination, camera, action, date};
}

bool fitsOneLine(int room, const FilePlanRow::ColumnContent &content)
{
    if (actionWidth(room, content) + wholeDate() + 2 * pathFloor() > room)
        return false;
    // Beside wide badges, or with long folder names, the destination keeps
    // what it needs, or the columns stack.
    return shareColumns(room, content).destination >= destinationNeed(content);
}

// The text columns of a row too narrow for one line, in `area`: the
// destination across the whole row on the first line, so that its folders
// stay in sight; the source and the date on the second; the action cell and
// the camera on the third.
QList<QRect> stackedColumns(const QRect &area, const FilePlanRow::ColumnContent &content)
{
    const int pad = FilePlanRow::columnPadding;
    const int line = area.height() / 3;
    const int x = area.left() + pad;
    const int whole = qMax(0, area.width() - 2 * pad);
    const int room = qMax(0, area.width() - 4 * pad);
    const int date = qMax(0, qMin(wholeDate(), room - pathFloor()));
    const int action = actionWidth(whole, content);
    const int camera = qMax(0, qMin(cameraWant(content), room - action));
    return {QRect(x, area.top() + line, room - date, line),
            QRect(x, area.top(), whole, line),
            QRect(camera > 0 ? x + action + 2 * pad : x, area.top() + 2 * line, camera, line),
            QRect(x, area.top() + 2 * line, action, line),
            QRect(x + room - date + 2 * pad, area.top() + line, date, line)};
}

} // namespace

FilePlanRow::ColumnContent FilePlanRow::contentOf(const QAbstractItemModel &model, int first, int last,
                                                  const ColumnContent &content)
{
    ColumnContent widest = content;
    // A list holds few distinct actions and cameras: each is measured once.
    // The pass runs over every row when the duplicates of a whole run are
    // marked, so a row costs only three small look-ups.
    QHash<QString, int> actionWidths[2];
    QHash<QString, int> cameraWidths;
    // Files of one folder share its dated folders: each folder is measured
    // once.
    QHash<QString, int> folderWidths;
    // The text font is monospaced: a name's width is its length in
    // characters, measured with one character's advance.
    const qreal advance = QFontMetricsF(textFont()).horizontalAdvance(QLatin1Char('0'));
    for (int r = qMax(0, first); r <= last && r < model.rowCount(); ++r) {
        const QModelIndex index = model.index(r, 0);
        const bool isDup = index.data(PlanRowModel::IsDupRole).toBool();
        // The badge shows the action up to its arrow: rows of one badge
        // share one measure.
        const QString action = index.data(PlanRowModel::ActionRole).toString();
        const QString label = action.left(action.indexOf(QStringLiteral("->")));
        auto known = actionWidths[isDup].constFind(label);
        if (known == actionWidths[isDup].cend())
            known = actionWidths[isDup].insert(label, actionCellWidth(action, isDup));
        widest.action = qMax(widest.action, *known);
        const QString camera = index.data(PlanRowModel::CameraModelRole).toString();
        auto seen = cameraWidths.constFind(camera);
        if (seen == cameraWidths.cend())
            seen = cameraWidths.insert(camera, textWidth(cameraFont(), camera));
        widest.camera = qMax(widest.camera, *seen);
        const QString destination = index.data(PlanRowModel::DestinationRole).toString();
        const QString folder = destination.left(destination.lastIndexOf(QLatin1Char('/')) + 1);
        auto measured = folderWidths.constFind(folder);
        if (measured == folderWidths.cend()) {
            const QString dated = datedFolders(printableText(destination));
            measured = folderWidths.insert(folder, dated.isEmpty() ? 0 : textWidth(textFont(), dated) + leastName());
        }
        widest.folders = qMax(widest.folders, *measured);
        if (*measured > 0) {
            const qsizetype name = destination.size() - folder.size();
            widest.names = qMax(widest.names, *measured - leastName() + int(std::ceil(qreal(name) * advance)));
        }
    }
    return widest;
}

FilePlanRow::ColumnContent FilePlanRow::columnContent() const
{
    return {qMax(m_content.action, m_floor.action), qMax(m_content.camera, m_floor.camera),
            qMax(m_content.destination, m_floor.destination), qMax(m_content.folders, m_floor.folders),
            qMax(m_content.names, m_floor.names)};
}

QList<QRect> FilePlanRow::columnRects(const QRect &rect, const ColumnContent &content)
{
    QList<QRect> columns;
    const int top = rect.top() + paddingY;
    const int height = qMax(0, rect.height() - 2 * paddingY);
    const int thumbLeft = rect.left() + columnPadding;
    columns.append(QRect(thumbLeft, rect.top() + (rect.height() - thumbnailSide) / 2, thumbnailSide, thumbnailSide));

    // The five text columns share the width left after the thumbnail, on
    // one line while the paths keep their tails there, else on three.
    const int start = thumbLeft + thumbnailSide;
    const int rest = qMax(0, rect.right() + 1 - start);
    const int room = qMax(0, rest - textColumns * 2 * columnPadding);
    if (!fitsOneLine(room, content))
        return columns + stackedColumns(QRect(start, top, rest, height), content);
    const TextWidths w = shareColumns(room, content);
    int x = start;
    for (int width : {w.source, w.destination, w.camera, w.action, w.date}) {
        columns.append(QRect(x + columnPadding, top, width, height));
        x += width + 2 * columnPadding;
    }
    return columns;
}

QStringList FilePlanRow::shownTexts(const PlanRow &row, const QList<QRect> &columns)
{
    const QFontMetricsF text(textFont());
    return {text.elidedText(printableText(shortenedPath(row.source)), Qt::ElideLeft, columns.at(1).width()),
            elidedDatedPath(printableText(row.destination), text, columns.at(2).width()),
            QFontMetricsF(cameraFont()).elidedText(printableText(row.cameraModel), Qt::ElideRight, columns.at(3).width()),
            text.elidedText(printableText(row.resolvedDate), Qt::ElideRight, columns.at(5).width())};
}

QString FilePlanRow::toolTipText(const PlanRow &row)
{
    QStringList lines{QCoreApplication::translate("FilePlanRow", "Source: %1").arg(printableText(row.source)),
                      QCoreApplication::translate("FilePlanRow", "Destination: %1").arg(printableText(row.destination))};
    if (!row.cameraModel.isEmpty())
        lines.append(QCoreApplication::translate("FilePlanRow", "Camera: %1").arg(printableText(row.cameraModel)));
    lines.append(QCoreApplication::translate("FilePlanRow", "Action: %1").arg(actionBadgeLook(row.action).label));
    if (!row.resolvedDate.isEmpty())
        lines.append(QCoreApplication::translate("FilePlanRow", "Date: %1").arg(printableText(row.resolvedDate)));
    return lines.join(QLatin1Char('\n'));
}

QImage FilePlanRow::thumbnail(const PlanRow &row, int px, const QObject *viewer) const
{
    // The file is read where it is now: at its source, or, once a run has
    // moved it away from there, at its destination (never for a skipped or
    // failed file, which did not go there, nor one an undo put back).
    QImage image = m_cache->request(row.source, px, viewer);
    if (image.isNull() && m_cache->status(row.source, px) == ThumbnailCache::Status::failed
        && !row.destination.isEmpty() && !row.action.startsWith(QLatin1String("SKIP"))
        && !row.action.startsWith(QLatin1String("FAILED")) && !row.action.startsWith(QLatin1String("UNDONE")))
        image = m_cache->request(row.destination, px, viewer);
    return image;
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

    const QList<QRect> columns = columnRects(rect, columnContent());
    const int px = ThumbnailCache::pixelSizeFor(thumbnailSide);
    ThumbnailView::paint(painter, QRectF(columns.at(0)), thumbnail(row, px, viewer));

    const QStringList shown = shownTexts(row, columns);
    drawColumnText(painter, columns.at(1), shown.at(0), textFont(), Theme::textPrimary());
    drawColumnText(painter, columns.at(2), shown.at(1), textFont(), Theme::accent());
    QColor camera = Color(QStringLiteral("F5C518"));
    camera.setAlphaF(0.85f);
    drawColumnText(painter, columns.at(3), shown.at(2), cameraFont(), camera);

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

    drawColumnText(painter, columns.at(5), shown.at(3), textFont(), Theme::textSecondary());

    if (isCurrent)
        FocusRing::paint(painter, QRectF(rect), 0, backgroundColor(isDup, isHovered, index));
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
    for (int r = index.isValid() ? index.row() : lastRow + 1; r <= lastRow; ++r) {
        const QModelIndex at = view->model()->index(r, 0);
        paths.append(at.data(PlanRowModel::SourceRole).toString());
        paths.append(at.data(PlanRowModel::DestinationRole).toString());
    }
    m_cache->retain(view, paths, ThumbnailCache::pixelSizeFor(thumbnailSide));
}

QString FilePlanRow::accessibleText(const PlanRow &row, bool isDup)
{
    // The whole paths: a screen reader has no width to keep to.
    QStringList parts{QCoreApplication::translate("FilePlanRow", "%1 to %2").arg(row.source, row.destination)};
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
