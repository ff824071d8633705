/*
 * Builds the fixed list of help topics the help sheet shows, and the search that narrows it.
 * helpTopics() makes each topic through topic(), which gives it a fresh random id and no action,
 * then gives the ExifTool topic, placed first, an address and a label for its action button.
 * filterHelpTopics() keeps, in their given order, the topics whose title or body holds the search
 * text, ignoring letter case. The sheet calls helpTopics() once when it is built and
 * filterHelpTopics() on every refresh, so the order and wording here are what its sidebar lists
 * and searches.
 */
#include "HelpTopics.h"

#include "OnboardingLinks.h"

namespace {

// Icon names come in as C strings read as Latin-1; the names used below are plain ASCII symbol
// names such as "eye". The QUuid is drawn anew on each call, so two calls to helpTopics() give
// topics whose ids differ even though their words match. Every topic made here starts without an
// action address or label (the two empty optionals), which keeps the sheet's action button hidden
// for it.
HelpTopic topic(const char *icon, const QString &title, const QString &content)
{
    return {QUuid::createUuid(), QString::fromLatin1(icon), title, content, std::nullopt, std::nullopt};
}

QString exifToolBody()
{
    // The author's name fills both %1 markers: QString::arg() replaces every occurrence of the
    // lowest-numbered marker, so the opening sentence and the closing thanks name the same person
    // from one constant.
    const QString &author = OnboardingLinks::exifToolAuthor;
    // Adjacent literals join into one string; a blank line ("\n\n") separates paragraphs and a
    // two-space indent sets off the install command. The sheet's body label is selectable by mouse
    // and keyboard, so the command can be copied from it.
    return QStringLiteral(
               "ExifTool is a free, open-source command-line tool by %1 — the most accurate and comprehensive "
               "metadata reader available for photos and videos. It supports thousands of camera models and 200+ "
               "file formats.\n\n"
               "Brindell uses ExifTool automatically when it is installed. Without it, Brindell falls back to the "
               "built-in metadata reader (exiv2), which works for most common cameras but misses some "
               "manufacturer-specific tags and some RAW formats.\n\n"
               "Features that require ExifTool:\n\n"
               "• Date Correction (batch EXIF date shifting)\n"
               "• Strip GPS metadata\n"
               "• Strip all metadata\n"
               "• Richer date extraction for Sony, Fuji, Panasonic, and other cameras\n\n"
               "How to install (recommended):\n\n"
               "  sudo apt install libimage-exiftool-perl\n\n"
               "Or download it directly from the ExifTool website.\n\n"
               "Once installed at /usr/bin/exiftool, Brindell picks it up automatically — no configuration "
               "needed.\n\n"
               "———\n\n"
               "Thank you to %1 for creating and maintaining ExifTool since 2003. It is one of the most useful and "
               "reliable open-source tools in existence, and Brindell would not be the same without it.")
        .arg(author);
}

} // namespace

// This order is the sidebar's order: the sheet makes one row per topic in this sequence and
// selects the first when it opens, so a new sheet shows the ExifTool topic.
QList<HelpTopic> helpTopics()
{
    // Built apart from the list because its action fields are set after topic() leaves them empty;
    // it is then placed first in the list returned below.
    HelpTopic exifTool = topic("wrench.and.screwdriver", QStringLiteral("ExifTool — Strongly Recommended"), exifToolBody());
    // The sheet upper-cases the label, so "Open " plus the domain appears in capitals on the
    // button, while a click opens exifToolSite itself rather than the domain. The sheet also hides
    // the button unless the address parses in strict mode.
    exifTool.actionURL = OnboardingLinks::exifToolSite;
    exifTool.actionLabel = QStringLiteral("Open ") + OnboardingLinks::exifToolDomain;

    // Titles are also the rows' accessible names; the titles holding "&" (GPS & Location, RAW
    // Files & Camera Support, Privacy & Metadata Stripping) rely on HelpTopicRow doubling it, so
    // the ampersand is shown and read rather than taken as a mnemonic. The search looks inside
    // bodies too, so words written here make their topics findable: "exiv2" keeps both the
    // ExifTool and the RAW Files topics, and "UTC" keeps only Undo a Sort.
    return {
        exifTool,
        topic("eye", QStringLiteral("Dry Run"),
              QStringLiteral(
                  "A dry run simulates the entire sort without copying or moving a single file.\n\n"
                  "Press Dry Run — Preview at the top of the centre column, then check the File Plan Preview to see exactly where every photo "
                  "would go. Check the dates, the folder names and the camera column.\n\n"
                  "Once you are happy, click Sort Photos to do the real sort.\n\n"
                  "A CSV plan file is also saved to your destination folder so you can review it in any spreadsheet "
                  "program.")),
        topic("play.fill", QStringLiteral("Running a Sort"),
              QStringLiteral(
                  "Click the Sort Photos button to start sorting your photos.\n\n"
                  "If you have not made a dry run first, Brindell warns you and offers to do one. A dry run is "
                  "recommended on every new library.\n\n"
                  "During the run you can watch the progress bar and the log. Each file is copied (or moved) to a "
                  "folder like:\n\n"
                  "  2023 / 08 - August / Vacation / photo.jpg\n\n"
                  "After the run, an undo file is saved so you can reverse the run if needed (see Undo a Sort for "
                  "what undo cannot restore).")),
        topic("calendar.badge.clock", QStringLiteral("How Dates Are Decided"),
              QStringLiteral(
                  "Brindell tries many sources to find the shoot date, in order of confidence:\n\n"
                  "1. EXIF DateTimeOriginal — recorded by the camera at the moment of capture. Most reliable.\n"
                  "2. Filename — patterns like IMG_20230614 or PXL_20230614.\n"
                  "3. Folder name — a year in a folder name is taken as the shoot year (\"Fotos vacaciones 2012\" "
                  "gives 2012).\n"
                  "4. Sibling files — a video without a date borrows the year from nearby JPEGs.\n"
                  "5. File system dates — least reliable; they change whenever a file is copied.\n\n"
                  "Click any row in the File Plan Preview to open the File Inspector and see exactly which source "
                  "was used and why.")),
        topic("folder", QStringLiteral("Folder Structure"),
              QStringLiteral(
                  "Brindell creates this structure in your destination:\n\n"
                  "  2023 /\n"
                  "    08 - August /\n"
                  "      Vacation /\n"
                  "        2023-08-14_143021_photo.jpg\n\n"
                  "• Top level: the year\n"
                  "• Inside it: the month, number and name, for easy browsing\n"
                  "• Then the event folder, taken from the original folder name\n"
                  "• Then the file, renamed with the date prefix\n\n"
                  "You can change the naming style in the Naming Style panel of the centre column.")),
        topic("arrow.uturn.backward", QStringLiteral("Undo a Sort"),
              QStringLiteral(
                  "Every real run saves an undo log to the destination folder, named:\n\n"
                  "  _brindell_undo_YYYY-MM-DD_HHmmssZ.json\n\n"
                  "The time in the name is UTC, marked by the Z.\n\n"
                  "To reverse a sort:\n\n"
                  "1. Click the UNDO button in the toolbar on the right.\n"
                  "2. Select the undo log for the run you want to reverse.\n"
                  "3. Brindell will move every moved file back to its original location and remove every copy it "
                  "made.\n\n"
                  "Tip: when the run recorded a fingerprint of each file (Verify copy integrity or duplicate hashing "
                  "on), undo skips and keeps any file changed since the sort, so undoing is safe even weeks later. "
                  "A copy is removed only while its original is still there.\n\n"
                  "Sidecars (.xmp, .aae ...) that went with a photo are undone with it: their copies are removed and "
                  "moved ones go back beside the photo.\n\n"
                  "What undo cannot restore: a file that the run replaced under the Overwrite conflict policy.")),
        topic("doc.on.doc", QStringLiteral("Copy vs Move"),
              QStringLiteral(
                  "COPY (default): Brindell copies files to the destination and leaves the originals in place. Safe "
                  "and reversible — UNDO removes the copies a run made.\n\n"
                  "MOVE: after copying each file (and verifying it, when Verify copy integrity is on), Brindell "
                  "deletes the original. This frees space but is harder to undo. Only files with a reliable date "
                  "(EXIF or filename) are moved — files with uncertain dates stay where they are, neither moved nor "
                  "copied.\n\n"
                  "We recommend starting with COPY until you are confident in the results.")),
        topic("camera", QStringLiteral("RAW Files & Camera Support"),
              QStringLiteral(
                  "Brindell supports all common RAW formats:\n\n"
                  "  Sony ARW · Canon CR2/CR3 · Nikon NEF · Olympus ORF · Fuji RAF · Panasonic RW2 · DNG and 20+ "
                  "more.\n\n"
                  "For RAW files Brindell reads manufacturer-specific EXIF tags (Sony:DateTimeOriginal, "
                  "Canon:DateTimeOriginal, and so on) to get the exact shoot date.\n\n"
                  "With ExifTool installed (/usr/bin/exiftool) Brindell uses it for even richer metadata; otherwise "
                  "it falls back to the built-in metadata reader (exiv2), which works for most cameras.")),
        topic("person.2", QStringLiteral("RAW + JPEG Pairs"),
              QStringLiteral(
                  "Many cameras save both a RAW file and a JPEG for every shot.\n\n"
                  "When 'Keep RAW + JPEG pairs' is on (in Options), Brindell detects these pairs by matching file "
                  "names (for example DSC00839.ARW and DSC00839.JPG) and counts them in the run's log.\n\n"
                  "Each file of a pair is still dated on its own; when one of them has only a weak date and its "
                  "twin a strong one, it takes its twin's date, so the pair lands together. A RAW and a JPEG that "
                  "carry different strong dates can still be sorted into different folders.")),
        topic("magnifyingglass", QStringLiteral("Duplicate Detection"),
              QStringLiteral(
                  "Brindell can find duplicate photos in two ways.\n\n"
                  "SHA-256 hashing: a fingerprint of each file. Two files with the same fingerprint are "
                  "byte-for-byte identical — usually the same photo copied to several folders.\n\n"
                  "Perceptual hashing (pHash): compares images visually and finds near-duplicates — the same photo "
                  "with different compression or a slight crop.\n\n"
                  "What happens to duplicates is the duplicate action, shown under DUPLICATES in the CONFIG "
                  "summary. It starts as LOG; a preset that holds another action sets it when you load the "
                  "preset:\n\n"
                  "• LOG — report them only\n"
                  "• MOVE — send extras to a _Duplicates folder for review\n"
                  "• SKIP — remove the extras this run placed in the destination; one identical copy always "
                  "stays")),
        topic("location", QStringLiteral("GPS & Location"),
              QStringLiteral(
                  "For photos with GPS data (shot on an iPhone or a GPS-enabled camera) Brindell shows the location "
                  "in the File Inspector.\n\n"
                  "Tap any row in the File Plan Preview, then go to the LOCATION tab. It shows:\n\n"
                  "• The city, region and country (reverse-geocoded automatically)\n"
                  "• The exact latitude and longitude\n"
                  "• An OPEN IN MAPS button\n\n"
                  "Note: Place names come from a built-in list of cities, so no internet connection is needed.")),
        topic("shield.checkered", QStringLiteral("Safety Features"),
              QStringLiteral(
                  "Brindell is designed to be safe with irreplaceable photos:\n\n"
                  "• Pre-run integrity check: before starting, Brindell scans the source files for problems — "
                  "unreadable files, corrupt (zero-byte) files and insufficient disk space.\n\n"
                  "• Verify after copy: with Verify copy integrity on, Brindell compares the SHA-256 hashes of the "
                  "source and the destination after every copy. If they differ, the original stays safe and the "
                  "failure is logged.\n\n"
                  "• Atomic writes: files are first written to a temporary .__partial file and then renamed, so a "
                  "crash during a copy never leaves a half-written file at the destination.\n\n"
                  "• Undo log: every copy and move is recorded, sidecars included, so the run can be reversed — except "
                  "files replaced under Overwrite.")),
        topic("square.and.arrow.down", QStringLiteral("Presets"),
              QStringLiteral(
                  "Presets save the entire Options configuration under a name, so you can switch between "
                  "configurations quickly.\n\n"
                  "Example use cases:\n\n"
                  "• iPhone backup — copy only, EXIF dates, no hash\n"
                  "• Old scans — folder-year mode, parse month words\n"
                  "• Full archive — move mode, verify copies, keep RAW+JPEG pairs\n\n"
                  "Click PRESETS in the Options panel to save, load or delete presets.")),
        topic("calendar.badge.exclamationmark", QStringLiteral("Date Correction"),
              QStringLiteral(
                  "Date Correction is for photos whose camera clock was wrong — for example when the time zone was "
                  "not set before a trip, or the battery died and the clock reset to a wrong date.\n\n"
                  "How to use it:\n\n"
                  "1. Click the DATE CORRECTION button in the tools row.\n"
                  "2. Pick the folder of photos to fix (defaults to your destination, the sorted copies).\n"
                  "3. Enter how many days and hours to shift (positive = forward, negative = backward).\n"
                  "4. Use the quick timezone buttons (±1 h … ±12 h) for common timezone mistakes.\n"
                  "5. Click APPLY to batch-update the EXIF dates in place.\n\n"
                  "The correction writes new EXIF dates into the image files themselves with ExifTool and keeps their "
                  "file times. A dry run of "
                  "the sort shows which photos need fixing, but it copies nothing: back the files up, or sort in "
                  "copy mode first and correct the copies. Then run the real sort.\n\n"
                  "Note: ExifTool must be installed at /usr/bin/exiftool for date correction to work.")),
        topic("photo.badge.arrow.down", QStringLiteral("HEIC → JPEG Conversion"),
              QStringLiteral(
                  "iPhone photos are saved as HEIC (High Efficiency Image Container) files. HEIC saves space, but "
                  "some apps and websites do not support it yet.\n\n"
                  "When the 'Convert HEIC → JPEG' option is on (Options panel), Brindell converts every HEIC or "
                  "HEIF file to a high-quality JPEG (92% quality) after copying it to the destination (copy mode "
                  "only: moved files are not converted). The original source file is not changed.\n\n"
                  "• The converted file keeps the same name but with a .jpg extension.\n"
                  "• The JPEG keeps the HEIC's EXIF and XMP metadata (date, camera, GPS); with Strip GPS or Strip "
                  "all metadata on, it appears in the destination only once they are removed.\n"
                  "• The conversion happens only during a real run — dry runs show HEIC as-is.\n\n"
                  "Note: This option does not need ExifTool.")),
        topic("hand.raised.slash", QStringLiteral("Privacy & Metadata Stripping"),
              QStringLiteral(
                  "Every photo file contains hidden metadata: the camera model, its settings and often GPS "
                  "coordinates showing exactly where the photo was taken.\n\n"
                  "Brindell offers two privacy options in the Options panel:\n\n"
                  "Strip GPS only: removes the GPS latitude, longitude, altitude and timestamp tags from copies and "
                  "keeps the rest of the EXIF data (camera, date, lens).\n\n"
                  "Strip all metadata: removes all EXIF, IPTC and XMP data from copies. The photo looks identical "
                  "but contains no hidden information at all.\n\n"
                  "Both options work only on copies at the destination — your source files are never modified. "
                  "Each copy is stripped while it is still a private temporary file that no other account can read, "
                  "and appears in the destination only once stripped. A photo that cannot be stripped (ExifTool "
                  "missing or refusing the file, or the run cancelled) is not copied: the log names it. Files that "
                  "are not photos or videos (with OTHER files on) are copied as they are.\n\n"
                  "Sidecars: with Strip GPS, the .xmp sidecars copied with their photos lose their GPS too, and "
                  "other sidecars (.aae, .pp3 …, which ExifTool cannot rewrite) are not carried; with Strip all "
                  "metadata, no sidecar (nothing but metadata) is carried. Sidecars not carried stay beside their "
                  "photos, and the run says how many.\n\n"
                  "In move mode nothing is stripped: moved files keep all their metadata.\n\n"
                  "Note: Both options require ExifTool to be installed at /usr/bin/exiftool.")),
        topic("sdcard", QStringLiteral("SD Card Auto-Detection"),
              QStringLiteral(
                  "When a memory card (SD, CF, CFexpress) or any removable volume is plugged in, Brindell detects "
                  "it automatically and opens the CAMERA CARD DETECTED sheet.\n\n"
                  "The sheet offers two choices:\n\n"
                  "• Use DCIM folder — points Brindell directly at the camera's DCIM folder on the card; the right "
                  "choice for camera cards\n"
                  "• Use card root — uses the entire card as the source; useful when the photos lie in a custom "
                  "folder structure\n\n"
                  "After your choice ADD AS SOURCE adds that folder to the source list, beside the sources already "
                  "there, ready for a dry run or a real sort.\n\n"
                  "The sheet closes by itself when the card is ejected, or you can close it with IGNORE.")),
        topic("rectangle.3.group", QStringLiteral("Event Grouping"),
              QStringLiteral(
                  "The File Plan Preview groups your photos into events automatically.\n\n"
                  "An event boundary is created whenever there is a gap of more than 4 hours between consecutive "
                  "photos. A NEW EVENT divider in the accent colour marks in the list where one event ends and the "
                  "next begins.\n\n"
                  "This makes photos from different days, trips or occasions easy to spot before the sort runs: "
                  "each group between two dividers was likely shot during the same outing.\n\n"
                  "Event grouping is display-only — it does not affect how files are sorted or named.")),
    };
}

// An empty search returns the list whole and in order. Otherwise the search and each title and
// body are lower-cased and compared as substrings, and the order of `topics` is kept. Example:
// "RAW" becomes "raw", which keeps "RAW + JPEG Pairs" by its title and the ExifTool topic by "RAW
// formats" in its body. The search is not trimmed, so a single space, found in every body, keeps
// every topic; the action label is never searched.
QList<HelpTopic> filterHelpTopics(const QList<HelpTopic> &topics, const QString &searchText)
{
    if (searchText.isEmpty())
        return topics;
    // Lower-cased once, outside the loop, rather than once per topic.
    const QString query = searchText.toLower();
    QList<HelpTopic> result;
    for (const HelpTopic &topic : topics) {
        // The title is checked first and the body only when the title misses; either hit appends
        // the topic once, so no topic appears twice in the result.
        if (topic.title.toLower().contains(query) || topic.content.toLower().contains(query))
            result.append(topic);
    }
    return result;
}
