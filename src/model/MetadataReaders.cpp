#include "MetadataReaders.h"

#include "CodecSupport.h"
#include "DateParsing.h"
#include "FileName.h"
#include "RegularFile.h"

#include <QFile>
#include <QRegularExpression>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <cmath>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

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
    enum class Block { exif, xmp };
    Block block;
    const char *key;
    const char *reason;
};

// Tried in this order; the first that gives a date decides. The XMP block is
// read beside the EXIF block: an export may keep its capture date only there.
constexpr DateTag dateTags[] = {
    {DateTag::Block::exif, "Exif.Photo.DateTimeOriginal", "EXIF DateTimeOriginal"},
    {DateTag::Block::xmp, "Xmp.exif.DateTimeOriginal", "EXIF DateTimeOriginal"},
    {DateTag::Block::exif, "Exif.Photo.DateTimeDigitized", "EXIF DateTimeDigitized"},
    {DateTag::Block::xmp, "Xmp.exif.DateTimeDigitized", "EXIF DateTimeDigitized"},
    {DateTag::Block::xmp, "Xmp.photoshop.DateCreated", "XMP photoshop:DateCreated"},
    {DateTag::Block::xmp, "Xmp.xmp.CreateDate", "XMP xmp:CreateDate"},
    {DateTag::Block::exif, "Exif.Image.DateTime", "EXIF TIFF DateTime"},
    {DateTag::Block::xmp, "Xmp.tiff.DateTime", "EXIF TIFF DateTime"},
};

// An XMP date alone ("1994-08-01", a date typed for an old print or scan).
std::optional<QDateTime> xmpDay(const QString &text)
{
    static const QRegularExpression day(QStringLiteral(R"(^\s*(\d{4})-(\d{2})-(\d{2})\s*$)"));
    const QRegularExpressionMatch m = day.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return parseExifDay(QStringLiteral("%1:%2:%3").arg(m.captured(1), m.captured(2), m.captured(3)));
}

// Image tags of a file. Videos are never handed to exiv2: their containers
// hold no image tags, and parsing a whole movie only costs time.
bool readImageTags(const QString &path, FileTags &tags)
{
    if (mediaKind(path) == MediaKind::video || !isRegularFile(path))
        return false;
    return readTags(path, tags);
}

// Reads exactly `size` bytes at `offset`; false when the file ends first.
bool readAt(int fd, qint64 offset, char *buffer, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, buffer + done, size_t(size - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

quint32 bigEndian32(const char *bytes)
{
    return (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
        | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
}

// The "Creation Time" of a PNG: the text of its first tEXt chunk, or
// uncompressed iTXt chunk, with that keyword that parsePngCreationTime()
// reads. Chunks are walked by their headers up to the end chunk; only text
// chunks of at most 64 KiB are read. Nothing for a file that is no PNG.
std::optional<QDateTime> pngCreationTime(const QString &path)
{
    static constexpr char signature[] = "\x89PNG\r\n\x1a\n";
    constexpr QByteArrayView keyword("Creation Time");
    constexpr qint64 largestText = 64 * 1024;
    constexpr int mostChunks = 100'000;
    const RegularFileDescriptor file = openRegularFileForReading(path);
    if (!file.isOpen())
        return std::nullopt;
    char head[8];
    if (!readAt(file.fd(), 0, head, 8) || QByteArrayView(head, 8) != QByteArrayView(signature, 8))
        return std::nullopt;
    qint64 offset = 8;
    for (int i = 0; i < mostChunks && readAt(file.fd(), offset, head, 8); ++i) {
        const qint64 length = bigEndian32(head);
        const QByteArrayView type(head + 4, 4);
        if (type == QByteArrayView("IEND") || length > 0x7fffffff)
            break;
        const bool isText = type == QByteArrayView("tEXt");
        if ((isText || type == QByteArrayView("iTXt")) && length <= largestText) {
            QByteArray data(length, Qt::Uninitialized);
            if (!readAt(file.fd(), offset + 8, data.data(), length))
                break;
            const qsizetype end = data.indexOf('\0');
            if (end >= 0 && QByteArrayView(data).first(end) == keyword) {
                QString text;
                if (isText) {
                    text = QString::fromLatin1(data.mid(end + 1));
                } else if (data.size() > end + 2 && data.at(end + 1) == 0) {
                    // Not compressed: language and translated keyword, then the text.
                    const qsizetype language = data.indexOf('\0', end + 3);
                    const qsizetype translated = language < 0 ? -1 : data.indexOf('\0', language + 1);
                    if (translated >= 0)
                        text = QString::fromUtf8(data.mid(translated + 1));
                }
                if (const std::optional<QDateTime> date = parsePngCreationTime(text))
                    return date;
            }
        }
        offset += 12 + length; // length, type, data, CRC
    }
    return std::nullopt;
}

// A PNG's Creation Time stands where the tags give no date, or only an edit
// time or a typed year or month.
std::optional<ImageEXIFResult> withPngCreationTime(std::optional<ImageEXIFResult> date, const QString &path)
{
    if (date && !date->period && date->reason != QLatin1StringView("EXIF TIFF DateTime"))
        return date;
    if (pathExtensionLower(path) != QLatin1StringView("png"))
        return date;
    if (const std::optional<QDateTime> created = pngCreationTime(path))
        return ImageEXIFResult{*created, QStringLiteral("PNG Creation Time")};
    return date;
}

} // namespace

namespace {

bool isEditTimeTag(const DateTag &tag)
{
    return qstrcmp(tag.reason, "EXIF TIFF DateTime") == 0;
}

std::optional<ImageEXIFResult> dateFromTags(const FileTags &tags)
{
    // A typed year or month, kept while later tags may still give a full date.
    std::optional<ImageEXIFResult> period;
    for (const DateTag &tag : dateTags) {
        const bool xmp = tag.block == DateTag::Block::xmp;
        const QString text = xmp ? xmpText(tags.xmp, tag.key) : exifText(tags.exif, tag.key);
        if (text.isEmpty())
            continue;
        std::optional<ImageEXIFResult> found;
        if (const std::optional<QDateTime> date = parseExifDate(xmp ? xmpDateAsExifText(text) : text))
            found = ImageEXIFResult{*date, QString::fromLatin1(tag.reason)};
        else if (!xmp)
            continue;
        else if (const std::optional<QDateTime> day = xmpDay(text))
            found = ImageEXIFResult{*day, QString::fromLatin1(tag.reason), true};
        else if (const std::optional<PeriodDate> typed = parsePeriodDate(text)) {
            if (!period)
                period = ImageEXIFResult{typed->middle, QString::fromLatin1(tag.reason), false, typed};
            continue;
        }
        if (!found)
            continue;
        // The typed year is a better account of an old print than its scan time.
        return period && isEditTimeTag(tag) ? period : found;
    }
    return period;
}

// The year of the first date tag that states a day that does not exist.
std::optional<int> statedYearFromTags(const FileTags &tags)
{
    for (const DateTag &tag : dateTags) {
        const bool xmp = tag.block == DateTag::Block::xmp;
        const QString text = xmp ? xmpText(tags.xmp, tag.key) : exifText(tags.exif, tag.key);
        if (text.isEmpty())
            continue;
        if (const std::optional<int> year = exifStatedYear(xmp ? xmpDateAsExifText(text) : text))
            return year;
    }
    return std::nullopt;
}

QString cameraFromTags(const FileTags &tags)
{
    const bool fromXmp = tags.exif.empty();
    const QString model =
        (fromXmp ? xmpText(tags.xmp, "Xmp.tiff.Model") : exifText(tags.exif, "Exif.Image.Model")).trimmed();
    if (model.isEmpty())
        return QString();
    const QString make =
        (fromXmp ? xmpText(tags.xmp, "Xmp.tiff.Make") : exifText(tags.exif, "Exif.Image.Make")).trimmed();
    if (make.isEmpty() || model.toLower().startsWith(make.toLower()))
        return model;
    return make + QLatin1Char(' ') + model;
}

} // namespace

std::optional<ImageEXIFResult> readImageExifDate(const QString &path)
{
    FileTags tags;
    if (!readImageTags(path, tags))
        return std::nullopt;
    return withPngCreationTime(dateFromTags(tags), path);
}

ImageReadings readImageDateAndCamera(const QString &path)
{
    FileTags tags;
    if (!readImageTags(path, tags))
        return {};
    return ImageReadings{withPngCreationTime(dateFromTags(tags), path), cameraFromTags(tags),
                         statedYearFromTags(tags)};
}

namespace {

// The camera named without the file's own tags: the ExifTool batch's entry,
// or the placeholder on network storage. Nothing when the tags decide.
std::optional<QString> cameraWithoutTags(const QHash<QString, QString> &cameras, const QString &path,
                                         const Options &options)
{
    const auto known = cameras.constFind(path);
    if (known != cameras.constEnd() && !known->isEmpty())
        return *known;
    if (options.storageIsNetwork)
        return unknownCameraText();
    return std::nullopt;
}

} // namespace

QString readCameraModel(const QHash<QString, QString> &cameras, const QString &path, const Options &options)
{
    if (std::optional<QString> named = cameraWithoutTags(cameras, path, options))
        return *named;
    FileTags tags;
    if (!readImageTags(path, tags))
        return unknownCameraText();
    const QString camera = cameraFromTags(tags);
    return camera.isEmpty() ? unknownCameraText() : camera;
}

QString readCameraModel(const QHash<QString, QString> &cameras, const QString &path, const Options &options,
                        const QString &ownCamera)
{
    if (std::optional<QString> named = cameraWithoutTags(cameras, path, options))
        return *named;
    return ownCamera.isEmpty() ? unknownCameraText() : ownCamera;
}

namespace {

void silenceAvLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The demuxers of the containers in the video table: QuickTime and MP4,
// Matroska and WebM, AVI, MPEG transport and program streams, ASF (WMV) and
// FLV. Playlist and list formats (HLS, concat, DASH), which name other files
// to open, are never used.
constexpr const char *containerDemuxers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,asf,flv";
constexpr int ioBufferBytes = 64 * 1024;

// libavformat reads the one opened descriptor through these.
int readFromDescriptor(void *opaque, uint8_t *buffer, int size)
{
    const int fd = *static_cast<const int *>(opaque);
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size_t(size));
        if (got > 0)
            return int(got);
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

int64_t seekDescriptor(void *opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<const int *>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(fd, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

// A demuxer that asks to open another file or address is refused.
int refuseFurtherInput(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

struct IoContextFree {
    void operator()(AVIOContext *io) const
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

struct FormatContextCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};

// An opened container with the descriptor and reader it reads through.
// Members go in reverse order: the container first, then its reader, then
// the descriptor.
struct OpenedContainer {
    RegularFileDescriptor file;
    int fd = -1; // the reader's view of `file`
    std::unique_ptr<AVIOContext, IoContextFree> io;
    std::unique_ptr<AVFormatContext, FormatContextCloser> context;
};

// Opens the regular file at `path` (never a link, a pipe or a device) and
// the reader libavformat reads it through. False when either fails.
bool openDescriptorReader(OpenedContainer &opened, const QString &path)
{
    opened.file = openRegularFileForReading(path);
    if (!opened.file.isOpen())
        return false;
    opened.fd = opened.file.fd();
    auto *buffer = static_cast<unsigned char *>(av_malloc(ioBufferBytes));
    if (!buffer)
        return false;
    opened.io.reset(
        avio_alloc_context(buffer, ioBufferBytes, 0, &opened.fd, readFromDescriptor, nullptr, seekDescriptor));
    if (!opened.io)
        av_free(buffer);
    return bool(opened.io);
}

// Opens the container of a video through one descriptor, with only the
// container demuxers allowed and every further open refused.
std::unique_ptr<OpenedContainer> openContainer(const QString &path)
{
    silenceAvLog();
    auto opened = std::make_unique<OpenedContainer>();
    AVFormatContext *context = nullptr;
    if (!openDescriptorReader(*opened, path) || !(context = avformat_alloc_context()))
        return {};
    context->pb = opened->io.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->io_open = refuseFurtherInput;
    AVDictionary *openOptions = nullptr;
    av_dict_set(&openOptions, "format_whitelist", containerDemuxers, 0);
    av_dict_set(&openOptions, "protocol_whitelist", "", 0);
    // The name only helps the probe; nothing is opened by it.
    const QByteArray name = QFile::encodeName(lastPathComponent(path));
    const int status = avformat_open_input(&context, name.constData(), nullptr, &openOptions);
    av_dict_free(&openOptions);
    if (status < 0)
        return {}; // the failed open has freed the context
    opened->context.reset(context);
    return opened;
}

// Container dates up to 1970-01-01 00:00:01 UTC are unset fields (a
// QuickTime time of 0 or 1 read as Unix time); like the ExifTool reader,
// this reader does not believe them.
bool afterUnsetDates(const QDateTime &date)
{
    return date.isValid() && date.toMSecsSinceEpoch() > 1000;
}

// A video's date as read from one text, and whether the text was in UTC.
struct ContainerDate {
    QDateTime date;
    DateCandidate::Reading reading = DateCandidate::Reading::wallClock;
};

// A video's date text: one with an explicit offset keeps the wall clock
// where the video was shot; one in UTC is converted to local time.
std::optional<ContainerDate> videoDateText(const char *text)
{
    const QString value = QString::fromUtf8(text);
    if (const std::optional<VideoDate> date = parseVideoDate(value)) {
        if (!afterUnsetDates(date->instant) || !afterUnsetDates(date->date))
            return std::nullopt;
        const bool utc = date->zone == VideoDate::Zone::utc;
        return ContainerDate{date->date, utc ? DateCandidate::Reading::utc : DateCandidate::Reading::wallClock};
    }
    if (const std::optional<QDateTime> date = parseExifDate(value); date && afterUnsetDates(*date))
        return ContainerDate{*date};
    return std::nullopt;
}

std::optional<ContainerDate> tagDate(const AVDictionary *tags, const char *key)
{
    const AVDictionaryEntry *entry = av_dict_get(tags, key, nullptr, 0);
    if (!entry || !entry->value)
        return std::nullopt;
    return videoDateText(entry->value);
}

// The first entry of `tags`, in stored order, whose text reads as a date.
std::optional<ContainerDate> firstDateItem(const AVDictionary *tags)
{
    const AVDictionaryEntry *entry = nullptr;
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        if (!entry->value)
            continue;
        if (std::optional<ContainerDate> date = videoDateText(entry->value))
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

// The container's running time in whole seconds, rounded up: its own
// duration, else the longest of its streams'; 0 when it states none.
std::int32_t clipSeconds(const AVFormatContext &context)
{
    double seconds = 0;
    if (context.duration > 0 && context.duration != AV_NOPTS_VALUE)
        seconds = double(context.duration) / AV_TIME_BASE;
    for (unsigned i = 0; seconds <= 0 && i < context.nb_streams; ++i) {
        const AVStream *stream = context.streams[i];
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE && stream->time_base.den > 0)
            seconds = std::max(seconds, double(stream->duration) * av_q2d(stream->time_base));
    }
    // A day is far longer than any recording; more is a broken header.
    if (!(seconds > 0) || seconds > 86400)
        return 0;
    return std::int32_t(std::ceil(seconds));
}

} // namespace

std::optional<DateCandidate> readVideoCreationDate(const QString &path)
{
    if (mediaKind(path) != MediaKind::video)
        return std::nullopt;
    const std::unique_ptr<OpenedContainer> opened = openContainer(path);
    if (!opened)
        return std::nullopt;
    const AVFormatContext *context = opened->context.get();

    const std::int32_t length = clipSeconds(*context);
    const auto common = [length](const ContainerDate &found) {
        return DateCandidate{found.date, QStringLiteral("AVFoundation commonCreationDate"), 75, found.reading,
                             length};
    };
    if (auto date = tagDate(context->metadata, "com.apple.quicktime.creationdate"))
        return common(*date);
    if (auto date = tagDate(context->metadata, "creation_time"))
        return common(*date);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (auto date = tagDate(context->streams[i]->metadata, "creation_time"))
            return common(*date);
    }

    std::optional<ContainerDate> found = firstDateItem(context->metadata);
    for (unsigned i = 0; !found && i < context->nb_streams; ++i)
        found = firstDateItem(context->streams[i]->metadata);
    // An AVI's RIFF date (ICRD) often gives its day alone ("2008-08-02").
    if (!found) {
        const AVDictionaryEntry *entry = av_dict_get(context->metadata, "date", nullptr, 0);
        if (entry && entry->value) {
            if (const std::optional<QDateTime> day = parseExifDay(QString::fromUtf8(entry->value).trimmed());
                day && afterUnsetDates(*day))
                found = ContainerDate{*day, DateCandidate::Reading::dayOnly};
        }
    }
    if (found)
        return DateCandidate{found->date, QStringLiteral("AVFoundation ") + formatIdentifier(*context), 70,
                             found->reading, length};
    return std::nullopt;
}
