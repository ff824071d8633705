#pragma once
// Small helpers for the date-candidate and decision tests: image fixtures made
// with ExifTool, explicit file times and a plain text form of candidate lists.

#include "Records.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>

namespace fixtures {

inline QString exiftoolExecutable()
{
    const QString path = QStringLiteral("/usr/bin/exiftool");
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable() ? path : QString();
}

// Runs ExifTool with `args`; true on exit status 0.
inline bool exiftool(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(exiftoolExecutable(), args);
    if (!process.waitForFinished(60'000))
        return false;
    process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A small plain image without metadata, in the format its extension names
// (PNG, TIFF or JPEG; JPEG for any other extension).
inline bool writeImage(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString suffix = QFileInfo(path).suffix().toLower();
    const char *format = suffix == QLatin1String("png")                                   ? "PNG"
                         : (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) ? "TIFF"
                                                                                              : "JPG";
    return image.save(path, format);
}

// Writes DateTimeOriginal ("yyyy:MM:dd HH:mm:ss") into several files with one
// ExifTool process: each pair is (path, date text).
inline bool stampDateTimeOriginal(const QList<QPair<QString, QString>> &stamps)
{
    QStringList args;
    for (qsizetype i = 0; i < stamps.size(); ++i) {
        if (i > 0)
            args << QStringLiteral("-execute");
        args << QStringLiteral("-q") << QStringLiteral("-overwrite_original")
             << QStringLiteral("-DateTimeOriginal=") + stamps[i].second << stamps[i].first;
    }
    return exiftool(args);
}

inline bool writeText(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline bool setModificationTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Whether the file system under `path` records birth times.
inline bool hasBirthTime(const QString &path)
{
    struct statx sx {};
    return ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &sx) == 0
        && (sx.stx_mask & STATX_BTIME);
}

inline QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

inline QString dateText(const QDateTime &date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// "label(score)=yyyy-MM-dd HH:mm:ss" items joined by " | ", in list order.
inline QString listText(const QList<DateCandidate> &list)
{
    QStringList items;
    for (const DateCandidate &c : list)
        items << QStringLiteral("%1(%2)=%3").arg(c.source).arg(c.score).arg(dateText(c.date));
    return items.join(QStringLiteral(" | "));
}

} // namespace fixtures
