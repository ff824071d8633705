#pragma once
// The date evidence of one file: every source that names a shoot date adds at
// most one scored candidate, in a fixed order (the order settles ties in the
// date choice).
//
//   order  source                        kinds          network  label                          score
//   1      XMP sidecar                   image          skipped  "XMP Sidecar"                  97
//   2      the run's ExifTool date map   image, video   used     as in the map                  as in the map
//   3      EXIF read by the image reader image          skipped  the reader's reason text       95; 85 for the
//                                                                 XMP dates ("XMP ...") and "PNG
//                                                                 Creation Time"; 25 for
//                                                                 "EXIF TIFF DateTime" (an edit
//                                                                 or scan time); 35 or 40 for a
//                                                                 typed year or month (the
//                                                                 middle of it)
//   4      video container date          video          skipped  as the reader gives it         as the reader gives it
//   5      file name                     all            used     "Filename..."                  60 to 75
//   6      folder names                  all            used     "Folder-derived Y/M/D" (noon of 40, 40, 35
//                                                                 the folder's day), "... Y/M",
//                                                                 "... Y"
//   7      file-system birth time        all            skipped  "FS CreationDate"              15, 5 when suspect
//   8      file-system modification time all            skipped  "FS ModificationDate"          20, 5 when suspect
//
// Nothing here fails or logs: a source that yields nothing adds nothing; the
// one line to tell the user (a sidecar too large to read) goes to the
// caller's warning function. The functions keep no state and may run on any
// thread.

#include "ExifToolBatch.h"
#include "Options.h"
#include "Records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Receives a line to tell the user (for the activity log).
using SidecarWarning = std::function<void(const QString &line)>;

// The run's ExifTool date map: path as ExifTool reported it -> candidate.
using ExifDateMap = decltype(BatchExifResult::dates);

// The collected candidates of one file.
struct CandidateList {
    QList<DateCandidate> candidates;
    // The folder candidate comes from a folder that is itself a date ("2015",
    // "2015-07", "2015/07", "Mayo 2012"); only then may it cast doubt on
    // other dates (FolderDate::isDateFolder).
    bool folderIsDate = false;
    // Years that the file's own name or tags state with a day that does not
    // exist ("PHOTO_20230229_101010", DateTimeOriginal "2023:02:29
    // 10:10:10"): they give no candidate, but the neighbours' year may not
    // contradict them. The name's first, then the tags'.
    QList<int> statedYears;
};

// See fileSystemDates() below.
struct FileSystemDates {
    std::optional<QDateTime> creation;
    std::optional<QDateTime> modification;
};

// What a file and its sidecar hold, read from the disk: the sources marked
// "skipped" on network storage above (all empty there), and the camera in an
// image's own tags from the same read. Reading it touches nothing shared, so
// a run may read it ahead of the file's decision on another thread.
struct OwnEvidence {
    std::optional<DateCandidate> sidecar;  // source 1
    std::optional<DateCandidate> embedded; // source 3 or 4
    // An image's camera as readImageDateAndCamera() gives it; unset when no
    // image tags were read (not an image, or network storage).
    std::optional<QString> camera;
    // The year an image's date tags state with a day that does not exist
    // (ImageReadings::statedYear).
    std::optional<int> statedYear;
    FileSystemDates fileSystem; // sources 7 and 8
    QStringList warnings;       // the lines for the warning function, in order
};
OwnEvidence readOwnEvidence(const QString &filePath, MediaKind kind, const Options &options);

// Gathers the candidates of the file at `filePath`.
//  - `kind`: the file's media kind;
//  - `options`: only storageIsNetwork, parseMonthWords (in folder names and
//    in file names) and parseNameDates are read (parseNameDates off leaves
//    out the file-name candidate and the year the name states);
//  - `relativeFolder`: the file's folder relative to its source root, empty
//    for a file in the root;
//  - `exifDates`: the run's ExifTool date map, keyed by the path as ExifTool
//    reported it; looked up with `filePath` as given;
//  - `warn`: told about a sidecar that is not read (see xmpSidecarDate()).
// The birth time is taken only where the file system records one.
CandidateList collectDateCandidates(const QString &filePath, MediaKind kind, const Options &options,
                                    const QString &relativeFolder, const ExifDateMap &exifDates,
                                    const SidecarWarning &warn = {});
// The same from the file's own evidence read before (readOwnEvidence() with
// the same path, kind and options); its warnings go to `warn` first.
CandidateList collectDateCandidates(const OwnEvidence &own, const QString &filePath, MediaKind kind,
                                    const Options &options, const QString &relativeFolder,
                                    const ExifDateMap &exifDates, const SidecarWarning &warn = {});

// The "XMP Sidecar" candidate (score 97) of a file: the sidecar is the file's
// path with its last extension replaced by "xmp" ("IMG_0001.CR2" ->
// "IMG_0001.xmp"; a name without extension gets ".xmp" appended); when no file
// has that exact name, the same name with "XMP" is tried, then the file's
// whole name with ".xmp" and ".XMP" appended ("IMG_0001.CR2.xmp", the name
// the Linux photo tools give it). The first that exists is the sidecar; it
// must be
// a regular file (not a link, a pipe or a device) of at most 16 MiB and valid
// UTF-8; a larger one is not read and `warn` (when given) gets a "⚠" line
// naming it. The first of these that gives a real date decides:
// xmp:CreateDate attribute, exif:DateTimeOriginal attribute, xmp:CreateDate
// element, exif:DateTimeOriginal element. Dates are local wall-clock times.
std::optional<DateCandidate> xmpSidecarDate(const QString &filePath, const SidecarWarning &warn = {});

// Whether a candidate's date may be used at all: after 1970-01-01 00:00:00
// UTC and before `now` plus two days (both strict). The margin keeps true
// dates of photos shot "tomorrow" by a machine whose clock is behind.
bool isPlausibleDate(const QDateTime &date, const QDateTime &now);

// True when both dates are present and lie more than 180 days (15,552,000 s)
// apart, in either direction.
bool fsDatesSuspect(const std::optional<QDateTime> &creation, const std::optional<QDateTime> &modification);

// The file-system dates of a file: the creation date and the modification
// time. Both absent when the file cannot be examined.
//
// On Linux a file's birth time is when it was written to this disk (a copy
// from a card, a download), not when it was made, so the creation date is the
// earlier of the birth time and the modification time, the latter only when
// it is a plausible date (isPlausibleDate()); without a birth time there is no
// creation date.
FileSystemDates fileSystemDates(const QString &filePath);
