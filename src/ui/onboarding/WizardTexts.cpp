/*
 * Builds each wizard card's lines as a fresh QStringList of literals, with each list's order being
 * its on-screen order. Only exifToolLines() splices in outside values, the author and domain from
 * OnboardingLinks. The lists share no state, so they can be asked for in any order and as often as
 * needed.
 */
#include "WizardTexts.h"

#include "OnboardingLinks.h"

namespace WizardTexts {

QStringList safetyLines()
{
    // The first and last lines describe behaviour under the Verify copy integrity and Overwrite
    // options named in them, so they stay true only while those options act that way.
    return {
        QStringLiteral("We always copy first — in move mode an original is removed only after its copy is in place "
                       "(and verified, with Verify copy integrity on)"),
        QStringLiteral("Dry run mode lets you preview every move before anything happens"),
        QStringLiteral("An undo log is saved so you can reverse a run — except files it replaced under Overwrite"),
    };
}

QStringList newFeatureLines()
{
    // What the changelog's current release brought, in the user's words.
    return {
        QStringLiteral("Naming Style preview — see an example file name for each style before you sort"),
        QStringLiteral("File Plan — a clearer empty state, and rows that light up under the pointer"),
        QStringLiteral("Steadier time estimates — the ETA follows the pace of the last 2,000 files"),
        QStringLiteral("Activity log — each line marked in colour by its kind: done, warning or error"),
    };
}

QStringList copyModeLines()
{
    // The third line promises that undo removes only the copies a run made, leaving originals
    // where they were.
    return {
        QStringLiteral("Leaves your original photos exactly where they are"),
        QStringLiteral("Creates a sorted copy in the destination folder"),
        QStringLiteral("Safe to undo — the UNDO button removes the copies a run made"),
        QStringLiteral("Use this until you are happy with the results"),
    };
}

QStringList moveModeLines()
{
    // The second and third lines together say that a file without a reliable date, from EXIF or
    // the file name, is left in place rather than copied as a fallback.
    return {
        QStringLiteral("Moves files to the destination — originals are removed once the copy is in place "
                       "(verified first when Verify copy integrity is on)"),
        QStringLiteral("Only moves files where Brindell found a reliable date (EXIF or filename)"),
        QStringLiteral("Files with uncertain dates stay where they are — neither moved nor copied"),
        QStringLiteral("An undo log is saved so you can reverse the run"),
    };
}

QStringList dryRunTipLines()
{
    // Four steps in the order a user takes them: dry run, check the plan, then the real sort.
    return {
        QStringLiteral("Click the DRY RUN button in the center of the screen"),
        QStringLiteral("Brindell will scan all your sources and show you exactly what would happen — without "
                       "moving a single file"),
        QStringLiteral("Check the File Plan Preview to make sure dates and folders look right"),
        QStringLiteral("Only then click Sort Photos to do the real sort"),
    };
}

QStringList batchTipLines()
{
    // The third line names the Options › ADVANCED path and the NAS storage mode setting, so it
    // follows that panel's layout and labels.
    return {
        QStringLiteral("Add one folder at a time rather than your entire library in a single run"),
        QStringLiteral("Sort locally or from an external USB drive whenever possible — NAS transfers are slower "
                       "and more prone to interruptions"),
        QStringLiteral("If you must sort from NAS, enable NAS storage mode in Options › ADVANCED so Brindell uses "
                       "optimised batch reading"),
        QStringLiteral("A smaller run is easier to review and undo if something looks wrong"),
    };
}

QStringList reviewTipLines()
{
    // The same dry-run-then-review advice as dryRunTipLines(), in a shorter three-step form.
    return {
        QStringLiteral("Start with a Dry Run — no files are moved or copied, only a preview plan is generated"),
        QStringLiteral("Review the File Plan Preview to confirm dates and folder structure look correct"),
        QStringLiteral("Once you're happy with the preview, click Sort Photos to sort your photos"),
    };
}

QStringList exifToolLines()
{
    // The author and the domain are joined in by concatenation at call time; the install line
    // carries a literal terminal command, set off by two spaces.
    return {
        QStringLiteral("ExifTool is a free tool by ") + OnboardingLinks::exifToolAuthor
            + QStringLiteral(" that unlocks the most accurate date reading across every camera brand"),
        QStringLiteral("Required for: Date Correction, GPS stripping, and metadata removal"),
        QStringLiteral("Install in one line: open a terminal and run  sudo apt install libimage-exiftool-perl"),
        QStringLiteral("Or download it from ") + OnboardingLinks::exifToolDomain,
    };
}

QStringList powerToolLines()
{
    // Each line leads with the control's on-screen name, then says where it lives: a button, the
    // Options panel, or a sheet that opens by itself.
    return {
        QStringLiteral("DATE CORRECTION button — fix EXIF dates in bulk if your camera clock was wrong or in the "
                       "wrong timezone"),
        QStringLiteral("HEIC → JPEG option — converts copied HEIC/HEIF files to JPEG automatically (Options panel)"),
        QStringLiteral("Strip GPS / Strip all metadata — remove location tags or all EXIF data for privacy (Options "
                       "panel)"),
        QStringLiteral("SD card auto-detect — plug in a memory card and the CAMERA CARD DETECTED sheet opens to add "
                       "it as a source"),
    };
}

} // namespace WizardTexts
