// Ending the application in the middle of work. Closing the main window
// during a run asks first; "Cancel" keeps everything as it was, the
// confirming button cancels the run and quits only once the run has finished
// the file it is on. An undo is waited for, never cancelled; a date shift
// is asked to stop after its current photo and waited for. A SIGTERM to the launched application does what the confirmed
// close does, without asking.

#include "EngineTestAccess.h"
#include "ExifDateShift.h"
#include "OrganizerEngine.h"
#include "PhotoOrganizerApp.h"
#include "QuitGuard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>

namespace {

// A job of the real engine at work: it ends only when released, also after
// it was cancelled, as a run finishes the file it is on.
class WorkingJob
{
public:
    WorkingJob(OrganizerEngine &engine, OrganizerEngine::JobKind kind)
        : m_context(EngineTestAccess::jobContext(engine))
    {
        auto release = m_release;
        m_started = engine.startJob(kind, m_context, [release] {
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    }
    ~WorkingJob() { release(); }

    bool started() const { return m_started; }
    bool cancelled() const { return m_context->isCancelled(); }
    void release() { m_release->store(true); }

private:
    std::shared_ptr<JobContext> m_context;
    std::shared_ptr<std::atomic<bool>> m_release = std::make_shared<std::atomic<bool>>(false);
    bool m_started = false;
};

QAbstractButton *buttonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class TestQuitGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void closeWithoutWorkGoesThrough();
    void closeDuringRunAsksFirst_data();
    void closeDuringRunAsksFirst();
    void workThatCannotStopIsWaitedFor_data();
    void workThatCannotStopIsWaitedFor();
    void terminationSignalStopsTheRunAndQuits();
    void questionGoesWhenTheWorkEndsOnItsOwn_data();
    void questionGoesWhenTheWorkEndsOnItsOwn();
};

void TestQuitGuard::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

void TestQuitGuard::cleanup()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        widget->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestQuitGuard::closeWithoutWorkGoesThrough()
{
    PhotoOrganizerApp app;
    QPointer<QWidget> window = app.openMainWindow();
    QSignalSpy quitting(app.quitGuard(), &QuitGuard::quitting);
    QVERIFY(window->close());
    QVERIFY(!app.quitGuard()->question());
    QCOMPARE(quitting.count(), 0);
}

void TestQuitGuard::closeDuringRunAsksFirst_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("Cancel keeps the run") << false;
    QTest::newRow("Stop and Quit") << true;
}

void TestQuitGuard::closeDuringRunAsksFirst()
{
    QFETCH(bool, confirm);
    PhotoOrganizerApp app;
    QPointer<QWidget> window = app.openMainWindow();
    QuitGuard *guard = app.quitGuard();
    QSignalSpy quitting(guard, &QuitGuard::quitting);
    WorkingJob run(*app.engine(), OrganizerEngine::JobKind::run);
    QVERIFY(run.started());

    QVERIFY(!window->close());
    QPointer<QMessageBox> question = guard->question();
    QVERIFY(question && question->isVisible());
    QCOMPARE(question->windowModality(), Qt::WindowModal);
    QCOMPARE(question->parentWidget(), window.data());
    QVERIFY(buttonNamed(question, QStringLiteral("Cancel")));
    QAbstractButton *stop = buttonNamed(question, QStringLiteral("Stop and Quit"));
    QVERIFY(stop);
    // A second close while the question is up asks nothing more.
    QVERIFY(!window->close());
    QCOMPARE(guard->question(), question.data());

    if (!confirm) {
        buttonNamed(question, QStringLiteral("Cancel"))->click();
        QTest::qWait(2 * QuitGuard::dateShiftPollMs);
        QVERIFY(window->isVisible());
        QVERIFY(!run.cancelled());
        QVERIFY(app.engine()->isRunning());
        QCOMPARE(quitting.count(), 0);
        return;
    }
    stop->click();
    QTRY_VERIFY(run.cancelled());
    QTRY_COMPARE(app.engine()->statusText(), QStringLiteral("Cancelling..."));
    // The run is still on its current file: nothing ends yet, and closing
    // again neither closes nor asks.
    QTest::qWait(2 * QuitGuard::dateShiftPollMs);
    QCOMPARE(quitting.count(), 0);
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    QVERIFY(!guard->question());
    run.release();
    QTRY_COMPARE(quitting.count(), 1);
    QTRY_VERIFY(!window || !window->isVisible());
}

void TestQuitGuard::workThatCannotStopIsWaitedFor_data()
{
    QTest::addColumn<bool>("undo"); // else a date shift
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("confirm");
    QTest::newRow("undo") << true << QStringLiteral("An undo is in progress") << QStringLiteral("Quit When Finished");
    QTest::newRow("date shift") << false << QStringLiteral("A date shift is in progress")
                                << QStringLiteral("Stop and Quit");
}

void TestQuitGuard::workThatCannotStopIsWaitedFor()
{
    QFETCH(bool, undo);
    QFETCH(QString, message);
    QFETCH(QString, confirm);
    PhotoOrganizerApp app;
    QPointer<QWidget> window = app.openMainWindow();
    QuitGuard *guard = app.quitGuard();
    QSignalSpy quitting(guard, &QuitGuard::quitting);
    std::atomic<bool> shifting{!undo};
    guard->setDateShiftProbe([&shifting] { return shifting.load(); });
    std::optional<WorkingJob> undoJob;
    if (undo)
        undoJob.emplace(*app.engine(), OrganizerEngine::JobKind::undo);

    QVERIFY(!window->close());
    QVERIFY(guard->question());
    QVERIFY2(guard->question()->informativeText().startsWith(message), qPrintable(guard->question()->informativeText()));
    buttonNamed(guard->question(), confirm)->click();
    // A date shift is asked to stop after the photo it is on; an undo is not.
    QCOMPARE(ExifDateShift::stopRequested(), !undo);
    QTest::qWait(3 * QuitGuard::dateShiftPollMs);
    QCOMPARE(quitting.count(), 0);
    QVERIFY(window->isVisible());
    if (undoJob) {
        QVERIFY(!undoJob->cancelled());
        undoJob->release();
    } else {
        shifting = false;
    }
    QTRY_COMPARE(quitting.count(), 1);
}

void TestQuitGuard::terminationSignalStopsTheRunAndQuits()
{
    PhotoOrganizerApp app;
    app.launch();
    QSignalSpy quitting(app.quitGuard(), &QuitGuard::quitting);
    WorkingJob run(*app.engine(), OrganizerEngine::JobKind::run);
    QVERIFY(run.started());
    ::raise(SIGTERM);
    QTRY_VERIFY(run.cancelled());
    QVERIFY(!app.quitGuard()->question());
    QTest::qWait(2 * QuitGuard::dateShiftPollMs);
    QCOMPARE(quitting.count(), 0);
    run.release();
    QTRY_COMPARE(quitting.count(), 1);
}

void TestQuitGuard::questionGoesWhenTheWorkEndsOnItsOwn_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("run") << "run";
    QTest::newRow("undo") << "undo";
    QTest::newRow("date shift") << "shift";
}

// The question asks whether to stop work; once that work has ended by
// itself there is nothing left to stop: the question goes, the window stays
// and nothing quits.
void TestQuitGuard::questionGoesWhenTheWorkEndsOnItsOwn()
{
    QFETCH(QString, work);
    PhotoOrganizerApp app;
    QPointer<QWidget> window = app.openMainWindow();
    QuitGuard *guard = app.quitGuard();
    QSignalSpy quitting(guard, &QuitGuard::quitting);
    std::atomic<bool> shifting{work == QLatin1String("shift")};
    guard->setDateShiftProbe([&shifting] { return shifting.load(); });
    std::optional<WorkingJob> job;
    if (work == QLatin1String("run"))
        job.emplace(*app.engine(), OrganizerEngine::JobKind::run);
    else if (work == QLatin1String("undo"))
        job.emplace(*app.engine(), OrganizerEngine::JobKind::undo);

    QVERIFY(!window->close());
    QPointer<QMessageBox> question = guard->question();
    QVERIFY(question && question->isVisible());
    if (job)
        job->release();
    else
        shifting = false;
    QTRY_VERIFY(!question || !question->isVisible());
    QVERIFY(!guard->question());
    QVERIFY(window->isVisible());
    QCOMPARE(quitting.count(), 0);
    QVERIFY(!guard->isQuitting());
    // With the work over, a close goes through.
    QVERIFY(window->close());
}

QTEST_MAIN(TestQuitGuard)
#include "tst_quitguard.moc"
