#pragma once
// Everything one run owns while it executes on the worker: its inputs, the
// folder accesses it holds, and what the early stages hand to the later ones
// (the file list, the size map). Discarded when the run ends. Only the run's
// own thread touches the fields below.

#include "EngineUpdates.h"
#include "JobContext.h"
#include "Records.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class RunFolderLock;
class RunRoots;

struct SourceAccess {
    QString path;
    bool granted = false; // whether starting its folder access succeeded
};

class RunContext final : public JobContext
{
public:
    RunContext(std::shared_ptr<EngineLink> link, const QStringList &sources, const QString &dest,
               const Options &options, const QList<FolderRenameRule> &renameRules);
    ~RunContext() override;

    // Inputs, as given to startRun() (paths without trailing slashes).
    const QStringList sources;
    const QString dest;
    // The engine's rename rules when the run was started.
    const QList<FolderRenameRule> renameRules;
    // Files, and folders with everything under them, that the scan leaves
    // out; set before the run starts.
    QSet<QString> passOver;
    // The destination must already be a folder: the run refuses one that is
    // not there and never creates it (the watch's runs).
    bool destinationMustExist = false;

    // Started when the body begins; the run's elapsed time.
    QElapsedTimer clock;

    // Folder access (stage 1), released by releaseAccesses().
    QList<SourceAccess> sourceAccesses;
    bool destAccess = false;

    // The destination and source folders, open from before the journals
    // left by earlier runs are settled and the sources scanned: every file
    // act of the run goes through them (RunFolders.h). None before that.
    std::shared_ptr<const RunRoots> roots;
    // The lock the run holds on the destination for each file while it
    // makes the file's folder (DestinationLock.h), set up with `roots` by a
    // real run; none in a dry run.
    std::shared_ptr<const RunFolderLock> folderLock;

    // Scan results (stage 4).
    QHash<QString, qint64> sizeMap;   // path -> bytes of every file that passed the name filters
    QList<TaggedFile> files;          // the run's files in scan order
    MediaBreakdown kindCounts;        // of `files`
    // Move mode with moveSidecars: photo path -> the sidecar files that move
    // with it (sidecarsBesidePhotos()); handed to the loop.
    QHash<QString, QStringList> travellingSidecars;
    // Bytes of each file of `files`, by its index (-1: not known). Filled by
    // keepFileSizesOnly() once the integrity check no longer needs sizeMap,
    // which it empties: a number per file takes far less room than a map
    // keyed by the file's whole path.
    std::vector<qint64> fileSizes;
    void keepFileSizesOnly();
    // The bytes of file `index` of `files`, or -1.
    qint64 fileSize(qsizetype index) const
    {
        return index >= 0 && std::size_t(index) < fileSizes.size() ? fileSizes[std::size_t(index)] : -1;
    }

    // Files of this run that failed (see OrganizerEngine::failedCount());
    // mirrors the published count for the summary and the notification.
    qint64 failedFiles = 0;
    // Files the scan passed over (see OrganizerEngine::notSortedCount() and
    // leftOutCount()); mirror the published counts for the summary.
    qint64 notSortedFiles = 0;
    qint64 leftOutFiles = 0;
    // Why a dry run cannot put its reports in the destination ("the
    // destination folder … is not there"), found before its scan; empty
    // when it can.
    QString reportsNotWritable;
    // Files a watch's run left because they may still be written: the watch
    // sorts them once they hold still, so they are not failures.
    qint64 leftForLaterFiles = 0;
    // Counts one failed file and posts it to the published count; the plan
    // row of `source` (the file itself, or a sidecar that failed to follow its
    // photo) then reads FAILED. An empty `source` marks no row: the file
    // stands where it was put and only a later step of it failed.
    void noteFailedFile(const QString &source);
    // Counts one file passed over during the run (not the file the scan
    // listed any more) and posts it to the published not-sorted count.
    void noteNotSortedFile();
    // A source that may still be written, left where it is: in a watch's
    // run (destinationMustExist) counted as left for later, otherwise as a
    // failed file (noteFailedFile()).
    void noteBusyFile(const QString &source);
    // Posts the run's phase.
    void postPhase(RunPhase phase) const;

    // Stops every folder access that was started. Safe to call twice.
    void releaseAccesses();
    // Posts finishRun() with `bytes`, the elapsed time of `clock` and the
    // status `note`.
    void postFinish(bool cancelled, qint64 bytes, const QString &note = {}) const;

private:
    bool m_accessesReleased = false;
};
