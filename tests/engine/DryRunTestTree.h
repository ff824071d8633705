#pragma once
// A small photo tree for end-to-end dry runs, made with the real tools:
// JPEGs dated with ExifTool, a RAW+JPEG pair with an XMP sidecar, a video
// made with ffmpeg, files dated only by their names and files with no date
// but their modification time. Every file has its own bytes, so no two are
// exact duplicates.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace DryRunTree {

inline bool toolsPresent()
{
    return !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty()
           && !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

inline bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline bool setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline bool writeJpeg(const QString &path, Qt::GlobalColor color)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, "JPEG");
}

inline bool exifDate(const QString &path, const QString &date, const QStringList &more = {})
{
    return runTool(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                           QStringLiteral("-DateTimeOriginal=") + date}
                                                   + more + QStringList{path});
}

// The mtime every file gets (so the file-system dates are known).
inline QDateTime fileTime()
{
    return QDateTime(QDate(2015, 3, 4), QTime(5, 6, 7));
}

// The relative paths of the tree, in no particular order.
inline QStringList relativePaths()
{
    return {
        QStringLiteral("Holiday/DSC_0001.jpg"),          QStringLiteral("Holiday/DSC_0002.jpg"),
        QStringLiteral("Raw/IMG_0100.CR2"),              QStringLiteral("Raw/IMG_0100.JPG"),
        QStringLiteral("Raw/IMG_0100.xmp"),              QStringLiteral("Clips/clip.mp4"),
        QStringLiteral("Phone/IMG_20190704_123456.jpg"), QStringLiteral("Phone/VID_20180102_030405.mp4"),
        QStringLiteral("Misc/scan.png"),
    };
}

// Builds the tree under `root`. Run with includeOther on to include the sidecar
// (a file of kind other).
inline bool make(const QString &root)
{
    const auto at = [&root](const QString &relative) { return root + QLatin1Char('/') + relative; };
    if (!writeJpeg(at(QStringLiteral("Holiday/DSC_0001.jpg")), Qt::red)
        || !exifDate(at(QStringLiteral("Holiday/DSC_0001.jpg")), QStringLiteral("2021:07:04 10:11:12"),
                     {QStringLiteral("-Make=Canon"), QStringLiteral("-Model=Canon EOS 5D")}))
        return false;
    if (!writeJpeg(at(QStringLiteral("Holiday/DSC_0002.jpg")), Qt::green)
        || !exifDate(at(QStringLiteral("Holiday/DSC_0002.jpg")), QStringLiteral("2021:07:05 09:00:00")))
        return false;
    if (!writeBytes(at(QStringLiteral("Raw/IMG_0100.CR2")), QByteArray("not really a raw file"))
        || !writeJpeg(at(QStringLiteral("Raw/IMG_0100.JPG")), Qt::blue)
        || !exifDate(at(QStringLiteral("Raw/IMG_0100.JPG")), QStringLiteral("2022:03:01 08:00:00")))
        return false;
    if (!writeBytes(at(QStringLiteral("Raw/IMG_0100.xmp")),
                    QByteArray("<x:xmpmeta><rdf:Description xmp:CreateDate=\"2022-03-01T08:00:00\"/></x:xmpmeta>\n")))
        return false;
    if (!QDir().mkpath(at(QStringLiteral("Clips")))
        || !runTool(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=black:s=32x32:d=0.2"),
                     QStringLiteral("-metadata"), QStringLiteral("creation_time=2020-05-06T07:08:09Z"),
                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), at(QStringLiteral("Clips/clip.mp4"))}))
        return false;
    if (!writeBytes(at(QStringLiteral("Phone/IMG_20190704_123456.jpg")), QByteArray("phone photo"))
        || !writeBytes(at(QStringLiteral("Phone/VID_20180102_030405.mp4")), QByteArray("phone video"))
        || !writeBytes(at(QStringLiteral("Misc/scan.png")), QByteArray("scanned page")))
        return false;
    for (const QString &relative : relativePaths()) {
        if (!setModified(at(relative), fileTime()))
            return false;
    }
    return true;
}

} // namespace DryRunTree
