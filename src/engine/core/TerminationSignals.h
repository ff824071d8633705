#pragma once
// Turns the requests to end the process (SIGTERM, SIGHUP and SIGINT) into a
// Qt signal delivered by the event loop of the thread that made the object,
// so that the program can stop its work in order instead of dying at once.
//
// The handler only writes the signal's number into a pipe (the one thing a
// handler may safely do); a QSocketNotifier reads it on the event loop, and
// nothing of Qt ever runs inside the handler. A second request of the same
// kind after the first one ends the process as it would without the handler,
// so someone who insists is never kept waiting.
//
// One object per process at a time; a second stays inert (isInstalled()
// false). Destroying it puts the signals back to their default action.

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up, or another
    // object already holds them.
    bool isInstalled() const { return m_installed; }

    // Whether a request to end arrived since the object that holds the
    // handlers was made. Set by the handler itself, so work that waits on a
    // thread of its own (a lock another job holds) ends its wait at once,
    // whatever the event loop is doing. Any thread.
    static bool requested();

signals:
    // One request to end, with its signal number, in the order received.
    void received(int signalNumber);

private:
    void drain();

    bool m_installed = false;
    QSocketNotifier *m_notifier = nullptr;
};
