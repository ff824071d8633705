#pragma once
// A sheet whose every way out is one decision signal: a control calls
// finish(), which closes the sheet once (later presses are ignored) and then
// emits the decision, so the owner sees finished() before it. Esc and closing
// the window finish with emitCancel(). Return presses nothing.

#include "Sheet.h"

#include <functional>

class QAbstractButton;

class DecisionSheet : public Sheet
{
    Q_OBJECT
public:
    explicit DecisionSheet(QWidget *parent);

    void reject() override;

protected:
    // What Esc, "✕" and closing the window emit.
    virtual void emitCancel() = 0;
    // Closes the sheet and emits the decision; does nothing once finished.
    void finish(const std::function<void()> &emitDecision);
    // A click on `button` finishes the sheet with `emitDecision`.
    void finishWhenClicked(QAbstractButton *button, std::function<void()> emitDecision);

private:
    bool m_finished = false;
};
