/*
 * Builds, on each call, the release table the changelog sheet shows, and gives the running
 * release's version. Every entry is made through one helper that gives it a fresh id and reads its
 * version and date as Latin-1, while category titles and change texts go through a UTF-8 helper.
 * One constant supplies both the version string returned for the header and the version of the
 * table's first entry, which is also the only entry marked current. Nothing is cached, so each
 * call returns new ids and new strings; the sheet keeps its own copy of whatever list it is given.
 */
#include "ChangelogReleases.h"

namespace {

using Changes = QList<ChangelogChange>;

// Packs one release in the field order of ChangelogRelease: id, version, date, current flag,
// changes. The flag defaults to false, so only a call that passes true marks a release current,
// and the table passes it once, for its first entry. Version and date are read as Latin-1, which
// suits the plain ASCII strings given here; a version or date holding a non-ASCII character would
// have to come through the UTF-8 path instead.
ChangelogRelease release(const char *version, const char *date, const Changes &changes, bool current = false)
{
    // QUuid::createUuid() makes a new random id on every call, so the same release gets a
    // different id each time the table is built; an id tells one build's blocks apart but is no
    // key that lasts across rebuilds or restarts.
    return {QUuid::createUuid(), QString::fromLatin1(version), QString::fromLatin1(date), current, changes};
}

// A short name keeps the long literal table readable; every category title and every change text
// passes through it.
QString s(const char *text)
{
    // UTF-8 rather than Latin-1 because the texts hold characters outside ASCII, such as the em
    // dash, the arrow in 'HEIC → JPEG' and '±'. Read as Latin-1, the three UTF-8 bytes of '—'
    // would show as three separate wrong characters.
    return QString::fromUtf8(text);
}

// One string for two readers: currentReleaseVersion() returns it and the first table entry uses it
// as its version, so the header's version and the changelog's CURRENT block cannot disagree.
// Raising it without adding a new entry above relabels the existing newest entry with the new
// number.
const char *const currentVersion = "4.6";

} // namespace

// Returns a fresh QString of the constant on each call; with the table as written this equals
// changelogReleases().first().version, "4.6".
QString currentReleaseVersion()
{
    // Latin-1 is enough here, since the version is only digits and a dot.
    return QString::fromLatin1(currentVersion);
}

// Builds the whole list on every call, newest release first, in the order the sheet shows it from
// top to bottom. Inside each release, an outer brace per category holds its title and a brace list
// of its items, in display order. The sheet upper-cases category titles itself, so they are
// written here in mixed case. The sheet puts no rule after a block whose version is "1.0", so that
// entry stays last; a new release goes at the top with true passed, and the true comes off the
// entry that held it.
QList<ChangelogRelease> changelogReleases()
{
    // The list holds 32 entries, matching the count in the header's comment; adding or removing
    // one changes that count. Category titles are to be unique within a release and items unique
    // within a category, as the header states; nothing here enforces it, and a duplicate would
    // simply be listed twice by the sheet.
    return {
        release(currentVersion, "May 2026",
                {{s("Bug Fixes"),
                  {s("Help tooltips (? buttons) now open correctly on click — replaced the clipped overlay with a "
                     "popover"),
                   s("Sort Photos confirmation sheet now always renders its content (fixed a state timing race)"),
                   s("Run ETA now uses a rolling 2000-file window instead of a cumulative average — eliminates false "
                     "1000+ hour estimates caused by a cold disk cache")}},
                 {s("UI Redesign"),
                  {s("Naming Style panel redesigned — tab strip with a preview bar showing a filename example and the "
                     "style description"),
                   s("File Plan empty state redesigned — icon, title, body text, and a 'Run Dry Run to preview' "
                     "button"),
                   s("File Plan rows now highlight on hover for clearer selection"),
                   s("Progress Pipeline redesigned — 5 equal-width step cells with step circles (done=green, "
                     "active=yellow border, pending=default)"),
                   s("Progress bar row below the pipeline shows status text and percentage in yellow"),
                   s("Activity Log tabs redesigned — the active tab uses a yellow 10% opacity background and yellow "
                     "text"),
                   s("Activity log rows now have a 2px left-side coloured border (green/red/amber) per log entry "
                     "type"),
                   s("Activity log shows an empty state message when no entries are present")}}},
                true),
        release("4.5", "April 2026",
                {{s("Layout"),
                  {s("Sidebar and log column keep their widths when the window is resized"),
                   s("Options panel sections collapse on small screens — no more clipped switches")}},
                 {s("UX"), {s("The version box in the header opens this changelog")}}}),
        release("4.4", "April 2026",
                {{s("Date Correction"),
                  {s("New DATE CORRECTION tool — shift the EXIF dates of a folder by days and hours"),
                   s("Quick timezone buttons from ±1 h to ±12 h for the commonest clock mistakes")}},
                 {s("Conversion & Privacy"),
                  {s("Convert HEIC → JPEG option for copies at the destination"),
                   s("Strip GPS option removes location tags from copies"),
                   s("Strip all metadata option — copies leave with no EXIF, IPTC or XMP data")}},
                 {s("Import"), {s("Memory cards with a DCIM folder are offered as a source when they are plugged in")}},
                 {s("File Plan"), {s("NEW EVENT dividers mark gaps of more than 4 hours between photos")}}}),
        release("4.3", "April 2026",
                {{s("Focus"), {s("Keyboard focus now moves through the sidebar, the run buttons and the options in order")}}}),
        release("4.2", "April 2026",
                {{s("UI"),
                  {s("Statistics cards line up in a steady grid at every window width"),
                   s("Long source paths are shortened in the middle instead of widening the sidebar")}},
                 {s("Stability"),
                  {s("Closing a sheet while its folder count runs no longer drops the window's state"),
                   s("A run cancelled during the scan now ends cleanly and writes its log")}}}),
        release("4.1", "April 2026",
                {{s("Performance"),
                  {s("Source files are hashed ahead of the copy loop — faster runs on large libraries"),
                   s("File Plan list draws only the visible rows, so 100,000 rows scroll smoothly")}},
                 {s("UI"),
                  {s("Run buttons show their state while a run is starting"),
                   s("Activity log follows the newest line unless you scroll back")}}}),
        release("4.0", "April 2026",
                {{s("Distribution"), {s("Brindell ships as one self-contained application with its fonts and icons")}}}),
        release("3.4", "April 2026",
                {{s("Video Handling"),
                  {s("Videos without a date borrow the year of the photos beside them"),
                   s("Container creation dates are read from MP4, MOV and other video files")}},
                 {s("Wizard"), {s("The first-run wizard asks for sources, a destination and copy or move")}}}),
        release("3.3", "April 2026",
                {{s("Responsive Layout"),
                  {s("The main window rearranges its columns on narrow screens"),
                   s("Panels scroll on their own when the window is too short to show them whole")}}}),
        release("3.2", "April 2026",
                {{s("NAS"),
                  {s("NAS storage option reads files in larger batches with fewer parallel requests"),
                   s("Network volumes are recognised and the NAS option is suggested")}},
                 {s("UI"),
                  {s("Source list shows each folder's name above its full path"),
                   s("Destination card shows free space on the destination drive"),
                   s("Run summary lists what the run will do before it starts")}},
                 {s("Stability"), {s("A source folder that disappears during a run is reported, not fatal")}}}),
        release("3.1", "March 2026",
                {{s("UI Redesign"), {s("New dark theme with one accent colour and a monospaced type throughout")}}}),
        release("3.0", "March 2026",
                {{s("NAS Support"),
                  {s("Sources and destinations on network shares are sorted like local folders"),
                   s("Interrupted copies over the network leave no half-written files")}}}),
        release("2.9", "March 2026",
                {{s("Multi-Source"), {s("Sort several source folders into one destination in a single run")}}}),
        release("2.8", "March 2026",
                {{s("Concurrency"), {s("Copies and hashes run in parallel — the window stays responsive throughout")}},
                 {s("UI"),
                  {s("Live statistics show files per second and the time left"),
                   s("A pulsing dot marks a run in progress")}}}),
        release("2.7", "March 2026",
                {{s("Features"),
                  {s("Presets save and load the whole options configuration under a name"),
                   s("Folder-rename rules map old folder names to new event names"),
                   s("Watch a folder and sort new files as they arrive")}}}),
        release("2.6", "March 2026",
                {{s("Scale"),
                  {s("Libraries of several hundred thousand files sort without running out of memory"),
                   s("The plan is written to disk as it grows instead of held whole in memory")}}}),
        release("2.5", "March 2026",
                {{s("Performance"),
                  {s("EXIF dates are read in batches — metadata scans are several times faster"),
                   s("Folder walks skip hidden and system folders early")}}}),
        release("2.4", "March 2026",
                {{s("UX"),
                  {s("Sorting without a dry run first asks whether to make one"),
                   s("Run results stay on screen until the next run starts")}}}),
        release("2.3", "March 2026",
                {{s("Onboarding"),
                  {s("A guided tour points out the main areas of the window after setup"),
                   s("Help topics explain every option in plain words")}}}),
        release("2.2", "March 2026",
                {{s("File Inspector"),
                  {s("The inspector shows every date candidate with its score"),
                   s("Location tab shows the place a photo was taken and opens it in a map")}}}),
        release("2.1", "March 2026",
                {{s("File Plan"), {s("File Plan Preview can be filtered by date source and sorted by any column")}}}),
        release("2.0", "March 2026",
                {{s("File Inspector"),
                  {s("Click a row in the File Plan to inspect the file — preview, camera and dates"),
                   s("The inspector explains which date source won and why")}}}),
        release("1.9", "March 2026",
                {{s("File Plan"), {s("The dry run saves its plan as a CSV file in the destination")}}}),
        release("1.8", "March 2026",
                {{s("Safety"),
                  {s("Verify copy integrity compares SHA-256 hashes of every source and copy"),
                   s("Pre-run check warns about unreadable and empty files")}},
                 {s("File Handling"),
                  {s("Files are written under a temporary name and renamed when complete"),
                   s("Name conflicts can be skipped, renamed or overwritten")}}}),
        release("1.7", "March 2026",
                {{s("Safety"),
                  {s("Every real run writes an undo log — reverse a run with the UNDO button"),
                   s("Undo skips files that changed since the sort")}}}),
        release("1.6", "March 2026",
                {{s("RAW Support"),
                  {s("Maker-specific date tags are read from Sony, Canon, Nikon and Fuji RAW files"),
                   s("RAW + JPEG pairs are recognised and counted")}}}),
        release("1.5", "March 2026",
                {{s("RAW Support"), {s("ARW, CR2, CR3, NEF, ORF, RAF, RW2 and DNG files are sorted like JPEGs")}}}),
        release("1.4", "March 2026",
                {{s("Options Panel"), {s("All sort options gathered in one panel with a short help for each")}}}),
        release("1.3", "March 2026",
                {{s("Features"),
                  {s("Duplicate detection by SHA-256 fingerprint"),
                   s("Near-duplicate detection by perceptual hash with an adjustable threshold"),
                   s("Duplicates can be logged, moved to a _Duplicates folder or skipped")}},
                 {s("Date Detection"), {s("Month names in folder names are read — 'March 2012' gives March 2012")}}}),
        release("1.2", "March 2026",
                {{s("UI"), {s("Progress bar and activity log show what the run is doing")}}}),
        release("1.1", "March 2026",
                {{s("Sorting"),
                  {s("Files are sorted into year and month folders with the event name below"),
                   s("Naming styles — keep the original name or prefix it with the date")}}}),
        release("1.0", "March 2026",
                {{s("Initial Release"),
                  {s("Sort photos by the date they were taken, read from EXIF, file names and folders"),
                   s("Dry run shows where every file would go before anything is copied")}}}),
    };
}
