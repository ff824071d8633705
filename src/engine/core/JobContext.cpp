#include "JobContext.h"

#include "EngineLink.h"
#include "OrganizerEngine.h"

JobContext::JobContext(OrganizerEngine &engine, const Options &options)
    : m_options(options), m_link(engine.link())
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

void JobContext::post(std::function<void(OrganizerEngine &)> update) const
{
    m_link->post(std::move(update));
}

void JobContext::postStatus(const QString &text) const
{
    post([text](OrganizerEngine &engine) { engine.setStatusText(text); });
}
