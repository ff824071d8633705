#pragma once
// What the two pre-run sheets (the run summary of a real run and the dry-run
// confirmation) say: their bullets and their settings rows, as plain values
// computed from the run's inputs alone. No widgets here; the sheets draw
// what these functions return, and tests read them directly.
//
// Every text states what the engine will really do with these options:
//  - a move verifies its copy (when verification is on) before the original
//    is removed, leaves files with a weak date where they are, and does no
//    date sync;
//  - only a dry run writes _preview_plan.csv and, when hashing is on and the
//    storage is local, _duplicates_report.csv;
//  - RAW+JPEG pairing counts pairs; each file is dated on its own;
//  - undo cannot bring back a file replaced under Overwrite (sidecars
//    copied or moved with their photo are undone with it).

#include "Options.h"
#include "RecordedSorts.h"
#include "Records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// One bullet of "WHAT WILL HAPPEN" / "WHAT IT DOES".
struct PreRunBullet {
    QString icon;     // symbol name
    QString colorHex; // six hex digits
    QString text;
    bool operator==(const PreRunBullet &) const = default;
};

// One row of "YOUR CURRENT SETTINGS". A warning row draws its symbol and
// value in the move-mode orange.
struct PreRunSettingRow {
    QString icon;
    QString label;
    QString value;
    bool isWarning = false;
    bool operator==(const PreRunSettingRow &) const = default;
};

// Which sheet a table is for: the two differ in the estimate rows (the run
// summary shows "Calculating…" while there is no estimate, the dry-run sheet
// leaves both rows out) and in the rename-rules row (dry-run sheet only).
enum class PreRunSheetKind { runSummary, dryRun };

// The values both sheets describe.
struct PreRunInputs {
    QStringList sourcePaths;              // the run's source folders, in list order
    QString destPath;                     // the destination folder
    Options options;                      // the run's options (dryRun is ignored)
    std::optional<RunEstimate> estimate;  // absent while it is being computed
    std::int64_t renameRulesCount = 0;    // enabled folder-rename rules (dry-run sheet only)
    // The destination's free space is short of the estimate: the window's
    // low-space text ("Only 307 KB free — need 1 MB"); run summary only.
    std::optional<QString> lowSpace;
    // What the run finds at the destination (destinationPresence()); absent
    // until looked at.
    std::optional<DestinationPresence> destination;
};

// The last component of a path, a trailing slash not counting: "/a/DCIM/" ->
// "DCIM". The path is neither resolved nor tested. "/" stays "/".
QString lastPathComponentOf(const QString &path);
// One source: its folder name; otherwise the count and " folders" (also 0).
QString sourceSummaryText(const QStringList &sourcePaths);
// "12345 files · 12.3 MB": the count without grouping, the size in the
// kit's file-size style; "119 files + 4 sidecars · 1.2 GB" when sidecars go
// with their photos; "119 files · 1.2 GB · 4 sidecars not carried" when a
// copy that strips metadata leaves sidecars beside their photos.
QString filesToProcessText(const RunEstimate &estimate);
// "IMG", "OTHER", "IMG · OTHER" or empty; videos are never named.
QString fileTypesText(bool includeImages, bool includeOther);
// "Skip", "Rename", "Overwrite".
QString conflictPolicyDisplayText(ConflictPolicy policy);

// "Files will be sorted and moved|copied to your destination folder."
QString runSummarySubtitle(const Options &options);
// The bullets of the run summary (four or five).
QList<PreRunBullet> whatWillHappenBullets(const Options &options);
// What a real run finds at the destination: `destination`, or gone when the
// estimate found it gone (a destination this account sorted into, on a
// drive not connected).
std::optional<DestinationPresence> runSummaryDestination(const PreRunInputs &inputs);
// Whether that is gone or missing: the run would sort nothing and make no
// folder, and RUN NOW stays disabled.
bool runSummaryDestinationNotThere(const PreRunInputs &inputs);
// runSummarySubtitle(options), or, for a destination that is not there,
// that nothing will be sorted.
QString runSummarySubtitle(const PreRunInputs &inputs);
// The run summary's bullets for these inputs: whatWillHappenBullets(), with
// a new library's folder that the run makes said second, and led, in the
// move-warning orange, by the destination's free space when it is short of
// the estimate (`lowSpace`: copies fail once the drive is full). For a
// destination gone or not there, only a failure bullet that says so and
// why: the run would do nothing.
QList<PreRunBullet> runSummaryBullets(const PreRunInputs &inputs);
// The bullets of the dry-run sheet (four or five: the duplicates report only
// when it will be written).
QList<PreRunBullet> dryRunBullets(const Options &options);
// The dry-run sheet's bullets for these inputs: dryRunBullets(), with what
// the dry run finds at the destination: a new library's folder it makes
// (said, the reports still promised), or a destination gone or not there
// (a failure bullet naming the cause in place of the reports' promise).
QList<PreRunBullet> dryRunSheetBullets(const PreRunInputs &inputs);
// The settings rows of either sheet, in order.
QList<PreRunSettingRow> preRunSettingsRows(const PreRunInputs &inputs, PreRunSheetKind kind);

// The palette of the pre-run sheets.
namespace PreRunColors {
inline constexpr const char *accent = "F5C518";
inline constexpr const char *safe = "3D8B5E";
inline constexpr const char *moveWarning = "FF8C00";
inline constexpr const char *failure = "C0392B";
} // namespace PreRunColors
