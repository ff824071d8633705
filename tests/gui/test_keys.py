"""The keyboard from outside: Esc closes the dry-run confirmation and the
run summary as their CANCEL does, starting nothing; Ctrl+R opens the summary
while Sort Photos is enabled and starts nothing once it is disabled (the last
source removed).
"""

import sys
import time

import brindell_gui


def main(app_path):
    with brindell_gui.card_and_destination({"IMG_0001.jpg": "2019:05:14 10:11:12"}) as (source, dest):
        run(app_path, dest, brindell_gui.run_settings(source, dest, opt_dryRun=False))
    print("1 passed, 0 failed")


def run(app_path, dest, settings):
    with brindell_gui.session(app_path, settings) as app:
        window = app.wait_for(name="Photo Organizer")

        # Ctrl+R while Sort Photos is enabled opens the summary; Esc there
        # cancels the run it shows.
        app.make_active(window, "the main window")
        app.key("r", control=True)
        summary = app.wait_for_dialog_with("push button", "RUN NOW")
        close_with_escape(app, summary, "the run summary", dest)

        # Esc on the dry-run confirmation: closed, no dry run.
        app.press("push button", "Dry Run — Preview")
        confirmation = app.wait_for_dialog_with("push button", "RUN DRY RUN")
        close_with_escape(app, confirmation, "the dry-run confirmation", dest)

        # No source left: Sort Photos is disabled and Ctrl+R does nothing.
        app.press("push button", "Remove card")
        app.wait_until(lambda: not app.is_enabled(app.wait_for("push button", "Sort Photos")),
                       "Sort Photos to be disabled without a source")
        app.make_active(window, "the main window")
        app.key("r", control=True)
        time.sleep(3)
        if app.dialogs():
            raise AssertionError("Ctrl+R opened %r while Sort Photos was disabled"
                                 % [d.name for d in app.dialogs()])
        nothing_started(app, dest)


def close_with_escape(app, sheet, what, dest):
    app.escape(sheet, what)
    time.sleep(2)
    nothing_started(app, dest)


def nothing_started(app, dest):
    app.wait_for(name="Status: READY", timeout=1)
    if brindell_gui.files_under(dest):
        raise AssertionError("something was written into the destination: %r" % brindell_gui.files_under(dest))

if __name__ == "__main__":
    main(sys.argv[1])
