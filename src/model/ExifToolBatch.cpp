#include "ExifToolBatch.h"

#include "DateParsing.h"
#include "ExifTool.h"
#include "ExifToolOpenFiles.h"
#include "RegularFile.h"

#include <QFile>
#include <QJsonValue>
#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

const QStringList imageDateTags = {
    QStringLiteral("-DateTimeOriginal#"),           QStringLiteral("-CreateDate#"),
    QStringLiteral("-DateTimeDigitized#"),          QStringLiteral("-EXIF:DateTimeOriginal#"),
    QStringLiteral("-EXIF:CreateDate#"),            QStringLiteral("-Sony:DateTimeOriginal#"),
    QStringLiteral("-Canon:DateTimeOriginal#"),     QStringLiteral("-Nikon:DateTimeOriginal#"),
    QStringLiteral("-Panasonic:DateTimeOriginal#"), QStringLiteral("-XMP:CreateDate#"),
    QStringLiteral("-XMP:DateCreated#"),            QStringLiteral("-PNG:CreationTime#"),
    QStringLiteral("-FileModifyDate#"),
};

const QStringList videoDateTags = {
    QStringLiteral("-MediaCreateDate#"), QStringLiteral("-CreateDate#"),
    QStringLiteral("-QuickTime:CreateDate#"), QStringLiteral("-TrackCreateDate#"),
    QStringLiteral("-ModifyDate#"), QStringLiteral("-CreationDate#"),
    QStringLiteral("-DateTimeOriginal#"), QStringLiteral("-RIFF:DateCreated#"),
    QStringLiteral("-FileModifyDate#"), QStringLiteral("-Duration#"),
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

// Dates up to 1970-01-01 00:00:01 UTC count as unreadable: unset fields
// (zero, QuickTime's 1904 epoch, a time of 1 read as Unix time).
bool afterEpoch(const QDateTime &date)
{
    return date.isValid() && date.toMSecsSinceEpoch() > 1000;
}

struct ImageDate {
    QDateTime date;
    DateCandidate::Reading reading = DateCandidate::Reading::wallClock;
    std::optional<PeriodDate> period; // set for a year alone or a year and month
};

// A date and time, or a date alone as XMP keeps a date typed for an old
// print or scan ("1994:08:01"): that day, read as a day. A typed year or
// year and month ("1962:07"; a year alone is printed as the number 1962) is
// the middle of that period; only XMP rows (`allowPeriod`) may give one.
// A PNG's "Creation Time" (`isPngText`) is free text, read by
// parsePngCreationTime().
std::optional<ImageDate> imageDate(const QJsonValue &value, bool allowPeriod, bool isPngText)
{
    if (isPngText) {
        if (!value.isString())
            return std::nullopt;
        const std::optional<QDateTime> date = parsePngCreationTime(value.toString());
        if (date && afterEpoch(*date))
            return ImageDate{*date};
        return std::nullopt;
    }
    if (value.isDouble() && allowPeriod) {
        if (const std::optional<PeriodDate> period = periodDateOfYear(value.toDouble()))
            return ImageDate{period->middle, DateCandidate::Reading::period, period};
        return std::nullopt;
    }
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (const std::optional<QDateTime> date = parseExifDate(text); date && afterEpoch(*date))
        return ImageDate{*date};
    if (const std::optional<QDateTime> day = parseExifDay(text); day && afterEpoch(*day))
        return ImageDate{*day, DateCandidate::Reading::dayOnly};
    if (const std::optional<PeriodDate> period = allowPeriod ? parsePeriodDate(text) : std::nullopt)
        return ImageDate{period->middle, DateCandidate::Reading::period, period};
    return std::nullopt;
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
    // A year or month alone gives way to a later row's full date unless it
    // scores higher than that row (the file's own modification time).
    std::optional<DateCandidate> period;
    for (std::size_t i = 0; i < N; ++i) {
        const bool xmpRow = table[i].key.startsWith(QLatin1String("XMP:"));
        const bool pngRow = table[i].key.startsWith(QLatin1String("PNG:"));
        const std::optional<ImageDate> found =
            imageDate(object.value(exifToolJSONKey(table[i].key)), xmpRow, pngRow);
        if (!found)
            continue;
        if (found->period) {
            if (!period)
                period = DateCandidate{found->date, labels.at(qsizetype(i)), found->period->score(), found->reading};
            continue;
        }
        const DateCandidate full{found->date, labels.at(qsizetype(i)), table[i].score, found->reading};
        return period && period->score > full.score ? *period : full;
    }
    return period;
}

// The QuickTime dates, stored in UTC.
bool isQuickTimeDateRow(QLatin1String key)
{
    const QLatin1String name = exifToolJSONKey(key);
    return name == QLatin1String("MediaCreateDate") || name == QLatin1String("TrackCreateDate")
        || name == QLatin1String("CreateDate") || name == QLatin1String("ModifyDate");
}

// The capture dates of a video: a phone's CreationDate (with its zone) and a
// camera's DateTimeOriginal.
bool isCaptureDateRow(QLatin1String key)
{
    const QLatin1String name = exifToolJSONKey(key);
    return name == QLatin1String("CreationDate") || name == QLatin1String("DateTimeOriginal");
}

// The date an AVI keeps in its RIFF INFO list (ICRD).
bool isRiffDateRow(QLatin1String key)
{
    return key.startsWith(QLatin1String("RIFF:"));
}

// A recording's start and end lie at most this far apart.
constexpr qint64 sameMomentSeconds = 3 * 3600;

// Whether a capture date of row `key` is a better account of the shot than
// the container's UTC date `container`: a zoned date not later than it (the
// container of a trimmed or exported clip holds the export's time) or of the
// same recording; a camera's zone-less DateTimeOriginal that is the wall
// clock of the same moment somewhere (a camera that keeps local time).
bool capturesTheShot(QLatin1String key, const VideoDate &capture, const VideoDate &container)
{
    if (capture.zone == VideoDate::Zone::offset)
        return capture.instant <= container.instant
            || std::llabs(capture.instant.secsTo(container.instant)) < sameMomentSeconds;
    return capture.zone == VideoDate::Zone::none && exifToolJSONKey(key) == QLatin1String("DateTimeOriginal")
        && isWallClockOfInstant(capture.date, container.instant, /*allowUtc=*/true);
}

template <std::size_t N>
std::optional<DateCandidate> firstVideoDate(const QJsonObject &object, const ExifTagScore (&table)[N],
                                            const QStringList &labels)
{
    for (std::size_t i = 0; i < N; ++i) {
        const QJsonValue value = object.value(exifToolJSONKey(table[i].key));
        const std::optional<VideoDate> found = videoDate(value);
        if (!found) {
            // An AVI's RIFF date often gives its day alone ("2008:08:02").
            if (const std::optional<QDateTime> day = isRiffDateRow(table[i].key) && value.isString()
                                                         ? parseExifDay(value.toString())
                                                         : std::nullopt;
                day && afterEpoch(*day))
                return DateCandidate{*day, labels.at(qsizetype(i)), table[i].score, DateCandidate::Reading::dayOnly};
            continue;
        }
        const bool utc = found->zone == VideoDate::Zone::utc || isQuickTimeDateRow(table[i].key);
        if (!utc)
            return DateCandidate{found->date, labels.at(qsizetype(i)), table[i].score};
        // A UTC date: a capture date with the wall clock where the video was
        // shot is the better account.
        for (std::size_t j = i + 1; j < N; ++j) {
            if (!isCaptureDateRow(table[j].key))
                continue;
            const std::optional<VideoDate> capture = videoDate(object.value(exifToolJSONKey(table[j].key)));
            if (capture && capturesTheShot(table[j].key, *capture, *found))
                return DateCandidate{capture->date, labels.at(qsizetype(j)), std::max(table[i].score, table[j].score)};
        }
        return DateCandidate{found->date, labels.at(qsizetype(i)), table[i].score, DateCandidate::Reading::utc};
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
    if (!isVideo)
        return firstImageDate(object, imageTagScores, candidateLabels(false));
    std::optional<DateCandidate> candidate = firstVideoDate(object, videoTagScores, candidateLabels(true));
    // The running time in seconds, as ExifTool prints it raw.
    const double seconds = object.value(QLatin1String("Duration")).toDouble();
    if (candidate && seconds > 0 && seconds <= 86400)
        candidate->clipSeconds = std::int32_t(std::ceil(seconds));
    return candidate;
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

namespace {

// A chunk of files that fails is read again in halves; this many failed
// parts of one chunk are enough to find two or three bad files among 200.
// A chunk that fails more often (a tool that fails on everything, a card
// full of bad files) leaves the rest unread rather than start ever more
// processes.
constexpr int maxFailedReadsPerChunk = 24;

// True when `path` names something that exists but is no regular file: a
// link, folder, named pipe, socket or device. ExifTool would follow the link
// or wait on the pipe for a writer; such paths are never handed to it. A
// path that cannot be looked at is left to ExifTool, which reports nothing
// for it.
bool namesSomethingElse(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The identity of the file at `path` (not followed when a link); nothing
// when it cannot be looked at.
std::optional<ExifToolFileIdentity> identityOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return ExifToolFileIdentity{quint64(status.st_dev), quint64(status.st_ino)};
}

// The index of the first file of `files` among `open`; -1 when none is.
// `opened` gives the identity of the files read through a descriptor.
qsizetype firstOpenFile(const QStringList &files, const QList<ExifToolFileIdentity> &open,
                        const QHash<QString, ExifToolFileIdentity> &opened)
{
    if (open.isEmpty())
        return -1;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const auto known = opened.constFind(files.at(i));
        const std::optional<ExifToolFileIdentity> identity =
            known != opened.cend() ? std::optional<ExifToolFileIdentity>(*known) : identityOf(files.at(i));
        if (identity && open.contains(*identity))
            return i;
    }
    return -1;
}

// The descriptors that the reads of all threads may hold open at once for
// ExifTool: half the process's limit of open files, the rest left to the
// run. A limit below what several chunks need is raised once towards the
// hard limit (this process waits on descriptors with poll(), never with
// select(), so numbers above 1024 are safe); where that is refused, reads
// wait for each other's descriptors instead.
class DescriptorBudget
{
public:
    static DescriptorBudget &instance()
    {
        static DescriptorBudget budget;
        return budget;
    }

    qsizetype size() const { return m_size; }

    // Waits until `count` (at most size()) descriptors are free and takes them.
    void take(qsizetype count)
    {
        QMutexLocker lock(&m_mutex);
        while (m_taken + count > m_size)
            m_released.wait(&m_mutex);
        m_taken += count;
    }
    void give(qsizetype count)
    {
        QMutexLocker lock(&m_mutex);
        m_taken -= count;
        m_released.wakeAll();
    }

private:
    DescriptorBudget()
    {
        constexpr rlim_t wanted = 8192;
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
            m_size = 256;
            return;
        }
        if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
            struct rlimit raised = limit;
            raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
            if (raised.rlim_cur > limit.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0)
                limit = raised;
        }
        const rlim_t current = limit.rlim_cur == RLIM_INFINITY ? wanted : std::min(limit.rlim_cur, wanted);
        m_size = std::max<qsizetype>(16, qsizetype(current) / 2);
    }

    qsizetype m_size = 0;
    qsizetype m_taken = 0; // guarded by m_mutex
    QMutex m_mutex;
    QWaitCondition m_released;
};

// Takes descriptors from the budget for one read and gives them back.
class TakenDescriptors
{
public:
    explicit TakenDescriptors(qsizetype count) : m_count(count) { DescriptorBudget::instance().take(m_count); }
    ~TakenDescriptors() { DescriptorBudget::instance().give(m_count); }
    TakenDescriptors(const TakenDescriptors &) = delete;
    TakenDescriptors &operator=(const TakenDescriptors &) = delete;

private:
    const qsizetype m_count;
};

// Reads the chunks of one list, each with one ExifTool process. A read that
// fails is narrowed down to the file it failed on, which alone loses its
// reading; the rest of the chunk is read together again (see
// batchReadExifTool()).
class ChunkReader
{
public:
    ChunkReader(bool isVideo, double timeoutSeconds, const std::function<bool()> &isCancelled,
                const ExifToolJSONReader &reader, const ExifToolFileOpener &opener, BatchExifResult &result)
        : m_isVideo(isVideo), m_timeoutSeconds(timeoutSeconds), m_isCancelled(isCancelled), m_reader(reader),
          m_opener(opener), m_result(result), m_tagArguments(exifToolBatchTagArguments(isVideo))
    {
        if (!m_reader)
            m_command = exifToolCommand();
    }

    void readChunk(const QStringList &files)
    {
        QStringList regular;
        regular.reserve(files.size());
        for (const QString &file : files) {
            if (!namesSomethingElse(file))
                regular.append(file);
        }
        m_failedReads = 0;
        m_waited.clear();
        m_opened.clear();
        // The parts still to read, in list order; no larger than the
        // descriptors one read may hold.
        QList<QStringList> pending;
        const qsizetype most = m_reader ? regular.size() : DescriptorBudget::instance().size();
        for (qsizetype start = 0; start < regular.size(); start += std::max<qsizetype>(most, 1))
            pending.append(regular.mid(start, most));
        bool isRetry = false;
        while (!pending.isEmpty()) {
            const QStringList part = pending.takeFirst();
            if (part.isEmpty())
                continue;
            if ((!m_reader && !m_command) || skipsRetry(isRetry)) {
                m_result.unreadFiles += part.size(); // no ExifTool, or cancelled
                for (const QStringList &rest : std::as_const(pending))
                    m_result.unreadFiles += rest.size();
                return;
            }
            isRetry = true;
            const ExifToolJSONRead read = run(part);
            if (read.objects) {
                const QSet<QString> requested(part.cbegin(), part.cend());
                addExifToolObjects(*read.objects, m_isVideo, m_result, requested, m_cameraNames);
                continue;
            }
            if (read.cancelled) {
                m_result.unreadFiles += part.size();
                for (const QStringList &rest : std::as_const(pending))
                    m_result.unreadFiles += rest.size();
                return;
            }
            ++m_failedReads;
            const qsizetype stuck = read.timedOut ? firstOpenFile(part, read.openFiles, m_opened) : -1;
            if (stuck >= 0)
                m_waited[part.at(stuck)] += m_timeoutSeconds;
            if (part.size() > 1 && m_failedReads >= maxFailedReadsPerChunk) {
                m_result.unreadFiles += part.size();
                continue;
            }
            if (stuck == 0 || (stuck < 0 && part.size() == 1)) {
                // One file alone failed: it loses its reading, and whatever
                // is left of the chunk goes into one read again.
                giveUp(part.first(), read.timedOut);
                QStringList rest = part.sliced(1);
                for (const QStringList &other : std::as_const(pending))
                    rest += other;
                pending = {rest};
                continue;
            }
            // Stuck inside the part: the files before it were read, the rest
            // starts with it. Otherwise the failure is somewhere in the part.
            const qsizetype split = stuck > 0 ? stuck : part.size() / 2;
            pending.prepend(part.sliced(split));
            pending.prepend(part.first(split));
        }
    }

private:
    ExifToolJSONRead run(const QStringList &files)
    {
        QStringList args = m_tagArguments;
        args.reserve(args.size() + files.size());
        const ExifToolRunLimits limits{m_timeoutSeconds, m_isCancelled};
        if (m_reader) {
            for (const QString &file : files)
                args.append(exifToolPathArgument(file));
            return m_reader(args, limits);
        }
        // Each file is opened here and ExifTool reads that open file, never
        // what its name leads to once the tool gets to it. The descriptors
        // are held until the tool has ended.
        const TakenDescriptors taken(files.size());
        ExifToolOpenFiles handed;
        std::vector<int> open;
        open.reserve(std::size_t(files.size()));
        QHash<QString, QString> pathOf;
        for (const QString &file : files) {
            const int fd = openForTool(file);
            if (fd < 0)
                continue; // gone, or no longer a regular file: nothing to read
            open.push_back(fd);
            struct stat status {};
            if (::fstat(fd, &status) == 0)
                m_opened.insert(file, ExifToolFileIdentity{quint64(status.st_dev), quint64(status.st_ino)});
            if (const std::optional<QString> name = handed.nameFor(fd, file)) {
                args.append(*name);
                pathOf.insert(*name, file);
            } else {
                // No /proc to reach the descriptor through: the path.
                args.append(exifToolPathArgument(file));
            }
        }
        ExifToolJSONRead read;
        if (open.empty())
            read.objects = QList<QJsonObject>{};
        else
            read = readExifToolJSON(*m_command, args, limits);
        for (const int fd : open)
            ::close(fd);
        // The readings go under the files' own paths.
        if (read.objects) {
            for (QJsonObject &object : *read.objects) {
                const QJsonValue reported = object.value(QLatin1String("SourceFile"));
                if (const auto path = pathOf.constFind(reported.toString()); reported.isString() && path != pathOf.cend())
                    object.insert(QLatin1String("SourceFile"), *path);
            }
        }
        return read;
    }

    // A descriptor of the regular file at `path` (never through a link at
    // its name, never waiting on a pipe), or -1.
    int openForTool(const QString &path) const
    {
        if (m_opener)
            return m_opener(path);
        int error = 0;
        return openRegularFile(path, error);
    }

    // A part of a failed chunk is not read again once the caller cancels.
    bool skipsRetry(bool isRetry) const { return isRetry && m_isCancelled && m_isCancelled(); }

    void giveUp(const QString &file, bool timedOut)
    {
        m_result.unreadFiles += 1;
        if (timedOut)
            m_result.timeOuts.append(BatchExifResult::TimeOut{file, std::max(m_waited.value(file), m_timeoutSeconds)});
    }

    const bool m_isVideo;
    const double m_timeoutSeconds;
    const std::function<bool()> &m_isCancelled;
    const ExifToolJSONReader &m_reader;
    const ExifToolFileOpener &m_opener;
    BatchExifResult &m_result;
    const QStringList m_tagArguments;
    std::optional<ExifToolCommand> m_command; // the located tool when no reader is given
    SharedTexts m_cameraNames;
    int m_failedReads = 0;          // of the chunk being read
    QHash<QString, double> m_waited; // seconds of time-outs spent on a file of the chunk
    QHash<QString, ExifToolFileIdentity> m_opened; // files of the chunk read through a descriptor
};

} // namespace

BatchExifResult batchReadExifTool(const QStringList &files, bool isVideo, int batchSize,
                                  double timeoutSeconds, const std::function<bool()> &isCancelled,
                                  const std::function<void(int handled, int total)> &progress,
                                  const ExifToolJSONReader &reader, const ExifToolFileOpener &opener)
{
    BatchExifResult result;
    if (files.isEmpty())
        return result;

    const qsizetype chunkSize = std::max(1, batchSize);
    const qsizetype total = files.size();
    qsizetype handled = 0;
    ChunkReader chunks(isVideo, timeoutSeconds, isCancelled, reader, opener, result);

    for (qsizetype start = 0; start < total; start += chunkSize) {
        if (isCancelled && isCancelled())
            break;
        const QStringList chunk = files.mid(start, chunkSize);
        chunks.readChunk(chunk);
        handled += chunk.size();
        if (progress)
            progress(static_cast<int>(handled), static_cast<int>(total));
    }
    return result;
}

BatchExifResult batchReadExifTool(const QStringList &files, bool isVideo, int batchSize,
                                  double timeoutSeconds, const std::function<bool()> &isCancelled,
                                  const std::function<void(int handled, int total)> &progress,
                                  const ExifToolJSONRunner &runner, const ExifToolFileOpener &opener)
{
    ExifToolJSONReader reader;
    if (runner) {
        // A runner tells only whether its read gave objects.
        reader = [&runner](const QStringList &args, const ExifToolRunLimits &limits) {
            ExifToolJSONRead read;
            read.objects = runner(args, limits.timeoutSeconds);
            return read;
        };
    }
    return batchReadExifTool(files, isVideo, batchSize, timeoutSeconds, isCancelled, progress, reader, opener);
}
