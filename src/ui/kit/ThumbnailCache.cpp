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

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {
// About 1,600 thumbnails of 144 pixels a side.
constexpr int cacheCostKiB = 128 * 1024;
// Decodes yield to the GUI thread: on a busy machine a decode that competes
// with it on equal terms makes scrolling stutter. (QThread's low priority
// changes nothing under Linux's default scheduler; a nice value does.)
void yieldToTheGuiThread()
{
#ifdef Q_OS_LINUX
    static thread_local const bool lowered = [] {
        return setpriority(PRIO_PROCESS, id_t(gettid()), 10) == 0;
    }();
    Q_UNUSED(lowered);
#endif
}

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
    // Queued decodes leave the gate's queue; any granted meanwhile declines
    // its slot. Decodes under way end and give their slots back.
    for (const Pending &pending : std::as_const(m_loading))
        if (pending.ticket)
            m_gate.cancel(pending.ticket);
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

QImage ThumbnailCache::request(const QString &path, int maxPixelSize, const QObject *viewer, bool retryFailed)
{
    const QString key = keyOf(path, maxPixelSize);
    if (const QImage *cached = m_images.object(key))
        return *cached;
    if (!hasThumbnailExtension(path) || maxPixelSize <= 0)
        return {};
    if (const auto loading = m_loading.find(key); loading != m_loading.end()) {
        Pending &pending = *loading;
        if (!viewer) {
            pending.kept = true;
        } else if (!pending.viewers.contains(viewer)) {
            addViewer(key, pending, viewer);
            // A view that comes back for a queued request wants it now: it
            // goes to the front of the queue.
            if (pending.ticket && m_gate.cancel(pending.ticket))
                pending.ticket = enqueue(path, maxPixelSize);
        }
        return {};
    }
    if (m_failed.contains(key)) {
        if (!retryFailed)
            return {};
        m_failed.remove(key);
    }

    Pending &pending = m_loading[key];
    pending.kept = !viewer;
    if (viewer)
        addViewer(key, pending, viewer);
    ++m_decodesStarted;
    // The grant may run at once, inside enqueue(); the entry stays put, as
    // its result comes back by a queued call.
    const quint64 ticket = enqueue(path, maxPixelSize);
    if (const auto it = m_loading.find(key); it != m_loading.end())
        it->ticket = ticket;
    return {};
}

quint64 ThumbnailCache::enqueue(const QString &path, int maxPixelSize)
{
    const std::shared_ptr<Link> link = m_link;
    const ThumbnailDecoder decoder = m_decoder;
    return m_gate.acquire([link, decoder, path, maxPixelSize](ThumbnailGate::Slot slot) {
        QMutexLocker lock(&link->mutex);
        if (!link->owner)
            return; // the cache is gone: the slot passes on
        // The decode holds the slot until it has settled its result; the
        // slot goes back whatever the outcome, even if the task never runs.
        auto held = std::make_shared<ThumbnailGate::Slot>(std::move(slot));
        link->pool->start([link, decoder, held, path, maxPixelSize] {
            yieldToTheGuiThread();
            QImage image;
            try {
                image = decoder(path, maxPixelSize);
            } catch (...) {
                image = QImage();
            }
            held->release();
            QMutexLocker resultLock(&link->mutex);
            if (ThumbnailCache *owner = link->owner) {
                QMetaObject::invokeMethod(
                    owner, [owner, path, maxPixelSize, image] { owner->complete(path, maxPixelSize, image); },
                    Qt::QueuedConnection);
            }
        });
    });
}

void ThumbnailCache::addViewer(const QString &key, Pending &pending, const QObject *viewer)
{
    pending.viewers.insert(viewer);
    m_waiting[viewer].insert(key);
    if (!m_watched.contains(viewer)) {
        m_watched.insert(viewer);
        // The view's end withdraws everything it waits for.
        connect(viewer, &QObject::destroyed, this, [this, viewer] {
            m_watched.remove(viewer);
            withdraw(viewer);
        });
    }
}

void ThumbnailCache::withdrawKey(const QObject *viewer, const QString &key)
{
    const auto loading = m_loading.find(key);
    if (loading == m_loading.end())
        return;
    Pending &pending = *loading;
    pending.viewers.remove(viewer);
    if (pending.viewers.isEmpty() && !pending.kept && pending.ticket && m_gate.cancel(pending.ticket)) {
        m_loading.erase(loading);
        ++m_decodesDropped;
    }
}

void ThumbnailCache::withdraw(const QObject *viewer, const QString &path, int maxPixelSize)
{
    const QString key = keyOf(path, maxPixelSize);
    const auto waiting = m_waiting.find(viewer);
    if (waiting == m_waiting.end() || !waiting->remove(key))
        return;
    if (waiting->isEmpty())
        m_waiting.erase(waiting);
    withdrawKey(viewer, key);
}

void ThumbnailCache::withdraw(const QObject *viewer)
{
    const QSet<QString> keys = m_waiting.take(viewer);
    for (const QString &key : keys)
        withdrawKey(viewer, key);
}

void ThumbnailCache::retain(const QObject *viewer, const QStringList &paths, int maxPixelSize)
{
    const auto waiting = m_waiting.find(viewer);
    if (waiting == m_waiting.end())
        return;
    QSet<QString> keep;
    keep.reserve(paths.size());
    for (const QString &path : paths)
        keep.insert(keyOf(path, maxPixelSize));
    QStringList gone;
    for (const QString &key : std::as_const(*waiting))
        if (!keep.contains(key))
            gone.append(key);
    for (const QString &key : std::as_const(gone))
        waiting->remove(key);
    if (waiting->isEmpty())
        m_waiting.erase(waiting);
    for (const QString &key : std::as_const(gone))
        withdrawKey(viewer, key);
}

void ThumbnailCache::complete(const QString &path, int maxPixelSize, const QImage &image)
{
    const QString key = keyOf(path, maxPixelSize);
    if (const Pending pending = m_loading.take(key); !pending.viewers.isEmpty()) {
        for (const QObject *viewer : pending.viewers) {
            const auto waiting = m_waiting.find(viewer);
            if (waiting != m_waiting.end() && waiting->remove(key) && waiting->isEmpty())
                m_waiting.erase(waiting);
        }
    }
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
