#pragma once
// Dates read out of texts: EXIF-style date texts (ExifTool output, exiv2 tags,
// video container tags), file names and folder names.
//
// All functions are pure over their text, the clock (Clock::now(),
// Clock::currentYear()) and the process's local time zone, and are safe to
// call from any thread. Digits are the ASCII digits 0 to 9 only. Every date
// returned is a QDateTime in local time, in whole seconds.
//
// Wall-clock times that carry no zone are local times. A local time that the
// clock skips (the hour lost when daylight saving starts) is moved forward by
// the length of the gap, keeping its minutes and seconds (02:30 gives 03:30),
// so two such times keep their order; a day that does not exist (31 February)
// gives nothing, it never rolls over into the next month. A local time that
// the clock shows twice (the hour repeated when daylight saving ends) is its
// second occurrence, always, whatever other threads converted before.
//
// A clock that lost its setting starts again at 1970-01-01 00:00 and runs on;
// nothing was photographed on that day. Every reader here gives no date for a
// reading of 1970-01-01 (at any time, with or without a zone) nor for a
// moment on that day in UTC, so such a file is dated by its other evidence,
// the same in every zone.

#include "Records.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Reads an EXIF-style date text. Accepted forms:
//  - "yyyy:MM:dd HH:mm:ss" (either of the two date separators may be "-"
//    instead of ":"), read as local wall-clock time; anything after the 19th
//    byte, a zone included, is ignored;
//  - when the fixed layout above does not give a date: the same layout with
//    both date separators ":" or both "-", immediately followed by a zone
//    ("Z", "+0100", "+01:00"), which then sets the instant;
//  - "yyyy-MM-ddTHH:mm:ss", optionally with a fraction of a second, followed
//    by a zone, as video containers report it ("2022-05-06T07:08:09.000000Z",
//    "2021-01-02T04:04:05+0100"); the fraction is dropped.
// Year 1901 and later for the local form. Nothing for any other text, nor for
// a reading of 1970-01-01 or a moment on that day in UTC (a reset clock).
// A local wall-clock date and time from its parts. Nothing for a day or time
// that does not exist, or on 1970-01-01 (a reset clock); a time that falls
// into a daylight-saving gap is moved forward by the length of the gap.
std::optional<QDateTime> localWallClockDate(int year, int month, int day, int hour, int minute, int second);

std::optional<QDateTime> parseExifDate(const QString &text);

// The year that an EXIF-style date text states with a day that does not
// exist in its month ("2023:02:29 10:10:10", "2023-02-30"): the date layout
// of parseExifDate() or parseExifDay(), a year of 1901 or later, a month of 1
// to 12 and a day of 1 to 31. Nothing for any other text, nor for a day that
// exists.
std::optional<int> exifStatedYear(const QString &text);

// Reads a date without a time, "yyyy:MM:dd" (or "yyyy-MM-dd"), as XMP keeps
// a date typed for an old print or scan: that day at local midnight. Nothing
// for any other text, a day that does not exist or a year before 1901.
std::optional<QDateTime> parseExifDay(const QString &text);

// Reads a PNG "Creation Time" text: the EXIF form ("2023:04:05 10:11:12"),
// ISO 8601 ("2023-04-05T10:11:12", seconds, a fraction and a zone optional)
// or the internet form the PNG format suggests ("Wed, 05 Apr 2023 10:11:12
// GMT", the weekday and the seconds optional). Like every image date it is
// the wall clock of the shot: a zone is dropped. Nothing for any other text.
std::optional<QDateTime> parsePngCreationTime(const QString &text);

// Scores of a date that gives only a year, or only a year and a month: a
// folder name ("2019", "2019-05") or a typed date in XMP ("1962", "1962-07").
inline constexpr int yearOnlyDateScore = 35;
inline constexpr int yearMonthDateScore = 40;

// A date that names a year alone or a year and a month, as XMP allows.
struct PeriodDate {
    QDateTime middle; // 15 June, or the 15th of the month, at 12:00 local time
    bool withMonth = false;
    int score() const { return withMonth ? yearMonthDateScore : yearOnlyDateScore; }
};

// Reads "yyyy" or "yyyy:MM" (or "yyyy-MM"), surrounding spaces allowed, as
// the middle of that year or month, as a year folder is read. Years 1901 and
// later; nothing for any other text.
std::optional<PeriodDate> parsePeriodDate(const QString &text);
// The same for a year that ExifTool prints as a number (1962).
std::optional<PeriodDate> periodDateOfYear(double year);

// A date text of a video's metadata, read with its zone.
struct VideoDate {
    enum class Zone { none, utc, offset };
    QDateTime date;          // local time (see parseVideoDate())
    QDateTime instant;       // the moment the text names, in UTC
    Zone zone = Zone::none;
};

// Reads "yyyy:MM:dd HH:mm:ss" (either date separator may be "-", a "T" may
// stand for the space, a fraction of a second is dropped) with an optional
// zone after it:
//  - an explicit offset ("2008:12:31 23:16:24+01:00") is the wall clock
//    where the video was shot: the date keeps its date and time as written,
//    as a photo's EXIF date does;
//  - "Z" (UTC) is converted to local time;
//  - no zone: a local wall-clock time, which is also the instant;
//  - any other text after the seconds is ignored, as by parseExifDate().
// Nothing when the layout does not fit or the day or time does not exist.
std::optional<VideoDate> parseVideoDate(const QString &text);

// Whether `wallClock` (its local date and time fields, whatever zone the
// value carries) is the wall clock of `instant` in some time zone: read as if
// it were UTC, it lies a whole number of quarter hours of at most 14 hours
// from `instant`, to the minute (less than 60 s off), or with `instant` up to
// `instantLaterBySeconds` after the moment the reading names (a recording
// dated at its end). Equal readings (offset zero) count only with `allowUtc`.
bool isWallClockOfInstant(const QDateTime &wallClock, const QDateTime &instant, bool allowUtc = false,
                          qint64 instantLaterBySeconds = 0);

// Reads `length` bytes of `bytes` from `offset` as a decimal number, most
// significant digit first. Nothing when a byte is not an ASCII digit, the
// range lies outside `bytes`, or the number would not fit (more than 18
// digits). A length of 0 reads 0.
std::optional<qint64> exifDecimalField(const QByteArray &bytes, qsizetype offset, qsizetype length);

// The shoot date that a file name (without its last extension) names, if any.
// Matchers tried in order, the first that gives a date decides:
//   "Filename-UnixTS" 72      a run of exactly 10 or 13 digits starting with 1,
//                             seconds (or milliseconds) since 1970, after
//                             2001-01-01 UTC and before now;
//   "Filename-Screenshot" 75  "2023-06-14 at 9.05.07 PM";
//   "Filename-WhatsApp" 73    "IMG-20230614-WA0007" (the day at midnight);
//   "Filename-Signal" 73      "signal-2023-06-14-21-05-07";
//   "Filename" 70, 70, 60     compact camera dates ("IMG_20230614_210507"),
//                             separated date and time ("2023-06-14 21.05.07"),
//                             a date alone ("2023_06_14").
// A compact date and time may be "yyyy_MMdd_HHmmss" (dashcams),
// "yyyyMMddTHHmmss" or "yyyyMMdd_HH_mm_ss" (Windows cameras); a separated one
// may have "T" before its time. A zone after the time ("Z", "+0100", "-0700",
// "_UTC"), also after three digits of milliseconds ("..._000Z", "...123Z"),
// makes it an instant, converted to local time; a time followed by a "Z"
// that cannot be read so gives no date, never a local wall clock.
// A date written day first, "dd-MM-yyyy" ("-", "_" or ".", both alike), with
// or without a time "HH-mm-ss" after it, is read only where its order is
// certain: a chat app's export ("photo_2@03-07-2021_09-15-00"), a first
// number of 13 or more (day first) or a second number of 13 or more (month
// first) ("Filename" 70 with a time, 60 without); "05-07-2021_09-15-00"
// gives nothing. A year that ends such a date starts no date of the
// patterns above.
// A reading of 1970-01-01 (a camera clock reset to the epoch, at any time of
// that day, or a moment on that day in UTC) is no date.
// A day of eight digits glued to letters on both sides (other than a "T"
// after it) is part of a hash or a media id, no date ("9c2d20180714e3b1f0"); ten digits followed by "_" and
// a photo site's hexadecimal secret ("1496123456_8f7e6d5c4b_o") are an id,
// no time stamp.
// Searches are case-sensitive. A name that gives a day without a time is
// read as DateCandidate::Reading::dayOnly; a "PXL_" name, whose digits are
// UTC, as DateCandidate::Reading::utcName (still read as a wall clock). The
// general patterns need a non-digit before the year and after the day or
// the time (three digits of milliseconds may follow a time), so dates are not
// found inside long ids ("photo_5420190512345678901_y",
// "received_2019092712345678"); a time stamp before 2002
// is no time ("1000012345" is a media id), nor is the random number an app
// puts after its name ("Snapchat-1397253815").
std::optional<DateCandidate> filenameDateCandidate(const QString &nameWithoutExtension);
// The same, and when `parseMonthWords` is set and no matcher above gives a
// date, a day, a month word (the words of monthFromWords()) and a year: "29
// Feb 2016 - snow", "3_julio_2019" ("Filename" 60, the day at midnight).
std::optional<DateCandidate> filenameDateCandidate(const QString &nameWithoutExtension, bool parseMonthWords);
// The year that a name states with a day that does not exist in its month
// ("PHOTO_20230229_101010" states 2023), read by the matchers of
// filenameDateCandidate(); nothing when the name gives a date or states no
// such day.
std::optional<int> filenameStatedYear(const QString &nameWithoutExtension);

// Year, month and day found in folder names. The month is never set without
// a year, the day never without a month.
struct FolderDate {
    std::optional<int> year;
    std::optional<int> month;
    // The folder that gave the year is itself a date: a year name ("2015"), a
    // day or year-month name ("2015-07-04", "2015-07 Lisbon"), a year folder
    // followed by a month folder, or a month word with a year ("Mayo 2012").
    // Only such a folder may cast doubt on other dates; a year found beside
    // other words ("Backup 2023") or read from two digits ("Dec 19") is weak
    // evidence.
    bool isDateFolder = false;
    // A name that states its day ("2023-03-05", "Y2K party 1999-12-31").
    std::optional<int> day;
};

// Looks for a year (and a month) in the folder path of a file relative to its
// source root ("2019/05", "Trips\\2019-05", "Mayo 2012", "Dec 19"). Components
// are taken from the root side; five passes are tried in order and the first
// component (or pair) that satisfies a pass decides:
//   1. a "yyyy-MM" name (separator "-", "_", "." or a space); a "yyyy-MM"
//      name ("-", "_" or ".") followed by a space and more ("2019-07 Lisbon");
//      a day ("2019-07-04" with both separators alike, "2019_0704",
//      "20190704"), alone or
//      followed by a character that is not a letter or digit
//      ("2019-08-04 Maya's birthday"), or a whole "yyyy-MM-dd" token ("-",
//      "_" or ".") anywhere in the name ("Y2K party 1999-12-31"): a day
//      gives its day too;
//   2. a "yyyy" folder followed by a month folder: "M" or "MM", "MM - July"
//      (number and month word of the same month), and with `parseMonthWords`
//      a month word alone ("July");
//   3. a month word and a year in one name (only with `parseMonthWords`);
//   4. the first year in a name, taken when 1990 <= year <= this year;
//   5. a two-digit year (20yy up to this year, else 19yy) after an apostrophe
//      ("Summer '08") or beside a month word ("Dec 19"), with the month when
//      `parseMonthWords` is set, or beside a season or holiday word ("Xmas
//      98", "Verano 05", "Thanksgiving 09", "Halloween 11"); "07 - July"
//      names no year.
// Month words count only as whole words ("Chicago" holds none); a four-digit
// year only where it is not glued to a letter or a digit ("Summer 2018",
// "(May 2017)", "12.06.2015", but not "2000D" or "IMG_12019"), or where the
// year sign of Chinese, Japanese or Korean follows it ("2010年", "2005년
// 여름"; a year and its sign alone are a year folder); a bare two-digit
// number is no year ("iPhone 14", "Roll 12", "d10").
// Pass 1 also reads a six-digit "yyyyMM" name with a month of 01 to 12
// ("202107", as a photo site's data download names its post folders; not
// "202113") and a year sign followed by a month and the month sign
// ("2001年3月 京都", "2005년 7월").
// An empty path gives nothing.
FolderDate folderDerivedDate(const QString &relativeFolderPath, bool parseMonthWords);

// The month of the first month word (English full and short names, Spanish
// names) that stands in `lowerCasedText` as a whole word (a run of letters).
// Words are tested month by month from January, so "mar-apr" gives 3.
std::optional<int> monthFromWords(const QString &lowerCasedText);

// The first "19dd" or "20dd" in `text` that is not glued to a letter or a
// digit ("img_12019" and "2000d" give nothing), or that the year sign 年 or
// 년 follows ("2001年3月", "京都2001年"; not after a Latin letter or a digit).
std::optional<int> yearInText(const QString &text);

// The first run of exactly two digits in `text` as a number; nothing when
// there is none or the run is "00".
std::optional<int> twoDigitNumber(const QString &text);
