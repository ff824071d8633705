#pragma once
// Per-file metadata readers that need no outside tool: the EXIF date and the
// camera name of an image (exiv2, with libheif for HEIF-family files whose
// EXIF exiv2 cannot reach) and the creation date in a video's container
// (libavformat).
//
// Every reader returns nothing (or the "—" placeholder for the camera) instead
// of failing, writes no log and holds no shared state: all may run on any
// thread at the same time. Only regular files are opened (see RegularFile.h).

#include "DateParsing.h"
#include "Options.h"
#include "Records.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// The date of an image and the tag that gave it. `reason` is one of
// "EXIF DateTimeOriginal", "EXIF DateTimeDigitized", "XMP
// photoshop:DateCreated", "XMP xmp:CreateDate", "PNG Creation Time" or "EXIF
// TIFF DateTime"; the date candidates use it as their source label.
struct ImageEXIFResult {
    QDateTime date;
    QString reason;
    bool dayOnly = false; // an XMP date without a time: that day at midnight
    // An XMP date of a year alone or a year and month ("1962", "1962-07"):
    // `date` is the middle of it.
    std::optional<PeriodDate> period;
};

// The shoot date in an image's tags, the first of these that gives a date:
// DateTimeOriginal (EXIF, then XMP exif:), DateTimeDigitized (likewise), XMP
// photoshop:DateCreated, XMP xmp:CreateDate, the TIFF DateTime (IFD0, then
// XMP tiff:). XMP is read whether or not the file has an EXIF block; its
// dates keep their wall clock (a zone is dropped), a date without a time
// ("1994-08-01") is that day, and a year alone or a year and month ("1962",
// "1962-07") is the middle of it, which gives way to any later tag's date
// except the TIFF DateTime (an edit or scan time). A PNG's "Creation Time"
// text (tEXt or uncompressed iTXt, read by parsePngCreationTime()) stands
// where the tags give no date, an edit time or a typed year or month.
// Nothing when the file cannot be opened, is a video by its extension, or
// gives no date.
std::optional<ImageEXIFResult> readImageExifDate(const QString &path);

// What one read of an image's tags gives: its date as readImageExifDate()
// reads it, and its camera as readCameraModel() reads it from the file's own
// tags (empty when the tags name none or the file cannot be read).
struct ImageReadings {
    std::optional<ImageEXIFResult> date;
    QString camera;
    // The year of the first date tag, in the order above, that states a day
    // that does not exist in its month ("2023:02:29 10:10:10";
    // exifStatedYear()); such a tag gives no date.
    std::optional<int> statedYear;
};
ImageReadings readImageDateAndCamera(const QString &path);

// The creation date in a video's container metadata. Only files whose
// extension is in the video table are opened; any other file gives nothing.
//  1. The container's own creation date (the QuickTime creation-date item,
//     then "creation_time" of the container, then that of each stream, in
//     stream order): source "AVFoundation commonCreationDate", score 75.
//  2. Else the first metadata item of any key, container items first and then
//     each stream's, whose text parseExifDate() reads as a date: source
//     "AVFoundation " followed by the container's format name ("mov",
//     "matroska", "avi", ...), score 70; else the container's "date" (an
//     AVI's RIFF ICRD) when it gives a day alone ("2008-08-02"), read as
//     DateCandidate::Reading::dayOnly, likewise.
// Texts are read by parseVideoDate(): a date with an explicit offset keeps the
// wall clock where the video was shot, one in UTC is converted to local time
// and read as DateCandidate::Reading::utc.
// The candidate carries the container's running time (clipSeconds) where it
// states one.
// Dates up to 1970-01-01 00:00:01 UTC are unset fields and are passed over.
// Nothing when the file cannot be opened or no item reads as a date.
//
// The container is read through one descriptor on the file (a link, a pipe
// or a device is not opened) with only the demuxers of the video table's
// containers; a file that names other files to read (a playlist under a
// video's name) is not a container, and nothing else is ever opened.
std::optional<DateCandidate> readVideoCreationDate(const QString &path);

// The camera that took a file, for display and statistics; never empty.
//  1. The ExifTool batch's entry for the path (`cameras`, keyed by path).
//  2. Else, on network storage (`options.storageIsNetwork`), "—" without
//     opening the file.
//  3. Else the IFD0 Model of the file (XMP tiff:Model for files without EXIF),
//     trimmed; "—" when there is none or it is empty, and for videos (by
//     extension), whose containers carry no image tags. Make and Model are
//     joined with a space unless there is no Make or the Model already begins
//     with the Make (letter case ignored).
QString readCameraModel(const QHash<QString, QString> &cameras, const QString &path, const Options &options);
// readCameraModel() with the file's own tags already read: `ownCamera` as
// readImageDateAndCamera() gave it.
QString readCameraModel(const QHash<QString, QString> &cameras, const QString &path, const Options &options,
                        const QString &ownCamera);

// The placeholder shown for a camera that cannot be read: an em dash.
QString unknownCameraText();
