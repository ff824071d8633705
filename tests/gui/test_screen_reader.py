"""What a screen reader meets in the real window after a dry run: the log's
ALL / ERRORS / MOVED tabs pressed through their accessible action change what
the log shows, and only the chosen tab reads checked; the help sheet's topic
text can be read; in the pop-out plan window Return on the row the keyboard
stands on opens the File Inspector.
"""

import os
import sys
import time

import brindell_gui

PHOTOS = {
    "IMG_0001.jpg": "2019:05:14 10:11:12",
    "IMG_0002.jpg": "2021:12:31 23:59:00",
}
TABS = ("ALL", "ERRORS", "MOVED")


def main(app_path):
    with brindell_gui.card_and_destination(PHOTOS) as (source, dest):
        with brindell_gui.session(app_path, brindell_gui.run_settings(source, dest)) as app:
            app.wait_for(name="Photo Organizer")
            dry_run(app, dest)
            log_tabs(app)
            help_text(app)
            plan_window(app)
    print("1 passed, 0 failed")


def dry_run(app, dest):
    app.press("push button", "Dry Run — Preview")
    sheet = app.wait_for_dialog_with("push button", "RUN DRY RUN")
    app.press("push button", "RUN DRY RUN", root=sheet)
    app.wait_gone("push button", "RUN DRY RUN")
    plan = os.path.join(dest, "_preview_plan.csv")
    app.wait_until(lambda: os.path.exists(plan), "the plan CSV to be written", timeout=60)
    app.wait_for(name="Status: DONE", timeout=60)


def tab(app, name):
    found = app.find_all("page tab", name)
    if len(found) != 1:
        raise AssertionError("%d log tabs named %r" % (len(found), name))
    return found[0]


def checked_tabs(app):
    return [name for name in TABS
            if tab(app, name).getState().contains(app.pyatspi.STATE_CHECKED)]


def log_rows(app):
    logs = app.find_all(name="Activity log")
    if not logs:
        return 0
    return len(app.find_all(role="list item", root=logs[0]))


def log_tabs(app):
    app.wait_until(lambda: log_rows(app) > 0, "the dry run's lines in the log")
    everything = log_rows(app)
    if checked_tabs(app) != ["ALL"]:
        raise AssertionError("before any press the checked tabs are %r" % checked_tabs(app))
    # A dry run that went well has no error lines: ERRORS shows none.
    for name, shows in (("ERRORS", lambda n: n < everything), ("MOVED", lambda n: n > 0),
                        ("ALL", lambda n: n == everything), ("ALL", lambda n: n == everything)):
        node = tab(app, name)
        action = node.queryAction()
        action.doAction(0)
        app.wait_until(lambda: checked_tabs(app) == [name],
                       "only %s to read checked (now %r)" % (name, checked_tabs(app)), timeout=10)
        app.wait_until(lambda: shows(log_rows(app)),
                       "the log to follow the %s tab (%d of %d rows)" % (name, log_rows(app), everything),
                       timeout=10)


def help_text(app):
    app.press("push button", "Open help")
    sheet = app.wait_for_dialog_with("text", None)
    # The first topic is shown; its text is what a screen reader reads.
    def readable():
        return [n for n in app.find_all(role="label", root=sheet)
                if n.name.startswith("ExifTool is a free, open-source command-line tool")]
    app.wait_until(readable, "the help topic's text to be readable")
    if app.find_all(name="Topic text", root=sheet):
        raise AssertionError("a label still reads only 'Topic text'")
    app.escape(sheet, "the help sheet")


def plan_window(app):
    app.press("push button", "POP OUT")
    windows = []

    def opened():
        # The application's top-level windows are its direct children.
        top = [app.accessible.getChildAtIndex(i) for i in range(app.accessible.childCount)]
        windows[:] = [w for w in top if w is not None and w.name == "File Plan Preview"
                      and w.getState().contains(app.pyatspi.STATE_SHOWING)]
        return bool(windows)
    app.wait_until(opened, "the pop-out plan window")
    window = windows[0]
    rows = app.wait_for(name="Planned files", root=window)
    app.make_active(window, "the plan window")
    # Tab through the window until the rows hold the keyboard.
    for _ in range(30):
        if app.has_focus(rows):
            break
        app.key("Tab")
        time.sleep(0.3)
    if not app.has_focus(rows):
        raise AssertionError("Tab never reached the plan window's rows")
    app.key("Return")
    inspector = app.wait_for_dialog_with("push button", "SHOW IN FILE MANAGER", timeout=20)
    if not app.find_all(role="label", name="FILE INSPECTOR", root=inspector):
        raise AssertionError("Return opened something other than the File Inspector")
    app.escape(inspector, "the File Inspector")


if __name__ == "__main__":
    main(sys.argv[1])
