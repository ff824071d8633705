"""A copy-mode dry run, then "Move originals when reliable" is switched on:
the plan of COPY rows says at once that the settings changed and the dry run
should be run again; a new dry run takes the notice away."""

import os
import sys

import brindell_gui

PHOTOS = {
    "IMG_0001.jpg": "2019:05:14 10:11:12",
    "Trip/IMG_0002.jpg": "2021:12:31 23:59:00",
}
NOTICE = "Settings changed — run Dry Run again"


def main(app_path):
    with brindell_gui.card_and_destination(PHOTOS) as (source, dest):
        run(app_path, source, dest)
    print("1 passed, 0 failed")


def dry_run(app, dest):
    plan = os.path.join(dest, "_preview_plan.csv")
    if os.path.exists(plan):
        os.remove(plan)
    app.press("push button", "Dry Run — Preview")
    sheet = app.wait_for_dialog_with("push button", "RUN DRY RUN")
    app.press("push button", "RUN DRY RUN", root=sheet)
    app.wait_gone("push button", "RUN DRY RUN")
    app.wait_until(lambda: os.path.exists(plan), "the plan CSV to be written", timeout=60)
    plan_list = app.wait_for("list", "File plan preview")
    app.wait_until(lambda: len(app.find_all(role="list item", root=plan_list)) == 2, "two plan rows")


def run(app_path, source, dest):
    settings = brindell_gui.run_settings(source, dest, opt_moveOriginals=False, ui_showAdvanced=True)
    with brindell_gui.session(app_path, settings) as app:
        app.wait_for(name="Photo Organizer")
        dry_run(app, dest)
        if app.find_all(name=NOTICE):
            raise AssertionError("the notice shows right after a dry run")

        move = app.wait_for("check box", "Move originals when reliable")
        move.queryAction().doAction(0)
        app.wait_until(lambda: "opt_moveOriginals=true" in app.settings_text(), "move mode to be stored")
        app.wait_for(name=NOTICE, timeout=10)

        dry_run(app, dest)
        app.wait_gone(name=NOTICE, timeout=10)


if __name__ == "__main__":
    main(sys.argv[1])
