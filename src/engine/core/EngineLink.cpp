#include "EngineLink.h"

#include "EngineUpdates.h"

#include <QMetaObject>
#include <QObject>

void EngineLink::detach()
{
    QMutexLocker lock(&m_mutex);
    m_context = nullptr;
    m_updates = nullptr;
}

void EngineLink::appendLog(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    if (m_updates)
        m_updates->appendLog(line);
}

void EngineLink::flushLog()
{
    QMutexLocker lock(&m_mutex);
    if (m_updates)
        m_updates->flushLog();
}

void EngineLink::post(std::function<void(EngineUpdates &)> update)
{
    QMutexLocker lock(&m_mutex);
    if (!m_updates)
        return;
    EngineUpdates *updates = m_updates;
    // The engine is the context object: when it is destroyed, queued calls
    // addressed to it are discarded.
    QMetaObject::invokeMethod(
        m_context, [updates, update = std::move(update)] { update(*updates); }, Qt::QueuedConnection);
}
