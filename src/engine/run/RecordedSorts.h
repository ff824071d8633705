#pragma once
// What this account's own runs recorded of the photos they put into a
// destination: for each source digest, where its copy went. A copy that a
// later step changed (a metadata strip, HEIC to JPEG, a date correction)
// no longer holds its source's bytes, yet it is that photo's copy: a card
// sorted again finds it here and places nothing new.
//
// Only manifests and journals that this account's own runs wrote into the
// destination count (RecordProvenance.h); someone else's record says
// nothing about what this library holds. Copies are kept as paths below the
// destination, in UTF-8, so that the records of a large library stay small.
// Made and read by the run's own thread.

#include "Records.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

class RecordedSorts
{
public:
    // Reads the records of `destRoot`; an empty index when it holds none.
    static RecordedSorts of(const QString &destRoot);
    // Adds the entries of one manifest of `destRoot` (only those below it
    // with a source digest); the caller vouches that it is this account's.
    void add(const UndoManifest &manifest, const QString &destRoot);

    bool isEmpty() const { return m_copies.isEmpty(); }
    qsizetype size() const { return m_copies.size(); }
    // The recorded copies of the source whose SHA-256 is `sourceDigest` (64
    // hex digits) that still stand as regular files; with `asked`, only
    // those whose record says they were stripped at least that far (a copy
    // placed without the strip still holds what the user asks to remove).
    QStringList copiesStanding(const QString &sourceDigest, MetadataStrip asked = MetadataStrip::none) const;

private:
    struct Key {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept { return size_t(key.first) ^ seed; }
    static bool keyOf(const QString &hexDigest, Key &key);

    struct Copy {
        QByteArray path; // relative to m_root
        MetadataStrip stripped = MetadataStrip::none;
    };
    QString m_root;
    QMultiHash<Key, Copy> m_copies;
};

// Whether `destRoot` is a destination this account's runs sorted into that
// is not there now: nothing stands at its path, or only an empty folder on
// another disk than the one the runs wrote to (the bare mount point of a
// drive that is not plugged in). A real run then makes nothing there. A
// folder this account never sorted into is never called gone. Looks at the
// disk: never on the GUI thread.
bool destinationIsGone(const QString &destRoot);

// The line a run writes, and the window shows, for such a destination.
QString goneDestinationLine(const QString &destRoot);
// The line a real run writes for a destination that destinationPresence()
// finds missing: nothing is sorted and no folder is made in its place.
QString notThereDestinationLine(const QString &destRoot);

// Whether a dry run finds a place for its reports at `destRoot`:
//  - stands: something stands at the path (a folder, or whatever the run
//    then finds in its way);
//  - gone: destinationIsGone();
//  - canBeMade: nothing stands there and it is a new library's folder the
//    dry run may make: no record of this account names it, and the folder
//    it would go in stands, is not empty (an empty folder is what the mount
//    point of a drive that is not plugged in looks like) and is not a folder
//    drives are mounted in (/media, /mnt, /run/media and the folders of
//    each user directly in them), so that a drive's folder is never made
//    on the disk beneath it;
//  - missing: nothing stands there and the dry run makes nothing.
// A real run follows the same rule: it makes the folder only when
// canBeMade, and sorts nothing when the destination is gone or missing.
// Looks at the disk: never on the GUI thread.
enum class DestinationPresence { stands, gone, canBeMade, missing };
DestinationPresence destinationPresence(const QString &destRoot);

// Makes the folder of a new library at `destRoot` when
// destinationPresence() says canBeMade: in the folder above it, opened
// once, by name (mkdirat never follows a link put at that name). False when
// it was not made; `error`, when given, then receives the errno of the
// failed step (0 when destinationPresence() said no).
bool makeNewDestination(const QString &destRoot, int *error = nullptr);
