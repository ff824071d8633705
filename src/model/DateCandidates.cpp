#include "DateCandidates.h"

#include "Clock.h"
#include "DateParsing.h"
#include "FileName.h"
#include "MetadataReaders.h"
#include "RegularFile.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTime>

#include <array>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const QString xmpSidecarLabel = QStringLiteral("XMP Sidecar");
constexpr std::int64_t xmpSidecarScore = 97;
constexpr std::int64_t imageExifScore = 95;
// IFD0 DateTime is the file's own write time, rewritten by every editor and
// set to the scan time by scanners: below the folder dates, above the
// file-system dates.
constexpr std::int64_t imageModifyDateScore = 25;
const QString imageModifyDateReason = QStringLiteral("EXIF TIFF DateTime");
// XMP creation dates and a PNG's Creation Time, as the ExifTool batch
// scores them.
constexpr std::int64_t imageXmpDateScore = 85;
constexpr std::int64_t folderMonthScore = yearMonthDateScore;
constexpr std::int64_t folderYearScore = yearOnlyDateScore;
constexpr std::int64_t fsCreationScore = 15;
constexpr std::int64_t fsModificationScore = 20;
constexpr std::int64_t fsSuspectScore = 5;
constexpr qint64 fsSuspectSeconds = 15'552'000; // 180 days
// A sidecar holds a few kilobytes of XML; a larger one is not read.
constexpr qint64 xmpSidecarMaxBytes = qint64(16) << 20;
constexpr qint64 clockMarginMs = 2 * 86'400'000; // two days

// "yyyy-MM-ddTHH:mm:ss", exactly 19 characters of digits and separators as the
// sidecar patterns capture them.
std::optional<QDateTime> parseSidecarDate(QStringView text)
{
    if (text.size() != 19)
        return std::nullopt;
    auto number = [text](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i)
            value = value * 10 + (text[i].unicode() - u'0');
        return value;
    };
    return localWallClockDate(number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2));
}

const std::array<QRegularExpression, 4> &xmpDatePatterns()
{
    // One set per thread: the expressions are only matched, never changed.
    thread_local const std::array<QRegularExpression, 4> patterns{
        QRegularExpression(QStringLiteral(R"(xmp:CreateDate="(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}))")),
        QRegularExpression(QStringLiteral(R"(exif:DateTimeOriginal="(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}))")),
        QRegularExpression(
            QStringLiteral(R"(<xmp:CreateDate>(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})</xmp:CreateDate>)")),
        QRegularExpression(QStringLiteral(
            R"(<exif:DateTimeOriginal>(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})</exif:DateTimeOriginal>)")),
    };
    return patterns;
}

// The sidecar as UTF-8 text; nothing when it is not a regular file, cannot
// be opened or read, is larger than the cap or is not valid UTF-8. A sidecar
// over the cap is named through `warn`.
std::optional<QString> readSidecarText(const RegularFileRead &read, const QString &path, const SidecarWarning &warn)
{
    if (read.outcome == RegularFileRead::Outcome::tooLarge && warn)
        warn(QStringLiteral("⚠ Sidecar larger than 16 MiB, not read: ") + path);
    if (!read.ok())
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(read.bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<DateCandidate> sidecarCandidate(const QString &text)
{
    for (const QRegularExpression &pattern : xmpDatePatterns()) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch())
            continue;
        if (std::optional<QDateTime> date = parseSidecarDate(match.capturedView(1)))
            return DateCandidate{*date, xmpSidecarLabel, xmpSidecarScore};
    }
    return std::nullopt;
}

// The score of an image date by the tag that gave it.
std::int64_t imageDateScore(const QString &reason)
{
    if (reason == imageModifyDateReason)
        return imageModifyDateScore;
    if (reason.startsWith(QLatin1StringView("XMP ")) || reason.startsWith(QLatin1StringView("PNG ")))
        return imageXmpDateScore;
    return imageExifScore;
}

std::optional<DateCandidate> folderCandidate(const FolderDate &folder)
{
    if (!folder.year)
        return std::nullopt;
    if (folder.month && folder.day) {
        if (std::optional<QDateTime> date = localWallClockDate(*folder.year, *folder.month, *folder.day, 12, 0, 0))
            return DateCandidate{*date, QStringLiteral("Folder-derived Y/M/D"), folderMonthScore,
                                 DateCandidate::Reading::dayOnly};
        return std::nullopt;
    }
    if (folder.month) {
        if (std::optional<QDateTime> date = localWallClockDate(*folder.year, *folder.month, 15, 12, 0, 0))
            return DateCandidate{*date, QStringLiteral("Folder-derived Y/M"), folderMonthScore};
        return std::nullopt;
    }
    if (std::optional<QDateTime> date = localWallClockDate(*folder.year, 6, 15, 12, 0, 0))
        return DateCandidate{*date, QStringLiteral("Folder-derived Y"), folderYearScore};
    return std::nullopt;
}

QDateTime fromTimespec(qint64 seconds, qint64 nanoseconds)
{
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1'000'000, Qt::LocalTime);
}

void appendMapEntry(QList<DateCandidate> &list, const ExifDateMap &exifDates, const QString &filePath)
{
    const auto it = exifDates.constFind(filePath);
    if (it != exifDates.constEnd())
        list.append(it.value());
}

} // namespace

std::optional<DateCandidate> xmpSidecarDate(const QString &filePath, const SidecarWarning &warn)
{
    const QString name = lastPathComponent(filePath);
    const QString stem = filePath.left(filePath.size() - name.size()) + splitFileName(name).baseName;
    // NAME.xmp first, then NAME.EXT.xmp (the Linux photo tools' name for
    // it); sidecars written on case-insensitive volumes often carry ".XMP".
    const QString candidates[] = {stem + QStringLiteral(".xmp"), stem + QStringLiteral(".XMP"),
                                  filePath + QStringLiteral(".xmp"), filePath + QStringLiteral(".XMP")};
    QString sidecar;
    RegularFileRead read;
    for (const QString &candidate : candidates) {
        sidecar = candidate;
        read = readRegularFile(sidecar, xmpSidecarMaxBytes);
        if (read.outcome != RegularFileRead::Outcome::missing)
            break;
    }
    const std::optional<QString> text = readSidecarText(read, sidecar, warn);
    return text ? sidecarCandidate(*text) : std::nullopt;
}

bool isPlausibleDate(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid())
        return false;
    const qint64 ms = date.toMSecsSinceEpoch();
    return ms > 0 && ms < now.toMSecsSinceEpoch() + clockMarginMs;
}

bool fsDatesSuspect(const std::optional<QDateTime> &creation, const std::optional<QDateTime> &modification)
{
    if (!creation || !modification)
        return false;
    const qint64 apartMs = std::llabs(creation->toMSecsSinceEpoch() - modification->toMSecsSinceEpoch());
    return apartMs > fsSuspectSeconds * 1000;
}

FileSystemDates fileSystemDates(const QString &filePath)
{
    FileSystemDates dates;
    const QByteArray encoded = QFile::encodeName(filePath);
    struct statx sx {};
    if (::statx(AT_FDCWD, encoded.constData(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        if (sx.stx_mask & STATX_BTIME)
            dates.creation = fromTimespec(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
        if (sx.stx_mask & STATX_MTIME)
            dates.modification = fromTimespec(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    }
    if (!dates.modification) {
        // Kernels or sandboxes without statx: the modification time alone.
        struct stat st {};
        if (::stat(encoded.constData(), &st) == 0)
            dates.modification = fromTimespec(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    // A copy is born after the photo was last changed: the earlier time is
    // the better account of when the file was made, unless the modification
    // time is not a real date (a file stamped with the epoch).
    if (dates.creation && dates.modification && *dates.modification < *dates.creation
        && isPlausibleDate(*dates.modification, Clock::now()))
        dates.creation = dates.modification;
    return dates;
}

OwnEvidence readOwnEvidence(const QString &filePath, MediaKind kind, const Options &options)
{
    OwnEvidence own;
    if (options.storageIsNetwork)
        return own;
    const SidecarWarning keep = [&own](const QString &line) { own.warnings.append(line); };
    switch (kind) {
    case MediaKind::image: {
        own.sidecar = xmpSidecarDate(filePath, keep);
        ImageReadings readings = readImageDateAndCamera(filePath);
        if (readings.date && readings.date->period)
            own.embedded = DateCandidate{readings.date->date, readings.date->reason, readings.date->period->score(),
                                         DateCandidate::Reading::period};
        else if (readings.date)
            own.embedded = DateCandidate{readings.date->date, readings.date->reason,
                                         imageDateScore(readings.date->reason),
                                         readings.date->dayOnly ? DateCandidate::Reading::dayOnly
                                                                : DateCandidate::Reading::wallClock};
        own.camera = std::move(readings.camera);
        own.statedYear = readings.statedYear;
        break;
    }
    case MediaKind::video:
        own.embedded = readVideoCreationDate(filePath);
        break;
    case MediaKind::other:
        break;
    }
    own.fileSystem = fileSystemDates(filePath);
    return own;
}

CandidateList collectDateCandidates(const QString &filePath, MediaKind kind, const Options &options,
                                    const QString &relativeFolder, const ExifDateMap &exifDates,
                                    const SidecarWarning &warn)
{
    return collectDateCandidates(readOwnEvidence(filePath, kind, options), filePath, kind, options, relativeFolder,
                                 exifDates, warn);
}

CandidateList collectDateCandidates(const OwnEvidence &own, const QString &filePath, MediaKind kind,
                                    const Options &options, const QString &relativeFolder,
                                    const ExifDateMap &exifDates, const SidecarWarning &warn)
{
    // `own` holds nothing on network storage (readOwnEvidence()), so the
    // sources skipped there add nothing.
    CandidateList result;
    QList<DateCandidate> &list = result.candidates;
    if (warn) {
        for (const QString &line : own.warnings)
            warn(line);
    }

    switch (kind) {
    case MediaKind::image:
        if (own.sidecar)
            list.append(*own.sidecar);
        appendMapEntry(list, exifDates, filePath);
        if (own.embedded)
            list.append(*own.embedded);
        break;
    case MediaKind::video:
        appendMapEntry(list, exifDates, filePath);
        if (own.embedded)
            list.append(*own.embedded);
        break;
    case MediaKind::other:
        break;
    }

    if (options.parseNameDates) {
        const QString name = splitFileName(lastPathComponent(filePath)).baseName;
        if (std::optional<DateCandidate> named = filenameDateCandidate(name, options.parseMonthWords))
            list.append(*named);
        else if (const std::optional<int> stated = filenameStatedYear(name))
            result.statedYears.append(*stated);
    }
    if (own.statedYear)
        result.statedYears.append(*own.statedYear);

    const FolderDate folder = folderDerivedDate(relativeFolder, options.parseMonthWords);
    if (std::optional<DateCandidate> fromFolder = folderCandidate(folder)) {
        list.append(*fromFolder);
        result.folderIsDate = folder.isDateFolder;
    }

    const FileSystemDates &fs = own.fileSystem;
    // A modification time that is no real date casts no doubt on the
    // birth time.
    const bool modificationIsDate = fs.modification && isPlausibleDate(*fs.modification, Clock::now());
    const bool suspect =
        fsDatesSuspect(fs.creation, modificationIsDate ? fs.modification : std::optional<QDateTime>());
    if (fs.creation)
        list.append(DateCandidate{*fs.creation, QStringLiteral("FS CreationDate"),
                                  suspect ? fsSuspectScore : fsCreationScore});
    if (fs.modification)
        list.append(DateCandidate{*fs.modification, QStringLiteral("FS ModificationDate"),
                                  suspect ? fsSuspectScore : fsModificationScore});
    return result;
}
