"""The real windows on a 900 by 600 screen, driven as a screen reader would:
the main window and the pop-out plan window open within the screen, the plan
window's search field and FILTER button on it; a year of the filter panel,
pressed through its accessible action, narrows the rows and reads checked;
the File Inspector's CAMERA and LOCATION tabs, pressed the same way, are the
one tab that reads checked.
"""

import os
import sys
import time

import brindell_gui

PHOTOS = {
    "IMG_0001.jpg": "2019:05:14 10:11:12",
    "IMG_0002.jpg": "2021:12:31 23:59:00",
}
SCREEN = (900, 600)


def main(app_path):
    with brindell_gui.card_and_destination(PHOTOS) as (source, dest):
        with brindell_gui.session(app_path, brindell_gui.run_settings(source, dest),
                                  screen="%dx%d" % SCREEN) as app:
            window = app.wait_for(name="Photo Organizer")
            on_screen(app, window, "the main window")
            dry_run(app, dest)
            plan = pop_out(app)
            filter_by_year(app, plan)
            inspector_tabs(app, plan)
    print("1 passed, 0 failed")


def extents(app, node):
    box = node.queryComponent().getExtents(app.pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def on_screen(app, node, what):
    x, y, width, height = extents(app, node)
    if x < 0 or y < 0 or x + width > SCREEN[0] or y + height > SCREEN[1]:
        raise AssertionError("%s lies at %d,%d %dx%d, off the %dx%d screen"
                             % (what, x, y, width, height, SCREEN[0], SCREEN[1]))


def dry_run(app, dest):
    app.press("push button", "Dry Run — Preview")
    sheet = app.wait_for_dialog_with("push button", "RUN DRY RUN")
    app.press("push button", "RUN DRY RUN", root=sheet)
    app.wait_gone("push button", "RUN DRY RUN")
    plan = os.path.join(dest, "_preview_plan.csv")
    app.wait_until(lambda: os.path.exists(plan), "the plan CSV to be written", timeout=60)
    app.wait_for(name="Status: DONE", timeout=60)


def pop_out(app):
    app.press("push button", "POP OUT")
    windows = []

    def opened():
        top = [app.accessible.getChildAtIndex(i) for i in range(app.accessible.childCount)]
        windows[:] = [w for w in top if w is not None and w.name == "File Plan Preview"
                      and w.getState().contains(app.pyatspi.STATE_SHOWING)]
        return bool(windows)
    app.wait_until(opened, "the pop-out plan window")
    plan = windows[0]
    app.wait_for(name="Planned files", root=plan)
    # The window may still be taking its place: wait until it is on the screen.
    deadline = time.time() + brindell_gui.HANG_GUARD_S  # a guard against a hang, not a limit
    while True:
        try:
            on_screen(app, plan, "the plan window")
            break
        except AssertionError:
            if time.time() > deadline:
                raise
            time.sleep(0.3)
    search = [n for n in app.find_all(role="text", root=plan)]
    if not search:
        raise AssertionError("the plan window shows no search field")
    on_screen(app, search[0], "the plan window's search field")
    on_screen(app, app.wait_for("push button", "FILTER", root=plan), "the FILTER button")
    return plan


def title_count(app, plan):
    counts = [n.name for n in app.find_all(role="label", root=plan) if n.name.startswith("· ")]
    return counts[0] if counts else None


def filter_by_year(app, plan):
    app.press("push button", "FILTER", root=plan)
    year = app.wait_for("check box", "2019", root=plan)
    if year.getState().contains(app.pyatspi.STATE_CHECKED):
        raise AssertionError("2019 reads checked before any press")
    year.queryAction().doAction(0)
    app.wait_until(lambda: title_count(app, plan) == "· 1 of 2",
                   "the rows to narrow to 2019 (the title reads %r)" % title_count(app, plan), timeout=10)
    app.wait_until(lambda: app.find_all("check box", "2019", root=plan)[0].getState()
                   .contains(app.pyatspi.STATE_CHECKED), "2019 to read checked", timeout=10)
    app.find_all("check box", "2019", root=plan)[0].queryAction().doAction(0)
    app.wait_until(lambda: title_count(app, plan) == "· 2 of 2", "the rows to come back", timeout=10)


def inspector_tabs(app, plan):
    rows = app.wait_for(name="Planned files", root=plan)
    app.make_active(plan, "the plan window")
    for _ in range(30):
        if app.has_focus(rows):
            break
        app.key("Tab")
        time.sleep(0.3)
    if not app.has_focus(rows):
        raise AssertionError("Tab never reached the plan window's rows")
    app.key("Return")
    inspector = app.wait_for_dialog_with("push button", "SHOW IN FILE MANAGER", timeout=20)
    tabs = ("WHY THIS DATE", "CAMERA", "LOCATION")

    def checked():
        return [name for name in tabs
                if app.find_all("page tab", name, root=inspector)[0].getState()
                .contains(app.pyatspi.STATE_CHECKED)]
    for name in ("CAMERA", "LOCATION", "CAMERA"):
        app.wait_for("page tab", name, root=inspector).queryAction().doAction(0)
        app.wait_until(lambda: checked() == [name], "only %s to read checked (now %r)" % (name, checked()),
                       timeout=10)
    app.escape(inspector, "the File Inspector")


if __name__ == "__main__":
    main(sys.argv[1])
