/*
 * Routes every exit of a decision sheet through finish(), which latches m_finished, closes the
 * dialog, then runs the decision callback.
 */
#include "DecisionSheet.h"

#include <QAbstractButton>

DecisionSheet::DecisionSheet(QWidget *parent)
    : Sheet(parent)
{
}

void DecisionSheet::reject()
{
    finish([this] { emitCancel(); });
}

void DecisionSheet::finish(const std::function<void()> &emitDecision)
{
    if (m_finished)
        return;
    // The flag is set before anything else, so a re-entrant click during the emission returns at
    // once.
    m_finished = true;
    QDialog::reject();
    emitDecision();
}

void DecisionSheet::finishWhenClicked(QAbstractButton *button, std::function<void()> emitDecision)
{
    connect(button, &QAbstractButton::clicked, this,
            [this, emitDecision = std::move(emitDecision)] { finish(emitDecision); });
}
