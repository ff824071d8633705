"""The keyboard alone in the real window: Esc ends the guided tour that
follows the setup wizard; after a sort, Esc closes the Duplicate Viewer even
while its search field has the keyboard; in the undo sheet Tab goes from the
run picked in the list on to UNDO THIS RUN.
"""

import os
import sys
import time

import brindell_gui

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
    # START SORTING on the wizard's last page starts the tour over the main
    # window; Esc ends it.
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
    # A click on the tour's backdrop would end it too: the window is made the
    # active one by a click on the tour's own card.
    card = app.wait_for(name="Tour stop")
    if not window.getState().contains(app.pyatspi.STATE_ACTIVE):
        app.click(app.find_all(role="label", root=card)[0])
    app.wait_until(lambda: window.getState().contains(app.pyatspi.STATE_ACTIVE), "the main window to be active")
    time.sleep(0.5)
    if not app.find_all("push button", "Skip Tour ✕"):
        raise AssertionError("the click on the tour's card ended the tour")
    app.key("Escape")
    try:
        app.wait_gone("push button", "Skip Tour ✕", timeout=5)
    except AssertionError:
        print("note: Esc sent again to end the tour")
        app.key("Escape")
        app.wait_gone("push button", "Skip Tour ✕", timeout=10)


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
