#pragma once
// The working state of one run from the RAW+JPEG pairing to the end of the
// run. The pairing and the set-up fill the first part, the per-file loop
// the maps, the copy and move step of a real run the undo entries and the
// placed files, and the duplicate stages at the end read all of it. Owned by
// the run and touched only by the run's own thread.

#include "DateDecision.h"
#include "DestinationNames.h"
#include "PlacedFiles.h"
#include "ParallelExifBatches.h"
#include "PlannedName.h"
#include "RecordedSorts.h"
#include "Records.h"
#include "RunFolders.h"
#include "RunJournal.h"
#include "SourceDigests.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <atomic>
#include <memory>
#include <vector>

// One decided image under its perceptual hash.
struct PlannedImage {
    QString source;      // the file's path in its source folder
    QString destination; // its destination path after the collision guard
};

// What every placement of a real run checks, set before the loop and only
// read afterwards (also by the copy workers).
struct PlacementGuard {
    // The destination folder as the run found it at its start: its device
    // and inode (known false: not looked up, every placement goes ahead).
    QString destRoot;
    bool known = false;
    qint64 device = 0;
    qint64 inode = 0;
    // The destination and source folders, open since the run began: every
    // file act walks from these (nothing: opened for each file instead).
    std::shared_ptr<const RunRoots> roots;
    // The run's journal, when it could be made.
    RunJournal *journal = nullptr;
    // Move mode: a file whose records cannot be written is not moved.
    bool journalRequired = false;
    // The run's RunLoopState::readsStopped, raised by the first look that
    // finds the destination gone (also on a copy worker): nothing more will
    // be placed, so no further ExifTool read is started for the decisions.
    std::shared_ptr<std::atomic<bool>> readsStopped;

    // Whether the destination folder still is the one the run started with
    // (not removed, renamed away or unmounted, nothing else in its place).
    bool destinationStands() const;
};

struct RunLoopState {
    // ---- Pairing --------------------------------------------------------------
    // RAW source path -> the sidecar files of its group, in file-list order.
    // Empty when neither keepRawJpegPairs nor moveSidecars is on.
    QHash<QString, QStringList> sidecars;
    // RAW files with at least one JPEG twin (published as rawJpegPairs).
    qint64 rawJpegPairs = 0;

    // ---- Set-up ---------------------------------------------------------------
    // Started just after the "Total files: " line; the loop's estimate, the
    // throughput and the summary measure from it (ExifTool reads included).
    QElapsedTimer loopClock;
    // The undo manifest under construction: runID, sourceRoot and destRoot
    // are set before the loop; the copy and move step appends one entry to
    // manifest.entries (the run's undo entries) per file it put in place.
    UndoManifest manifest;
    // What every decision is given: the destination root, the ExifTool dates
    // and cameras, the rename rules taken before the loop, and the per-run
    // neighbour-year cache. Whoever moves a file away from a source folder or
    // creates one in it calls decisionContext.siblingYears->noteChanged(path).
    DecisionContext decisionContext;
    // The ExifTool reads while they are under way (see runLoopSetUp()), and
    // the number of files they read.
    std::unique_ptr<ExifReadAhead> exifReads;
    qint64 exifTotal = 0;
    // While they are: the chunk that reads each file of the list (by its
    // index; -1 for a file not read) and each RAW+JPEG twin (by its path).
    std::vector<qint32> exifChunkOfFile;
    QHash<QString, qint32> exifChunkOfTwin;
    // Once the reads have ended, the readings of the files before this index
    // of the list have been dropped (see forgetExifReadings()), and the maps
    // held this many entries when they were last made smaller.
    qsizetype exifForgottenBefore = 0;
    qsizetype exifEntriesAtSqueeze = 0;
    // The paths of the list's files before this index have been let go (see
    // releaseFinishedPaths() in the loop).
    qsizetype pathsReleasedBefore = 0;

    // ---- Per-file loop --------------------------------------------------------
    qint64 fileCount = 0;      // files in the run's list
    qint64 filesProcessed = 0; // files the loop finished (before a cancel)
    // Files put in place, copied or moved (in a dry run: decided files not
    // skipped); counted where a file is put in place, published with the
    // progress and at the end of the run.
    qint64 placedCount = 0;
    qint64 bytesReached = 0;   // sizes of every file the loop reached
    bool cancelled = false;    // the loop stopped on a cancel before its end
    LibraryStats stats;        // counted per decided file
    // Collision guard: the keys (destinationNames.key()) of every destination
    // path planned so far in this run, and of every other name the run
    // creates beside them (converted JPEGs, sidecar copies), each held as 16
    // bytes of its digest rather than its whole text.
    QSet<PlannedName> plannedDestinations;
    // How the destination's file system compares names; probed once per run.
    NameFolding destinationNames;
    bool isPlanned(const QString &path) const
    {
        return plannedDestinations.contains(PlannedName::of(destinationNames.key(path)));
    }
    void reserve(const QString &path) { plannedDestinations.insert(PlannedName::of(destinationNames.key(path))); }
    // Source SHA-256 -> destination paths of the decided files with it and
    // their chosen dates, in loop order (filled in dry runs too), through
    // noteSourceDigest().
    SourceDigests sourceDigests;
    // Records that the decided file planned for `destination` has the source
    // SHA-256 `hexDigest` (64 hex digits, as sha256OfFile() gives them) and
    // the chosen date `date`.
    void noteSourceDigest(const QString &hexDigest, const QString &destination, const QDateTime &date = {})
    {
        // Files are hashed all or none, so the first digest sizes the store
        // for the whole list.
        if (sourceDigests.isEmpty())
            sourceDigests.reserve(fileCount);
        sourceDigests.add(hexDigest, destination, date);
    }

    // Perceptual hash -> the decided images with it, in loop order.
    QMap<std::uint64_t, QList<PlannedImage>> perceptualHashPaths;
    // Destination path -> the chosen date of the file planned there, where
    // it was not given with the file's digest (the loop gives each date with
    // its digest); the exact-duplicate step takes these over those.
    QHash<QString, QDateTime> destinationDates;

    // With moveSidecars: photo path -> the sidecar files beside it (same
    // folder, same base name, or its whole name for an XMP) that are moved
    // or copied with it under its new name. The set holds every such
    // sidecar, which the loop does not sort on its own.
    QHash<QString, QStringList> travellingSidecars;
    QSet<QString> sidecarsWithPhotos;
    // Files not placed because the name they would take already holds their
    // bytes, or this account's records of the destination name their copy.
    qint64 alreadySorted = 0;
    // Where this account's earlier runs put copies in the destination, by
    // source digest (read once before the loop).
    RecordedSorts recordedSorts;

    // ---- Copy and move (real runs) ----------------------------------------------
    // The run's journal beside the destination (real runs, when it could be
    // made): every entry and temporary copy is written to it as it happens.
    std::unique_ptr<RunJournal> journal;
    PlacementGuard placement;
    // Set when the run must place no further file (the destination is gone,
    // the undo journal of a move cannot be written): why, in a few words
    // ("the destination is gone"). The loop stops at its next file.
    QString stopReason;
    // Raised once the run has stopped (stopReason set): the ExifTool reads
    // that have not started yet are not started. Shared with the reads'
    // threads.
    std::shared_ptr<std::atomic<bool>> readsStopped = std::make_shared<std::atomic<bool>>(false);
    // Folders made for files that were then not placed; those still empty
    // are removed when the loop ends.
    QStringList foldersToPrune;
    // Whether the warning of a journal that failed in copy mode was written.
    bool journalWarned = false;
    // The files this run put in place with the SHA-256 each was placed with
    // (none when no digest was taken): exactly the files this run placed, so
    // the duplicate actions touch nothing else.
    PlacedFiles placedFiles;
    // This run's verification failures; mirrors the published counter so
    // the end of the run need not read it back.
    qint64 verifyFailures = 0;
    // Copies whose metadata strip did not happen (also failed files).
    qint64 stripFailures = 0;

    // ---- Duplicate stages -------------------------------------------------------
    // The duplicate destination paths this run published; mirrors the
    // published set for the summary.
    QSet<QString> duplicateDestPaths;
};
