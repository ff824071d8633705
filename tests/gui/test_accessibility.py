"""Every control of the main window and of the sheets it opens can be found
and worked by a screen reader: a role, a name, and for switches and tabs
whether they are on (see a11y_audit.py for the rules)."""

import sys
import time

import a11y_audit
import brindell_gui

# The controls of the main window that open a sheet; each sheet is closed
# again with Esc.
SHEETS = [
    "Dry Run — Preview",
    "Sort Photos",
    "Open help",
    "Version 4.6, open the changelog",
    "UNDO",
    "WATCH",
]


def main(app_path):
    with brindell_gui.card_and_destination({"IMG_0001.jpg": "2019:05:14 10:11:12"}) as (source, dest):
        failures = run(app_path, brindell_gui.run_settings(source, dest))
    if failures:
        print("\n".join(failures))
        raise SystemExit("%d controls cannot be used with a screen reader" % len(failures))
    print("1 passed, 0 failed")


def audit(app, root, what, failures):
    found = a11y_audit.problems(app, root)
    if found:
        print("--- %s" % what)
        a11y_audit.dump(app, root)
        print("\n".join(found))
    failures.extend("%s: %s" % (what, line) for line in found)


def run(app_path, settings):
    failures = []
    with brindell_gui.session(app_path, settings) as app:
        window = app.wait_for(name="Photo Organizer")
        app.wait_for("push button", "Remove card", timeout=10)
        audit(app, window, "main window", failures)
        app.press("page tab", "ADVANCED")
        app.wait_until(lambda: app.find_all("page tab", "ADVANCED")[0].getState().contains(app.pyatspi.STATE_SELECTED),
                       "the ADVANCED tab to be the chosen one")
        audit(app, window, "main window, advanced options", failures)
        for opener in SHEETS:
            app.press("push button", opener)
            app.wait_until(lambda: app.dialogs(), "the sheet that %r opens" % opener)
            time.sleep(0.5)
            sheet = app.dialogs()[0]
            audit(app, sheet, "sheet %r" % sheet.name, failures)
            app.escape(sheet, "the sheet %r" % sheet.name)
    return failures


if __name__ == "__main__":
    main(sys.argv[1])
