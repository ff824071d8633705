"""The keyboard alone in the real window: the guided tour that follows the
setup wizard holds the keyboard (focus starts on "Next →", Tab and Shift+Tab
go round its three buttons, Space and Return press them, nothing behind its
backdrop changes, not even by a screen reader's own press) and Esc ends it; after a sort, Esc closes the Duplicate Viewer even
while its search field has the keyboard; in the undo sheet Tab goes from the
run picked in the list on to UNDO THIS RUN.
"""

import os
import sys
import time

import brindell_gui

# Pictures of the real window go beside the widget tests' pictures.
SCREENSHOTS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(sys.argv[1]))), "screenshots")

PHOTOS = {
    "IMG_0001.jpg": "2019:05:14 10:11:12",
    "IMG_0002.jpg": "2021:12:31 23:59:00",
}


def main(app_path):
    with brindell_gui.card_and_destination(PHOTOS) as (source, dest):
        # A copy of the first photo under another name: one duplicate group.
        with open(os.path.join(source, "IMG_0001.jpg"), "rb") as f:
            data = f.read()
        with open(os.path.join(source, "IMG_0001 copy.jpg"), "wb") as out:
            out.write(data)
        # The wizard opens with the folders already chosen.
        settings = brindell_gui.run_settings(source, dest, has_completed_wizard=False, opt_dryRun=False)
        with brindell_gui.session(app_path, settings) as app:
            tour(app)
            duplicate_viewer(app)
            undo_sheet(app)
    print("1 passed, 0 failed")


def tour(app):
    window = app.wait_for(name="Photo Organizer")
    wizard = app.wait_for_dialog_with("push button", "Skip Setup")
    for _ in range(10):
        if app.find_all("push button", "START SORTING", root=wizard):
            break
        app.press("push button", "Next →", root=wizard)
        time.sleep(1)
    app.press("push button", "START SORTING", root=wizard)
    app.wait_until(lambda: not app.dialogs(), "the wizard to close")
    app.wait_for("push button", "Skip Tour ✕")
    # The keys go through the X server to its focus window. With no window
    # manager the window asks for the focus as the wizard closes, stamped
    # with the time of the last X event it saw; the server ignores a request
    # older than the wizard's going, and the wizard was driven through the
    # accessibility bus, not by X events. So the window is always given the
    # focus by a click, stamped now, on the card's text (which the tour
    # passes over), even when it counts itself active already; the tour's
    # keyboard then starts on "Next →" all the same.
    card = app.wait_for(name="Tour stop")
    app.click(app.find_all(role="label", root=card)[0])
    app.wait_until(lambda: window.getState().contains(app.pyatspi.STATE_ACTIVE), "the main window to be active")
    settings = app.settings_text()

    def focus_on(name):
        # Waits until the tour's button `name` holds the keyboard.
        button = app.wait_for("push button", name)
        app.wait_until(lambda: app.has_focus(button), "the keyboard on " + name, timeout=10)

    def stop(number):
        app.wait_for("label", "%d of 6" % number, root=card)

    focus_on("Next →")
    stop(1)
    app.screenshot(os.path.join(SCREENSHOTS, "UITourOverlay_real.png"), window)
    app.key("Return")
    stop(2)
    focus_on("Next →")
    for name in ("← Back", "Skip Tour ✕", "Next →"):
        app.key("Tab")
        focus_on(name)
    for name in ("Skip Tour ✕", "← Back"):
        app.key("Tab", shift=True)
        focus_on(name)
    app.key("space")
    stop(1)
    # "← Back" went with the first stop: the keyboard is on "Next →".
    focus_on("Next →")
    app.key("Tab")
    focus_on("Skip Tour ✕")
    app.key("Tab")
    focus_on("Next →")
    app.key("space")
    stop(2)

    # Focus asked for by a screen reader for controls behind the backdrop
    # stays on the tour, and keys change nothing there: Ctrl+R would start a
    # dry run.
    for name in ("Clear all", "Sort Photos"):
        behind = app.find_all("push button", name)
        if not behind:
            raise AssertionError("no %r behind the tour" % name)
        behind[0].queryComponent().grabFocus()
        app.key("r", control=True)
        focus_on("Next →")
    stop(2)
    if app.dialogs():
        raise AssertionError("a key behind the tour opened a sheet")
    if app.settings_text() != settings:
        raise AssertionError("keys during the tour changed the settings:\n%s\n---\n%s" % (settings, app.settings_text()))

    # A screen reader's own press of "Clear all" behind the backdrop, past
    # the keyboard the tour holds, is refused: the sources stay.
    clear_all = app.find_all("push button", "Clear all")[0]
    action = clear_all.queryAction()
    if action.nActions or app.is_enabled(clear_all):
        raise AssertionError("\"Clear all\" offers its press behind the tour")
    try:
        pressed = action.doAction(0)
    except Exception:  # the application answers that there is no such action
        pressed = False
    if pressed:
        raise AssertionError("\"Clear all\" took a press behind the tour")
    stop(2)
    app.key("Escape")
    app.wait_gone("push button", "Skip Tour ✕", timeout=10)
    if app.settings_text() != settings:
        raise AssertionError("the tour's end or a press behind it changed the settings")
    # Once the tour has ended the window's controls act again.
    app.wait_until(lambda: app.is_enabled(clear_all), "\"Clear all\" to act again after the tour")


def duplicate_viewer(app):
    # After a sort that met a duplicate, Esc closes the viewer while its
    # search field holds the keyboard.
    app.sort_now()
    app.wait_for(name="Status: DONE", timeout=60)
    dupes = [b for b in app.find_all(role="push button") if b.name.startswith("DUPES")]
    if len(dupes) != 1:
        raise AssertionError("no single DUPES button: %r" % [b.name for b in dupes])
    app.wait_until(lambda: app.is_enabled(dupes[0]), "DUPES to be enabled after a run with a duplicate")
    dupes[0].queryAction().doAction(0)
    viewer = app.wait_for_dialog_with("text", "Search duplicate groups")
    search = app.wait_for("text", "Search duplicate groups", root=viewer)
    app.make_active(viewer, "the Duplicate Viewer")
    app.click(search)
    app.wait_until(lambda: app.has_focus(search), "the search field to take the keyboard")
    app.escape(viewer, "the Duplicate Viewer")


def undo_sheet(app):
    # The run picked with the mouse, then Tab: UNDO THIS RUN.
    app.press("push button", "UNDO")
    sheet = app.wait_for_dialog_with("push button", "CANCEL")
    app.make_active(sheet, "the undo sheet")
    rows = [n for n in app.find_all(role="push button", root=sheet) if " ops, " in n.name]
    if len(rows) != 1:
        raise AssertionError("the undo sheet lists %d runs" % len(rows))
    app.click(rows[0])
    undo = app.wait_for("push button", "UNDO THIS RUN", root=sheet)
    run = [n for n in app.find_all(role="push button", root=sheet) if " ops, " in n.name][0]
    app.wait_until(lambda: app.has_focus(run), "the picked run to hold the keyboard")
    app.key("Tab")
    app.wait_until(lambda: app.has_focus(undo), "Tab to reach UNDO THIS RUN", timeout=5)
    time.sleep(0.5)
    if not app.dialogs():
        raise AssertionError("Tab closed the undo sheet")


if __name__ == "__main__":
    main(sys.argv[1])
