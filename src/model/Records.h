#pragma once
// The plain records that the model and the engine hand to each other, and the
// undo manifest, the one record of a run that is stored on disk.

#include "Options.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

// A path of an undo entry. A run of hundreds of thousands of files holds
// one entry per file, so the path is kept as its UTF-8 bytes (half the
// memory of the UTF-16 text for the usual paths); it is given out, compared
// and assigned as the QString it was made from, unchanged (a text that is
// no valid UTF-16, which a manifest from elsewhere may hold, is kept as its
// UTF-16 units).
class EntryPath
{
public:
    EntryPath() = default;
    EntryPath(const QString &path); // NOLINT(google-explicit-constructor): used as the text it holds
    QString toString() const;
    operator QString() const { return toString(); } // NOLINT(google-explicit-constructor)
    bool isEmpty() const { return m_bytes.isEmpty(); }

    friend bool operator==(const EntryPath &a, const EntryPath &b) { return a.m_bytes == b.m_bytes; }
    friend bool operator==(const EntryPath &a, const QString &b) { return a.toString() == b; }

private:
    QByteArray m_bytes;
};

// A SHA-256 digest as an undo entry holds it: 64 lower-case hexadecimal
// characters are kept as the 32 bytes they spell and given out as that very
// text again; any other text (a manifest from elsewhere may claim anything)
// is kept as it stands, and equals no digest.
class DigestText
{
public:
    using Bytes = std::array<std::uint8_t, 32>;

    DigestText(const QString &text); // NOLINT(google-explicit-constructor): used as the text it holds
    QString toString() const;
    operator QString() const { return toString(); } // NOLINT(google-explicit-constructor)
    // The digest's 32 bytes; nullptr for a text that spells none.
    const Bytes *bytes() const { return std::get_if<Bytes>(&m_value); }

    friend bool operator==(const DigestText &a, const DigestText &b) { return a.m_value == b.m_value; }
    friend bool operator==(const DigestText &a, const QString &b);

private:
    std::variant<Bytes, QString> m_value;
};

// What a run's metadata strip removed from a copy: nothing (no strip was
// asked for, or none applies to the file), its GPS position, or all its
// metadata.
enum class MetadataStrip : std::uint8_t { none, gps, all };

// Whether a copy stripped as `done` says is stripped as `asked` wants:
// nothing asked, or at least what was asked removed.
bool stripCovers(MetadataStrip done, MetadataStrip asked);

struct UndoEntry {
    enum class OpType : std::uint8_t { copy, move };

    OpType op = OpType::copy;
    EntryPath source;
    EntryPath destination;
    std::optional<DigestText> sha256; // hash of the file at destination, when the run took one
    QDateTime timestamp;              // when the copy or move was complete
    // The source's hash, kept ("sourceSha256") only when a step after the
    // copy changed the copy's bytes (a metadata strip, HEIC to JPEG), so
    // that it differs from `sha256`.
    std::optional<DigestText> sourceSha256;
    // Size and modification time of the file at destination as the run left
    // it ("size", "modified"); what an undo compares when no hash was taken.
    // Absent in manifests of older versions.
    std::optional<qint64> size;
    std::optional<QDateTime> modified;
    // A moved file's permission bits ("sourceMode") and group id
    // ("sourceGroup") as they stood at its source: what an undo gives it
    // back, rather than what the library gave it. Absent in manifests of
    // older versions and for a source that could not be looked at.
    std::optional<std::uint16_t> sourceMode;
    std::optional<std::uint32_t> sourceGroup;
    // What the run's strip removed from the copy before it was placed
    // ("stripped": "gps" or "all"); none when nothing was stripped, and in
    // manifests of older versions.
    MetadataStrip stripped = MetadataStrip::none;
    // Read from the journal of a run that did not finish: the copy's
    // metadata strip was due and never done, so the copy may still carry
    // what the user asked to remove. Never stored.
    bool stripDue = false;

    // The hash the source held when it was copied: sourceSha256, else
    // sha256 (the copy kept the source's bytes); nothing when none was taken.
    std::optional<QString> sourceDigest() const;

    QJsonObject toJson() const;
    static std::optional<UndoEntry> fromJson(const QJsonObject &object);
};

QString textValue(UndoEntry::OpType op);
std::optional<UndoEntry::OpType> opTypeFromText(const QString &text);

// Where a manifest was read from. Not part of the stored form: only the
// readers set it, never the file's own content. The undo decides by it which
// folder it may work in (see UndoRun.h).
struct UndoManifestOrigin {
    enum class Kind : std::uint8_t {
        unknown,     // made in memory
        destination, // an undo manifest found in a destination folder
        journal,     // the journal of a run that did not finish, in a destination folder
        imported,    // a file the user handed over, from anywhere
    };
    Kind kind = Kind::unknown;
    QString file; // the file it was read from (absolute), empty for unknown
    // No record of this account's own runs vouches for the file (see
    // RecordProvenance.h): whatever it claims, it is someone else's. A
    // manifest made in memory is the program's own.
    bool foreign = false;
    // When the run began, as this account's record of the file says; invalid
    // when no record says it.
    QDateTime runStarted;
    // Imported: the destination chosen in the window when it was imported,
    // the only folder an undo of a foreign import may work in.
    QString chosenDestination;
    // The user confirmed undoing a foreign record after seeing its folders.
    bool foreignConfirmed = false;
    // The file's size on disk (0 when unknown).
    qint64 fileSize = 0;
    // The file's modification time when it was read (invalid when unknown):
    // with its name, all that is known for sure of someone else's file.
    QDateTime fileModified;
};

struct UndoManifest {
    QString runID;      // local "yyyy-MM-ddTHH:mm:ss"; text order is time order
    QString sourceRoot; // source folders joined with "|"
    QString destRoot;
    QList<UndoEntry> entries;
    // When the run was undone ("undone"); absent while it has not been.
    std::optional<QDateTime> undoneAt;
    UndoManifestOrigin origin;

    QJsonObject toJson() const;
    // The text of toJson(), indented with sorted keys (the layout written to
    // disk) or compact. Made one entry at a time, so a run of hundreds of
    // thousands of files never holds its whole manifest as JSON values.
    QByteArray toJsonBytes(QJsonDocument::JsonFormat format = QJsonDocument::Indented) const;
    // The same text handed to `write` in pieces, in order, without ever
    // being held whole.
    void writeJsonText(QJsonDocument::JsonFormat format, const std::function<void(QByteArrayView)> &write) const;
    // Whether `other` has the same stored form (toJson() of both equal),
    // compared one entry at a time.
    bool storesSameAs(const UndoManifest &other) const;
    // Nothing when any required key is missing, a value has the wrong JSON
    // type or an "op" is not one of the two case texts: the manifest is
    // unreadable as a whole.
    static std::optional<UndoManifest> fromJson(const QJsonObject &object);
    static std::optional<UndoManifest> fromJsonBytes(const QByteArray &data);
};

// Whether `text` holds NUL or another control character (C0, DEL or C1).
// Names may hold all of them but NUL (a tab, a line feed): such a name is
// escaped wherever it is shown (printableText()), never refused for it.
bool hasControlCharacters(const QString &text);
// Whether `text` holds NUL, which no path on this system can: a record
// naming such a path names no file a run made.
bool hasNulCharacter(const QString &text);

// ISO 8601 in UTC with whole seconds and Z ("2024-05-06T07:08:09Z").
QString iso8601UtcText(const QDateTime &dateTime);
// Reads an ISO 8601 date and time (with zone letter or offset); invalid when
// the text is not one.
QDateTime parseIso8601(const QString &text);

struct DateCandidate {
    // How the date was written where it was read. The date choice compares a
    // file name with a camera date to the minute unless either holds a day
    // alone, and reads a video's UTC container time against the wall clock a
    // file name gives; nothing else looks at it, and it is never stored.
    enum class Reading : std::uint8_t {
        wallClock, // a date and time (a local wall-clock time, or an instant with its zone)
        dayOnly,   // a day without a time: midnight stands for the whole day
        utc,       // a video container's UTC time, converted to local time
        utcName,   // a file name whose digits are UTC (Pixel's "PXL_"), read as a wall clock
        period,    // a typed year or year and month (XMP "1962"): the middle stands for the whole of it
    };

    QDateTime date;
    QString source; // fixed label such as "XMP Sidecar"
    std::int64_t score = 0;
    Reading reading = Reading::wallClock;
    // A video container's running time in whole seconds (rounded up) where
    // the date came from the container and it states one; else 0. The date
    // choice allows a container dated at the end of a recording this late.
    std::int32_t clipSeconds = 0;
};

struct PlanRow {
    QUuid id = QUuid::createUuid();
    QString source;
    QString destination;
    QString action;
    QString resolvedDate;
    QString decision;
    QString cameraModel;
    // The date decision's log text ("chosen=...; candidates=[...]"), which the
    // file inspector reads with `decision`. Not written to the plan CSV.
    QString decisionLog;
};

// The outcome of the date decision for one file.
struct DecisionResult {
    QString finalDest;
    QString resolvedDateStr; // "yyyy-MM-dd HH:mm:ss"
    QString decision;
    QDateTime dateUsed;
    bool isStrongDate = false; // chosen score above 59
    QStringList meaningfulTail;
    std::optional<QString> sha256;
    ConflictPolicy conflictPolicy = ConflictPolicy::rename;
    QString decisionLog;
    QString cameraModel;
    // The "⚠ clock" line for the activity log when the chosen date lies after
    // the current time (the machine's clock may be behind); empty otherwise.
    QString clockNote;
};

// What the scan saw of a file: the run copies only the very file it listed,
// never another one put at its name since (a link, a replacement).
struct ScannedIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    bool known = false; // false: nothing was seen (the checks then rest on the name)
};

// One file of a run's list with the source folder the scan found it under.
struct TaggedFile {
    QString url;
    QString sourceRoot;
    ScannedIdentity scanned = {};
};

struct LibraryStats {
    std::int64_t totalFiles = 0;
    std::int64_t totalBytes = 0;
    QMap<QString, std::int64_t> byYear;
    QMap<QString, std::int64_t> byCamera;
    QMap<QString, std::int64_t> byExtension;
    QMap<QString, std::int64_t> dateSourceBreakdown;
    std::int64_t duplicateCount = 0;
    std::int64_t nearDupCount = 0;
};

struct IntegrityReport {
    QStringList unreadableFiles;
    QStringList noDateSignal;
    QStringList suspectedCorrupt; // file names only
    bool readOnlySource = false;
    bool insufficientSpace = false;
    std::int64_t totalScanned = 0;
    // Why nothing can be written at the destination (a read-only file system,
    // no permission); empty when it can be written.
    QString unwritableDestination;
};

struct MediaBreakdown {
    std::int64_t images = 0;
    std::int64_t videos = 0;
    std::int64_t other = 0;
};

// One group of exact duplicates: the copy to keep and the other copies.
struct DuplicateGroup {
    QString canonical;
    QStringList duplicates;
};

struct RunEstimate {
    // The files the run sorts; the sidecars that go with their photos are
    // counted apart (their bytes are in totalBytes).
    std::int64_t fileCount = 0;
    std::int64_t totalBytes = 0;
    double estimatedSeconds = 0;
    // A real run's destination that this account sorted into is gone (a
    // drive not connected): the run would sort nothing.
    bool destinationGone = false;
    std::int64_t sidecarCount = 0;
    // Sidecars a copy that strips all metadata does not carry (they stay
    // beside their photos); not among the files, their bytes not counted.
    std::int64_t heldBackSidecarCount = 0;
};
