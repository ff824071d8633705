#include "ExifToolBatch.h"

#include "DateParsing.h"
#include "ExifTool.h"

#include <QJsonValue>

#include <algorithm>
#include <cstdlib>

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
    QStringLiteral("-MediaCreateDate#"), QStringLiteral("-CreateDate#"),
    QStringLiteral("-QuickTime:CreateDate#"), QStringLiteral("-TrackCreateDate#"),
    QStringLiteral("-ModifyDate#"), QStringLiteral("-CreationDate#"),
    QStringLiteral("-DateTimeOriginal#"),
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
QStringList labelsOf(const ExifTagScore (&table)[N])
{
    QStringList labels;
    for (const ExifTagScore &row : table)
        labels.append(QStringLiteral("ExifTool ") + row.key);
    return labels;
}

// The candidate labels of a table, row by row, made once: the candidates of
// a run share one text per tag instead of holding one each.
const QStringList &candidateLabels(bool isVideo)
{
    static const QStringList image = labelsOf(imageTagScores);
    static const QStringList video = labelsOf(videoTagScores);
    return isVideo ? video : image;
}

// Dates before this instant count as unreadable.
bool afterEpoch(const QDateTime &date)
{
    return date.isValid() && date.toMSecsSinceEpoch() > 0;
}

std::optional<QDateTime> imageDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const std::optional<QDateTime> date = parseExifDate(value.toString());
    if (!date || !afterEpoch(*date))
        return std::nullopt;
    return date;
}

std::optional<VideoDate> videoDate(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const std::optional<VideoDate> date = parseVideoDate(value.toString());
    if (!date || !afterEpoch(date->instant) || !afterEpoch(date->date))
        return std::nullopt;
    return date;
}

template <std::size_t N>
std::optional<DateCandidate> firstImageDate(const QJsonObject &object, const ExifTagScore (&table)[N],
                                            const QStringList &labels)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (const std::optional<QDateTime> date = imageDate(object.value(exifToolJSONKey(table[i].key))))
            return DateCandidate{*date, labels.at(qsizetype(i)), table[i].score};
    }
    return std::nullopt;
}

// The QuickTime dates, stored in UTC.
bool isQuickTimeDateRow(QLatin1String key)
{
    const QLatin1String name = exifToolJSONKey(key);
    return name == QLatin1String("MediaCreateDate") || name == QLatin1String("TrackCreateDate")
        || name == QLatin1String("CreateDate") || name == QLatin1String("ModifyDate");
}

// A recording's start and end lie at most this far apart.
constexpr qint64 sameMomentSeconds = 3 * 3600;

template <std::size_t N>
std::optional<DateCandidate> firstVideoDate(const QJsonObject &object, const ExifTagScore (&table)[N],
                                            const QStringList &labels)
{
    for (std::size_t i = 0; i < N; ++i) {
        const std::optional<VideoDate> found = videoDate(object.value(exifToolJSONKey(table[i].key)));
        if (!found)
            continue;
        DateCandidate candidate{found->date, labels.at(qsizetype(i)), table[i].score};
        if (found->zone != VideoDate::Zone::utc && !isQuickTimeDateRow(table[i].key))
            return candidate;
        // A UTC date: a zoned date of the same moment is the better account
        // of the wall clock where the video was shot.
        for (std::size_t j = i + 1; j < N; ++j) {
            if (isQuickTimeDateRow(table[j].key))
                continue;
            const std::optional<VideoDate> zoned = videoDate(object.value(exifToolJSONKey(table[j].key)));
            if (!zoned || zoned->zone != VideoDate::Zone::offset
                || std::llabs(zoned->instant.secsTo(found->instant)) >= sameMomentSeconds)
                continue;
            return DateCandidate{zoned->date, labels.at(qsizetype(j)), std::max(table[i].score, table[j].score)};
        }
        return candidate;
    }
    return std::nullopt;
}

QString stringOrEmpty(const QJsonObject &object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

} // namespace

QLatin1String exifToolJSONKey(QLatin1String tag)
{
    const qsizetype colon = tag.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? tag : tag.sliced(colon + 1);
}

std::optional<DateCandidate> exifToolDateCandidate(const QJsonObject &object, bool isVideo)
{
    return isVideo ? firstVideoDate(object, videoTagScores, candidateLabels(true))
                   : firstImageDate(object, imageTagScores, candidateLabels(false));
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

void addExifToolObjects(const QList<QJsonObject> &objects, bool isVideo, BatchExifResult &result,
                        const QSet<QString> &requested, SharedTexts &cameraNames)
{
    for (const QJsonObject &object : objects) {
        if (object.isEmpty())
            continue;
        const QJsonValue sourceFile = object.value(QLatin1String("SourceFile"));
        if (!sourceFile.isString())
            continue;
        QString path = sourceFile.toString();
        // The same text, but the instance the caller already holds.
        if (const auto asked = requested.constFind(path); asked != requested.cend())
            path = *asked;
        if (std::optional<DateCandidate> candidate = exifToolDateCandidate(object, isVideo))
            result.dates.insert(path, *candidate);
        if (std::optional<QString> camera = exifToolCameraName(object))
            result.cameras.insert(path, cameraNames.share(*camera));
    }
}

void addExifToolObjects(const QList<QJsonObject> &objects, bool isVideo, BatchExifResult &result)
{
    SharedTexts cameraNames;
    addExifToolObjects(objects, isVideo, result, {}, cameraNames);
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
    SharedTexts cameraNames;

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
        if (objects) {
            const QSet<QString> requested(chunk.cbegin(), chunk.cend());
            addExifToolObjects(*objects, isVideo, result, requested, cameraNames);
        } else {
            result.unreadFiles += chunk.size();
        }

        handled += chunk.size();
        if (progress)
            progress(static_cast<int>(handled), static_cast<int>(total));
    }
    return result;
}
