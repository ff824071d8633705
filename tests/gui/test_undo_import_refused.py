"""An imported undo manifest whose destination is "/" (a file from anywhere,
naming a key file as a "moved" photo): the undo sheet refuses it at the
import with the reason, lists no run for it and offers no UNDO THIS RUN, and
nothing outside moves. The import goes through the real IMPORT JSON file
dialog."""

import json
import os
import sys
import time

import brindell_gui


def main(app_path):
    with brindell_gui.card_and_destination({"IMG_0001.jpg": "2019:05:14 10:11:12"}) as (source, dest):
        run(app_path, source, dest)
    print("1 passed, 0 failed")


def tree(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in brindell_gui.files_under(folder)}


def run(app_path, source, dest):
    work = os.path.dirname(source)
    private = os.path.join(work, "private")
    attacker = os.path.join(work, "attacker")
    os.makedirs(os.path.join(private, ".ssh"))
    os.makedirs(attacker)
    key = os.path.join(private, ".ssh", "id_rsa")
    with open(key, "wb") as f:
        f.write(b"the user's key")
    manifest = {
        "runID": "2024-07-01T08:00:00",
        "sourceRoot": attacker,
        "destRoot": "/",
        "entries": [{"op": "move", "source": os.path.join(attacker, "id_rsa"), "destination": key,
                     "timestamp": "2024-07-01T08:00:01Z"}],
    }
    hostile = os.path.join(work, "hostile.json")
    with open(hostile, "w") as f:
        json.dump(manifest, f)
    before = tree(work)

    settings = brindell_gui.run_settings(source, dest, opt_dryRun=False)
    with brindell_gui.session(app_path, settings) as app:
        app.wait_for(name="Photo Organizer")
        app.press("push button", "UNDO")
        sheet = app.wait_for_dialog_with("push button", "IMPORT JSON")
        app.press("push button", "IMPORT JSON", root=sheet)
        chooser = app.wait_for_dialog_with("push button", "Import Undo File")
        type_file_name(app, chooser, hostile)
        app.press("push button", "Import Undo File", root=chooser)
        app.wait_until(lambda: len(app.dialogs()) == 1, "the file dialog to close")

        refusal = ("Cannot undo hostile.json: its destination / is not a folder a run sorts into "
                   "(\"/\", the home folder or a folder above it)")
        app.wait_for(role="label", name=refusal, root=sheet, timeout=20)
        if app.find_all("push button", "UNDO THIS RUN", root=sheet):
            raise AssertionError("the sheet offers UNDO THIS RUN for a refused import")
        rows = [n for n in app.find_all(role="push button", root=sheet) if "1 moved" in n.name]
        if rows:
            raise AssertionError("the refused import is listed: %r" % [n.name for n in rows])
        time.sleep(1)

    if tree(work) != before:
        raise AssertionError("files changed outside: %r" % sorted(set(tree(work)) ^ set(before)))
    with open(key, "rb") as f:
        if f.read() != b"the user's key":
            raise AssertionError("the key changed")


def type_file_name(app, chooser, path):
    """Puts `path` into the file dialog's name field.

    The dialog fills its name field itself while it reads its folder, which
    on a busy machine can come after the text was put there: the text is put
    again until the field holds it."""
    def editable_fields():
        fields = []
        for node in app.find_all(role="text", root=chooser):
            try:
                if node.getState().contains(app.pyatspi.STATE_EDITABLE):
                    fields.append(node)
            except Exception:
                continue
        return fields

    def holds_path():
        fields = editable_fields()
        if not fields:
            return False
        try:
            if fields[-1].queryText().getText(0, -1) == path:
                return True
            fields[-1].queryEditableText().setTextContents(path)
        except Exception:
            pass
        return False

    app.wait_until(holds_path, "the file name to be typed")

if __name__ == "__main__":
    main(sys.argv[1])
