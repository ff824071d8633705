#pragma once
// Small media fixtures made inside the tests with Qt, ExifTool, heif-enc and
// ffmpeg. A test whose tool is missing skips itself (see requireTool()).

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <functional>

namespace fixtures {

inline bool haveTool(const QString &name)
{
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Skips the running test when a tool is not installed.
#define REQUIRE_TOOL(name)                                                                                             \
    do {                                                                                                               \
        if (!fixtures::haveTool(QStringLiteral(name)))                                                                 \
            QSKIP(name " is not installed");                                                                           \
    } while (false)

// Runs a tool with its arguments; false (with its error output logged) when it
// does not start or exits with an error.
inline bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(QLatin1Char(' ')) << "failed:"
                             << QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

// Writes tags in place with ExifTool ("-DateTimeOriginal=2021:03:04 05:06:07").
inline bool exiftool(const QString &path, const QStringList &assignments)
{
    return run(QStringLiteral("exiftool"),
               QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + assignments + QStringList{path});
}

// An image of the given size whose pixels `paint` chooses, saved by Qt in
// `format`, or else in the format that the path's extension names.
inline bool writeImage(const QString &path, int width, int height, const std::function<QRgb(int x, int y)> &paint,
                       int quality = 95, const char *format = nullptr)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, paint(x, y));
    return image.save(path, format, quality);
}

inline bool writeFlat(const QString &path, int width, int height, QColor colour)
{
    const QRgb rgb = colour.rgb();
    return writeImage(path, width, height, [rgb](int, int) { return rgb; });
}

// A HEIC made by heif-enc from another image (a JPEG's EXIF goes with it).
inline bool heifEncode(const QString &input, const QString &output)
{
    return run(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), input, QStringLiteral("-o"), output});
}

// A tiny video (0.1 s, 16 by 16) in the container the extension names, with
// container metadata ("creation_time=2022-05-06T07:08:09Z").
inline bool writeVideo(const QString &path, const QStringList &metadata, const QStringList &extra = {})
{
    QStringList args{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-f"),        QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=s=16x16:d=0.1"), QStringLiteral("-c:v"), QStringLiteral("mpeg4")};
    for (const QString &item : metadata)
        args << QStringLiteral("-metadata") << item;
    args << extra << path;
    return run(QStringLiteral("ffmpeg"), args);
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies a HEIF file and gives its primary image an "irot" property: turned
// `quarterTurns` times 90 degrees anticlockwise when shown. heif-enc cannot
// write one, so the property is added to the boxes here: the new property goes
// at the end of "ipco", the primary item's association list in "ipma" gets
// its index, the enclosing box sizes grow, and file offsets in "iloc" move by
// the inserted bytes when the media data follows the metadata.
inline bool addHeifRotation(const QString &input, const QString &output, int quarterTurns)
{
    QByteArray d = readBytes(input);
    const auto u = [&d](qsizetype at, int size) -> quint64 {
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | quint8(d.at(at + i));
        return v;
    };
    const auto put = [&d](qsizetype at, int size, quint64 v) {
        for (int i = size - 1; i >= 0; --i, v >>= 8)
            d[at + i] = char(v & 0xff);
    };
    struct Box {
        QByteArray type;
        qsizetype at = -1;
        qsizetype size = 0;
    };
    const auto find = [&](qsizetype from, qsizetype end, const char *type) {
        for (qsizetype at = from; at + 8 <= end;) {
            const qsizetype size = qsizetype(u(at, 4));
            if (size < 8)
                break;
            if (d.mid(at + 4, 4) == type)
                return Box{type, at, size};
            at += size;
        }
        return Box{};
    };
    const auto count = [&](const Box &box, qsizetype headerSize) {
        int n = 0;
        for (qsizetype at = box.at + headerSize; at < box.at + box.size; at += qsizetype(u(at, 4)))
            ++n;
        return n;
    };
    const Box meta = find(0, d.size(), "meta");
    const Box mdat = find(0, d.size(), "mdat");
    if (meta.at < 0 || mdat.at < 0)
        return false;
    const qsizetype metaBody = meta.at + 12, metaEnd = meta.at + meta.size;
    const Box pitm = find(metaBody, metaEnd, "pitm");
    const Box iprp = find(metaBody, metaEnd, "iprp");
    const Box iloc = find(metaBody, metaEnd, "iloc");
    if (pitm.at < 0 || iprp.at < 0 || iloc.at < 0 || iloc.at > iprp.at)
        return false;
    const quint64 primary = d.at(pitm.at + 8) == 0 ? u(pitm.at + 12, 2) : u(pitm.at + 12, 4);
    const Box ipco = find(iprp.at + 8, iprp.at + iprp.size, "ipco");
    const Box ipma = find(iprp.at + 8, iprp.at + iprp.size, "ipma");
    if (ipco.at < 0 || ipma.at < 0 || ipma.at < ipco.at)
        return false;
    const int propertyIndex = count(ipco, 8) + 1;

    // The primary item's entry in "ipma": one more essential association.
    const int ipmaVersion = quint8(d.at(ipma.at + 8));
    const bool wideIndex = (u(ipma.at + 9, 3) & 1) != 0;
    qsizetype p = ipma.at + 12;
    const quint64 entries = u(p, 4);
    p += 4;
    QByteArray association = wideIndex ? QByteArray(2, 0) : QByteArray(1, 0);
    if (wideIndex) {
        association[0] = char(0x80 | (propertyIndex >> 8));
        association[1] = char(propertyIndex & 0xff);
    } else {
        association[0] = char(0x80 | propertyIndex);
    }
    qsizetype insertAt = -1;
    for (quint64 i = 0; i < entries; ++i) {
        const quint64 item = ipmaVersion < 1 ? u(p, 2) : u(p, 4);
        p += ipmaVersion < 1 ? 2 : 4;
        const int n = quint8(d.at(p));
        if (item == primary) {
            d[p] = char(n + 1);
            insertAt = p + 1 + n * association.size();
        }
        p += 1 + n * association.size();
    }
    if (insertAt < 0)
        return false;
    QByteArray irot(9, 0);
    irot[3] = 9;
    irot.replace(4, 4, "irot");
    irot[8] = char(quarterTurns & 3);
    d.insert(insertAt, association);
    d.insert(ipco.at + ipco.size, irot);
    const qsizetype grow = irot.size() + association.size();
    put(ipco.at, 4, u(ipco.at, 4) + quint64(irot.size()));
    put(ipma.at + irot.size(), 4, u(ipma.at + irot.size(), 4) + quint64(association.size()));
    put(iprp.at, 4, u(iprp.at, 4) + quint64(grow));
    put(meta.at, 4, u(meta.at, 4) + quint64(grow));

    // "iloc" stands before "iprp", so its position did not move.
    const bool mediaMoved = mdat.at > meta.at;
    qsizetype q = iloc.at + 8;
    const int ilocVersion = quint8(d.at(q));
    q += 4;
    const int offsetSize = quint8(d.at(q)) >> 4, lengthSize = quint8(d.at(q)) & 15;
    const int baseSize = quint8(d.at(q + 1)) >> 4, indexSize = quint8(d.at(q + 1)) & 15;
    q += 2;
    const quint64 items = ilocVersion < 2 ? u(q, 2) : u(q, 4);
    q += ilocVersion < 2 ? 2 : 4;
    const auto bump = [&](qsizetype at, int size) {
        if (size > 0 && mediaMoved)
            put(at, size, u(at, size) + quint64(grow));
    };
    for (quint64 i = 0; i < items; ++i) {
        q += ilocVersion < 2 ? 2 : 4;
        int method = 0;
        if (ilocVersion == 1 || ilocVersion == 2) {
            method = int(u(q, 2) & 15);
            q += 2;
        }
        q += 2; // data reference index
        if (method == 0)
            bump(q, baseSize);
        q += baseSize;
        const quint64 extents = u(q, 2);
        q += 2;
        for (quint64 e = 0; e < extents; ++e) {
            if ((ilocVersion == 1 || ilocVersion == 2) && indexSize > 0)
                q += indexSize;
            if (method == 0 && baseSize == 0)
                bump(q, offsetSize);
            q += offsetSize + lengthSize;
        }
    }
    return writeBytes(output, d);
}

// True when a pixel is close to a colour (lossy codecs move values a little).
inline bool near(QRgb pixel, QColor expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

} // namespace fixtures
