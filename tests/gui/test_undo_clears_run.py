"""A sort with a duplicate pair, then its undo from the undo sheet: before
the undo LAST RUN counts the files and the duplicates, the plan lists them
and DUPES carries its badge; once the run is undone none of them reports the
files as sorted any more (the copies are gone)."""

import os
import shutil
import sys

import brindell_gui

PHOTOS = {
    "IMG_0001.jpg": "2019:05:14 10:11:12",
    "Trip/IMG_0002.jpg": "2021:12:31 23:59:00",
}
# The same bytes as IMG_0001.jpg under another name: a duplicate pair.
DUPLICATE = "Again/IMG_0001 copy.jpg"


def photos_under(folder):
    return [n for n in brindell_gui.files_under(folder) if n.lower().endswith(".jpg")]


def main(app_path):
    with brindell_gui.card_and_destination(PHOTOS) as (source, dest):
        os.makedirs(os.path.join(source, "Again"))
        shutil.copyfile(os.path.join(source, "IMG_0001.jpg"), os.path.join(source, DUPLICATE))
        run(app_path, source, dest)
    print("1 passed, 0 failed")


def counter(app, label):
    """The value LAST RUN shows for `label` (the cell's description; the
    left column's breakdown has rows of the same names without one)."""
    cells = [n for n in app.find_all(role="label", name=label) if n.description]
    return cells[0].description if cells else ""


def run(app_path, source, dest):
    settings = brindell_gui.run_settings(source, dest, opt_dryRun=False)
    with brindell_gui.session(app_path, settings) as app:
        app.wait_for(name="Photo Organizer")
        app.sort_now()
        app.wait_until(lambda: len(photos_under(dest)) == 3, "the three copies", timeout=60)
        app.wait_for(name="Status: DONE", timeout=30)

        # The run as reported.
        app.wait_until(lambda: counter(app, "Files Sorted") == "3", "LAST RUN to count 3 files sorted")
        app.wait_until(lambda: counter(app, "Duplicates") not in ("", "—"), "LAST RUN to count the duplicate")
        app.wait_until(lambda: len(app.plan_rows()) == 3, "three plan rows")
        dupes = app.wait_for("push button", "DUPES")
        if not app.is_enabled(dupes):
            raise AssertionError("DUPES is not offered after a run with duplicates")
        badge = dupes.description

        app.press("push button", "UNDO")
        sheet = app.wait_for_dialog_with("push button", "CANCEL")
        rows = [n for n in app.find_all(role="push button", root=sheet) if "3 copied" in n.name]
        if len(rows) != 1:
            raise AssertionError("the undo sheet lists %d runs with 3 copies" % len(rows))
        rows[0].queryAction().doAction(0)
        app.press("push button", "UNDO THIS RUN", root=sheet)
        app.wait_until(lambda: not photos_under(dest), "the copies to be removed", timeout=60)

        # Nothing says the files are sorted any more.
        app.wait_for("label", "RUN UNDONE", timeout=30)
        for label in ("Files Sorted", "Errors", "Duplicates", "Skipped"):
            value = counter(app, label)
            if value != "—":
                raise AssertionError("LAST RUN still reads %s %r after the undo" % (label, value))
        app.wait_until(lambda: not app.plan_rows(), "the plan rows of the undone run to go")
        dupes = app.wait_for("push button", "DUPES")
        if app.is_enabled(dupes) or dupes.description == badge:
            raise AssertionError("DUPES still offers the undone run's duplicates (%r)" % dupes.description)


if __name__ == "__main__":
    main(sys.argv[1])
