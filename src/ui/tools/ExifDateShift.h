#pragma once
// The EXIF date shift behind the date correction sheet, without widgets: it
// collects the image files of the target folders and has ExifTool move their
// date tags (AllDates) by a whole number of hours, one file after another,
// rewriting each file in place. Every function here but run() is pure.
//
// Only one shift may run in the whole application at a time (two sheets must
// never rewrite the same files at once): run() takes a process-wide guard and
// refuses to start while another shift holds it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace ExifDateShift {

// What one ExifTool call gave back.
struct ToolOutput {
    bool started = false; // false: no tool, or it could not be started
    bool finished = false; // false: it crashed, timed out or was killed
    int exitCode = -1;
    QByteArray standardOutput;
};

// Runs ExifTool with `arguments` (after its own leading ones), allowing it
// `timeoutMs` before it is stopped. Called on the shift's worker thread.
using Runner = std::function<ToolOutput(const QStringList &arguments, int timeoutMs)>;

enum class Outcome { updated, unchanged, failed };

struct Counts {
    int updated = 0;
    int unchanged = 0;
    int failed = 0;
    int total() const { return updated + unchanged + failed; }
};

// "+5 hours", "+1 day", "+2 days 1 hour", "-1 day 5 hours"; "No change" for 0.
QString shiftDescription(int totalHours);
// "+12h", "-1h".
QString quickSetLabel(int hours);
// "-AllDates+=0:0:0 5:0:0", "-overwrite_original", the absolute path.
QStringList shiftArguments(int totalHours, const QString &path);
// How long one file may take: a minute, and a second more per MB.
int timeoutFor(qint64 fileBytes);

// The image files (by extension) below each folder of `targets`, in the order
// found, as absolute paths: regular files only (a folder named "trip.jpg" is
// no image), hidden files and folders passed over, links never followed (so
// a link loop cannot trap the walk). A target that is no folder gives nothing.
QStringList collectImageFiles(const QStringList &targets);

// What ExifTool did to one file, from its exit status and its summary lines
// ("1 image files updated", "1 image files unchanged").
Outcome classify(const ToolOutput &output);

// The sheet's final message: "Done — shifted 120 files by +5 hours" when every
// file was updated; otherwise it says how many were updated, unchanged and
// failed ("Shifted 2 of 3 files by +5 hours — 1 failed").
QString finalMessage(const Counts &counts, int totalHours);

// The real runner: ExifTool as located for this process; not started (and
// `started` false) when there is none.
ToolOutput runExifToolCapturing(const QStringList &arguments, int timeoutMs);

// Whether a shift is running anywhere in the application.
bool isRunning();

struct Progress {
    int done = 0;
    int total = 0;
    QString fileName;
};

// Runs a whole shift on the calling (worker) thread: collects the files of
// `targets`, shifts each by `totalHours` through `runner`, and reports after
// each file. Returns false without doing anything when another shift holds
// the guard; `counts` then stays empty.
bool run(const QStringList &targets, int totalHours, const Runner &runner,
         const std::function<void(const Progress &)> &onProgress, Counts *counts);

} // namespace ExifDateShift
