"""A dry run from the main window: Dry Run, RUN DRY RUN in the confirmation,
the plan rows appear, "_preview_plan.csv" is written in the destination, and
nothing is copied or changed."""

import csv
import os
import sys

import brindell_gui

PHOTOS = {
    "IMG_0001.jpg": "2019:05:14 10:11:12",
    "IMG_0002.jpg": "2019:05:14 10:11:13",
    "Trip/IMG_0003.jpg": "2021:12:31 23:59:00",
}
# Where the recommended naming style puts each one.
PLANNED = {
    "IMG_0001.jpg": "2019/05 - May/2019-05-14_101112_IMG_0001.jpg",
    "IMG_0002.jpg": "2019/05 - May/2019-05-14_101113_IMG_0002.jpg",
    "Trip/IMG_0003.jpg": "2021/12 - December/Trip/2021-12-31_235900_IMG_0003.jpg",
}


def snapshot(folder):
    result = {}
    for name in brindell_gui.files_under(folder):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            result[name] = (f.read(), os.stat(path).st_mtime_ns)
    return result


def main(app_path):
    with brindell_gui.card_and_destination(PHOTOS) as (source, dest):
        run(app_path, source, dest)
    print("1 passed, 0 failed")


def run(app_path, source, dest):
    before = snapshot(source)
    with brindell_gui.session(app_path, brindell_gui.run_settings(source, dest)) as app:
        app.wait_for(name="Photo Organizer")
        app.press("push button", "Dry Run — Preview")
        sheet = app.wait_for_dialog_with("push button", "RUN DRY RUN")
        app.press("push button", "RUN DRY RUN", root=sheet)
        app.wait_gone("push button", "RUN DRY RUN")
        plan = os.path.join(dest, "_preview_plan.csv")
        app.wait_until(lambda: os.path.exists(plan), "the plan CSV to be written", timeout=60)

        # The plan list shows one row per photo.
        def rows_shown():
            names = [n.name for n in app.find_all(role="list item")]
            return all(any(os.path.basename(p) in n for n in names) for p in PLANNED.values())
        app.wait_until(rows_shown, "a plan row for every photo")

        with open(plan, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        header, rows = rows[0], rows[1:]
        planned = {os.path.relpath(r[0], source): os.path.relpath(r[1], dest) for r in rows}
        if planned != PLANNED:
            raise AssertionError("plan CSV %r: expected %r, got %r" % (header, PLANNED, planned))

    # Nothing was copied: the destination holds the reports alone, and the
    # sources are as they were.
    copies = [n for n in brindell_gui.files_under(dest) if n.lower().endswith(".jpg")]
    if copies:
        raise AssertionError("a dry run copied files: %r" % copies)
    if snapshot(source) != before:
        raise AssertionError("a dry run changed the sources")


if __name__ == "__main__":
    main(sys.argv[1])
