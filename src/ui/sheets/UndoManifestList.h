#pragma once
// What the undo sheet lists, without widgets: the manifests found in the
// destination together with the ones imported during one showing, the row
// texts, and reading an undo file someone hands over. All pure except
// readUndoFile(), which reads one file (any thread).

#include "Records.h"
#include "RegularFile.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace UndoManifestList {

// Files larger than this are refused without being read: no manifest of a
// real run comes near it, a stray video does.
inline constexpr qint64 maxUndoFileBytes = recordFileCap;

// The list the sheet shows: the folder manifests, then the imported ones; a
// manifest identical to one listed before it (same run ID and same content)
// is listed once. Newest first by the stamp in each file's name
// ("_brindell_undo_2024-03-01_101500Z.json"; older names in local time),
// never by the runID written inside, which anyone can write; names dated
// after now come after those, then files whose names carry no stamp, in the
// order they came. Manifests made in memory have no file and are placed by
// their runID (one that is no time stamp first). Two different manifests
// that happen to share a run ID are both listed, so a row always undoes
// exactly the manifest it shows.
QList<UndoManifest> merged(const QList<UndoManifest> &folder, const QList<UndoManifest> &imported);
bool sameManifest(const UndoManifest &a, const UndoManifest &b);
// Whether two manifests record the same run, their entries left aside: the
// same run ID, folders and undone mark.
bool sameRunHeader(const UndoManifest &a, const UndoManifest &b);
// Whether the stamp in the manifest's file name is after now: marked "⚠".
bool isDatedAfterNow(const UndoManifest &manifest);

// The locale's medium date pattern ("MMM d, yyyy" in US English).
QString mediumDateFormat(const QLocale &locale);
// The row title: the run ID as the locale's medium date and short time, or the
// run ID itself when it is no "yyyy-MM-ddTHH:mm:ss" time stamp. A file no
// record of this account vouches for is titled "⚠ Not recorded by this
// account: " and its file name, with "(modified " and its file's
// modification time ")" when known, never by the run ID it claims.
QString runLabel(const UndoManifest &manifest);

// The files of a run by what was done with them; the sidecars carried with
// photos of the run (".xmp", ".aae" ... beside the photo's copy, see
// CarriedSidecars.h) counted apart, as the window's counters count only the
// files themselves. A sidecar sorted on its own is a file like any other.
struct EntryCounts {
    qsizetype moved = 0;
    qsizetype copied = 0;
    qsizetype sidecars = 0;
    // Every entry: what an undo of the run reverses.
    qsizetype operations() const { return moved + copied + sidecars; }
};
EntryCounts entryCounts(const UndoManifest &manifest);

// "Could not read NAME — is it a valid Brindell undo file?"
QString importErrorText(const QString &path);
// "Cannot undo NAME: " and why (the reason of the refusal line that an undo
// of it would give, see UndoScope.h).
QString refusedImportText(const QString &path, const QString &refusal);

struct ReadResult {
    QString path;
    std::optional<UndoManifest> manifest; // nothing: unreadable, too large or not a manifest
    QString refusal; // the line that refuses its undo; empty when an undo can take it
};
// Reads and decodes one undo file (refusing anything over maxUndoFileBytes
// or that is not a regular file, never through a link) and checks whether an
// undo could take it. Any thread.
ReadResult readUndoFile(const QString &path);

} // namespace UndoManifestList
