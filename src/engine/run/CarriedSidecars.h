#pragma once
// Which entries of a run's undo record are sidecars that travelled with a
// photo of the same run. The record does not mark them; the run puts such a
// sidecar beside its photo's copy under the copy's name (IMG_1.xmp beside
// IMG_1.CR2, or IMG_1.CR2.xmp), so an entry counts as one when its file has
// a sidecar extension and its destination lies in the folder of a photo or
// video entry of the same record under that entry's base name or whole
// name. A sidecar sorted on its own, as an "other" file, lands where no
// photo of that name went. Pure; any thread.

#include "Options.h"
#include "PlannedName.h"
#include "Records.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Whether `path` names a file of the kinds a run sorts: a photo, a video or
// one of their sidecars (".xmp", ".aae" ...), by its extension.
bool isSortedKind(const QString &path);

// Whether `path` has the name of a sidecar (".xmp", ".pp3", ".dop", ".cos",
// ".on1", ".aae").
bool hasSidecarName(const QString &path);

// Whether a run with `options` carries the sidecar `path`, with its photo
// or sorted on its own as an other file. A copy that strips metadata
// carries only what it can strip: with Strip all metadata no sidecar (a
// sidecar holds nothing but metadata), with Strip GPS only XMP sidecars
// (ExifTool removes their GPS as it does a photo's; the others it cannot
// rewrite). A sidecar not carried stays beside its photo and the run says
// how many stayed. Any other run carries every sidecar.
bool carriesSidecar(const QString &path, const Options &options);
// Whether a run with `options` may hold sidecars back (carriesSidecar()).
bool holdsSidecarsBack(const Options &options);
// Why a run with `options` holds sidecars back: "Strip all metadata is on",
// or "Strip GPS is on and only an XMP sidecar's GPS can be removed".
QString heldBackSidecarsReason(const Options &options);
// `beside` (photo -> its sidecars) without the sidecars the run does not
// carry; those go to `held` when given.
QHash<QString, QStringList> carriedSidecarsOnly(QHash<QString, QStringList> beside, const Options &options,
                                                QSet<QString> *held = nullptr);

// One flag per entry of `entries`, in their order.
QList<bool> carriedSidecarFlags(const QList<UndoEntry> &entries);

// The entries of a record by what was done with them, the carried sidecars
// counted apart (they are not among the files a run counts as sorted).
struct RecordCounts {
    qint64 moved = 0;
    qint64 copied = 0;
    qint64 sidecars = 0;
};
RecordCounts countRecordEntries(const QList<UndoEntry> &entries);

// countRecordEntries() one entry at a time, for a record read in pieces: it
// keeps the names a sidecar could carry and the sidecar entries, not the
// entries themselves.
class RecordEntryCounter
{
public:
    void add(const UndoEntry &entry);
    RecordCounts counts() const;

private:
    // Folder + "/" + name of each photo entry, with and without its
    // extension, and each sidecar's folder and base name, held as digests
    // of the texts (PlannedName.h): a manifest of hundreds of thousands of
    // entries is counted without a second copy of its paths.
    QSet<PlannedName> m_photoNames;
    struct Sidecar {
        PlannedName carriedName; // its folder and base name
        bool moved = false;
    };
    QList<Sidecar> m_sidecars;
    qint64 m_moved = 0;
    qint64 m_copied = 0;
};
