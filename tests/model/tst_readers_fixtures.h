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
// the format that the path's extension names.
inline bool writeImage(const QString &path, int width, int height, const std::function<QRgb(int x, int y)> &paint,
                       int quality = 95)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, paint(x, y));
    return image.save(path, nullptr, quality);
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

// True when a pixel is close to a colour (lossy codecs move values a little).
inline bool near(QRgb pixel, QColor expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

} // namespace fixtures
