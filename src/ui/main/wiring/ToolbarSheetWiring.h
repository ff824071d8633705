#pragma once
// The sheets the toolbar and "Undo Last Run" open: the duplicate viewer over
// the engine, the library statistics (a copy of the engine's statistics as
// they are when it opens), the watch-folder sheet over the window's watch
// monitor, and the undo sheet. Each is built anew when its flag rises; each
// one's close controls lower the flag.
//
// The undo sheet lists the manifests of the destination (as the destination
// setting names it; with no destination, the list it found last time) beside
// any the user imports. UNDO THIS RUN closes it and hands exactly the chosen
// manifest to the engine's undo, which refuses while a run or another undo is
// active and checks every entry itself. Each time the sheet has read the
// destination, what runs and undos killed there left half-done is handed to
// the engine to remove (OrganizerEngine::settleKilledLeftovers()), as an undo
// of a run would remove it, whatever runs the destination lists.

struct WindowContext;

void registerToolbarSheets(const WindowContext &context);
