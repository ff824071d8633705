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
    cancel();
}

void JobContext::log(const QString &line) const
{
    m_link->appendLog(line);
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
