#pragma once
// The context of one job on the engine's worker thread (a run or an undo):
// its own copy of the options, its cancel flag and the way back to the
// engine. A job never touches a published field; it posts each change with
// post() and writes log lines with log(). Everything here may be called from
// any thread.

#include "Options.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class EngineLink;
class EngineUpdates;

class JobContext
{
public:
    // `link` is the engine's handle for its jobs (the engine makes the
    // contexts of its runs and undos).
    JobContext(std::shared_ptr<EngineLink> link, const Options &options);
    virtual ~JobContext();
    JobContext(const JobContext &) = delete;
    JobContext &operator=(const JobContext &) = delete;

    // The job's own copy; it never changes during the job.
    const Options &options() const { return m_options; }

    // Set by cancelRun() (and when the engine goes away). A run tests it only
    // at its cancellation points.
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }
    // Set only when the engine goes away (the application quits): long stages
    // that otherwise run to their end (the scan, a large copy) stop at the
    // next safe point. Implies isCancelled().
    bool isAborted() const { return m_aborted.load(std::memory_order_acquire); }
    void cancel() { m_cancelled.store(true, std::memory_order_release); }
    void abort();

    // The engine's appendLog() and flushLog(). While lines are held (see
    // holdLog()), log() keeps them, in order, instead of writing them.
    void log(const QString &line) const;
    void flushLog() const;
    // Holds every line logged from now on until releaseLog(), which writes
    // `first` and then the held lines: a stage that sums up work still under
    // way can put its lines before those of the steps that ran meanwhile.
    void holdLog() const;
    void releaseLog(const QStringList &first) const;
    // How many lines are held.
    qsizetype heldLines() const;

    // Runs `update` on the GUI thread with the engine's update interface,
    // after every update posted before it. Does not wait; dropped once the
    // engine is gone.
    void post(std::function<void(EngineUpdates &)> update) const;
    // post() of setStatusText().
    void postStatus(const QString &text) const;

private:
    const Options m_options;
    std::shared_ptr<EngineLink> m_link;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_aborted{false};
    mutable QMutex m_heldMutex;
    // Guarded by m_heldMutex: the held lines, when lines are held.
    mutable std::optional<QStringList> m_held;
};
