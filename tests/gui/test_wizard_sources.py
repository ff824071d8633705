"""The setup wizard over a window with two source folders lists both; its ✕
on one takes that folder out of the window's sources (stored at once), so the
main window no longer lists it after the wizard is closed."""

import json
import os
import shutil
import sys
import tempfile
import uuid

import brindell_gui


def ini_bytes(data):
    # QSettings' INI form of a byte array value.
    text = "@ByteArray(" + data + ")"
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main(app_path):
    work = tempfile.mkdtemp(prefix="brindell-wizard-")
    try:
        kept = os.path.join(work, "Phone backup")
        removed = os.path.join(work, "Old card")
        for folder in (kept, removed):
            os.makedirs(folder)
        run(app_path, kept, removed)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("1 passed, 0 failed")


def run(app_path, kept, removed):
    entries = [{"id": str(uuid.uuid4()).upper(), "path": p} for p in (kept, removed)]
    settings = {"has_completed_wizard": False,
                "source_entries_v2": ini_bytes(json.dumps(entries, separators=(",", ":")))}
    with brindell_gui.session(app_path, settings) as app:
        app.wait_for(name="Photo Organizer")
        wizard = app.wait_for_dialog_with("push button", "Skip Setup")
        app.press("push button", "Next →", root=wizard)
        app.wait_for(name="Where are your photos?", root=wizard)
        # Both of the window's sources are listed.
        for path in (kept, removed):
            app.wait_for("push button", "Remove " + path, root=wizard)

        app.press("push button", "Remove " + removed, root=wizard)
        app.wait_gone("push button", "Remove " + removed)
        app.wait_for("push button", "Remove " + kept, root=wizard)
        app.wait_until(lambda: removed not in app.settings_text() and kept in app.settings_text(),
                       "the removed folder to leave the stored sources")

        app.press("push button", "Skip Setup", root=wizard)
        app.wait_until(lambda: not app.dialogs(), "the wizard to close")
        # The window lists only the folder that stayed.
        app.wait_until(lambda: app.find_all(name=kept), "the kept source in the window")
        if app.find_all(name=removed):
            raise AssertionError("the window still lists the folder removed in the wizard")

        # A reopened wizard lists the window's list as it is now.
        app.relaunch()
        app.wait_for(name="Photo Organizer")
        app.wait_until(lambda: app.find_all(name=kept), "the kept source after a restart")
        if app.find_all(name=removed):
            raise AssertionError("the removed folder came back after a restart")


if __name__ == "__main__":
    main(sys.argv[1])
