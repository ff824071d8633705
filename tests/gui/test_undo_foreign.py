"""A manifest planted in a shared destination (no run of this account wrote
it) names a card and a hidden folder of home as its source folders: the undo
sheet lists it as foreign with every folder in full, one source folder per
line; UNDO THIS RUN asks first, and Cancel leaves everything as it was. Once
confirmed, the file whose source lies on the card goes back, while the one
that would land in ~/.config/autostart stays where it is."""

import json
import os
import sys

import brindell_gui


def main(app_path):
    with brindell_gui.card_and_destination({"IMG_0001.jpg": "2019:05:14 10:11:12"}) as (source, dest):
        run(app_path, source, dest)
    print("1 passed, 0 failed")


def tree(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in brindell_gui.files_under(folder)}


def labels(app, root):
    return [n.name for n in app.find_all(role="label", root=root)]


def run(app_path, source, dest):
    work = os.path.dirname(source)
    card = os.path.join(work, "CARD")
    os.makedirs(os.path.join(card, "DCIM"))
    planted_photo = os.path.join(dest, "holiday.jpg")
    with open(planted_photo, "wb") as f:
        f.write(b"a photo someone shared")
    os.makedirs(os.path.join(dest, "2024"))
    moved_photo = os.path.join(dest, "2024", "IMG_0009.jpg")
    with open(moved_photo, "wb") as f:
        f.write(b"a photo from the card")

    settings = brindell_gui.run_settings(source, dest, opt_dryRun=False)
    with brindell_gui.session(app_path, settings) as app:
        config = os.path.join(app.home, ".config")
        autostart = os.path.join(config, "autostart", "holiday.desktop")
        manifest = {
            "runID": "2099-01-01T00:00:00",
            "sourceRoot": card + "|" + config,
            "destRoot": dest,
            "entries": [
                {"op": "move", "source": os.path.join(card, "DCIM", "IMG_0009.jpg"), "destination": moved_photo,
                 "timestamp": "2024-07-01T08:00:01Z"},
                {"op": "move", "source": autostart, "destination": planted_photo,
                 "timestamp": "2024-07-01T08:00:02Z"},
            ],
        }
        with open(os.path.join(dest, "_brindell_undo_2024-07-01_080000Z.json"), "w") as f:
            json.dump(manifest, f)
        before = tree(dest)

        app.wait_for(name="Photo Organizer")
        app.press("push button", "UNDO")
        sheet = app.wait_for_dialog_with("push button", "CANCEL")
        app.wait_until(lambda: [n for n in app.find_all(role="push button", root=sheet) if "foreign" in n.name],
                       "the planted run to be listed")
        shown = labels(app, sheet)
        for line in ("SRC  " + card, "SRC  " + config, "DEST " + dest):
            if line not in shown:
                raise AssertionError("the foreign row does not show %r in full: %r" % (line, shown))
        if "FOREIGN" not in shown:
            raise AssertionError("the planted run is not marked foreign: %r" % shown)

        row = [n for n in app.find_all(role="push button", root=sheet) if "foreign" in n.name][0]
        row.queryAction().doAction(0)
        app.press("push button", "UNDO THIS RUN", root=sheet)
        question = app.wait_for_dialog_with("push button", "Undo Foreign Run")
        asked = " ".join(labels(app, question))
        for folder in (dest, card, config):
            if folder not in asked:
                raise AssertionError("the confirmation does not name %s: %r" % (folder, asked))
        app.press("push button", "Cancel", root=question)
        app.wait_gone("push button", "Undo Foreign Run")
        if tree(dest) != before or os.path.exists(os.path.join(card, "DCIM", "IMG_0009.jpg")):
            raise AssertionError("Cancel changed files")

        app.press("push button", "UNDO THIS RUN", root=sheet)
        question = app.wait_for_dialog_with("push button", "Undo Foreign Run")
        app.press("push button", "Undo Foreign Run", root=question)
        restored = os.path.join(card, "DCIM", "IMG_0009.jpg")
        app.wait_until(lambda: os.path.exists(restored), "the card's photo to go back", timeout=60)
        app.wait_until(lambda: not app.find_all("push button", "Undo Foreign Run"), "the confirmation to close")

    if os.path.exists(autostart) or os.path.exists(os.path.dirname(autostart)):
        raise AssertionError("the undo wrote into ~/.config/autostart")
    with open(planted_photo, "rb") as f:
        if f.read() != b"a photo someone shared":
            raise AssertionError("the planted photo changed")


if __name__ == "__main__":
    main(sys.argv[1])
