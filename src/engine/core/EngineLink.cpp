#include "EngineLink.h"

#include "OrganizerEngine.h"

#include <QMetaObject>

void EngineLink::detach()
{
    QMutexLocker lock(&m_mutex);
    m_engine = nullptr;
}

void EngineLink::appendLog(const QString &line)
{
    QMutexLocker lock(&m_mutex);
    if (m_engine)
        m_engine->appendLog(line);
}

void EngineLink::flushLog()
{
    QMutexLocker lock(&m_mutex);
    if (m_engine)
        m_engine->flushLog();
}

void EngineLink::post(std::function<void(OrganizerEngine &)> update)
{
    QMutexLocker lock(&m_mutex);
    if (!m_engine)
        return;
    OrganizerEngine *engine = m_engine;
    // The engine is the context object: when it is destroyed, queued calls
    // addressed to it are discarded.
    QMetaObject::invokeMethod(
        engine, [engine, update = std::move(update)] { update(*engine); }, Qt::QueuedConnection);
}
