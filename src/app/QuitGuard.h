#pragma once
// Keeps the application from ending in the middle of work. Work is a run or
// an undo of the engine, or a date shift of the date correction tool.
//
// - Closing the main window while work is under way asks first: a
//   window-modal question with "Cancel" and a confirming button. Confirmed,
//   the application quits as soon as the work has ended (quitWhenIdle()).
// - quitWhenIdle(), also what a request to end the process (SIGTERM, SIGHUP,
//   SIGINT) does, without asking: a run is cancelled as CANCEL does, so it
//   finishes the file it is on, removes or places its temporary copy and
//   saves its undo manifest; a date shift stops after the photo it is on
//   (its record keeps the rest); an undo, which cannot stop part-way, is
//   waited for. Then every window is closed and the event loop ends.
//   Meanwhile further closes are ignored.
// With no work under way a close goes through and a quit happens at once.
// When the work ends on its own while the question is up, the question is
// withdrawn (as Cancel): the window stays open.
//
// Main thread only.

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class OrganizerEngine;
class QWidget;

class QuitGuard : public QObject
{
    Q_OBJECT
public:
    explicit QuitGuard(OrganizerEngine *engine, QObject *parent = nullptr);

    // Whether `window` may close now: true when no work is under way.
    // Otherwise false, and the question is put over `window` unless it is
    // already up or a quit is already waiting.
    bool mayClose(QWidget *window);
    // Ends the application once no work is under way (at once when none is),
    // cancelling a run first.
    void quitWhenIdle();

    bool isBusy() const;
    // Whether a quit waits for work to end.
    bool isQuitting() const { return m_quitting; }
    // The open question, if any.
    QMessageBox *question() const { return m_question; }

    // Whether a date shift is running. The tool announces no end, so the
    // guard asks again every `dateShiftPollMs` while it waits.
    using WorkProbe = std::function<bool()>;
    void setDateShiftProbe(WorkProbe probe) { m_dateShiftRunning = std::move(probe); }
    static constexpr int dateShiftPollMs = 200;

signals:
    // The application is about to end its event loop.
    void quitting();

private:
    void ask(QWidget *window);
    void quitIfIdle();
    void withdrawQuestionIfIdle();

    OrganizerEngine *m_engine;
    WorkProbe m_dateShiftRunning;
    QPointer<QMessageBox> m_question;
    QTimer m_poll;
    bool m_quitting = false;
    bool m_ended = false;
};
