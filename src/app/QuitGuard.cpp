#include "QuitGuard.h"

#include "ExifDateShift.h"
#include "OrganizerEngine.h"
#include "Theme.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

struct Question {
    QString title;
    QString message;
    QString confirm;
};

Question runQuestion()
{
    return {QStringLiteral("Stop the Run and Quit?"),
            QStringLiteral("A run is in progress. It stops after the current file; the files already sorted stay "
                           "where they are and are recorded in the undo manifest."),
            QStringLiteral("Stop and Quit")};
}

Question undoQuestion()
{
    return {QStringLiteral("Quit When Finished?"),
            QStringLiteral("An undo is in progress and cannot stop part-way. Brindell quits as soon as it has "
                           "finished."),
            QStringLiteral("Quit When Finished")};
}

Question shiftQuestion()
{
    return {QStringLiteral("Stop the Date Shift and Quit?"),
            QStringLiteral("A date shift is in progress. It stops after the current photo; the next time you open "
                           "Date Correction it offers to finish the rest."),
            QStringLiteral("Stop and Quit")};
}

} // namespace

QuitGuard::QuitGuard(OrganizerEngine *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_dateShiftRunning(&ExifDateShift::isRunning)
{
    m_poll.setInterval(dateShiftPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        withdrawQuestionIfIdle();
        quitIfIdle();
    });
    connect(m_engine, &OrganizerEngine::isRunningChanged, this, [this](bool running) {
        if (!running)
            withdrawQuestionIfIdle();
        if (!m_quitting)
            return;
        // A watched folder may start a run while a date shift is waited for.
        if (running && m_engine->activeJobKind() == OrganizerEngine::JobKind::run)
            m_engine->cancelRun();
        if (!running)
            quitIfIdle();
    });
}

bool QuitGuard::isBusy() const
{
    return m_engine->isRunning() || m_engine->hasActiveJob() || (m_dateShiftRunning && m_dateShiftRunning());
}

bool QuitGuard::mayClose(QWidget *window)
{
    if (m_quitting)
        return !isBusy();
    if (!isBusy())
        return true;
    if (!m_question)
        ask(window);
    return false;
}

void QuitGuard::ask(QWidget *window)
{
    const bool run = m_engine->activeJobKind() == OrganizerEngine::JobKind::run;
    const bool undo = m_engine->activeJobKind() == OrganizerEngine::JobKind::undo;
    const Question text = run ? runQuestion() : undo ? undoQuestion() : shiftQuestion();
    auto *box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(text.title);
    box->setText(text.title);
    box->setInformativeText(text.message);
    box->setTextFormat(Qt::PlainText);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *confirm = box->addButton(text.confirm, QMessageBox::DestructiveRole);
    confirm->setStyleSheet(QStringLiteral("color:%1;").arg(Theme::error().name()));
    // Return and Esc both keep the application open.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, confirm] {
        if (box->clickedButton() == confirm)
            quitWhenIdle();
    });
    m_question = box;
    box->open();
    // A date shift announces no end: ask it again until the question goes.
    if (m_dateShiftRunning && m_dateShiftRunning())
        m_poll.start();
}

void QuitGuard::withdrawQuestionIfIdle()
{
    // The work the question is about has ended on its own: nothing is left to
    // stop, so the question goes (as Cancel) and the window stays.
    if (m_question && !m_quitting && !isBusy()) {
        m_question->reject();
        m_question = nullptr;
    }
    if (!m_question && !m_quitting)
        m_poll.stop();
}

void QuitGuard::quitWhenIdle()
{
    if (!m_quitting) {
        m_quitting = true;
        if (m_engine->activeJobKind() == OrganizerEngine::JobKind::run)
            m_engine->cancelRun();
        // A date shift keeps a record of the photos it has done, so it can stop
        // after the current one and be finished later.
        if (m_dateShiftRunning && m_dateShiftRunning())
            ExifDateShift::stopAfterCurrentFile();
        m_poll.start();
    }
    quitIfIdle();
}

void QuitGuard::quitIfIdle()
{
    if (!m_quitting || m_ended || isBusy())
        return;
    m_ended = true;
    m_poll.stop();
    emit quitting();
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}
