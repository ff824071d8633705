#pragma once
// Small real photos for window tests: a JPEG of a colour gradient whose EXIF
// block names a maker, a camera and the moment it was taken, so that a run
// over them dates them and names their cameras as it would a card's photos,
// and their thumbnails show.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QString>

namespace TestPhotos {

// The EXIF block ("Exif\0\0" and a little-endian TIFF structure) with Make,
// Model and DateTimeOriginal ("2019:05:14 10:11:12"); a field left empty is
// left out.
inline QByteArray exifBlock(const QByteArray &make, const QByteArray &model, const QByteArray &taken)
{
    struct Field {
        quint16 tag;
        QByteArray text;
    };
    QList<Field> main;
    if (!make.isEmpty())
        main.append({0x010F, make + '\0'});
    if (!model.isEmpty())
        main.append({0x0110, model + '\0'});
    const bool dated = !taken.isEmpty();
    const int mainCount = int(main.size()) + (dated ? 1 : 0);
    const int mainSize = 2 + 12 * mainCount + 4;
    const int exifOffset = 8 + mainSize;
    const int exifSize = dated ? 2 + 12 + 4 : 0;
    int dataOffset = exifOffset + exifSize;

    QByteArray tiff("II*\0", 4);
    const auto u16 = [](QByteArray &out, quint16 v) { out.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](QByteArray &out, quint32 v) {
        u16(out, quint16(v & 0xFFFF));
        u16(out, quint16(v >> 16));
    };
    u32(tiff, 8);
    QByteArray data;
    const auto entry = [&](QByteArray &out, quint16 tag, const QByteArray &text) {
        u16(out, tag);
        u16(out, 2); // ASCII
        u32(out, quint32(text.size()));
        if (text.size() <= 4) {
            out.append(text.leftJustified(4, '\0'));
        } else {
            u32(out, quint32(dataOffset + data.size()));
            data.append(text);
        }
    };
    u16(tiff, quint16(mainCount));
    for (const Field &f : main)
        entry(tiff, f.tag, f.text);
    if (dated) {
        u16(tiff, 0x8769);
        u16(tiff, 4); // LONG
        u32(tiff, 1);
        u32(tiff, quint32(exifOffset));
    }
    u32(tiff, 0);
    if (dated) {
        u16(tiff, 1);
        entry(tiff, 0x9003, taken + '\0');
        u32(tiff, 0);
    }
    return QByteArray("Exif\0\0", 6) + tiff + data;
}

// Writes a small JPEG at `path` (folders made as needed) in a gradient from
// `hue` and with the EXIF block above. True when it was written.
inline bool writePhoto(const QString &path, int hue, const QByteArray &make = {}, const QByteArray &model = {},
                       const QByteArray &taken = {})
{
    QImage image(96, 64, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 96, 64);
    gradient.setColorAt(0, QColor::fromHsv(hue % 360, 160, 220));
    gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 85) || jpeg.size() < 2)
        return false;
    if (!make.isEmpty() || !model.isEmpty() || !taken.isEmpty()) {
        const QByteArray block = exifBlock(make, model, taken);
        QByteArray app1("\xFF\xE1", 2);
        app1.append(char((block.size() + 2) >> 8)).append(char((block.size() + 2) & 0xFF)).append(block);
        jpeg.insert(2, app1);
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size();
}

} // namespace TestPhotos
