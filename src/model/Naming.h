#pragma once
// Where a file goes in the destination tree: the event name and kept folder
// names taken from the source folders, the destination path under a naming
// style, fixed-pattern date texts and the next free file name in a folder.

#include "Options.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The 41 lower-case folder names that never become event names ("dcim",
// "photos", "backup", "@eadir", ...). The engine exposes the same table.
const QStringList &ignoreDirNames();

// Event name and kept folder names of one file.
struct FolderTail {
    std::optional<QString> eventName; // the first kept name; absent when none is kept
    QStringList tail;                 // kept names after renaming, top folder first
};

// Reads the folder part of a file's path relative to its source root
// (separated by "/" or "\"). Names whose lower-cased form is in `ignoring`,
// plain year folders (1900-2099), the month and day folders of this system's
// naming styles ("07", "07 - July", "July", "2019-07-04") and the names "."
// and ".." are dropped; every other name goes through mapEventName() and is
// kept.
FolderTail folderTail(const QString &relativeFolderPath, const QStringList &ignoring,
                      const QList<FolderRenameRule> &rules);

// Turns one folder name into the name to use: the hidden "secret_floppy_mode"
// setting (read from QSettings on every call) may first replace it with
// "Floppy"; then the first enabled rule whose match text the name contains,
// ignoring case, gives its replacement for the whole name. Texts are compared
// in one Unicode normal form, so a decomposed "é" matches a composed one;
// accents count ("Cafe" does not match "Café") and an empty match text never
// matches. Safe to call from any thread.
QString mapEventName(const QString &name, const QList<FolderRenameRule> &rules);

// The longest file name, in bytes of the file-name encoding (UTF-8), that a
// destination path is given: the file system's 255 less room for what a run
// may add to it (a number for a taken name, " (12)"; the temporary suffix
// ".__partial"; ExifTool's "_exiftool_tmp" while it rewrites a copy).
inline constexpr qsizetype maxPlannedFileNameBytes = 255 - 24;

// `text` cut at its end to at most `maxBytes` bytes in the file-name encoding,
// at a character boundary (a letter keeps its accents, an emoji its parts);
// `text` itself when it fits.
QString cutToBytes(const QString &text, qsizetype maxBytes);

struct DestinationPath {
    QString path;
    // The naming style gave no file name here (a custom format of blank or
    // empty parts only, an unusable original name), so the default custom
    // format was used.
    bool usedDefaultFormat = false;
};

// The destination file path for `source` under `root` by the options' naming
// style (and custom format). Creates nothing. The result is always a file
// path strictly below `root`: "." and ".." never become path parts. A custom
// format is used as written whenever something is left of its result after
// trimming (its last part names the file, "{YYYY}/{MM}" included); otherwise
// the default format is used. A file name longer than maxPlannedFileNameBytes
// has the part taken from the source's base name shortened, at a character
// boundary, until it fits.
DestinationPath destinationPath(const QString &root, const QDateTime &date, const std::optional<QString> &event,
                                const Options &options, const QString &source);
// destinationPath(...).path.
QString destinationURL(const QString &root, const QDateTime &date, const std::optional<QString> &event,
                       const Options &options, const QString &source);

// Formats `date` in the process's local time zone with English month and day
// names and Western digits. The pattern uses the usual date-pattern letters;
// supported are:
//   y  year (yy: last two digits; y, yyy, yyyy...: zero-padded to the count)
//   M/L month (M, MM: number; MMM: "Jul"; MMMM: "July"; MMMMM: "J")
//   d  day of month        E  weekday (E-EEE: "Sun"; EEEE: "Sunday"; EEEEE: "S")
//   H  hour 0-23           k  hour 1-24        h  hour 1-12      K  hour 0-11
//   m  minute              s  second           S  fraction of a second (truncated)
//   a  "AM" or "PM"
// Numeric fields are zero-padded to the count of letters. Text between single
// quotes is literal and "''" stands for one quote; any other character,
// including an unsupported letter, is copied as it is. An invalid date gives an
// empty text.
QString formatDate(const QDateTime &date, const QString &format);

// The wished path when nothing exists there (no file, folder or link, even a
// dangling one); else the first free sibling "base (n).ext", n = 1, 2, 3 ...,
// with base and extension split at the last dot ("archive.tar (1).gz"). Only
// asks whether paths exist: another writer may take the name before the caller
// uses it.
QString uniqueDestination(const QString &wishedPath);
// The same, also passing over every name for which `taken` is true (names a
// run has already handed out but not yet written).
QString uniqueDestination(const QString &wishedPath, const std::function<bool(const QString &)> &taken);
