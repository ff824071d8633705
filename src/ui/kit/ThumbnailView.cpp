#include "ThumbnailView.h"

#include "Color.h"
#include "IconRegistry.h"
#include "ThumbnailCache.h"

#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QtMath>

namespace {
constexpr qreal cornerRadius = 4;
} // namespace

ThumbnailView::ThumbnailView(const QString &path, qreal side, QWidget *parent, ThumbnailCache *cache)
    : QWidget(parent)
    , m_path(path)
    , m_side(side)
    , m_cache(cache ? cache : &ThumbnailCache::shared())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The view is the connection's context: the connection ends with the
    // view, so a result that arrives after the view has gone reaches nobody.
    connect(m_cache, &ThumbnailCache::finished, this, &ThumbnailView::onFinished);
}

int ThumbnailView::pixelSize() const
{
    return ThumbnailCache::pixelSizeFor(m_side);
}

void ThumbnailView::setPath(const QString &path)
{
    if (m_path == path)
        return;
    // Nobody here waits for the old file any more; if its decode has not
    // started, it is dropped.
    m_cache->withdraw(this, m_path, pixelSize());
    m_path = path;
    m_image = QImage();
    update();
    if (isVisible())
        load();
    else
        m_needsLoad = true;
}

void ThumbnailView::load()
{
    m_needsLoad = false;
    // A new appearance gives a file that failed before another try.
    m_image = m_cache->request(m_path, pixelSize(), this, true);
    update();
}

void ThumbnailView::onFinished(const QString &path, int maxPixelSize, const QImage &image)
{
    if (path != m_path || maxPixelSize != pixelSize() || image.isNull())
        return;
    m_image = image;
    update();
}

void ThumbnailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_needsLoad)
        load();
}

void ThumbnailView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        m_needsLoad = true;
        m_cache->withdraw(this);
    }
}

QSize ThumbnailView::sizeHint() const
{
    const int side = qCeil(m_side);
    return QSize(side, side);
}

void ThumbnailView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QSizeF square(m_side, m_side);
    const QPointF topLeft((width() - m_side) / 2, (height() - m_side) / 2);
    paint(painter, QRectF(topLeft, square), m_image);
}

void ThumbnailView::paint(QPainter &painter, const QRectF &square, const QImage &image)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(square, cornerRadius, cornerRadius);
    if (!image.isNull()) {
        // Fill: scale until the square is covered, centre, crop the rest.
        const QSizeF covered = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(square.center().x() - covered.width() / 2, square.center().y() - covered.height() / 2,
                            covered.width(), covered.height());
        painter.setClipPath(rounded, Qt::IntersectClip);
        painter.drawImage(target, image);
    } else {
        painter.fillPath(rounded, Color(QStringLiteral("1A1A1A")));
        IconRegistry::draw(painter, square, QStringLiteral("photo"), Color(QStringLiteral("555550")),
                           qRound(square.width() * 0.33));
    }
    painter.restore();
}
