#pragma once
// Presents the sheets and overlays that hang on the window's flags. When a
// flag turns on, the builder registered for it makes the sheet anew and opens
// it modal to the window (a dialog) or shows it (an overlay); when the sheet
// finishes or goes away, the flag is cleared; when the flag is cleared
// elsewhere, the open sheet is finished (a dialog, without going through its
// reject()) or closed (an overlay). A flag with no builder stays raised
// and presents nothing until one is registered; a builder that returns null
// clears its flag. Every sheet is deleted when it closes. GUI thread only.

#include "WindowState.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class SheetPresenter : public QObject
{
    Q_OBJECT
public:
    // Builds the sheet for a flag; `window` is the parent to give it.
    using Builder = std::function<QWidget *(QWidget *window)>;

    // Sheets are parented to `window`.
    SheetPresenter(WindowState *state, QWidget *window, QObject *parent = nullptr);

    // Registers (or replaces) the builder of a flag. When the flag is already
    // raised, its sheet is presented at once.
    void setBuilder(WindowState::Flag flag, Builder builder);
    // The open sheet of a flag, or null.
    QWidget *openSheet(WindowState::Flag flag) const { return m_open.value(flag); }

signals:
    // A sheet was built and opened.
    void sheetOpened(WindowState::Flag flag, QWidget *sheet);

private:
    void follow(WindowState::Flag flag, bool on);
    void present(WindowState::Flag flag);

    WindowState *m_state;
    QPointer<QWidget> m_window;
    QHash<WindowState::Flag, Builder> m_builders;
    QHash<WindowState::Flag, QPointer<QWidget>> m_open;
};
