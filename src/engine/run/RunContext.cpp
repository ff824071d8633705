/*
 * Holds one run's inputs and counters. Its note and post methods mirror each counted file into the
 * published counts through EngineUpdates. releaseAccesses() stops the folder accesses once,
 * whether it is called by the run or by the destructor. keepFileSizesOnly() swaps the path-keyed
 * size map for a per-index vector once the map is no longer needed.
 */
#include "RunContext.h"

#include "EngineUpdates.h"
#include "ScopedAccess.h"

RunContext::RunContext(std::shared_ptr<EngineLink> link, const QStringList &sources, const QString &dest,
                       const Options &options, const QList<FolderRenameRule> &renameRules)
    : JobContext(std::move(link), options), sources(sources), dest(dest), renameRules(renameRules)
{
}

RunContext::~RunContext()
{
    // Releases accesses even when the run ended without doing so itself.
    releaseAccesses();
}

void RunContext::releaseAccesses()
{
    if (m_accessesReleased)
        return;
    m_accessesReleased = true;
    for (const SourceAccess &access : std::as_const(sourceAccesses)) {
        // Only accesses that were granted are stopped.
        if (access.granted)
            ScopedAccess::stop(access.path);
    }
    if (destAccess)
        ScopedAccess::stop(dest);
}

void RunContext::postFinish(bool cancelled, qint64 bytes, const QString &note) const
{
    // The elapsed time is in seconds, and 0 when the clock was never started.
    const double elapsed = clock.isValid() ? double(clock.nsecsElapsed()) / 1e9 : 0.0;
    post([=](EngineUpdates &engine) { engine.finishRun(cancelled, bytes, elapsed, note); });
}

void RunContext::noteFailedFile(const QString &source)
{
    ++failedFiles;
    post([source](EngineUpdates &engine) {
        engine.addFailedCount(1);
        if (!source.isEmpty())
            engine.markPreviewRowFailed(source);
    });
}

void RunContext::noteBusyFile(const QString &source)
{
    // A watch's run counts a busy file as left for later, not as failed.
    if (destinationMustExist)
        ++leftForLaterFiles;
    else
        noteFailedFile(source);
}

void RunContext::noteNotSortedFile()
{
    ++notSortedFiles;
    post([](EngineUpdates &engine) { engine.addNotSortedCount(1); });
}

void RunContext::postPhase(RunPhase phase) const
{
    post([phase](EngineUpdates &engine) { engine.setRunPhase(phase); });
}

void RunContext::keepFileSizesOnly()
{
    // Files missing from sizeMap keep -1, which fileSize() reports as unknown.
    fileSizes.assign(std::size_t(files.size()), -1);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const auto size = sizeMap.constFind(files.at(i).url);
        if (size != sizeMap.cend())
            fileSizes[std::size_t(i)] = size.value();
    }
    // Assigning an empty map frees it; fileSize() then serves every lookup by index.
    sizeMap = {};
}
