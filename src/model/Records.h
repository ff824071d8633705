#pragma once
// The plain records that the model and the engine hand to each other, and the
// undo manifest, the one record of a run that is stored on disk.

#include "Options.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

struct UndoEntry {
    enum class OpType : std::uint8_t { copy, move };

    OpType op = OpType::copy;
    QString source;
    QString destination;
    std::optional<QString> sha256; // hash of the file at destination, when the run took one
    QDateTime timestamp;           // when the copy or move was complete

    QJsonObject toJson() const;
    static std::optional<UndoEntry> fromJson(const QJsonObject &object);
};

QString textValue(UndoEntry::OpType op);
std::optional<UndoEntry::OpType> opTypeFromText(const QString &text);

struct UndoManifest {
    QString runID;      // local "yyyy-MM-ddTHH:mm:ss"; text order is time order
    QString sourceRoot; // source folders joined with "|"
    QString destRoot;
    QList<UndoEntry> entries;

    QJsonObject toJson() const;
    // Pretty-printed with sorted keys, the layout written to disk.
    QByteArray toJsonBytes() const;
    // Nothing when any required key is missing, a value has the wrong JSON
    // type or an "op" is not one of the two case texts: the manifest is
    // unreadable as a whole.
    static std::optional<UndoManifest> fromJson(const QJsonObject &object);
    static std::optional<UndoManifest> fromJsonBytes(const QByteArray &data);
};

// ISO 8601 in UTC with whole seconds and Z ("2024-05-06T07:08:09Z").
QString iso8601UtcText(const QDateTime &dateTime);
// Reads an ISO 8601 date and time (with zone letter or offset); invalid when
// the text is not one.
QDateTime parseIso8601(const QString &text);

struct DateCandidate {
    // How the date was written where it was read. The date choice compares a
    // file name with a camera date to the minute unless the name holds a day
    // alone, and reads a video's UTC container time against the wall clock a
    // file name gives; nothing else looks at it, and it is never stored.
    enum class Reading : std::uint8_t {
        wallClock, // a date and time (a local wall-clock time, or an instant with its zone)
        dayOnly,   // a day without a time: midnight stands for the whole day
        utc,       // a video container's UTC time, converted to local time
    };

    QDateTime date;
    QString source; // fixed label such as "XMP Sidecar"
    std::int64_t score = 0;
    Reading reading = Reading::wallClock;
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

// One file of a run's list with the source folder the scan found it under.
struct TaggedFile {
    QString url;
    QString sourceRoot;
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
    std::int64_t fileCount = 0;
    std::int64_t totalBytes = 0;
    double estimatedSeconds = 0;
};
