#pragma once
// Holds the controls of a part of a window still while something lies over
// them (the guided tour over the main window). A held widget is disabled with
// everything beneath it, so nothing reaches its controls: no click, no key, no
// shortcut and no press, toggle or focus action of an assistive tool. Yet it
// keeps its look: while held, the disabled colours of its palette are its
// active ones (taken again whenever its palette or the application's
// changes), and painted controls ask looksEnabled() rather than isEnabled()
// how to look. Escaping it are only a field's text and what is in sight: an
// assistive tool can set the text of a disabled line edit (its owner takes
// such a change back), move a disabled scroll bar and select rows of a
// disabled list.
//
// Releasing gives the widget back its own enabled state and palette. What lies
// beneath keeps its own state through the hold: a control disabled on its
// own stays disabled, and one enabled or disabled meanwhile is as it was
// last set. Main thread only.

#include <QList>
#include <QPointer>
#include <QWidget>

namespace ControlHold {

// Holds `widget` and all beneath it. A widget disabled on its own, a window
// and a widget held already are left as they are.
void hold(QWidget *widget);
// Ends the hold of `widget`, if any.
void release(QWidget *widget);
bool isHeld(const QWidget *widget);
// Whether `widget` is enabled, or disabled by nothing but a hold.
bool looksEnabled(const QWidget *widget);

// Holds the window a dialog is modal to, while the dialog is up: every
// part of that window but the ones the dialog hangs from (the dialog is a
// window of its own; the parts it hangs from are held part by part below
// them), so that nothing behind the dialog can be pressed, also by an
// assistive tool, which modality alone does not keep out. Releasing gives
// the parts back and the focus to the control of that window that had it.
class WindowHold
{
public:
    WindowHold() = default;
    WindowHold(const WindowHold &) = delete;
    WindowHold &operator=(const WindowHold &) = delete;
    ~WindowHold() { release(); }

    // Holds the window of `dialog`'s parent; nothing when it has none or
    // this hold holds something already.
    void hold(QWidget *dialog);
    void release();
    bool isHolding() const { return !m_held.isEmpty(); }

private:
    QList<QPointer<QWidget>> m_held;
    QPointer<QWidget> m_focus;
};

// Keeps the window of `dialog`'s parent held (WindowHold) for as long as
// `dialog` is shown: a question asked over a sheet holds the sheet.
void holdWhileShown(QWidget *dialog);

} // namespace ControlHold
