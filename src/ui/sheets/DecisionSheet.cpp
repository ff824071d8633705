#include "DecisionSheet.h"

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
    m_finished = true;
    QDialog::reject();
    emitDecision();
}
