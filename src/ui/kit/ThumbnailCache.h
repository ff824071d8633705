#pragma once
// Thumbnails of image files, decoded in the background behind the
// thumbnail gate and kept in memory for the rest of the session.
//
// Lives on the GUI thread. request() answers at once with what the cache
// holds and, when nothing is there yet, starts one decode (one per file and
// size, however often it is asked). When a decode ends, finished() is
// emitted on the GUI thread; views connect to it with themselves as the
// context, so a result that arrives after its view has gone reaches nobody.
// The result is cached either way. A failed decode is remembered too, so a
// broken file is not opened again on every repaint.

#include <QCache>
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
    // starts a decode when the extension qualifies and nothing is cached or
    // under way. `retryFailed` forgets an earlier failure of this file first.
    QImage request(const QString &path, int maxPixelSize, bool retryFailed = false);

    // Forgets every cached thumbnail and failure (decodes under way go on
    // and are cached when they end).
    void clear();

    // Decodes started by this cache so far.
    int decodesStarted() const { return m_decodesStarted; }

signals:
    // A decode ended; `image` is null when no thumbnail could be made.
    void finished(const QString &path, int maxPixelSize, const QImage &image);

private:
    struct Link;

    static QString keyOf(const QString &path, int maxPixelSize);
    void complete(const QString &path, int maxPixelSize, const QImage &image);

    ThumbnailGate &m_gate;
    ThumbnailDecoder m_decoder;
    QThreadPool m_pool;
    std::shared_ptr<Link> m_link;
    QCache<QString, QImage> m_images;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    int m_decodesStarted = 0;
};
