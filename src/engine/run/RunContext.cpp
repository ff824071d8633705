#include "RunContext.h"

#include "OrganizerEngine.h"
#include "ScopedAccess.h"

RunContext::RunContext(OrganizerEngine &engine, const QStringList &sources, const QString &dest,
                       const Options &options, const QList<FolderRenameRule> &renameRules)
    : JobContext(engine, options), sources(sources), dest(dest), renameRules(renameRules)
{
}

RunContext::~RunContext()
{
    releaseAccesses();
}

void RunContext::releaseAccesses()
{
    if (m_accessesReleased)
        return;
    m_accessesReleased = true;
    for (const SourceAccess &access : std::as_const(sourceAccesses)) {
        if (access.granted)
            ScopedAccess::stop(access.path);
    }
    if (destAccess)
        ScopedAccess::stop(dest);
}

void RunContext::postFinish(bool cancelled, qint64 bytes) const
{
    const double elapsed = clock.isValid() ? double(clock.nsecsElapsed()) / 1e9 : 0.0;
    post([=](OrganizerEngine &engine) { engine.finishRun(cancelled, bytes, elapsed); });
}

void RunContext::noteFailedFile()
{
    ++failedFiles;
    post([](OrganizerEngine &engine) { engine.addFailedCount(1); });
}

void RunContext::postPhase(OrganizerEngine::RunPhase phase) const
{
    post([phase](OrganizerEngine &engine) { engine.setRunPhase(phase); });
}
