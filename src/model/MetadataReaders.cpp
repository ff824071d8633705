#include "MetadataReaders.h"

#include "CodecSupport.h"
#include "DateParsing.h"
#include "RegularFile.h"

#include <QRegularExpression>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <memory>
#include <mutex>

using namespace codecsupport;

QString unknownCameraText()
{
    return QStringLiteral("\u2014");
}

namespace {

// XMP writes dates as ISO 8601 ("2021-03-04T05:06:07+01:00", seconds and zone
// optional). Like the same tags in EXIF they are read as the wall-clock time
// of the shot, so the zone is dropped.
QString xmpDateAsExifText(const QString &text)
{
    static const QRegularExpression iso(
        QStringLiteral(R"(^\s*(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?)"));
    const QRegularExpressionMatch m = iso.match(text);
    if (!m.hasMatch())
        return text;
    const QString seconds = m.captured(6).isEmpty() ? QStringLiteral("00") : m.captured(6);
    return QStringLiteral("%1:%2:%3 %4:%5:%6")
        .arg(m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5), seconds);
}

struct DateTag {
    const char *exifKey;
    const char *xmpKey;
    const char *reason;
};

constexpr DateTag dateTags[] = {
    {"Exif.Photo.DateTimeOriginal", "Xmp.exif.DateTimeOriginal", "EXIF DateTimeOriginal"},
    {"Exif.Photo.DateTimeDigitized", "Xmp.exif.DateTimeDigitized", "EXIF DateTimeDigitized"},
    {"Exif.Image.DateTime", "Xmp.tiff.DateTime", "EXIF TIFF DateTime"},
};

// Image tags of a file. Videos are never handed to exiv2: their containers
// hold no image tags, and parsing a whole movie only costs time.
bool readImageTags(const QString &path, FileTags &tags)
{
    if (mediaKind(path) == MediaKind::video || !isRegularFile(path))
        return false;
    return readTags(path, tags);
}

} // namespace

std::optional<ImageEXIFResult> readImageExifDate(const QString &path)
{
    FileTags tags;
    if (!readImageTags(path, tags))
        return std::nullopt;
    const bool fromXmp = tags.exif.empty();
    for (const DateTag &tag : dateTags) {
        const QString text =
            fromXmp ? xmpDateAsExifText(xmpText(tags.xmp, tag.xmpKey)) : exifText(tags.exif, tag.exifKey);
        if (text.isEmpty())
            continue;
        if (const std::optional<QDateTime> date = parseExifDate(text))
            return ImageEXIFResult{*date, QString::fromLatin1(tag.reason)};
    }
    return std::nullopt;
}

QString readCameraModel(const QHash<QString, QString> &cameras, const QString &path, const Options &options)
{
    const auto known = cameras.constFind(path);
    if (known != cameras.constEnd() && !known->isEmpty())
        return *known;
    if (options.storageIsNetwork)
        return unknownCameraText();

    FileTags tags;
    if (!readImageTags(path, tags))
        return unknownCameraText();
    const bool fromXmp = tags.exif.empty();
    const QString model =
        (fromXmp ? xmpText(tags.xmp, "Xmp.tiff.Model") : exifText(tags.exif, "Exif.Image.Model")).trimmed();
    if (model.isEmpty())
        return unknownCameraText();
    const QString make =
        (fromXmp ? xmpText(tags.xmp, "Xmp.tiff.Make") : exifText(tags.exif, "Exif.Image.Make")).trimmed();
    if (make.isEmpty() || model.toLower().startsWith(make.toLower()))
        return model;
    return make + QLatin1Char(' ') + model;
}

namespace {

void silenceAvLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct FormatContextCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;

FormatContextPtr openContainer(const QString &path)
{
    silenceAvLog();
    // Only plain local file access: a file must not make the demuxer open
    // other protocols (network addresses named inside a playlist).
    AVDictionary *openOptions = nullptr;
    av_dict_set(&openOptions, "protocol_whitelist", "file", 0);
    const QByteArray url = QByteArrayLiteral("file:") + nativePath(path);
    AVFormatContext *context = nullptr;
    const int status = avformat_open_input(&context, url.constData(), nullptr, &openOptions);
    av_dict_free(&openOptions);
    if (status < 0)
        return {};
    return FormatContextPtr(context);
}

// A video's date text: one with an explicit offset keeps the wall clock
// where the video was shot; one in UTC is converted to local time.
std::optional<QDateTime> videoDateText(const char *text)
{
    const QString value = QString::fromUtf8(text);
    if (const std::optional<VideoDate> date = parseVideoDate(value))
        return date->date;
    return parseExifDate(value);
}

std::optional<QDateTime> tagDate(const AVDictionary *tags, const char *key)
{
    const AVDictionaryEntry *entry = av_dict_get(tags, key, nullptr, 0);
    if (!entry || !entry->value)
        return std::nullopt;
    return videoDateText(entry->value);
}

// The first entry of `tags`, in stored order, whose text reads as a date.
std::optional<QDateTime> firstDateItem(const AVDictionary *tags)
{
    const AVDictionaryEntry *entry = nullptr;
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        if (!entry->value)
            continue;
        if (std::optional<QDateTime> date = videoDateText(entry->value))
            return date;
    }
    return std::nullopt;
}

// "mov" for the demuxer named "mov,mp4,m4a,3gp,3g2,mj2".
QString formatIdentifier(const AVFormatContext &context)
{
    if (!context.iformat || !context.iformat->name)
        return QStringLiteral("unknown");
    return QString::fromUtf8(context.iformat->name).section(QLatin1Char(','), 0, 0);
}

} // namespace

std::optional<DateCandidate> readVideoCreationDate(const QString &path)
{
    if (mediaKind(path) != MediaKind::video || !isRegularFile(path))
        return std::nullopt;
    const FormatContextPtr context = openContainer(path);
    if (!context)
        return std::nullopt;

    const auto common = [](const QDateTime &date) {
        return DateCandidate{date, QStringLiteral("AVFoundation commonCreationDate"), 75};
    };
    if (auto date = tagDate(context->metadata, "com.apple.quicktime.creationdate"))
        return common(*date);
    if (auto date = tagDate(context->metadata, "creation_time"))
        return common(*date);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (auto date = tagDate(context->streams[i]->metadata, "creation_time"))
            return common(*date);
    }

    std::optional<QDateTime> date = firstDateItem(context->metadata);
    for (unsigned i = 0; !date && i < context->nb_streams; ++i)
        date = firstDateItem(context->streams[i]->metadata);
    if (date)
        return DateCandidate{*date, QStringLiteral("AVFoundation ") + formatIdentifier(*context), 70};
    return std::nullopt;
}
