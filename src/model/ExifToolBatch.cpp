#include "ExifToolBatch.h"

#include "DateParsing.h"
#include "ExifTool.h"

#include <QJsonValue>

#include <algorithm>

const QStringList imageDateTags = {
    QStringLiteral("-DateTimeOriginal"),        QStringLiteral("-CreateDate"),
    QStringLiteral("-DateTimeDigitized"),       QStringLiteral("-EXIF:DateTimeOriginal"),
    QStringLiteral("-EXIF:CreateDate"),         QStringLiteral("-Sony:DateTimeOriginal"),
    QStringLiteral("-Canon:DateTimeOriginal"),  QStringLiteral("-Nikon:DateTimeOriginal"),
    QStringLiteral("-Panasonic:DateTimeOriginal"), QStringLiteral("-XMP:CreateDate"),
    QStringLiteral("-XMP:DateCreated"),         QStringLiteral("-FileModifyDate"),
    QStringLiteral("-d"),                       QStringLiteral("%Y:%m:%d %H:%M:%S"),
};

const QStringList videoDateTags = {
    QStringLiteral("-MediaCreateDate"), QStringLiteral("-CreateDate"),
    QStringLiteral("-QuickTime:CreateDate"), QStringLiteral("-TrackCreateDate"),
    QStringLiteral("-ModifyDate"), QStringLiteral("-CreationDate"),
    QStringLiteral("-d"), QStringLiteral("%Y:%m:%d %H:%M:%S"),
};

const QStringList cameraTagArgs = {QStringLiteral("-Make"), QStringLiteral("-Model")};

const QStringList videoTimeZoneArgs = {QStringLiteral("-api"), QStringLiteral("QuickTimeUTC=1")};

QStringList exifToolBatchTagArguments(bool isVideo)
{
    if (isVideo)
        return videoTimeZoneArgs + videoDateTags + cameraTagArgs;
    return imageDateTags + cameraTagArgs;
}

namespace {

template <std::size_t N>
std::optional<DateCandidate> firstDate(const QJsonObject &object, const ExifTagScore (&table)[N])
{
    for (const ExifTagScore &row : table) {
        const QJsonValue value = object.value(row.key);
        if (!value.isString())
            continue;
        if (const std::optional<QDateTime> date = parseExifDate(value.toString()))
            return DateCandidate{*date, QStringLiteral("ExifTool ") + row.key, row.score};
    }
    return std::nullopt;
}

QString stringOrEmpty(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

std::optional<DateCandidate> exifToolDateCandidate(const QJsonObject &object, bool isVideo)
{
    return isVideo ? firstDate(object, videoTagScores) : firstDate(object, imageTagScores);
}

std::optional<QString> exifToolCameraName(const QJsonObject &object)
{
    const QString make = stringOrEmpty(object, QLatin1String("Make"));
    const QString model = stringOrEmpty(object, QLatin1String("Model"));
    if (!model.isEmpty()) {
        if (make.isEmpty() || model.toLower().startsWith(make.toLower()))
            return model;
        return make + QLatin1Char(' ') + model;
    }
    if (!make.isEmpty())
        return make;
    return std::nullopt;
}

void addExifToolObjects(const QList<QJsonObject> &objects, bool isVideo, BatchExifResult &result)
{
    for (const QJsonObject &object : objects) {
        if (object.isEmpty())
            continue;
        const QJsonValue sourceFile = object.value(QLatin1String("SourceFile"));
        if (!sourceFile.isString())
            continue;
        const QString path = sourceFile.toString();
        if (std::optional<DateCandidate> candidate = exifToolDateCandidate(object, isVideo))
            result.dates.insert(path, *candidate);
        if (std::optional<QString> camera = exifToolCameraName(object))
            result.cameras.insert(path, *camera);
    }
}

BatchExifResult batchReadExifTool(const QStringList &files, bool isVideo, int batchSize,
                                  double timeoutSeconds, const std::function<bool()> &isCancelled,
                                  const std::function<void(int handled, int total)> &progress,
                                  const ExifToolJSONRunner &runner)
{
    BatchExifResult result;
    if (files.isEmpty())
        return result;

    const QStringList tagArguments = exifToolBatchTagArguments(isVideo);
    const qsizetype chunkSize = std::max(1, batchSize);
    const qsizetype total = files.size();
    qsizetype handled = 0;

    for (qsizetype start = 0; start < total; start += chunkSize) {
        if (isCancelled && isCancelled())
            break;
        const QStringList chunk = files.mid(start, chunkSize);
        QStringList args = tagArguments;
        args.reserve(args.size() + chunk.size());
        for (const QString &file : chunk)
            args.append(exifToolPathArgument(file));

        const std::optional<QList<QJsonObject>> objects =
            runner ? runner(args, timeoutSeconds) : runExifToolJSON(args, timeoutSeconds);
        if (objects)
            addExifToolObjects(*objects, isVideo, result);

        handled += chunk.size();
        if (progress)
            progress(static_cast<int>(handled), static_cast<int>(total));
    }
    return result;
}
