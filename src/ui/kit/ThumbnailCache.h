#pragma once
// Thumbnails of image files, decoded in the background behind the
// thumbnail gate and kept in memory for the rest of the session.
//
// Lives on the GUI thread. request() answers at once with what the cache
// holds and, when nothing is there yet, queues one decode (one per file and
// size, however often it is asked). The newest requests are served first.
// A request names the view that waits for it; when no view waits for it any
// more (each has withdrawn, or is gone) and its decode has not started, it
// is dropped, so rows scrolled past cost nothing. When a decode ends,
// finished() is emitted on the GUI thread; views connect to it with
// themselves as the context, so a result that arrives after its view has
// gone reaches nobody. The result is cached either way. A failed decode is
// remembered too, so a broken file is not opened again on every repaint.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

class ThumbnailGate;

// Decodes `path` so that its longer side is at most `maxPixelSize` pixels.
// Runs on a background thread; returns a null image on failure.
using ThumbnailDecoder = std::function<QImage(const QString &path, int maxPixelSize)>;

class ThumbnailCache : public QObject
{
    Q_OBJECT
public:
    enum class Status { absent, loading, ready, failed };

    // The extensions a thumbnail is attempted for (lower case): jpg, jpeg,
    // png, heic, heif, tif, tiff, bmp, webp and the RAW formats arw, cr2,
    // cr3, nef, orf, raf, rw2, dng. Anything else shows the placeholder
    // without the file being opened.
    static const QStringList &thumbnailExtensions();
    static bool hasThumbnailExtension(const QString &path);
    // The pixel size decoded for a view of `side` points: two pixels per
    // point, truncated (72 gives 144, 36.3 gives 72).
    static int pixelSizeFor(qreal side);
    // The decoder of the application: the shared image loader, bounded to
    // `maxPixelSize`, upright as the file's orientation asks.
    static QImage decode(const QString &path, int maxPixelSize);

    // The cache of the application, made on first use (the application
    // object must exist) and removed with it. Uses ThumbnailGate::shared().
    static ThumbnailCache &shared();

    explicit ThumbnailCache(ThumbnailGate &gate, ThumbnailDecoder decoder = &ThumbnailCache::decode,
                            QObject *parent = nullptr);
    // Waits for decodes under way; queued ones are dropped and their slots
    // passed on.
    ~ThumbnailCache() override;

    Status status(const QString &path, int maxPixelSize) const;
    // The cached thumbnail; null unless status() is ready.
    QImage image(const QString &path, int maxPixelSize) const;

    // Returns the cached thumbnail, or a null image while there is none, and
    // queues a decode when the extension qualifies and nothing is cached or
    // under way. `viewer` is the view that waits for the thumbnail; a request
    // without one is never dropped. A view that asks again for a request
    // still queued moves it to the front. `retryFailed` forgets an earlier
    // failure of this file first.
    QImage request(const QString &path, int maxPixelSize, const QObject *viewer = nullptr, bool retryFailed = false);

    // `viewer` no longer waits for this thumbnail (or for any, or for any but
    // `paths`). A queued decode that no view waits for is dropped.
    void withdraw(const QObject *viewer, const QString &path, int maxPixelSize);
    void withdraw(const QObject *viewer);
    void retain(const QObject *viewer, const QStringList &paths, int maxPixelSize);

    // Forgets every cached thumbnail and failure (decodes under way go on
    // and are cached when they end).
    void clear();

    // Decodes queued by this cache so far, and those dropped before they
    // started.
    int decodesStarted() const { return m_decodesStarted; }
    int decodesDropped() const { return m_decodesDropped; }
    // Decodes queued or running.
    qsizetype decodesPending() const { return m_loading.size(); }

signals:
    // A decode ended; `image` is null when no thumbnail could be made.
    void finished(const QString &path, int maxPixelSize, const QImage &image);

private:
    struct Link;
    // A decode queued or running, and the views that wait for it.
    struct Pending {
        quint64 ticket = 0; // its place in the gate's queue; 0 once granted at once
        QSet<const QObject *> viewers;
        bool kept = false; // asked for without a view: never dropped
    };

    static QString keyOf(const QString &path, int maxPixelSize);
    quint64 enqueue(const QString &path, int maxPixelSize);
    void addViewer(const QString &key, Pending &pending, const QObject *viewer);
    void withdrawKey(const QObject *viewer, const QString &key);
    void complete(const QString &path, int maxPixelSize, const QImage &image);

    ThumbnailGate &m_gate;
    ThumbnailDecoder m_decoder;
    QThreadPool m_pool;
    std::shared_ptr<Link> m_link;
    QCache<QString, QImage> m_images;
    QHash<QString, Pending> m_loading;
    QHash<const QObject *, QSet<QString>> m_waiting; // view -> keys it waits for
    QSet<const QObject *> m_watched;                 // views whose end is watched
    QSet<QString> m_failed;
    int m_decodesStarted = 0;
    int m_decodesDropped = 0;
};
