"""Two sheets in the real window, driven as a keyboard and screen reader user
would, with the destination on a drive that is not plugged in (its empty
mount point stands):

- Sort Photos: the NORMAL RUN sheet says in red that the destination is not
  there, RUN NOW stays disabled, the keyboard is on CANCEL, and Tab goes
  round controls that all have a name (the scrolling body too). CANCEL
  leaves the mount point empty.
- With the drive's folder there, the watch sheet: START WATCHING by
  keyboard, and the STOP WATCHING that replaces it has the keyboard and is
  all in sight above the footer, once the watch's first run is done.
"""

import os
import sys
import time

import brindell_gui

SCREENSHOTS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(sys.argv[1]))), "screenshots")

PHOTOS = {
    "IMG_0001.jpg": "2019:05:14 10:11:12",
    "IMG_0002.jpg": "2021:12:31 23:59:00",
}


def main(app_path):
    with brindell_gui.card_and_destination(PHOTOS) as (source, sorted_folder):
        mount_point = os.path.join(os.path.dirname(sorted_folder), "mpt")
        os.makedirs(mount_point)
        dest = os.path.join(mount_point, "Photos")
        settings = brindell_gui.run_settings(source, dest, opt_dryRun=False)
        with brindell_gui.session(app_path, settings) as app:
            window = app.wait_for(name="Photo Organizer")
            run_sheet_refuses(app, window, mount_point)
            # The drive is there now: its folder stands.
            os.makedirs(dest)
            stop_in_sight(app, window)
    print("1 passed, 0 failed")


def extents(app, node):
    box = node.queryComponent().getExtents(app.pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def outermost(nodes):
    # A scroll area's viewport reads focused with the area itself: the one
    # control with the keyboard is the outermost of them.
    def inside(node, others):
        parent = node.parent
        while parent is not None:
            if any(parent == other for other in others):
                return True
            parent = parent.parent
        return False
    return [n for n in nodes if not inside(n, nodes)]


def run_sheet_refuses(app, window, mount_point):
    app.press("push button", "Sort Photos")
    sheet = app.wait_for_dialog_with("push button", "RUN NOW")
    app.wait_until(lambda: any(n.name.startswith("The destination ") and "is not there" in n.name
                               for n in app.find_all("label", root=sheet)),
                   "the sheet to say that the destination is not there")
    run_now = app.find_all("push button", "RUN NOW", root=sheet)[0]
    if app.is_enabled(run_now):
        raise AssertionError("RUN NOW is enabled with the destination not there")
    app.make_active(sheet, "the run sheet")
    cancel = app.find_all("push button", "CANCEL", root=sheet)[0]
    app.wait_until(lambda: app.has_focus(cancel), "the keyboard on CANCEL", timeout=10)
    app.screenshot(os.path.join(SCREENSHOTS, "RunSummaryView_notthere_real.png"), window)
    # Tab goes round named controls only, and back to CANCEL.
    names = []
    for _ in range(8):
        app.key("Tab")
        time.sleep(0.3)
        focused = outermost(app.focused(sheet))
        if len(focused) != 1:
            raise AssertionError("after Tab %d controls have the keyboard: %s" % (
                len(focused), ", ".join("%s %r" % (n.getRoleName(), n.name) for n in focused)))
        names.append("%s %r" % (focused[0].getRoleName(), focused[0].name))
        if not focused[0].name:
            raise AssertionError("a Tab stop without a name: " + ", ".join(names))
        if focused[0].name == "CANCEL":
            break
    else:
        raise AssertionError("Tab never came back to CANCEL: " + ", ".join(names))
    print("Tab stops: " + ", ".join(names))
    app.key("space")
    app.wait_until(lambda: not app.dialogs(), "CANCEL to close the run sheet")
    if os.listdir(mount_point):
        raise AssertionError("the empty mount point holds %s" % os.listdir(mount_point))


def stop_in_sight(app, window):
    app.press("push button", "WATCH")
    sheet = app.wait_for_dialog_with("push button", "START WATCHING")
    start = app.find_all("push button", "START WATCHING", root=sheet)[0]
    app.make_active(sheet, "the watch sheet")
    app.wait_until(lambda: app.has_focus(start), "the keyboard on START WATCHING", timeout=10)
    app.key("space")
    stop = app.wait_for("push button", "STOP WATCHING", root=sheet)
    # The watch sorts the photos already in the folder: its first run ends.
    app.wait_until(lambda: any(n.name.startswith("FILES PROCESSED: ") and not n.name.endswith(": 0")
                               for n in app.find_all(root=sheet)), "the watch's first run", timeout=60)
    time.sleep(1)
    app.wait_until(lambda: app.has_focus(stop), "the keyboard on STOP WATCHING", timeout=10)
    sx, sy, sw, sh = extents(app, sheet)
    x, y, w, h = extents(app, stop)
    close = app.find_all("push button", "CLOSE", root=sheet)[0]
    footer_top = extents(app, close)[1] - 12
    app.screenshot(os.path.join(SCREENSHOTS, "WatchFolderSheet_started_real.png"), window)
    if not (sx <= x and x + w <= sx + sw and sy <= y and y + h <= footer_top):
        raise AssertionError("STOP WATCHING at %d,%d %dx%d, not in sight in the sheet at %d,%d %dx%d above its "
                             "footer at %d" % (x, y, w, h, sx, sy, sw, sh, footer_top))
    app.press("push button", "STOP WATCHING", root=sheet)
    app.wait_for("push button", "START WATCHING", root=sheet)


if __name__ == "__main__":
    main(sys.argv[1])
