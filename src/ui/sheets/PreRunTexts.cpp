/*
 * Turns the run options and what is known of the destination into the texts of the two pre-run
 * sheets: bullets (icon name, colour, sentence) and settings rows (icon, label, value, warning
 * flag). runSummaryBullets and dryRunSheetBullets start from the fixed lists of
 * whatWillHappenBullets and dryRunBullets. Depending on DestinationPresence they then insert,
 * remove or replace bullets. For the run summary, an estimate that found the destination gone
 * outranks the presence passed in. preRunSettingsRows builds the rows for both sheet kinds, which
 * differ in only a few rows, and the small formatters above it supply their values.
 */
#include "PreRunTexts.h"

#include "ByteSize.h"
#include "CountedNoun.h"
#include "RunEstimation.h"

namespace {

// Separator between the parts of one value, with its spaces included.
const QString middleDot = QStringLiteral(" · ");

// Icon names and PreRunColors constants arrive as C strings and are widened as Latin-1.
PreRunBullet bullet(const char *icon, const char *color, const QString &text)
{
    return {QString::fromLatin1(icon), QString::fromLatin1(color), text};
}

// warning defaults to false; the move-mode row is the only caller that passes true.
PreRunSettingRow row(const char *icon, const QString &label, const QString &value, bool warning = false)
{
    return {QString::fromLatin1(icon), label, value, warning};
}

// What undo can and cannot bring back after a real run with these options.
QString undoBulletText(const Options &options)
{
    // Only Overwrite adds a limit; more limits would be joined with " and ". With Overwrite the
    // text reads "… you can reverse this run later, but files replaced under Overwrite cannot be
    // restored".
    QStringList limits;
    if (options.conflictPolicy == ConflictPolicy::overwrite)
        limits.append(QStringLiteral("files replaced under Overwrite cannot be restored"));
    if (limits.isEmpty())
        return QStringLiteral("An undo manifest is saved — you can fully reverse this run at any time");
    return QStringLiteral("An undo manifest is saved — you can reverse this run later, but ")
        + limits.join(QStringLiteral(" and "));
}

// Whether a dry run with these options writes _duplicates_report.csv: the
// source digests are taken only with hashing on and on local storage.
bool dryRunWritesDuplicatesReport(const Options &options)
{
    return options.computeHashForDuplicates && !options.storageIsNetwork;
}

} // namespace

// Trailing slashes are dropped but never the first character, so "/" and "//" both give "/".
// "/Volumes/Photos/" gives "Photos". A path with no slash has lastIndexOf −1, so mid(0) returns
// the whole path.
QString lastPathComponentOf(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// One source shows its folder name; any other count shows the number, so two sources give "2
// folders".
QString sourceSummaryText(const QStringList &sourcePaths)
{
    if (sourcePaths.size() == 1)
        return lastPathComponentOf(sourcePaths.first());
    return QString::number(sourcePaths.size()) + QStringLiteral(" folders");
}

// Order of parts: the file count, the sidecar count after " + " (only when above zero), the byte
// size after a middle dot, then the held-back sidecars with "not carried" (only when above zero).
QString filesToProcessText(const RunEstimate &estimate)
{
    QString files = countedNoun(estimate.fileCount, QStringLiteral("file"));
    if (estimate.sidecarCount > 0)
        files += QStringLiteral(" + ") + countedNoun(estimate.sidecarCount, QStringLiteral("sidecar"));
    files += middleDot + formatByteCount(estimate.totalBytes);
    if (estimate.heldBackSidecarCount > 0)
        files += middleDot + countedNoun(estimate.heldBackSidecarCount, QStringLiteral("sidecar"))
            + QStringLiteral(" not carried");
    return files;
}

// Both types give "IMG · OTHER", either one alone gives just its tag, and neither gives an empty
// string.
QString fileTypesText(bool includeImages, bool includeOther)
{
    QStringList parts;
    if (includeImages)
        parts.append(QStringLiteral("IMG"));
    if (includeOther)
        parts.append(QStringLiteral("OTHER"));
    return parts.join(middleDot);
}

// The switch names every enumerator; the empty string after it is returned only for a value
// outside them.
QString conflictPolicyDisplayText(ConflictPolicy policy)
{
    switch (policy) {
    case ConflictPolicy::skip:
        return QStringLiteral("Skip");
    case ConflictPolicy::rename:
        return QStringLiteral("Rename");
    case ConflictPolicy::overwrite:
        return QStringLiteral("Overwrite");
    }
    return {};
}

QString runSummarySubtitle(const Options &options)
{
    return QStringLiteral("Files will be sorted and ")
        + (options.moveOriginalsWhenReliable ? QStringLiteral("moved") : QStringLiteral("copied"))
        + QStringLiteral(" to your destination folder.");
}

// The order is fixed: the mode bullet, folder creation, the no-reports note, verification (only
// with verifyAfterCopy), then undo. runSummaryBullets relies on the mode bullet being at index 0
// when it inserts at index 1.
QList<PreRunBullet> whatWillHappenBullets(const Options &options)
{
    using namespace PreRunColors;
    const bool move = options.moveOriginalsWhenReliable;
    QList<PreRunBullet> bullets;
    if (move)
        bullets.append(bullet("arrow.right.square.fill", moveWarning,
                              QStringLiteral("Source files will be MOVED — originals deleted after a successful "
                                             "copy; files with uncertain dates stay where they are")));
    else
        bullets.append(bullet("doc.on.doc", accent,
                              QStringLiteral("Source files will be COPIED — originals remain untouched")));
    bullets.append(bullet("folder.badge.plus", accent,
                          QStringLiteral("Destination folders created automatically using your naming style")));
    bullets.append(bullet("doc.text", accent,
                          QStringLiteral("No report files are written — _preview_plan.csv and "
                                         "_duplicates_report.csv come from a Dry Run")));
    if (options.verifyAfterCopy) {
        bullets.append(bullet("checkmark.shield", safe,
                              move ? QStringLiteral("Each moved file is verified — SHA-256 compared before its "
                                                    "original is deleted")
                                   : QStringLiteral("Each copied file is verified — SHA-256 compared between "
                                                    "source and destination")));
    }
    bullets.append(bullet("arrow.uturn.backward", safe, undoBulletText(options)));
    return bullets;
}

// An estimate that found the destination gone overrides inputs.destination; otherwise the
// passed-in presence is returned, which may be empty when it is not known.
std::optional<DestinationPresence> runSummaryDestination(const PreRunInputs &inputs)
{
    if (inputs.estimate && inputs.estimate->destinationGone)
        return DestinationPresence::gone;
    return inputs.destination;
}

// An empty optional compares unequal to both values, so an unknown presence counts as there.
bool runSummaryDestinationNotThere(const PreRunInputs &inputs)
{
    const std::optional<DestinationPresence> presence = runSummaryDestination(inputs);
    return presence == DestinationPresence::gone || presence == DestinationPresence::missing;
}

QString runSummarySubtitle(const PreRunInputs &inputs)
{
    if (runSummaryDestinationNotThere(inputs))
        return QStringLiteral("Nothing will be sorted: the destination folder is not there.");
    return runSummarySubtitle(inputs.options);
}

// A gone or missing destination replaces the whole list with one failure bullet. A destination
// that can be made adds its note right after the mode bullet. The low-space warning is prepended
// last, so it stands above everything, even the mode bullet.
QList<PreRunBullet> runSummaryBullets(const PreRunInputs &inputs)
{
    const std::optional<DestinationPresence> presence = runSummaryDestination(inputs);
    // Under the red line nothing is said of what the run would do: it
    // does nothing.
    if (presence == DestinationPresence::gone)
        return {bullet("xmark.circle.fill", PreRunColors::failure,
                       QStringLiteral("The destination ") + inputs.destPath
                           + QStringLiteral(" is gone (a drive not connected?) — nothing will be sorted. "
                                            "Connect its drive, or choose the destination again."))};
    if (presence == DestinationPresence::missing)
        return {bullet("xmark.circle.fill", PreRunColors::failure,
                       QStringLiteral("The destination ") + inputs.destPath
                           + QStringLiteral(" is not there (a drive not connected?) — nothing will be sorted, and "
                                            "no folder is made in its place. Connect its drive, or choose the "
                                            "destination again."))};
    QList<PreRunBullet> bullets = whatWillHappenBullets(inputs.options);
    if (presence == DestinationPresence::canBeMade)
        bullets.insert(1, bullet("folder.badge.plus", PreRunColors::accent,
                                 QStringLiteral("The destination folder ") + lastPathComponentOf(inputs.destPath)
                                     + QStringLiteral(" does not exist yet — the run makes it (a new library)")));
    if (inputs.lowSpace)
        bullets.prepend(bullet("externaldrive.badge.exclamationmark", PreRunColors::moveWarning,
                               *inputs.lowSpace
                                   + QStringLiteral(" at the destination — copies will fail once the drive is full. "
                                                    "Free some space, or choose another destination.")));
    return bullets;
}

// The order is the eye bullet, the plan report, the duplicates report (only when
// dryRunWritesDuplicatesReport holds), the safety bullet, then undo.
QList<PreRunBullet> dryRunBullets(const Options &options)
{
    using namespace PreRunColors;
    QList<PreRunBullet> bullets;
    bullets.append(bullet("eye", accent,
                          QStringLiteral("Shows every file move before it happens — no files are copied, moved, "
                                         "or deleted")));
    bullets.append(bullet("doc.text", accent,
                          QStringLiteral("Exports a _preview_plan.csv to your destination folder so you can review "
                                         "the full plan in LibreOffice Calc or any spreadsheet")));
    if (dryRunWritesDuplicatesReport(options))
        bullets.append(bullet("doc.badge.gearshape", accent,
                              QStringLiteral("Generates a _duplicates_report.csv listing any exact duplicate files "
                                             "found")));
    bullets.append(bullet("checkmark.shield", safe,
                          QStringLiteral("Zero risk — your original photos are completely untouched")));
    bullets.append(bullet("arrow.uturn.backward", safe, QStringLiteral("No undo needed — nothing was done")));
    return bullets;
}

// With no known presence, or a destination that stands, the list is returned unchanged. A
// destination that can be made gets its note at index 1, after the eye bullet.
QList<PreRunBullet> dryRunSheetBullets(const PreRunInputs &inputs)
{
    QList<PreRunBullet> bullets = dryRunBullets(inputs.options);
    if (!inputs.destination || *inputs.destination == DestinationPresence::stands)
        return bullets;
    const QString folder = lastPathComponentOf(inputs.destPath);
    if (*inputs.destination == DestinationPresence::canBeMade) {
        bullets.insert(1, bullet("folder.badge.plus", PreRunColors::accent,
                                 QStringLiteral("The destination folder ") + folder
                                     + QStringLiteral(" does not exist yet — the dry run makes it (a new library) "
                                                      "to hold its reports")));
        return bullets;
    }
    // No report can be written: the promise of them goes.
    bullets.removeIf([](const PreRunBullet &b) {
        return b.icon == QLatin1String("doc.text") || b.icon == QLatin1String("doc.badge.gearshape");
    });
    // Any presence other than gone here (missing) reads "is not there".
    const QString cause = *inputs.destination == DestinationPresence::gone
                              ? QStringLiteral(" is gone (a drive not connected?)")
                              : QStringLiteral(" is not there");
    bullets.prepend(bullet("xmark.circle.fill", PreRunColors::failure,
                           QStringLiteral("The destination ") + inputs.destPath + cause
                               + QStringLiteral(" — the plan is shown in the window, but _preview_plan.csv and "
                                                "_duplicates_report.csv cannot be written. Connect its drive, or "
                                                "choose the destination again.")));
    return bullets;
}

// The fixed rows come first: source, destination, then the file count and estimated time when
// there is an estimate. Without one, only the run summary shows a "Calculating…" row, and the dry
// run shows neither. Then come naming, file types, conflict and mode (flagged as a warning in move
// mode), followed by the optional rows in a fixed order.
QList<PreRunSettingRow> preRunSettingsRows(const PreRunInputs &inputs, PreRunSheetKind kind)
{
    const Options &o = inputs.options;
    const bool move = o.moveOriginalsWhenReliable;
    QList<PreRunSettingRow> rows;
    rows.append(row("folder.fill", QStringLiteral("Source"), sourceSummaryText(inputs.sourcePaths)));
    rows.append(row("folder.badge.plus", QStringLiteral("Destination"), lastPathComponentOf(inputs.destPath)));
    if (inputs.estimate) {
        rows.append(row("photo.stack", QStringLiteral("Files to process"), filesToProcessText(*inputs.estimate)));
        rows.append(row("clock", QStringLiteral("Estimated time"),
                        formatEstimate(inputs.estimate->estimatedSeconds)));
    } else if (kind == PreRunSheetKind::runSummary) {
        rows.append(row("photo.stack", QStringLiteral("Files to process"), QStringLiteral("Calculating…")));
    }
    rows.append(row("pencil", QStringLiteral("Naming style"), displayName(o.namingStyle)));
    rows.append(row("slider.horizontal.3", QStringLiteral("File types"), fileTypesText(o.includeImages, o.includeOther)));
    rows.append(row("arrow.triangle.branch", QStringLiteral("On conflict"), conflictPolicyDisplayText(o.conflictPolicy)));
    if (move)
        rows.append(row("arrow.right.square.fill", QStringLiteral("Mode"), QStringLiteral("MOVE originals (destructive)"),
                        true));
    else
        rows.append(row("doc.on.doc", QStringLiteral("Mode"), QStringLiteral("COPY originals (safe)")));
    if (o.computeHashForDuplicates) {
        // A dry run on network storage takes no digests, so it finds no duplicates.
        const bool skipped = kind == PreRunSheetKind::dryRun && o.storageIsNetwork;
        rows.append(row("checkmark.circle", QStringLiteral("Duplicate detection"),
                        skipped ? QStringLiteral("Skipped on network storage") : QStringLiteral("SHA-256 enabled")));
    }
    if (o.verifyAfterCopy)
        rows.append(row("checkmark.shield", QStringLiteral("Copy verification"), QStringLiteral("Enabled")));
    if (o.keepRawJpegPairs)
        rows.append(row("photo.on.rectangle", QStringLiteral("RAW + JPEG pairs"),
                        QStringLiteral("Counted — each file dated on its own")));
    // Like the byte-changing steps below, syncing dates is reported as not applied when originals
    // are moved.
    if (o.syncFSDates)
        rows.append(row("calendar.badge.clock", QStringLiteral("Sync FS dates"),
                        move ? QStringLiteral("Not applied in move mode") : QStringLiteral("Enabled")));
    // The steps that change the copies' bytes (a move changes nothing).
    const QString notInMoveMode = QStringLiteral("Not applied in move mode");
    // Stripping all metadata wins over stripping GPS, so at most one of the two rows appears, both
    // under the same icon.
    if (o.stripAllMetadata)
        rows.append(row("location.slash", QStringLiteral("Strip metadata"),
                        move ? notInMoveMode
                             : QStringLiteral("All metadata removed from the copies; sidecars not carried")));
    else if (o.stripGPS)
        rows.append(row("location.slash", QStringLiteral("Strip GPS"),
                        move ? notInMoveMode : QStringLiteral("Location removed from the copies and their .xmp sidecars")));
    if (o.convertHEICToJPEG)
        rows.append(row("photo", QStringLiteral("HEIC to JPEG"),
                        move ? notInMoveMode : QStringLiteral("HEIC photos copied as JPEG")));
    // The rename rules row appears only on the dry-run sheet and only with at least one rule;
    // "rule(s)" avoids choosing a plural.
    if (kind == PreRunSheetKind::dryRun && inputs.renameRulesCount >= 1)
        rows.append(row("pencil.and.list.clipboard", QStringLiteral("Rename rules"),
                        QString::number(inputs.renameRulesCount) + QStringLiteral(" active rule(s)")));
    return rows;
}
