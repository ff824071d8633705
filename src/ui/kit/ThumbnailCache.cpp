#include "ThumbnailCache.h"

#include "FileName.h"
#include "ImageLoader.h"
#include "ThumbnailGate.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <cmath>

namespace {
// About 1,600 thumbnails of 144 pixels a side.
constexpr int cacheCostKiB = 128 * 1024;
} // namespace

// What the background side may touch of a cache: the cache itself only while
// it is alive (checked under the lock), and its pool only then.
struct ThumbnailCache::Link {
    QMutex mutex;
    ThumbnailCache *owner = nullptr;
    QThreadPool *pool = nullptr;
};

const QStringList &ThumbnailCache::thumbnailExtensions()
{
    static const QStringList table{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("bmp"),
        QStringLiteral("webp"), QStringLiteral("arw"), QStringLiteral("cr2"), QStringLiteral("cr3"),
        QStringLiteral("nef"), QStringLiteral("orf"), QStringLiteral("raf"), QStringLiteral("rw2"),
        QStringLiteral("dng")};
    return table;
}

bool ThumbnailCache::hasThumbnailExtension(const QString &path)
{
    static const QSet<QString> set(thumbnailExtensions().cbegin(), thumbnailExtensions().cend());
    return set.contains(pathExtensionLower(path));
}

int ThumbnailCache::pixelSizeFor(qreal side)
{
    return int(std::trunc(side + side));
}

QImage ThumbnailCache::decode(const QString &path, int maxPixelSize)
{
    ImageLoadOptions options;
    options.maxPixelSize = maxPixelSize;
    return loadImage(path, options);
}

ThumbnailCache &ThumbnailCache::shared()
{
    static QPointer<ThumbnailCache> cache;
    if (!cache) {
        Q_ASSERT(QCoreApplication::instance());
        cache = new ThumbnailCache(ThumbnailGate::shared(), &ThumbnailCache::decode, QCoreApplication::instance());
    }
    return *cache;
}

ThumbnailCache::ThumbnailCache(ThumbnailGate &gate, ThumbnailDecoder decoder, QObject *parent)
    : QObject(parent)
    , m_gate(gate)
    , m_decoder(decoder ? std::move(decoder) : ThumbnailDecoder(&ThumbnailCache::decode))
    , m_link(std::make_shared<Link>())
    , m_images(cacheCostKiB)
{
    // One thread more than the gate's slots: a decode that has just given
    // its slot away may still be finishing on its thread.
    m_pool.setMaxThreadCount(int(ThumbnailGate::slotCount) + 1);
    m_pool.setThreadPriority(QThread::LowPriority);
    m_link->owner = this;
    m_link->pool = &m_pool;
}

ThumbnailCache::~ThumbnailCache()
{
    {
        QMutexLocker lock(&m_link->mutex);
        m_link->owner = nullptr;
        m_link->pool = nullptr;
    }
    // Nothing new starts now; decodes under way end and give their slots
    // back, and waiters of this cache decline theirs.
    m_pool.waitForDone();
}

QString ThumbnailCache::keyOf(const QString &path, int maxPixelSize)
{
    return QString::number(maxPixelSize) + QLatin1Char('|') + path;
}

ThumbnailCache::Status ThumbnailCache::status(const QString &path, int maxPixelSize) const
{
    const QString key = keyOf(path, maxPixelSize);
    if (m_images.contains(key))
        return Status::ready;
    if (m_loading.contains(key))
        return Status::loading;
    if (m_failed.contains(key))
        return Status::failed;
    return Status::absent;
}

QImage ThumbnailCache::image(const QString &path, int maxPixelSize) const
{
    if (const QImage *cached = m_images.object(keyOf(path, maxPixelSize)))
        return *cached;
    return {};
}

QImage ThumbnailCache::request(const QString &path, int maxPixelSize, bool retryFailed)
{
    const QString key = keyOf(path, maxPixelSize);
    if (const QImage *cached = m_images.object(key))
        return *cached;
    if (!hasThumbnailExtension(path) || maxPixelSize <= 0 || m_loading.contains(key))
        return {};
    if (m_failed.contains(key)) {
        if (!retryFailed)
            return {};
        m_failed.remove(key);
    }

    m_loading.insert(key);
    ++m_decodesStarted;
    const std::shared_ptr<Link> link = m_link;
    const ThumbnailDecoder decoder = m_decoder;
    ThumbnailGate *gate = &m_gate;
    m_gate.acquire([link, decoder, gate, path, maxPixelSize]() -> bool {
        QMutexLocker lock(&link->mutex);
        if (!link->owner)
            return false; // the cache is gone: pass the slot on
        link->pool->start([link, decoder, gate, path, maxPixelSize] {
            QImage image;
            try {
                image = decoder(path, maxPixelSize);
            } catch (...) {
                image = QImage();
            }
            // The slot goes back whatever the outcome.
            gate->release();
            QMutexLocker resultLock(&link->mutex);
            if (ThumbnailCache *owner = link->owner) {
                QMetaObject::invokeMethod(
                    owner, [owner, path, maxPixelSize, image] { owner->complete(path, maxPixelSize, image); },
                    Qt::QueuedConnection);
            }
        });
        return true;
    });
    return {};
}

void ThumbnailCache::complete(const QString &path, int maxPixelSize, const QImage &image)
{
    const QString key = keyOf(path, maxPixelSize);
    m_loading.remove(key);
    if (image.isNull()) {
        m_failed.insert(key);
    } else {
        const qint64 cost = qMax<qint64>(1, image.sizeInBytes() / 1024);
        m_images.insert(key, new QImage(image), qsizetype(cost));
    }
    emit finished(path, maxPixelSize, image);
}

void ThumbnailCache::clear()
{
    m_images.clear();
    m_failed.clear();
}
