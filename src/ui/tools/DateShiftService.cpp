/*
 * Keeps the application's one date shift on the GUI side. start() claims the ExifDateShift guard,
 * runs the shift on a single-thread worker pool and posts each progress and the final report back
 * to the service's thread, where it keeps the last progress, the current request and the last
 * request that shifted photos. Record checks and forgetting run on the same worker, so they wait
 * behind a running shift, while photo counts get a pool of their own. At quit, a running shift is
 * told to stop after its current photo, and the quit waits until the guard is released.
 */
#include "DateShiftService.h"

#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent>

#include <atomic>

namespace {

// Only ever set to true, at quit. Walk threads read it through isQuitting(), so it is atomic.
std::atomic<bool> g_quitting{false};

// Runs `call` on the service's (GUI) thread, unless the service is gone.
template<typename Call>
void post(const QPointer<DateShiftService> &service, Call call)
{
    // The call is queued to the service's thread, so progress and results reach the signals on the
    // GUI thread whichever thread posts them.
    if (DateShiftService *target = service.data())
        QMetaObject::invokeMethod(target, std::move(call), Qt::QueuedConnection);
}

} // namespace

DateShiftService *DateShiftService::instance()
{
    // A QPointer, so a service deleted with the application object is made again on the next call
    // instead of being left dangling.
    static QPointer<DateShiftService> service;
    if (!service)
        service = new DateShiftService(QCoreApplication::instance());
    return service;
}

DateShiftService::DateShiftService(QObject *parent)
    : QObject(parent)
{
    // One thread, so a shift, a record check and a forget run one after another and never
    // together. The two threads for walks let a count run while a shift holds the worker.
    m_worker.setMaxThreadCount(1);
    m_walks.setMaxThreadCount(2);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &DateShiftService::finishAtQuit);
}

bool DateShiftService::isQuitting()
{
    return g_quitting.load();
}

bool DateShiftService::isRunning() const
{
    return ExifDateShift::isRunning();
}

bool DateShiftService::start(const ExifDateShift::Request &request, ExifDateShift::Runner runner)
{
    // The guard is claimed here on the GUI thread, so a second start() fails at once instead of
    // queuing behind the first on the worker.
    if (!ExifDateShift::claimGuard())
        return false;
    m_lastProgress = {};
    m_current = request;
    emit started();
    QPointer<DateShiftService> self(this);
    (void)QtConcurrent::run(&m_worker, [self, request, runner = std::move(runner)] {
        auto report = [self](const ExifDateShift::Progress &p) {
            post(self, [self, p] {
                self->m_lastProgress = p;
                emit self->progress(p);
            });
        };
        const ExifDateShift::Report result = ExifDateShift::runClaimed(request, runner, report);
        // Released on the worker before the report is posted, so isRunning() is already false when
        // finished() arrives and a new shift may start.
        ExifDateShift::releaseGuard();
        post(self, [self, result] {
            self->m_current.reset();
            // Only a shift that updated at least one photo is remembered, so a shift that changed
            // nothing does not block the same request.
            if (result.counts.updated > 0)
                self->m_lastApplied = ExifDateShift::Request{result.targets, result.totalHours};
            emit self->finished(result);
        });
    });
    return true;
}

bool DateShiftService::wasAppliedLast(const ExifDateShift::Request &request) const
{
    return m_lastApplied && m_lastApplied->totalHours == request.totalHours
        && ExifDateShift::sameTargets(m_lastApplied->targets, request.targets);
}

void DateShiftService::inspectRecord()
{
    QPointer<DateShiftService> self(this);
    (void)QtConcurrent::run(&m_worker, [self] {
        const ExifDateShift::RecordCheck check = ExifDateShift::inspectRecord();
        post(self, [self, check] { emit self->recordInspected(check); });
    });
}

void DateShiftService::forgetRecord()
{
    QPointer<DateShiftService> self(this);
    (void)QtConcurrent::run(&m_worker, [self] {
        QString error;
        const bool ok = ExifDateShift::forgetRecord(&error);
        post(self, [self, ok, error] { emit self->forgotten(ok, error); });
    });
}

void DateShiftService::runWalk(std::function<void()> work)
{
    (void)QtConcurrent::run(&m_walks, std::move(work));
}

void DateShiftService::finishAtQuit()
{
    g_quitting.store(true);
    if (!ExifDateShift::isRunning())
        return;
    // The photo in ExifTool's hands is finished (ExifTool's own time limit
    // bounds the wait); the record keeps the photos after it.
    ExifDateShift::stopAfterCurrentFile();
    // -1 waits without a limit: the quit is held until the worker releases the guard.
    ExifDateShift::waitUntilIdle(-1);
}
