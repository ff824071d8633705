#pragma once
// Reads the shoot dates and camera names of many files with ExifTool, one
// process per chunk of files, and turns the JSON it prints into two maps keyed
// by the path that ExifTool reports in "SourceFile".

#include "ExifTool.h"
#include "Records.h"
#include "SharedTexts.h"

#include <QHash>
#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct BatchExifResult {
    // Best date candidate per file; a file with no usable date has no entry.
    QHash<QString, DateCandidate> dates;
    // Camera name per file; a file with neither make nor model has no entry.
    QHash<QString, QString> cameras;
    // Files that got no ExifTool reading at all: their chunk timed out, the
    // tool could not be started or its output was not a JSON array.
    qsizetype unreadFiles = 0;
    // The files ExifTool was stuck on until its time limit, each read without
    // in the end, with the time waited for it in all (in list order).
    struct TimeOut {
        QString path;
        double waitedSeconds = 0;
    };
    QList<TimeOut> timeOuts;
};

// The tags asked for, in this order. Every date is asked for raw ("-TAG#"):
// the text as the file holds it ("2021:02:30 25:61:61" stays as it is and is
// refused by parseExifDate(), where a formatted date would have rolled over
// into a valid one), with its zone where it has one ("2008:12:31
// 23:16:24+01:00", "2010:02:03 21:17:48Z").
extern const QStringList imageDateTags;  // 13 entries
extern const QStringList videoDateTags;  // 9 entries and "-Duration#"
extern const QStringList cameraTagArgs;  // "-Make", "-Model"
// Put before the video tags: QuickTime dates are stored in UTC; this makes
// ExifTool print them as local times (with the local offset in the raw form)
// like every other date source.
extern const QStringList videoTimeZoneArgs; // "-api", "QuickTimeUTC=1"

// One row of a preference table: the tag as asked for, which names the
// candidate ("ExifTool " + key), and the score of the candidate it gives. A
// row is matched against the JSON key that ExifTool prints for that tag: the
// tag name without its group ("XMP:DateCreated" is printed as "DateCreated").
struct ExifTagScore {
    QLatin1String key;
    int score;
};

inline constexpr ExifTagScore imageTagScores[] = {
    {QLatin1String("DateTimeOriginal"), 100},
    {QLatin1String("EXIF:DateTimeOriginal"), 100},
    {QLatin1String("Sony:DateTimeOriginal"), 100},
    {QLatin1String("Canon:DateTimeOriginal"), 100},
    {QLatin1String("Nikon:DateTimeOriginal"), 100},
    {QLatin1String("Panasonic:DateTimeOriginal"), 100},
    {QLatin1String("CreateDate"), 90},
    {QLatin1String("EXIF:CreateDate"), 90},
    {QLatin1String("DateTimeDigitized"), 90},
    {QLatin1String("XMP:CreateDate"), 85},
    {QLatin1String("XMP:DateCreated"), 85},
    {QLatin1String("PNG:CreationTime"), 85},
    {QLatin1String("FileModifyDate"), 20},
};

inline constexpr ExifTagScore videoTagScores[] = {
    {QLatin1String("MediaCreateDate"), 90},
    {QLatin1String("TrackCreateDate"), 85},
    {QLatin1String("QuickTime:CreateDate"), 85},
    {QLatin1String("CreateDate"), 80},
    {QLatin1String("CreationDate"), 80},
    {QLatin1String("DateTimeOriginal"), 85},
    {QLatin1String("RIFF:DateCreated"), 80},
    {QLatin1String("ModifyDate"), 30},
    {QLatin1String("FileModifyDate"), 20},
};

// The arguments of one chunk before its paths: for images imageDateTags and
// cameraTagArgs; for videos videoTimeZoneArgs, videoDateTags and cameraTagArgs.
QStringList exifToolBatchTagArguments(bool isVideo);

// The JSON key that ExifTool prints for a tag asked for as `tag`: the tag
// name without its group ("EXIF:CreateDate" -> "CreateDate").
QLatin1String exifToolJSONKey(QLatin1String tag);

// The first row of the preference table (image or video) whose value is a
// string that reads as a date after 1970-01-01 00:00:01 UTC, as a candidate
// labelled "ExifTool " + row key with the row's score. Table order decides,
// not JSON order; an earlier date ("0000:00:00 00:00:00", QuickTime's 1904
// epoch) counts as unreadable, so the next row is tried.
//
// Images: the text is read by parseExifDate(), or as a date alone by
// parseExifDay() (XMP's "1994:08:01"), then read as DateCandidate::Reading::
// dayOnly. A PNG's CreationTime is read by parsePngCreationTime(). In the
// XMP rows, a year alone ("1962", printed as a number) or a
// year and month ("1962:07") is read by parsePeriodDate() as the middle of
// that period, as DateCandidate::Reading::period,
// with the score of a year or month folder; it stands only when no later row
// gives a full date with a higher score. Videos: by parseVideoDate(),
// so a date with an explicit offset keeps its wall clock and a UTC date is
// converted to local time. When the row found holds a UTC date (a "Z" value
// or a QuickTime date: MediaCreateDate, TrackCreateDate, CreateDate,
// ModifyDate), a later capture date (CreationDate, DateTimeOriginal) wins with
// its own label and the better of the two scores when it is
//  - zoned and not later than the UTC date (a trimmed or exported clip keeps
//    the capture in CreationDate and the export in its container dates), or
//    less than three hours later (phones date the container at the end of a
//    recording);
//  - zone-less and the wall clock of the same moment (isWallClockOfInstant():
//    a camera that keeps local time), equal digits included (a camera that
//    writes its local time into the container as if it were UTC).
// Otherwise the UTC date stands, read as DateCandidate::Reading::utc.
// An AVI's RIFF:DateCreated that gives a day alone ("2008:08:02") is read by
// parseExifDay() as DateCandidate::Reading::dayOnly.
// A video's candidate carries its "Duration" (seconds) as clipSeconds.
std::optional<DateCandidate> exifToolDateCandidate(const QJsonObject &object, bool isVideo);

// The camera name of one object from its "Make" and "Model" strings (values of
// other JSON types count as absent): the model alone when there is no make or
// the model begins with the make (case ignored), else make, a space, model; the
// make alone when there is no model; nothing when both are absent or empty.
std::optional<QString> exifToolCameraName(const QJsonObject &object);

// Adds the objects of one ExifTool JSON answer to `result`, in order. Objects
// that are empty or have no string "SourceFile" are skipped; a later object for
// the same path replaces the earlier entries. An object without a usable date
// still gives its camera.
void addExifToolObjects(const QList<QJsonObject> &objects, bool isVideo, BatchExifResult &result);
// The same; a reported path equal to one in `requested` is keyed with the
// instance from `requested` (same text, shared storage), and camera names go
// through `cameraNames`.
void addExifToolObjects(const QList<QJsonObject> &objects, bool isVideo, BatchExifResult &result,
                        const QSet<QString> &requested, SharedTexts &cameraNames);

// Runs one JSON read: (arguments after the fixed JSON arguments, time-out in
// seconds) -> the objects printed, or nothing.
using ExifToolJSONRunner =
    std::function<std::optional<QList<QJsonObject>>(const QStringList &args, double timeoutSeconds)>;

// Runs one JSON read with its limits and reports why it failed; the default is
// readExifToolJSON() with the located tool.
using ExifToolJSONReader =
    std::function<ExifToolJSONRead(const QStringList &args, const ExifToolRunLimits &limits)>;

// Opens a file for ExifTool to read: a descriptor of the regular file at the
// path (opened without following a link at its name and without waiting on
// a pipe), which the caller closes; -1 when there is none.
using ExifToolFileOpener = std::function<int(const QString &path)>;

// Reads `files` (absolute paths, the run's order) in consecutive chunks of
// `batchSize` files (a value below 1 counts as 1), one JSON read per chunk with
// exifToolBatchTagArguments(isVideo) followed by the chunk's paths and
// `timeoutSeconds`. `runner` defaults to runExifToolJSON() with the located
// tool.
//
// Only regular files are handed to ExifTool: a path that names a link, a
// folder, a named pipe, a socket or a device is left out of its chunk. With
// the located tool (no runner or reader given) ExifTool never opens a file's
// name: each file of a read is opened first by `opener` (by default
// openRegularFile(), RegularFile.h) and the tool is handed a name that leads
// to that open file (ExifToolOpenFiles.h), so a link or a pipe put at the
// name meanwhile is never read; a file that cannot be opened so is left out
// (it gets no reading), and the readings are keyed by the files' own paths.
// The descriptors are held only while their read runs, and all reads of
// the process together hold at most half its limit of open files: a chunk
// larger than that is read in parts, and a read waits for others' to end.
// A given runner or reader gets the paths themselves.
//
// A read that runs into its time limit while the tool holds one of the part's
// files open was stuck on that file: when it is the part's first file, the
// whole limit went to it alone, so it is left unread (listed in timeOuts) and
// the rest of the chunk is read together in one further process; otherwise
// the files before it are read again together and the rest, starting with
// it, likewise. So one slow file costs at most two time-outs, wherever it
// lies. Any other failed read (a tool that dies, output that is not a JSON
// array, a time-out with no file of the part open) is read again in two
// halves, down to single files; once a single file has failed, the rest of
// the chunk is again read together. Once 24 reads of one chunk have failed, a
// further failed part is not split again. The files of a failed part that is
// not read again are added to unreadFiles; without ExifTool every file is,
// without any retry.
//
// Before each chunk and before each retry of a part `isCancelled` (when
// given) is asked; true returns the maps as they stand. The default reader
// also asks it while the tool runs and stops the tool on a true answer.
// After each chunk, also one that yielded nothing, `progress` (when given) is
// told the number of files handled so far and the total. An empty list
// returns at once without running anything. Synchronous; both functions are
// called on the calling thread. Never throws or logs.
BatchExifResult batchReadExifTool(const QStringList &files, bool isVideo, int batchSize,
                                  double timeoutSeconds,
                                  const std::function<bool()> &isCancelled = {},
                                  const std::function<void(int handled, int total)> &progress = {},
                                  const ExifToolJSONRunner &runner = {}, const ExifToolFileOpener &opener = {});
// The same with a reader that reports why a read failed (time-out, the files
// the tool held open, cancel).
BatchExifResult batchReadExifTool(const QStringList &files, bool isVideo, int batchSize,
                                  double timeoutSeconds, const std::function<bool()> &isCancelled,
                                  const std::function<void(int handled, int total)> &progress,
                                  const ExifToolJSONReader &reader, const ExifToolFileOpener &opener = {});
