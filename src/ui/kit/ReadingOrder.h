#pragma once
// Tab in reading order. Qt's focus chain follows the order in which widgets
// were made or moved into their windows, so rows rebuilt later and panels
// made out of order send Tab across the window; a window that overrides
// focusNextPrevChild() can move focus along tabStops() instead, which
// follows what the user sees: top to bottom, and left to right along a line.

#include <QList>

class QWidget;

namespace ReadingOrder {

// The widgets under `root` that Tab can reach now (shown, enabled, taking
// focus by Tab), in reading order. Widgets whose vertical extents overlap
// stand on one line.
QList<QWidget *> tabStops(QWidget *root);

// Moves focus from the focus widget to the next (or, with `next` false, the
// previous) of `stops`, wrapping around; from a widget that is none of them,
// to the first (or last). Every scroll area around the widget that gets the
// focus scrolls it into sight. False when `stops` is empty.
bool moveFocus(const QList<QWidget *> &stops, bool next);

} // namespace ReadingOrder
