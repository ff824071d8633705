"""A real sort from the main window, then its undo: Sort Photos, RUN NOW in
the summary, the copies arrive under their dated folders and the status pill
shows the run finished; the undo sheet then reverses the run and the copies
are gone while the originals stay."""

import os
import sys

import brindell_gui

PHOTOS = {
    "IMG_0001.jpg": "2019:05:14 10:11:12",
    "Trip/IMG_0002.jpg": "2021:12:31 23:59:00",
    "Trip/IMG_0003.jpg": "2022:01:01 00:00:05",
}
SORTED = [
    "2019/05 - May/2019-05-14_101112_IMG_0001.jpg",
    "2021/12 - December/Trip/2021-12-31_235900_IMG_0002.jpg",
    "2022/01 - January/Trip/2022-01-01_000005_IMG_0003.jpg",
]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def photos_under(folder):
    return [n for n in brindell_gui.files_under(folder) if n.lower().endswith(".jpg")]


def main(app_path):
    with brindell_gui.card_and_destination(PHOTOS) as (source, dest):
        run(app_path, source, dest)
    print("1 passed, 0 failed")


def run(app_path, source, dest):
    originals = {name: read(os.path.join(source, name)) for name in PHOTOS}
    settings = brindell_gui.run_settings(source, dest, opt_dryRun=False)
    with brindell_gui.session(app_path, settings) as app:
        app.wait_for(name="Photo Organizer")
        app.press("push button", "Sort Photos")
        summary = app.wait_for_dialog_with("push button", "RUN NOW")
        # The summary waits for the user: nothing is copied before RUN NOW.
        if photos_under(dest):
            raise AssertionError("files were copied before RUN NOW")
        app.press("push button", "RUN NOW", root=summary)
        app.wait_until(lambda: photos_under(dest) == SORTED, "the copies under their dated folders", timeout=60)
        app.wait_for(name="Status: DONE", timeout=30)
        for name, relative in zip(sorted(PHOTOS), SORTED):
            if read(os.path.join(dest, relative)) != originals[name]:
                raise AssertionError("%s differs from its original" % relative)
        manifests = [n for n in brindell_gui.files_under(dest) if n.startswith("_brindell_undo_")]
        if len(manifests) != 1:
            raise AssertionError("expected one undo manifest, found %r" % manifests)

        undo(app, dest)

    if photos_under(dest):
        raise AssertionError("the undo left copies behind: %r" % photos_under(dest))
    for name, data in originals.items():
        if read(os.path.join(source, name)) != data:
            raise AssertionError("the undo touched the original %s" % name)


def undo(app, dest):
    app.press("push button", "UNDO")
    sheet = app.wait_for_dialog_with("push button", "CANCEL")
    rows = [n for n in app.find_all(role="push button", root=sheet) if "3 copied" in n.name]
    if len(rows) != 1:
        raise AssertionError("the undo sheet lists %d runs with 3 copies" % len(rows))
    rows[0].queryAction().doAction(0)
    app.press("push button", "UNDO THIS RUN", root=sheet)
    app.wait_until(lambda: not photos_under(dest), "the copies to be removed", timeout=60)


if __name__ == "__main__":
    main(sys.argv[1])
