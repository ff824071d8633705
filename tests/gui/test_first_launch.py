"""First launch: the setup wizard comes up over the main window; its MOVE
card chooses move mode (stored at once, and marked as chosen); Skip Setup
closes it and, once the guided tour that follows has ended, leaves the main
window ready, and the choice is kept, so the next launch goes straight to the
main window."""

import sys
import time

import brindell_gui


def main(app_path):
    # No settings at all: a first launch.
    with brindell_gui.session(app_path) as app:
        app.wait_for(name="Photo Organizer")
        wizard = app.wait_for_dialog_with("push button", "Skip Setup")
        if wizard.name != "Welcome to Brindell":
            raise AssertionError("the first dialog is %r, not the setup wizard" % wizard.name)
        # "Copy or move?": the MOVE card is a choice that writes the mode.
        # (the sources and destination pages offer "Skip →" while nothing is chosen)
        for advance, title in (("Next →", "Where are your photos?"),
                               ("Skip →", "Where should the organised photos go?"), ("Skip →", "Copy or move?")):
            app.press("push button", advance, root=wizard)
            app.wait_for(name=title, root=wizard)
        copy = app.wait_for("radio button", "COPY (Recommended for first time)", root=wizard)
        if not copy.getState().contains(app.pyatspi.STATE_CHECKED):
            raise AssertionError("COPY is not the chosen mode at first")
        app.press("radio button", "MOVE (For experienced users)", root=wizard)
        app.wait_until(lambda: "opt_moveOriginals=true" in app.settings_text(), "move mode to be stored")
        app.wait_until(lambda: app.wait_for("radio button", "MOVE (For experienced users)", root=wizard)
                       .getState().contains(app.pyatspi.STATE_CHECKED), "the MOVE card to be marked")
        app.press("push button", "Skip Setup", root=wizard)
        app.wait_until(lambda: not app.dialogs(), "the wizard to close")
        # The guided tour follows; the window's controls wait behind it
        # until it ends.
        app.press("push button", "Skip Tour ✕")
        app.wait_gone("push button", "Skip Tour ✕", timeout=10)

        # The main window is ready: nothing to sort yet, a source can be added.
        add = app.wait_for("push button", "Add source folder")
        if not app.is_enabled(add):
            raise AssertionError("Add source folder is disabled after the wizard")
        if app.is_enabled(app.wait_for("push button", "Sort Photos")):
            raise AssertionError("Sort Photos is enabled with no source")
        app.wait_for(name="Status: READY", timeout=5)
        app.wait_until(lambda: "has_completed_wizard=true" in app.settings_text(),
                       "the skipped wizard to be stored")

        # The next launch goes straight to the main window.
        app.relaunch()
        app.wait_for(name="Photo Organizer")
        time.sleep(2)
        if app.dialogs():
            raise AssertionError("the wizard came back after it was skipped: %r" % [d.name for d in app.dialogs()])
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main(sys.argv[1])
