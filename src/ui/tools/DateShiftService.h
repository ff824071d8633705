#pragma once
// The application's one date shift, seen from the GUI thread: it starts a
// shift on its own worker thread, looks at and forgets the record of an
// unfinished shift there, counts photos on a second pool, and tells every
// open date correction sheet what the shift does (so a sheet opened again
// during a shift shows it). When the application quits during a shift, the
// photo being shifted is finished and the shift stops there; its record
// keeps the rest for the next opening of the sheet.
//
// Made on first use, owned by the application object. GUI thread only;
// the signals come on the GUI thread.

#include "ExifDateShift.h"
#include "ExifDateShiftRecord.h"

#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

class DateShiftService : public QObject
{
    Q_OBJECT
public:
    static DateShiftService *instance();

    // Claims the guard and starts the shift; false, with nothing started,
    // while another shift holds the guard.
    bool start(const ExifDateShift::Request &request, ExifDateShift::Runner runner);
    // Whether a shift holds the guard.
    bool isRunning() const;
    // What the shift started here and not yet ended was asked to do.
    std::optional<ExifDateShift::Request> currentRequest() const { return m_current; }
    // The last progress of the running shift (empty before its first photo).
    ExifDateShift::Progress lastProgress() const { return m_lastProgress; }
    // The last shift that ended having shifted photos, while the application
    // runs: pressing it again would shift the same photos twice.
    std::optional<ExifDateShift::Request> lastApplied() const { return m_lastApplied; }
    // Whether `request` is that shift (same folders, same amount).
    bool wasAppliedLast(const ExifDateShift::Request &request) const;

    // Looks at the record on the worker; answers with recordInspected().
    void inspectRecord();
    // Gives up an unfinished shift on the worker; answers with forgotten().
    void forgetRecord();
    // Runs `work` on the pool for walks that only read (the photo count).
    void runWalk(std::function<void()> work);
    // True once the application is quitting: walks end early. Any thread.
    static bool isQuitting();

signals:
    void started();
    void progress(const ExifDateShift::Progress &progress);
    void finished(const ExifDateShift::Report &report);
    void recordInspected(const ExifDateShift::RecordCheck &check);
    void forgotten(bool ok, const QString &error);

private:
    explicit DateShiftService(QObject *parent);
    // At quit: finishes the photo being shifted and stops the shift there.
    void finishAtQuit();

    QThreadPool m_worker; // one thread: shifts, record looks and forgetting, in turn
    QThreadPool m_walks;  // photo counts
    ExifDateShift::Progress m_lastProgress;
    std::optional<ExifDateShift::Request> m_current;
    std::optional<ExifDateShift::Request> m_lastApplied;
};
