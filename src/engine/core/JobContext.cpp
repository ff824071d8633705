/*
 * Carries one job's link to the engine: log lines and state updates go through the shared link,
 * cancel and abort only set atomic flags, and a mutex-guarded optional list can hold logged lines
 * so that releaseLog() writes a summary ahead of them.
 */
#include "JobContext.h"

#include "EngineLink.h"
#include "EngineUpdates.h"

JobContext::JobContext(std::shared_ptr<EngineLink> link, const Options &options)
    : m_options(options), m_link(std::move(link))
{
}

JobContext::~JobContext() = default;

void JobContext::abort()
{
    m_aborted.store(true, std::memory_order_release);
    // Setting the cancel flag too keeps isCancelled() true whenever isAborted() is.
    cancel();
}

void JobContext::log(const QString &line) const
{
    {
        QMutexLocker lock(&m_heldMutex);
        if (m_held) {
            m_held->append(line);
            return;
        }
    }
    m_link->appendLog(line);
}

void JobContext::holdLog() const
{
    QMutexLocker lock(&m_heldMutex);
    if (!m_held)
        m_held.emplace();
}

void JobContext::releaseLog(const QStringList &first) const
{
    // The lock stays held while writing, so a line another thread logs meanwhile waits and lands
    // after every held line, never among them.
    QMutexLocker lock(&m_heldMutex);
    for (const QString &line : first)
        m_link->appendLog(line);
    if (m_held) {
        for (const QString &line : std::as_const(*m_held))
            m_link->appendLog(line);
    }
    // Emptying the optional ends holding, so later lines go straight to the link.
    m_held.reset();
}

qsizetype JobContext::heldLines() const
{
    QMutexLocker lock(&m_heldMutex);
    return m_held ? m_held->size() : 0;
}

void JobContext::flushLog() const
{
    m_link->flushLog();
}

void JobContext::post(std::function<void(EngineUpdates &)> update) const
{
    m_link->post(std::move(update));
}

void JobContext::postStatus(const QString &text) const
{
    post([text](EngineUpdates &engine) { engine.setStatusText(text); });
}
