#pragma once
// A worker's handle on the engine. Jobs hold it instead of the engine itself:
// it may outlive the engine, and once the engine has detached it every call
// does nothing. Thread-safe.

#include <QMutex>
#include <QString>

#include <functional>

class EngineUpdates;
class QObject;

class EngineLink
{
public:
    // `updates` is the engine's update interface and `context` the engine
    // itself, on whose (GUI) thread posted updates run.
    EngineLink(QObject *context, EngineUpdates *updates) : m_context(context), m_updates(updates) {}

    // Called by the engine's destructor; afterwards nothing reaches it.
    void detach();

    void appendLog(const QString &line);
    void flushLog();
    // Queues `update` to run on the engine's (GUI) thread. Updates run in the
    // order in which they were posted; an update still queued when the engine
    // is destroyed is dropped.
    void post(std::function<void(EngineUpdates &)> update);

private:
    QMutex m_mutex;
    // Protected by m_mutex; held while the engine is used, so the engine
    // cannot be destroyed in the middle of a call. Both null once detached.
    QObject *m_context;
    EngineUpdates *m_updates;
};
