#pragma once
// A square thumbnail of an image file. Shows a dark placeholder with a photo
// symbol until the thumbnail has been decoded in the background (through
// the thumbnail cache and its gate), and keeps the placeholder when none can
// be made: a missing or broken file, or an extension outside the thumbnail
// table. The picture fills the square, centred and cropped, with rounded
// corners.

#include <QImage>
#include <QWidget>

class QPainter;
class ThumbnailCache;

class ThumbnailView : public QWidget
{
    Q_OBJECT
public:
    // `side` is the square's side in pixels of the layout; the decode asks
    // for twice that many pixels. `cache` defaults to the application's.
    ThumbnailView(const QString &path, qreal side, QWidget *parent = nullptr, ThumbnailCache *cache = nullptr);

    QString path() const { return m_path; }
    // Clears the thumbnail at once (the placeholder shows) and loads anew.
    void setPath(const QString &path);
    qreal side() const { return m_side; }
    int pixelSize() const;
    // The decoded thumbnail; null while the placeholder shows.
    QImage image() const { return m_image; }

    // Paints a thumbnail view into `square`: `image` filling it (cropped to
    // the square, rounded corners of radius 4), or the placeholder when
    // `image` is null.
    static void paint(QPainter &painter, const QRectF &square, const QImage &image);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void load();
    void onFinished(const QString &path, int maxPixelSize, const QImage &image);

    QString m_path;
    qreal m_side;
    ThumbnailCache *m_cache;
    QImage m_image;
    bool m_needsLoad = true;
};
