#pragma once
// The block copier that every copy of a run goes through, copyFile(), the one
// entry point the copy and move step uses, and moveFile(), which copies when
// a rename cannot cross volumes.

#include "FileError.h"
#include "Records.h"

#include <QString>

#include <functional>
#include <optional>

#include <sys/stat.h>

// Codes of the copier's errors in the "Brindell" domain. Their descriptions:
//   1  "Cannot open source: " and the source path
//   2  "Cannot open destination: " and the target path
//   3  "Read error"
//   4  "Write error"
//   5  "The source was replaced since the scan" (see CopySource)
enum class StreamCopyError : int {
    cannotOpenSource = 1,
    cannotOpenDestination = 2,
    readError = 3,
    writeError = 4,
    sourceReplaced = 5,
};

FileError streamCopyError(StreamCopyError code, const QString &path = {});

// Size of the one buffer of a copy of a large file, and the most read at
// once (a smaller file gets a buffer of its size, see readBufferSize()).
inline constexpr qint64 streamCopyBlockSize = 4 * 1024 * 1024;

// Copies the regular file `source` to `target` in blocks of at most 4 MiB,
// through FileOperations::current(). The target is created or truncated
// (never followed if it is a link). When every byte is written the target
// gets the source's modification time and permission bits, and is flushed to
// the disk (fsync) before the call returns, so a successful return means the
// whole copy is durable.
//
// Failures: the source cannot be opened or is not a regular file: code 1; the
// target cannot be opened: code 2; a read or write that fails gives the
// operating system's error (domain "POSIX") when it names one, else code 3 or
// 4; a write that stores nothing is code 4; a failed flush or close of the
// target is its POSIX error. `shouldStop`, asked between blocks, ends the copy
// with ECANCELED. After any failure a partly written target stays; the caller
// removes it. Any thread.
std::optional<FileError> streamCopy(const QString &source, const QString &target,
                                    const std::function<bool()> &shouldStop = {});

// A copy into a new temporary file: its path, or the error that stopped it.
struct TemporaryCopy {
    QString path;                  // empty on failure
    std::optional<FileError> error;
    // The source's SHA-256, read again after the copy through the descriptor
    // the copy read (CopySource::digestAfter); nothing when not asked for or
    // not readable.
    std::optional<QString> sourceDigest;
    // The source's permission bits, as the copy found them.
    mode_t sourceMode = 0;
};

// What a copy checks of its source and reads of it besides the copy. The
// source is opened once, never through a link at its name and never as
// anything but a regular file; with `scanned` known, the opened file must be
// the one the scan listed (same device, inode and size), else the copy fails
// with code 5 before a byte is read.
// With `keepPrivate` the new file keeps the mode it was created with (0600:
// only this account reads it) instead of taking the source's; the caller
// gives it TemporaryCopy::sourceMode once it is finished (a copy that is
// still to be stripped is never readable by others).
struct CopySource {
    ScannedIdentity scanned;
    bool digestAfter = false;
    bool keepPrivate = false;
};

// Copies `source` as streamCopy() does into a new file beside `finalPath`
// named by temporaryPathFor(). Each name is passed to `announce` (when given)
// before the file is created, and created exclusively: a name that is taken
// is never opened or removed, the next one is tried. On failure the file this
// call created is removed again. Any thread.
TemporaryCopy copyToNewTemporary(const QString &source, const QString &finalPath,
                                 const std::function<void(const QString &)> &announce = {},
                                 const std::function<bool()> &shouldStop = {}, const CopySource &checks = {});

// Whether `error` is the copy's refusal of a source replaced since the scan.
bool isSourceReplaced(const FileError &error);

// The copy of one file for the copy and move step: streamCopy() for local and
// network storage alike (`network` is accepted for the callers' sake; both
// need the same flush and the same checks).
std::optional<FileError> copyFile(const QString &source, const QString &target, bool network,
                                  const std::function<bool()> &shouldStop = {});

// Hears of the file that placeWithoutReplacing() created at `to` for its
// fallback copy (with the new file's status) before a byte is copied into it;
// false stops the placing, and the new file is removed again.
using PlacementClaimHook = std::function<bool(const QString &to, const struct stat &created)>;
// Hears that placeWithoutReplacing() is about to create `to` for its fallback
// copy, before anything appears under that name; false stops the placing.
using PlacementIntentHook = std::function<bool(const QString &to)>;

// Gives the finished file at `from` the free name `to` and drops the name
// `from`, never replacing anything at `to` (EEXIST when it is taken), also
// where the file system cannot refuse a rename atomically. In order: one
// rename that refuses to replace; where the file system refuses such a rename
// (some network and FUSE volumes), a hard link at `to` and then the removal
// of `from`; where hard links are refused too and `from` is a regular file,
// `to` is created exclusively, the bytes of `from` are copied into it (mode
// and modification time kept) and flushed, and `from` is removed. A `from`
// that cannot be removed afterwards stays beside the placed file. Returns 0
// or the errno (EXDEV when `to` lies on another volume). Any thread.
int placeWithoutReplacing(const QString &from, const QString &to, const PlacementClaimHook &claimed = {},
                          const PlacementIntentHook &claiming = {});

// Moves the file or folder at `from` to `to`, which must be free (EEXIST
// otherwise; nothing is replaced). Within one volume it is
// placeWithoutReplacing() (a folder: one rename only). When
// `to` lies on another volume and `from` is a regular file, the file is copied
// to `to` + ".__partial" beside the target (keeping its modification time and
// mode), flushed, checked against the original by SHA-256, renamed onto `to`,
// the rename made durable, and only then is the original removed. On any
// failure before that point the partial copy is removed and the original
// stays. When the target's folder cannot be flushed or the original cannot
// be removed at the end, the error is returned and the file exists in both
// places. A folder on another volume
// gives EXDEV. Call from one thread per path; not from the GUI thread for
// large files.
std::optional<FileError> moveFile(const QString &from, const QString &to);
