#pragma once
// The date decision of one file: the choice among its scored date candidates,
// the neighbour-year rule for weak results, the destination path and the two
// one-line texts that explain the choice.
//
// Decision text (kept in the plan row and the plan CSV):
//   kind=<label>; strong=<Y|N>; date=<yyyy-MM-dd HH:mm:ss>; first='<event>'; tail='<a/b>'; dest='<path>'
// The tail's folder names are joined by "/", as in every path this system
// writes.
// Decision log text (written to the activity log):
//   chosen=<label>(<score>); candidates=[<label>(<score>)=<yyyy-MM-dd HH:mm:ss>; ...]
// The candidates of the log are the adjusted list, highest score first, equal
// scores in collection order. Other code parses both texts: keep them exact.

#include "DateCandidates.h"
#include "ExifToolBatch.h"
#include "Naming.h"
#include "Options.h"
#include "Records.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Lower-case extensions of the neighbour images whose EXIF years count:
// "jpg", "jpeg", "png", "tif", "tiff".
const QStringList &siblingImageExtensions();

// The most frequent EXIF year (1990 or later) among the images of `paths`,
// leaving out the path equal to `excluding`. Paths whose lower-cased
// extension is not in siblingImageExtensions() and images without a readable
// EXIF date are skipped. Of equally frequent years the latest wins. Nothing
// when no year is counted. Reads every listed image.
std::optional<int> dominantSiblingYear(const QStringList &paths, const QString &excluding);

// Remembers, for one run, the EXIF years of the images of every folder that
// the neighbour rule has looked at, so that a folder of thousands of undated
// files is listed and read once instead of once per file.
//
// dominantYear() gives exactly what listing the folder and calling
// dominantSiblingYear() would give, as long as the run reports every change it
// makes inside a source folder through noteChanged(): the engine calls it with
// the path of each file it deletes or moves away, and of each file it creates
// or replaces (a copy put in place, a converted image). Changes to folders not
// yet looked at cost nothing. Changes made by other programs during the run
// are not seen.
//
// Thread-safe; meant for the run's worker thread.
class SiblingYearCache {
public:
    // Gives the path under which the folder `folderPath` is listed and its
    // images read (its own path, or one through a descriptor of it that a
    // run holds open) to `read`, and answers whether it could: false, and
    // `read` not called, when the folder cannot be reached that way (it
    // changed since it was opened); it then has no counted year.
    using FolderReader =
        std::function<bool(const QString &folderPath, const std::function<void(const QString &reached)> &read)>;
    // Reads folders through `reader` from now on (a run reads its sources
    // only through the folders it opened); without one, at their paths.
    void setFolderReader(FolderReader reader);

    // The dominant neighbour year of the file at `filePath` (its folder's
    // images, the file itself left out). Lists and reads the folder on first
    // use.
    std::optional<int> dominantYear(const QString &filePath);
    // Re-reads one path of an already listed folder: a path that is gone
    // stops counting; an image that appeared or was rewritten counts with its
    // current EXIF year.
    void noteChanged(const QString &path);
    // Forgets every folder.
    void clear();

private:
    struct Folder {
        QHash<QString, int> yearByName; // images with a counted year, by file name
        QMap<int, int> counts;          // year -> number of images
    };
    Folder &folderLocked(const QString &folderPath);

    // Calls `read` with the path the folder is reached under; false when it
    // cannot be reached.
    bool reach(const QString &folderPath, const std::function<void(const QString &reached)> &read) const;

    QMutex m_mutex;
    QHash<QString, Folder> m_folders; // guarded by m_mutex; key: folder path
    FolderReader m_reader;            // guarded by m_mutex
};

// What the run hands to every decision besides the file itself. The engine
// fills it once per run; during the per-file loop only the sibling cache
// changes.
struct DecisionContext {
    QString destinationRoot;                // cleaned destination root
    BatchExifResult exif;                   // the run's ExifTool dates and cameras
    QList<FolderRenameRule> renameRules;    // the engine's rules, taken at run start
    std::shared_ptr<SiblingYearCache> siblingYears = std::make_shared<SiblingYearCache>();
    // Gives the source digest of a file when set (a run hashes its files
    // ahead of the decisions on other threads); else the decision hashes the
    // file itself.
    std::function<std::optional<QString>(const QString &path)> sourceDigest;
    // Gives the file's own evidence (readOwnEvidence()) when set and it has
    // it (a run reads it ahead of the decisions on other threads); else the
    // decision reads it itself.
    std::function<std::optional<OwnEvidence>(const QString &path)> ownEvidence;
    // Reads a file's own evidence where the decision reads it itself (none
    // read ahead, a RAW+JPEG twin's) when set (a run reads its sources
    // through the folders it opened); else readOwnEvidence().
    std::function<OwnEvidence(const QString &path)> readEvidence;
    // Receives the lines the decisions have to tell the user; the engine puts
    // them in the activity log. Each such line is given once per run.
    std::function<void(const QString &line)> log;
    // Set once the line about a replaced custom format has been given.
    std::shared_ptr<std::atomic<bool>> customFormatReplacedTold = std::make_shared<std::atomic<bool>>(false);
    // RAW+JPEG pairs kept together: each member's path -> its twins' paths
    // (the RAW files of a JPEG, the JPEGs of a RAW file), in file-list order.
    // Empty when pairs are not kept together.
    QHash<QString, QStringList> rawJpegTwins;
    // The chosen dates of the pair members decided so far, by path: a twin
    // that a move took away is still known. Touched only by decideFile().
    std::shared_ptr<QHash<QString, DateCandidate>> decidedTwins = std::make_shared<QHash<QString, DateCandidate>>();
};

// The line given once per run when the custom naming format leaves nothing of
// a file's name, so the default format is used for that file.
QString customFormatReplacedLine(const QString &customFormat);

// The line for a file whose chosen date lies after the current time:
// "⚠ clock: NAME is dated yyyy-MM-dd HH:mm:ss, after this computer's clock
// (yyyy-MM-dd HH:mm:ss); the date is kept".
QString clockBehindLine(const QString &filePath, const QDateTime &date, const QDateTime &now);

// Whether decideFile() takes the source's SHA-256 under these options:
// computeHashForDuplicates is on, and the storage is local or the run is real.
bool wantsSourceDigest(const Options &options);

// The outcome of the date choice.
struct DateChoice {
    DateCandidate chosen;              // may be "Fallback Now" or "Sibling-derived Y"
    QList<DateCandidate> adjusted;     // valid candidates after confirmation and suspect marks, collection order
    QDateTime now;                     // the current time the choice was made at
    // The chosen date is one a source gave (not the middle of a year or a
    // month, nor the current time) and lies after `now`: the machine's clock
    // may be behind.
    bool afterClock = false;
};

// Gives the neighbour year when the rule applies; asked at most once.
using SiblingYearLookup = std::function<std::optional<int>()>;

// Chooses the date among the collected candidates. "Now" is Clock::now(),
// taken once.
//  1. Keeps the candidates that isPlausibleDate() allows (after the epoch,
//     before now plus two days), and typed years and months
//     (Reading::period) before now, 1970 or earlier included. (A reset
//     clock's 1970-01-01 is no date to begin with: the readers give none.)
//  2. A video's UTC container date (Reading::utc) whose first file-name
//     candidate holds a time that isWallClockOfInstant() of it (equal digits
//     too, except for a name written in UTC, Reading::utcName; the container
//     up to five minutes late, or up to the clip's length and a minute, or
//     up to ten minutes late in one of the zone offsets in use, a recording
//     that understates its length) takes the name's date and time, keeping
//     its label. For a name with a time none of this depends on this
//     machine's zone.
//     A UTC container date more than 36 hours after the moment a camera or
//     phone name ("Filename", with a time) names in every zone is the time
//     an edited or trimmed clip was saved: it gets "+suspect" and at most
//     the suspect score. A name that gives a day alone keeps its day: the container is
//     read in this machine's zone when that falls on the name's day (a clip
//     recorded where it is sorted), else at the whole-hour offset nearest UTC
//     that reaches it.
//  3. When the first strong candidate (score >= 90) and the first file-name
//     candidate ("Filename...") agree to the minute (less than 60 s apart),
//     or within a day (less than 86,400 s) when either gives a day alone,
//     every candidate with the strong one's label gets "+confirmed" and 8
//     points (at most 100).
//  4. The year of a folder that is a date ("Folder-derived..." candidate with
//     `collected.folderIsDate`) marks every other candidate whose year differs
//     by 2 or more with "+suspect" and a score of at most 10; file-system
//     dates, a confirmed date and the name that confirmed it are never
//     marked. A year found beside other words marks nothing.
//  5. The first candidate with the highest score wins; none gives
//     "Fallback Now" (10, now).
//  6. A folder candidate that wins takes the date and time of the best weaker
//     candidate inside its year or within a day of it (or inside its month,
//     or its day for "Folder-derived Y/M/D"), labelled with both
//     ("Folder-derived Y+FS ModificationDate").
//     A winning date without a time from the file's metadata (an XMP date
//     alone) takes the time of the best weaker candidate of that day, labelled
//     with both likewise.
//  7. A score of 20 or less on local storage asks `siblingYear`; a year
//     more than a day after the file's modification time ("FS
//     ModificationDate": the file was made by then), more than a day away
//     from a date in the file's own name, or other than a year the file's
//     name or tags state with a day that does not exist
//     (`collected.statedYears`), is refused. Otherwise the year
//     replaces the result by "Sibling-derived Y" (30, 15 June 12:00), unless
//     the result is a date a source gave in that same year or within a day
//     of it: then it keeps its date and time, labelled with both
//     ("Sibling-derived Y+FS ModificationDate", 30).
DateChoice chooseDate(const CandidateList &collected, const Options &options, const SiblingYearLookup &siblingYear);

// The decision text for the chosen candidate, the folder tail and the
// destination path.
QString decisionText(const DateCandidate &chosen, const FolderTail &tail, const QString &destination);
// The decision log text for the chosen candidate and the adjusted list.
QString decisionLogText(const DateCandidate &chosen, const QList<DateCandidate> &adjusted);

// The folder of `filePath` relative to `sourceRoot`, both cleaned first:
// empty for a file directly in the root, and also for a file that does not lie
// under the root.
QString relativeFolderOf(const QString &filePath, const QString &sourceRoot);

// Decides one file found under `sourceRoot`: candidates, choice, destination
// under context.destinationRoot, texts, camera, and the source's SHA-256 when
// computeHashForDuplicates is on and the storage is local or the run is real.
// A member of a RAW+JPEG pair (context.rawJpegTwins) whose own date is weak
// (score below 60) takes the strong date of its first twin that has one, as
// "RAW twin" with the twin's score, so that the pair lands together. A chosen
// date after the current time keeps its place and sets clockNote.
// A custom format that had to be replaced by the default one is told through
// context.log, once per context.
// Never fails and writes nothing; reads the file, its sidecar, its file-system
// dates and, for weak results, its folder's images through the context's
// sibling cache. Call from one thread at a time per context.
DecisionResult decideFile(const QString &filePath, const QString &sourceRoot, const Options &options,
                          const DecisionContext &context);
