#pragma once
// The EXIF date shift behind the date correction sheet, without widgets: it
// collects the photos of the target folders and has ExifTool move their date
// tags (AllDates) by a whole number of hours, one photo after another. The
// target folders are opened once and every photo is reached from them, one
// folder at a time and never through a link; ExifTool reads the photo this
// run opened and checked (never a name it would look up itself) and writes
// the shifted photo into a new file the run made beside it, which replaces
// the photo only while its name still holds the file that was read. A photo
// whose folder or file changed meanwhile is skipped and named. The texts are
// pure; the run
// keeps a record of the shift in progress (ExifDateShiftRecord.h), so that a
// shift cut short by a kill or a quit is finished later without shifting any
// photo twice.
//
// Only one shift may run at a time: in this process a guard is claimed before
// a shift starts and released when it ends, and across processes the record's
// lock keeps a second shift out.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class FolderHandle;

namespace ExifDateShift {

// What one ExifTool call gave back.
struct ToolOutput {
    bool started = false; // false: no tool, or it could not be started
    bool finished = false; // false: it crashed, timed out or was killed
    int exitCode = -1;
};

// Runs ExifTool with `arguments` (after its own leading ones) and the open
// file `outputFd` as its standard output, allowing it `timeoutMs` before it
// is stopped. Called on the shift's worker thread.
using Runner = std::function<ToolOutput(const QStringList &arguments, int outputFd, int timeoutMs)>;

// What became of one photo. A read-only photo (one the user may not write,
// or one with no write permission at all) is never handed to ExifTool. A
// skipped photo is one whose folder or file changed during the shift (a
// folder on the way or the photo replaced, moved away or taken over by a
// link): it is left as it is. A photo passed over has more than one name
// (hard links): the shifted file replaces one name, and the others would
// keep the old dates, so it is left as it is.
enum class Outcome { updated, unchanged, failed, readOnly, skipped, passedOver };

// Counts of photos: a photo reached through two targets is counted, and
// shifted, once. `passedOver` counts the photos left alone for their name (one
// that is not UTF-8) or for having more than one name.
struct Counts {
    int updated = 0;
    int unchanged = 0;
    int failed = 0;
    int readOnly = 0;
    int skipped = 0;
    int passedOver = 0;
    int total() const { return updated + unchanged + failed + readOnly + skipped + passedOver; }
};

// "+5 hours", "+1 day", "+2 days 1 hour", "-1 day 5 hours"; "No change" for 0.
QString shiftDescription(int totalHours);
// "+12h", "-1h".
QString quickSetLabel(int hours);
// "+5 hours", "-1 hour", "+24 hours".
QString signedHours(int totalHours);
// A typed target as a path: "~" and "~/…" name the home folder, anything
// else is made absolute (so that "-x" can never read as an option).
QString targetPath(const QString &typed);
// Whether two target lists name the same folders (as written, cleaned).
bool sameTargets(const QStringList &a, const QStringList &b);
// "-AllDates+=0:0:0 5:0:0", "-o", "-", `input`: ExifTool reads `input` and
// writes the shifted file to its standard output. `input` names the open
// photo ("/proc/<pid>/fd/<fd>"), never the photo's own path.
QStringList shiftArguments(int totalHours, const QString &input);
// How long one file may take: a minute, and a second more per MB.
int timeoutFor(qint64 fileBytes);

// Where a collected photo was found: below which open target, in which
// folder (by its names below the target, and what that folder was) and what
// file it was.
struct PhotoPlace {
    int root = -1;           // index into Collection::roots
    QStringList folder;      // the folders from the target down to the photo's
    QString name;            // the photo's name in that folder
    quint64 folderDevice = 0;
    quint64 folderInode = 0;
    quint64 device = 0;
    quint64 inode = 0;
};

// What a walk passed over, each item by its shown name (a name that is not
// UTF-8 with its other bytes as \xHH).
struct PassedOver {
    int hiddenImages = 0;       // image files whose name begins with "."
    int hiddenFolders = 0;      // folders whose name begins with ".", not searched
    QStringList links;          // symbolic links, never followed
    QStringList specialFiles;   // pipes, sockets and devices, never opened
    QStringList badNames;       // image files whose name is not UTF-8
    QStringList badFolders;     // folders whose name is not UTF-8, not searched
    QStringList multiLinked;    // photos with more than one name (hard links)
    // The image files among them that a shift would have shifted otherwise.
    int photos() const { return int(badNames.size() + multiLinked.size()); }
    bool isEmpty() const;
};

// The photos of a set of target folders.
struct Collection {
    QStringList files;      // absolute paths, in the order found
    QStringList shownNames; // for each file: its target folder's name and the path below it
    QList<PhotoPlace> places; // for each file: where it was found
    // The target folders as they were opened for the walk, held open; a
    // target that could not be opened has no entry.
    std::vector<std::shared_ptr<const FolderHandle>> roots;
    PassedOver passedOver;
};

// Walks each folder of `targets` in turn. Only regular files with an image
// extension are taken (a folder named "trip.jpg" is no image); everything
// else that might be or hold a photo is passed over and counted: hidden
// image files and folders, links (never followed), special files, names
// that are not UTF-8 and photos with more than one name (hard links, which a
// shift could not change at every name). A target named through a link is
// walked: each target is opened once, and every folder below it is opened
// from it one name at a time without following a link, and taken only while
// it is still the folder that was listed. The walk keeps one set of photos
// keyed by device and inode: a folder already walked (a target inside or
// equal to an earlier one, reached again through a link or a bind mount) is
// not walked again, and a file already met is not met again. A target that
// is no folder gives nothing. `stop`, asked between items, ends the walk
// early.
Collection collectPhotos(const QStringList &targets, const std::function<bool()> &stop = {});
// collectPhotos(targets).files.
QStringList collectImageFiles(const QStringList &targets);
// The first of `targets` that is not a folder (not there, a file, a link to
// nothing); empty when each is one. Reads the disk.
QString firstMissingFolder(const QStringList &targets);

// "Trip/IMG_1.JPG" for a path below the target "/home/anna/Trip", the path
// itself when no target holds it.
QString shownName(const QString &path, const QStringList &targets);

// Whether ExifTool ended normally with status 0 (it wrote its output).
bool toolSucceeded(const ToolOutput &output);

// The sheet's final message: "Done — shifted 120 files by +5 hours" when every
// photo was updated and nothing else was passed over; otherwise it says how
// many were updated, unchanged, read-only, skipped, passed over and failed
// ("Shifted 2 of 3 files by +5 hours — 1 failed"), followed by `alsoPassedOver`
// (the other items the walk passed over, passedOverText() without photos):
// "Shifted 3 files by +5 hours — 1 link passed over".
QString finalMessage(const Counts &counts, int totalHours, const QString &alsoPassedOver = {});
// "3 hidden images passed over", "2 hidden images, 1 link and 1 image whose
// name is not UTF-8 passed over"; empty when nothing was passed over. With
// `photos` false the image files a shift counts as passed over (names that
// are not UTF-8, more than one name) are left out.
QString passedOverText(const PassedOver &passedOver, bool photos = true);
// One line per item passed over that is named ("Passed over, a link (never
// followed): Trip/latest.jpg"); hidden items are only counted.
QStringList passedOverLines(const PassedOver &passedOver);

// The real runner: ExifTool as located for this process (its standard input
// and error the null device); not started (and `started` false) when there
// is none. Like every ExifTool this process starts, it is killed when the
// thread that started it ends.
ToolOutput runExifToolInto(const QStringList &arguments, int outputFd, int timeoutMs);

struct Progress {
    int done = 0;
    int total = 0;
    QString fileName;
};

// What one shift is asked to do.
struct Request {
    QStringList targets;
    int totalHours = 0;
};

// How a shift ended.
struct Report {
    enum class Status {
        finished,    // every photo was handled; the record is gone
        stopped,     // stopped between two photos; the record keeps what is left
        busy,        // another shift holds the guard or the record; nothing done
        otherRecord, // an unfinished shift of other targets or another amount waits
        noRecord,    // the record could not be made or written (see recordError)
        missingTarget, // a folder of the unfinished shift is not there; the record waits
        noSuchFolder,  // a target of a new shift is not there (or no folder); nothing done
        nothingFound,  // the targets hold no image file; nothing done
    };
    Status status = Status::finished;
    Counts counts;          // of every photo of the shift, earlier passes included
    QStringList readOnly;   // shown names of the photos left unchanged as read-only
    QStringList failed;     // shown names of the photos ExifTool could not shift
    QStringList skippedFolders; // shown names of the photos skipped as their folder changed
    QStringList skippedPhotos;  // shown names of the photos skipped as the file changed
    // What the walk passed over, and the photos that gained a second name
    // during the shift (in `multiLinked`).
    PassedOver passedOver;
    QString recordError;    // why the record could not be written
    QString missingTarget;  // the folder that is not there (missingTarget, noSuchFolder)
    QStringList targets;    // the targets of the shift
    int totalHours = 0;
};

// The status text of a report: finalMessage() when it finished, otherwise
// what stopped it.
QString reportMessage(const Report &report);

// Claims the process-wide guard for one shift; false while another holds it.
// Clears any earlier stop request.
bool claimGuard();
// Releases the guard and wakes waitUntilIdle().
void releaseGuard();
// Whether a shift holds the guard anywhere in this process. Any thread.
bool isRunning();
// Asks the running shift to stop before its next photo; the photo being
// shifted is finished first, and the record keeps the rest. Any thread.
void stopAfterCurrentFile();
// Whether the running shift was asked to stop. Any thread.
bool stopRequested();
// Waits until no shift holds the guard, at most `timeoutMs` (less than 0:
// no limit). True when none does. Any thread but the shift's own.
bool waitUntilIdle(int timeoutMs);

// Runs one shift on the calling (worker) thread, which must hold the guard:
// takes the record's lock, resumes the record of the same request or starts
// one, collects the photos, shifts each by `totalHours` through `runner`
// (photos the record lists as done are skipped), and reports after each.
// Each photo keeps the modification time it had (the time is date evidence
// of its own, which a later sort reads) and its permissions. A new shift whose target is not a
// folder, or whose targets hold no image file, changes nothing and says so.
// The record is removed when every photo was handled. An unfinished shift
// is not gone on with while one of its folders is not there (a card or a
// share not mounted): its photos would be missed and the record lost.
Report runClaimed(const Request &request, const Runner &runner,
                  const std::function<void(const Progress &)> &onProgress);

// claimGuard(), runClaimed() and releaseGuard() in one call. Returns false
// without doing anything when another shift holds the guard, the record's
// lock or an unfinished record of another request; `counts` then stays empty.
bool run(const QStringList &targets, int totalHours, const Runner &runner,
         const std::function<void(const Progress &)> &onProgress, Counts *counts);

} // namespace ExifDateShift
