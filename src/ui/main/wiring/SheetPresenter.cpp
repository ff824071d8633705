#include "SheetPresenter.h"

#include <QDialog>

SheetPresenter::SheetPresenter(WindowState *state, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_window(window)
{
    connect(state, &WindowState::flagChanged, this, &SheetPresenter::follow);
}

void SheetPresenter::setBuilder(WindowState::Flag flag, Builder builder)
{
    m_builders.insert(flag, std::move(builder));
    if (m_state->flag(flag))
        present(flag);
}

void SheetPresenter::follow(WindowState::Flag flag, bool on)
{
    if (on) {
        present(flag);
    } else if (QWidget *sheet = m_open.take(flag)) {
        // A dialog is finished directly: several sheets answer reject() (Esc)
        // with a signal of their own and leave the closing to the window.
        if (auto *dialog = qobject_cast<QDialog *>(sheet))
            dialog->done(QDialog::Rejected);
        else
            sheet->close();
    }
}

void SheetPresenter::present(WindowState::Flag flag)
{
    if (m_open.value(flag) || !m_builders.contains(flag) || !m_window)
        return;
    QWidget *sheet = m_builders.value(flag)(m_window);
    if (!sheet) {
        m_state->setFlag(flag, false);
        return;
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_open.insert(flag, sheet);
    QPointer<QWidget> guard(sheet);
    const auto closed = [this, flag, guard] {
        // A sheet closed because its flag was cleared leaves the flag alone.
        if (m_open.value(flag) != guard && guard)
            return;
        m_open.remove(flag);
        m_state->setFlag(flag, false);
    };
    if (auto *dialog = qobject_cast<QDialog *>(sheet)) {
        connect(dialog, &QDialog::finished, this, closed);
        dialog->open();
    } else {
        connect(sheet, &QObject::destroyed, this, closed);
        sheet->show();
        sheet->raise();
    }
    emit sheetOpened(flag, sheet);
}
