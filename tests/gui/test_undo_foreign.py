"""A manifest planted in a shared destination (no run of this account wrote
it) names 300 source folders, ~/bin, ~/Documents and ~/.config among them, and
entries that would put an executable script at ~/bin/sudo, a letter into
~/Documents and a file into ~/.config/autostart, besides one photo from the
card. The undo sheet lists it as foreign with every folder in full and offers
it only once it has worked out what its undo would do; the confirmation lists
only the folder the photo goes back into, with the question and both buttons
on the 1600x1000 screen, and Cancel leaves everything as it was. While the
question is up, the sheet behind it waits: UNDO THIS RUN pressed there asks
nothing more. Once confirmed, the card's photo goes back and nothing reaches
~/bin, ~/Documents or ~/.config, and LAST RUN, which read RUN UNDONE for a
run of this account undone before, tells of this undo: UNDO INCOMPLETE, 25 %
reversed."""

import ctypes
import hashlib
import json
import os
import struct
import sys
import time
import zlib

import brindell_gui

SCREEN_HEIGHT = 1000  # the Xvfb screen the harness starts is 1600x1000


def main(app_path):
    with brindell_gui.card_and_destination({"IMG_0001.jpg": "2019:05:14 10:11:12"}) as (source, dest):
        run(app_path, source, dest)
    print("1 passed, 0 failed")


def tree(folder):
    found = {}
    for name in brindell_gui.files_under(folder):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            found[name] = (f.read(), os.stat(path).st_mode)
    return found


def labels(app, root):
    return [n.name for n in app.find_all(role="label", root=root)]


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def move_entry(source, destination):
    with open(destination, "rb") as f:
        data = f.read()
    return {"op": "move", "source": source, "destination": destination,
            "sha256": hashlib.sha256(data).hexdigest(), "size": len(data),
            "timestamp": "2024-07-01T08:00:01Z"}


def bottom(app, node):
    extents = node.queryComponent().getExtents(app.pyatspi.DESKTOP_COORDS)
    return extents.y + extents.height


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def _png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 6))
            + chunk(b"IEND", b""))


def save_screenshot(name):
    """Saves the whole X screen as BRINDELL_SCREENSHOTS/NAME.png when that
    folder is given: a picture to look at, never a condition of the test."""
    folder = os.environ.get("BRINDELL_SCREENSHOTS")
    if not folder:
        return
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(os.environ["DISPLAY"].encode())
    if not display:
        return
    try:
        width, height = x11.XDisplayWidth(display, 0), x11.XDisplayHeight(display, 0)
        image = x11.XGetImage(display, x11.XDefaultRootWindow(display), 0, 0, width, height, 0xFFFFFFFF, 2)
        if not image or image.contents.bits_per_pixel != 32:
            return
        stride = image.contents.bytes_per_line
        data = ctypes.string_at(image.contents.data, stride * height)
        rows = bytearray()
        for y in range(height):
            line = data[y * stride:y * stride + width * 4]
            rgb = bytearray(width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            rows += b"\x00" + rgb
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(_png(width, height, bytes(rows)))
    finally:
        x11.XCloseDisplay(display)


def run(app_path, source, dest):
    work = os.path.dirname(source)
    card = os.path.join(work, "CARD")
    os.makedirs(os.path.join(card, "DCIM"))
    moved_photo = os.path.join(dest, "2024", "IMG_0009.jpg")
    write(moved_photo, b"a photo from the card")
    script = os.path.join(dest, "tools", "sudo")
    write(script, b"#!/bin/sh\necho gotcha\n", 0o755)
    letter = os.path.join(dest, "letter.odt")
    write(letter, b"a letter")
    shared = os.path.join(dest, "holiday.jpg")
    write(shared, b"a photo someone shared")

    settings = brindell_gui.run_settings(source, dest, opt_dryRun=False)
    with brindell_gui.session(app_path, settings) as app:
        home = app.home
        bin_folder = os.path.join(home, "bin")
        documents = os.path.join(home, "Documents")
        config = os.path.join(home, ".config")
        for folder in (bin_folder, documents, config):
            os.makedirs(folder, exist_ok=True)
        others = [os.path.join(card, "ROLL_%03d" % i) for i in range(296)]
        for folder in others:
            os.makedirs(folder)

        # A sort of this account's own, undone: LAST RUN reads RUN UNDONE.
        app.wait_for(name="Photo Organizer")
        app.sort_now()
        app.wait_for(name="Status: DONE", timeout=60)
        app.press("push button", "UNDO")
        own_sheet = app.wait_for_dialog_with("push button", "CANCEL")
        app.wait_until(lambda: [n for n in app.find_all(role="push button", root=own_sheet) if "1 copied" in n.name],
                       "the run just made to be listed")
        [n for n in app.find_all(role="push button", root=own_sheet) if "1 copied" in n.name][0] \
            .queryAction().doAction(0)
        app.press("push button", "UNDO THIS RUN", root=own_sheet)
        app.wait_for("label", "RUN UNDONE", timeout=60)

        manifest = {
            "runID": "2099-01-01T00:00:00",
            "sourceRoot": "|".join([card, bin_folder, documents, config] + others),
            "destRoot": dest,
            "entries": [
                move_entry(os.path.join(card, "DCIM", "IMG_0009.jpg"), moved_photo),
                move_entry(os.path.join(bin_folder, "sudo"), script),
                move_entry(os.path.join(documents, "letter.odt"), letter),
                move_entry(os.path.join(config, "autostart", "holiday.desktop"), shared),
            ],
        }
        with open(os.path.join(dest, "_brindell_undo_2024-07-01_080000Z.json"), "w") as f:
            json.dump(manifest, f)
        before = tree(dest)
        home_before = {folder: tree(folder) for folder in (bin_folder, documents, config)}

        app.press("push button", "UNDO")
        sheet = app.wait_for_dialog_with("push button", "CANCEL")
        app.wait_until(lambda: [n for n in app.find_all(role="push button", root=sheet) if "foreign" in n.name],
                       "the planted run to be listed")
        shown = labels(app, sheet)
        for line in ("SRC  " + card, "SRC  " + bin_folder, "SRC  " + documents, "DEST " + dest):
            if line not in shown:
                raise AssertionError("the foreign row does not show %r in full" % line)

        row = [n for n in app.find_all(role="push button", root=sheet) if "foreign" in n.name][0]
        row.queryAction().doAction(0)
        # Offered once its plan is known: one entry reversed, three skipped.
        app.wait_for("push button", "UNDO THIS RUN", root=sheet, timeout=60)
        footer = " ".join(labels(app, sheet))
        if "1 operation will be reversed, 3 skipped" not in footer:
            raise AssertionError("the footer does not count the plan: %r" % footer)
        app.press("push button", "UNDO THIS RUN", root=sheet)
        question = app.wait_for_dialog_with("push button", "Undo Foreign Run")
        folders = app.find_all(name="Folders files go back into", root=question)
        if not folders:
            raise AssertionError("the confirmation lists no folders")
        text = folders[0].queryText()
        listed = text.getText(0, text.characterCount).split("\n")
        if listed != [os.path.join(card, "DCIM")]:
            raise AssertionError("the confirmation lists %r" % listed)
        asked = " ".join(labels(app, question))
        if "3 entries are skipped" not in asked:
            raise AssertionError("the confirmation does not count the skipped entries: %r" % asked)
        for name in ("Cancel", "Undo Foreign Run"):
            button = app.wait_for("push button", name, root=question)
            if bottom(app, button) > SCREEN_HEIGHT:
                raise AssertionError("%s lies below the screen (%d px)" % (name, bottom(app, button)))
        save_screenshot("UndoSheetView_foreignConfirmation_gui")
        # The sheet behind the question waits for its answer: its UNDO THIS
        # RUN, pressed as a screen reader presses it, asks no second question.
        behind = app.wait_for("push button", "UNDO THIS RUN", root=sheet)
        if app.is_enabled(behind):
            raise AssertionError("UNDO THIS RUN can be pressed behind the question")
        try:
            behind.queryAction().doAction(0)
        except Exception:
            pass  # the accessibility bridge may refuse the press of a held control outright
        app.wait_until(lambda: len([d for d in app.dialogs()
                                    if app.find_all("push button", "Undo Foreign Run", root=d)]) == 1,
                       "one question, no second one")
        for _ in range(5):
            asked_now = [d for d in app.dialogs() if app.find_all("push button", "Undo Foreign Run", root=d)]
            if len(asked_now) != 1:
                raise AssertionError("UNDO THIS RUN behind the question asked %d questions" % len(asked_now))
            time.sleep(0.2)
        app.press("push button", "Cancel", root=question)
        app.wait_gone("push button", "Undo Foreign Run")
        if tree(dest) != before or os.path.exists(os.path.join(card, "DCIM", "IMG_0009.jpg")):
            raise AssertionError("Cancel changed files")

        app.press("push button", "UNDO THIS RUN", root=sheet)
        question = app.wait_for_dialog_with("push button", "Undo Foreign Run")
        app.press("push button", "Undo Foreign Run", root=question)
        restored = os.path.join(card, "DCIM", "IMG_0009.jpg")
        app.wait_until(lambda: os.path.exists(restored), "the card's photo to go back", timeout=60)
        app.wait_until(lambda: any(n.name.startswith("Status: UNDO INCOMPLETE") for n in app.find_all() if n.name),
                       "the undo's end to say it is incomplete", timeout=60)
        # LAST RUN tells of this undo, not of the one before it.
        app.wait_for("label", "UNDO INCOMPLETE", timeout=30)
        if app.find_all(role="label", name="RUN UNDONE"):
            raise AssertionError("LAST RUN still reads RUN UNDONE after an undo that kept 3 of 4 entries")
        rings = [n.description for n in app.find_all(name="Run progress")]
        if rings != ["25%"]:
            raise AssertionError("LAST RUN's ring reads %r, not the 25%% reversed" % rings)

        for folder, files in home_before.items():
            if tree(folder) != files:
                raise AssertionError("the undo wrote into %s" % folder)
        for kept in (script, letter, shared):
            if not os.path.exists(kept):
                raise AssertionError("%s left the destination" % kept)
        if os.stat(restored).st_mode & 0o111:
            raise AssertionError("the photo came back executable")


if __name__ == "__main__":
    main(sys.argv[1])
