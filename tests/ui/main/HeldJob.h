#pragma once
// Keeps the real engine running for as long as a test needs: a job that
// posts the given updates and then waits until released (or destroyed).

#include "EngineTestAccess.h"
#include "JobContext.h"
#include "OrganizerEngine.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

class HeldJob
{
public:
    HeldJob(OrganizerEngine &engine, std::function<void(JobContext &)> updates = {})
        : m_engine(engine)
    {
        auto context = EngineTestAccess::jobContext(engine);
        auto release = m_release;
        auto arrived = std::make_shared<std::atomic<bool>>(false);
        const bool started = engine.startJob(OrganizerEngine::JobKind::run, context,
                                             [context, release, arrived, updates] {
                                                 if (updates)
                                                     updates(*context);
                                                 // Posted last, so it arrives after every update.
                                                 context->post([arrived](EngineUpdates &) { *arrived = true; });
                                                 while (!release->load() && !context->isCancelled())
                                                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                             });
        Q_ASSERT(started);
        // Let the posted updates arrive.
        QTRY_VERIFY(arrived->load());
    }
    ~HeldJob() { release(); }

    // Lets the job end and waits until the engine has published its end.
    void release()
    {
        if (m_release->exchange(true))
            return;
        QTRY_VERIFY_WITH_TIMEOUT(!m_engine.isRunning(), 5000);
    }

private:
    OrganizerEngine &m_engine;
    std::shared_ptr<std::atomic<bool>> m_release = std::make_shared<std::atomic<bool>>(false);
};
