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

class QWidget;

namespace ControlHold {

// Holds `widget` and all beneath it. A widget disabled on its own, a window
// and a widget held already are left as they are.
void hold(QWidget *widget);
// Ends the hold of `widget`, if any.
void release(QWidget *widget);
bool isHeld(const QWidget *widget);
// Whether `widget` is enabled, or disabled by nothing but a hold.
bool looksEnabled(const QWidget *widget);

} // namespace ControlHold
