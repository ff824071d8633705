"""Drives the real brindell executable from outside, as a screen reader would.

Each test script calls `session(app_path, settings)` to start, inside the
D-Bus session that run_gui_test.sh opened: a private Xvfb display, the
accessibility bus, and the application with its own HOME and settings. Controls
are found on the accessibility tree by role and name and pressed through their
actions; results are checked on disk.

Exit code 77 means "skipped" (Xvfb or the accessibility bus could not start).
"""

import contextlib
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SKIP = 77


# Every wait below ends as soon as what it waits for has happened; its limit
# only guards against a hang. A machine whose every core is busy with other
# work can take many times longer than a quiet one, so no limit is shorter
# than this.
HANG_GUARD_S = 120


def _guard(timeout):
    return max(timeout, HANG_GUARD_S)


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def _start_xvfb_once(fbdir, screen):
    read_fd, write_fd = os.pipe()
    # The screen's memory is the file Xvfb_screen0 in `fbdir` (X window dump
    # format), which App.screenshot() reads.
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen + "x24", "-nolisten", "tcp",
         "-fbdir", fbdir],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    deadline = time.time() + 20
    with os.fdopen(read_fd, "rb") as pipe:
        while time.time() < deadline and not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    number = number.decode().strip()
    # Two servers started at the same moment (other test runs on the same
    # machine) can both pick one display number; the loser exits. Keep a
    # server only once it stays up with its socket in place.
    path = "/tmp/.X11-unix/X" + number
    deadline = time.time() + 5
    while number and proc.poll() is None and time.time() < deadline:
        if os.path.exists(path):
            time.sleep(0.3)
            if proc.poll() is None and _display_answers(path):
                return proc, ":" + number
        time.sleep(0.1)
    proc.kill()
    proc.wait()
    return None, None


def _x_handshake(address):
    # The opening of the X protocol: True when the server accepts the
    # connection, False when it refuses or dies on it, None when nothing
    # listens at `address`.
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
        conn.settimeout(3)
        try:
            conn.connect(address)
        except OSError:
            return None
        try:
            conn.sendall(b"l\0" + struct.pack("<HHHH", 11, 0, 0, 0) + b"\0\0")
            return conn.recv(1) == b"\1"
        except OSError:
            return False


def _display_answers(path):
    # The application's X library tries the abstract socket before the file;
    # each that is there must reach a server that accepts clients. A server
    # of the previous test still shutting down can leave one of them dead or
    # remove the new server's socket file.
    return _x_handshake("\0" + path) is not False and _x_handshake(path) is True


def _start_xvfb(fbdir, screen):
    if not shutil.which("Xvfb"):
        skip("Xvfb is not installed")
    for _ in range(3):
        proc, display = _start_xvfb_once(fbdir, screen)
        if proc is not None:
            return proc, display
    skip("Xvfb did not start")


def _start_accessibility_bus(env):
    launcher = "/usr/libexec/at-spi-bus-launcher"
    if not os.path.exists(launcher):
        skip("at-spi2-core is not installed")
    return subprocess.Popen([launcher, "--launch-immediately"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write_settings(home, settings):
    """Writes the application's QSettings INI file under HOME/.config."""
    folder = os.path.join(home, ".config", "Brindell")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Brindell.conf"), "w", encoding="utf-8") as out:
        out.write("[General]\n")
        for key, value in settings.items():
            if isinstance(value, bool):
                value = "true" if value else "false"
            out.write("%s=%s\n" % (key, value))


def _segment(marker, body):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body


def jpeg_with_date(date, comment=""):
    """A valid 8x8 grey JPEG whose EXIF holds DateTimeOriginal `date`
    ("2019:05:14 10:11:12"); `comment` makes files of the same date differ."""
    text = date.encode() + b"\0"
    ifd0 = struct.pack("<H", 1) + struct.pack("<HHII", 0x8769, 4, 1, 8 + 2 + 12 + 4) + struct.pack("<I", 0)
    exif_ifd_offset = 8 + len(ifd0)
    value_offset = exif_ifd_offset + 2 + 12 + 4
    exif_ifd = struct.pack("<H", 1) + struct.pack("<HHII", 0x9003, 2, len(text), value_offset) + struct.pack("<I", 0)
    tiff = b"II*\0" + struct.pack("<I", 8) + ifd0 + exif_ifd + text
    # One Huffman code ("0") for DC difference 0 and one for end of block:
    # the single block is flat grey.
    one_code = bytes([1] + [0] * 15) + b"\x00"
    return (b"\xff\xd8" + _segment(0xE1, b"Exif\0\0" + tiff)
            + _segment(0xFE, (comment or date).encode())
            + _segment(0xDB, b"\x00" + bytes([1] * 64))
            + _segment(0xC0, b"\x08" + struct.pack(">HH", 8, 8) + b"\x01\x01\x11\x00")
            + _segment(0xC4, b"\x00" + one_code + b"\x10" + one_code)
            + _segment(0xDA, b"\x01\x01\x00\x00\x3f\x00") + b"\x3f" + b"\xff\xd9")


def make_photos(folder, photos):
    """Writes {relative name: EXIF date} as JPEGs under `folder`."""
    for name, date in photos.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(jpeg_with_date(date, name))


@contextlib.contextmanager
def card_and_destination(photos):
    """A temporary "card" folder holding `photos` (as make_photos takes them)
    and an empty "sorted" destination beside it, both removed afterwards.
    Yields the two paths."""
    work = tempfile.mkdtemp(prefix="brindell-photos-")
    try:
        source = os.path.join(work, "card")
        dest = os.path.join(work, "sorted")
        os.makedirs(dest)
        make_photos(source, photos)
        yield source, dest
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_settings(source, dest, **extra):
    """Settings of a user past the setup wizard with one source and a
    destination; `extra` adds or replaces keys."""
    settings = {"has_completed_wizard": True, "last_sourcePath": source, "last_destPath": dest}
    settings.update(extra)
    return settings


def files_under(folder):
    """Every file under `folder`, as paths relative to it, sorted."""
    found = []
    for root, _, names in os.walk(folder):
        for name in names:
            found.append(os.path.relpath(os.path.join(root, name), folder))
    return sorted(found)


def walk(node, depth=0):
    """Every node of the accessibility tree under `node` (itself first), with
    its depth below it; nodes that went away while walking are passed over."""
    if node is None or depth > 60:
        return
    yield node, depth
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


class App:
    def __init__(self, proc, home, pyatspi, launch):
        self.proc = proc
        self.home = home
        self.pyatspi = pyatspi
        self.accessible = None
        self._launch = launch
        self.screen_file = None

    def stop(self):
        """Ends the application (as the session ending would) and waits."""
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def relaunch(self):
        """Quits the application and starts it again with the same HOME."""
        self.stop()
        self.accessible = None
        self.wait_until(lambda: not self._applications(), "the old process to leave the accessibility bus",
                        check_alive=False)
        self.proc = self._launch()
        self.find_application()

    def settings_text(self):
        with open(os.path.join(self.home, ".config", "Brindell", "Brindell.conf"), encoding="utf-8") as f:
            return f.read()

    def _applications(self, name="brindell"):
        desktop = self.pyatspi.Registry.getDesktop(0)
        found = []
        for i in range(desktop.childCount):
            try:
                child = desktop.getChildAtIndex(i)
                if child is not None and child.name.lower() == name.lower():
                    found.append(child)
            except Exception:
                continue
        return found

    def find_application(self, name="brindell", timeout=30):
        deadline = time.time() + _guard(timeout)
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError("the application exited with %s" % self.proc.returncode)
            found = self._applications(name)
            if found:
                self.accessible = found[0]
                return found[0]
            time.sleep(0.2)
        raise AssertionError("no application named %r on the accessibility bus" % name)

    def find_all(self, role=None, name=None, root=None, showing=True):
        found = []
        for node, _ in walk(root or self.accessible):
            try:
                if role is not None and node.getRoleName() != role:
                    continue
                if name is not None and node.name != name:
                    continue
                if showing and not node.getState().contains(self.pyatspi.STATE_SHOWING):
                    continue
            except Exception:
                continue
            found.append(node)
        return found

    def wait_for(self, role=None, name=None, timeout=20, root=None):
        deadline = time.time() + _guard(timeout)
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError("the application exited with %s" % self.proc.returncode)
            found = self.find_all(role, name, root)
            if found:
                return found[0]
            time.sleep(0.2)
        raise AssertionError("no %s named %r appeared" % (role or "control", name))

    def wait_gone(self, role=None, name=None, timeout=20):
        deadline = time.time() + _guard(timeout)
        while time.time() < deadline:
            if not self.find_all(role, name):
                return
            time.sleep(0.2)
        raise AssertionError("%s named %r is still there" % (role or "control", name))

    def wait_until(self, condition, what, timeout=20, check_alive=True):
        deadline = time.time() + _guard(timeout)
        while time.time() < deadline:
            if check_alive and self.proc.poll() is not None:
                raise AssertionError("the application exited with %s" % self.proc.returncode)
            if condition():
                return
            time.sleep(0.2)
        raise AssertionError("waited %d s for %s" % (_guard(timeout), what))

    def press(self, role, name, timeout=20, root=None):
        """Presses the control once it is enabled."""
        deadline = time.time() + _guard(timeout)
        while True:
            node = self.wait_for(role, name, max(1, deadline - time.time()), root)
            if self.is_enabled(node):
                break
            if time.time() > deadline:
                raise AssertionError("%s named %r stayed disabled" % (role, name))
            time.sleep(0.2)
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click", "Toggle"):
                action.doAction(i)
                return node
        raise AssertionError("%s named %r has no press action" % (role, name))

    def dialogs(self):
        """The sheets and alerts shown now (top-level windows of the
        application, so the walk stays short)."""
        found = []
        try:
            count = self.accessible.childCount
        except Exception:
            return found
        for i in range(count):
            try:
                child = self.accessible.getChildAtIndex(i)
                if (child is not None and child.getRoleName() in ("dialog", "alert")
                        and child.getState().contains(self.pyatspi.STATE_SHOWING)):
                    found.append(child)
            except Exception:
                continue
        return found

    def wait_for_dialog_with(self, role, name, timeout=20):
        """The shown dialog that holds a control of `role` and `name`."""
        found = []

        def look():
            found[:] = [d for d in self.dialogs() if self.find_all(role, name, root=d)]
            return bool(found)
        self.wait_until(look, "a dialog with %s %r" % (role, name), timeout)
        return found[0]

    def sort_now(self):
        """Presses Sort Photos, then RUN NOW in the run summary it opens."""
        self.press("push button", "Sort Photos")
        summary = self.wait_for_dialog_with("push button", "RUN NOW")
        self.press("push button", "RUN NOW", root=summary)

    def plan_rows(self):
        """The rows the main window's plan list shows, as a screen reader
        reads them (none while the list itself is not shown: the plan panel
        then shows its empty page)."""
        lists = self.find_all(role="list", name="File plan preview")
        return [n.name for n in self.find_all(role="list item", root=lists[0])] if lists else []

    def is_enabled(self, node):
        return node.getState().contains(self.pyatspi.STATE_ENABLED)

    def click(self, node):
        """Clicks the middle of `node` with the first mouse button. With no
        window manager this is also what makes its window the active one, so
        that keys and shortcuts reach it."""
        extents = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        self.pyatspi.Registry.generateMouseEvent(extents.x + extents.width // 2,
                                                 extents.y + extents.height // 2, "b1c")

    def escape(self, dialog, what):
        """Presses Esc once `dialog` is the active window and waits until no
        dialog is left. A key sent by the X test extension can be lost on a
        loaded machine, so Esc is sent a second time (said in the output)
        when the first has not closed the dialog within 5 s."""
        self.make_active(dialog, what)
        self.key("Escape")
        deadline = time.time() + 5
        while time.time() < deadline and self.dialogs():
            time.sleep(0.2)
        if self.dialogs():
            print("note: Esc sent again to close " + what)
            self.make_active(dialog, what)
            self.key("Escape")
        self.wait_until(lambda: not self.dialogs(), "Esc to close " + what, timeout=10)

    def has_focus(self, node):
        return node.getState().contains(self.pyatspi.STATE_FOCUSED)

    def make_active(self, window, what):
        """Waits for `window` to be the active window. A window shown with no
        window manager does not always get the keyboard: then a click on one
        of its labels (harmless) gives it."""
        def active():
            return window.getState().contains(self.pyatspi.STATE_ACTIVE)
        deadline = time.time() + 2
        while time.time() < deadline and not active():
            time.sleep(0.1)
        if not active():
            labels = self.find_all(role="label", root=window)
            if not labels:
                raise AssertionError("%s has no label to click" % what)
            self.click(labels[0])
            self.wait_until(active, "%s to become the active window" % what, timeout=10)
        time.sleep(0.3)

    def key(self, keysym_name, control=False, shift=False):
        """Sends one key press and release (e.g. "Escape"), with Control or
        Shift held when asked, through the X server to the focused window."""
        registry = self.pyatspi.Registry
        held = ([_CONTROL_L] if control else []) + ([_SHIFT_L] if shift else [])
        for code in held:
            registry.generateKeyboardEvent(code, None, self.pyatspi.KEY_PRESS)
        try:
            registry.generateKeyboardEvent(_keysym(keysym_name), None, self.pyatspi.KEY_SYM)
        finally:
            for code in reversed(held):
                registry.generateKeyboardEvent(code, None, self.pyatspi.KEY_RELEASE)

    def focused(self, root=None):
        """The showing controls under `root` that hold the keyboard."""
        found = []
        for node, _ in walk(root or self.accessible):
            try:
                state = node.getState()
                if state.contains(self.pyatspi.STATE_FOCUSED) and state.contains(self.pyatspi.STATE_SHOWING):
                    found.append(node)
            except Exception:
                continue
        return found

    def screenshot(self, path, node=None):
        """Saves what the screen shows (only the extents of `node`, when
        given) as a PNG at `path`."""
        with open(self.screen_file, "rb") as f:
            dump = f.read()
        header = struct.unpack(">25I", dump[:100])
        header_size, width, height = header[0], header[4], header[5]
        byte_order, bits_per_pixel, bytes_per_line, ncolors = header[7], header[11], header[12], header[19]
        if bits_per_pixel != 32 or byte_order != 0:
            raise AssertionError("unexpected screen format: %d bits, byte order %d" % (bits_per_pixel, byte_order))
        pixels = header_size + 12 * ncolors
        x0, y0, w, h = 0, 0, width, height
        if node is not None:
            e = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
            x0, y0 = max(0, e.x), max(0, e.y)
            w, h = min(width, e.x + e.width) - x0, min(height, e.y + e.height) - y0
        rows = []
        for y in range(y0, y0 + h):
            start = pixels + y * bytes_per_line + 4 * x0
            bgrx = dump[start:start + 4 * w]
            rgb = bytearray(3 * w)
            rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
            rows.append(b"\0" + bytes(rgb))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        with open(path, "wb") as out:
            out.write(png)
        return path


# The key codes of the left Control and Shift keys in the X server's
# standard key map.
_CONTROL_L = 37
_SHIFT_L = 50


def _keysym(name):
    # X keysyms of the few keys the tests send.
    return {"Escape": 0xFF1B, "Return": 0xFF0D, "Tab": 0xFF09, "space": 0x20, "r": 0x72}[name]


def _display_lost(output):
    # Whether the application's output says it could not reach its display.
    output.seek(0)
    text = output.read()
    output.seek(0, os.SEEK_END)
    return b"could not connect to display" in text


@contextlib.contextmanager
def session(app_path, settings=None, extra_env=None, screen="1600x1000"):
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        skip("no D-Bus session (run through run_gui_test.sh)")
    home = tempfile.mkdtemp(prefix="brindell-gui-")
    fbdir = os.path.join(home, "screen")
    os.makedirs(fbdir)
    xvfb, display = _start_xvfb(fbdir, screen)
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ)
    env.update({
        "DISPLAY": display,
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "QT_QPA_PLATFORM": "xcb",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
        "XDG_RUNTIME_DIR": runtime,
    })
    env.update(extra_env or {})
    write_settings(home, settings or {})
    bus = _start_accessibility_bus(env)
    os.environ["DISPLAY"] = display
    time.sleep(0.5)
    try:
        import pyatspi  # noqa: imported once the accessibility bus is up
    except ImportError:
        skip("python3-pyatspi is not installed")
    # The application's output goes to a file (a pipe nobody reads could
    # fill up and stop it); its end is printed afterwards.
    output = open(os.path.join(home, "output.txt"), "w+b")

    def launch():
        return subprocess.Popen([app_path], env=env, stdout=output, stderr=subprocess.STDOUT)

    app = App(launch(), home, pyatspi, launch)
    app.screen_file = os.path.join(fbdir, "Xvfb_screen0")
    try:
        for attempt in range(3):
            try:
                app.find_application()
                break
            except AssertionError:
                # On a loaded machine the X server checked a moment ago can be
                # gone when the application connects (a server of an earlier
                # run leaving took its socket with it): a new server, and the
                # application again.
                if attempt == 2 or app.proc.poll() is None or not _display_lost(output):
                    raise
                xvfb.terminate()
                xvfb.wait()
                xvfb, display = _start_xvfb(fbdir, screen)
                env["DISPLAY"] = display
                os.environ["DISPLAY"] = display
                app.proc = launch()
        yield app
    finally:
        app.stop()
        output.seek(0)
        out = output.read()
        output.close()
        if out:
            sys.stdout.write(out.decode(errors="replace")[-4000:])
        # Wait for both servers to be gone: the next test's Xvfb could
        # otherwise take display :0 while this one still removes its socket.
        for server in (bus, xvfb):
            server.terminate()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        shutil.rmtree(home, ignore_errors=True)
