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
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def _start_xvfb():
    if not shutil.which("Xvfb"):
        skip("Xvfb is not installed")
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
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
    if not number.strip():
        proc.kill()
        skip("Xvfb did not start")
    return proc, ":" + number.decode().strip()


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


class App:
    def __init__(self, proc, home, pyatspi):
        self.proc = proc
        self.home = home
        self.pyatspi = pyatspi
        self.accessible = None

    def find_application(self, name="brindell", timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc.poll() is not None:
                raise AssertionError("the application exited with %s" % self.proc.returncode)
            desktop = self.pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                child = desktop.getChildAtIndex(i)
                if child is not None and child.name.lower() == name.lower():
                    self.accessible = child
                    return child
            time.sleep(0.2)
        raise AssertionError("no application named %r on the accessibility bus" % name)

    def _walk(self, node, depth=0):
        if node is None or depth > 60:
            return
        yield node
        try:
            count = node.childCount
        except Exception:
            return
        for i in range(count):
            try:
                child = node.getChildAtIndex(i)
            except Exception:
                continue
            yield from self._walk(child, depth + 1)

    def find_all(self, role=None, name=None, root=None, showing=True):
        found = []
        for node in self._walk(root or self.accessible):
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
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.find_all(role, name, root)
            if found:
                return found[0]
            time.sleep(0.2)
        raise AssertionError("no %s named %r appeared" % (role or "control", name))

    def wait_gone(self, role=None, name=None, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not self.find_all(role, name):
                return
            time.sleep(0.2)
        raise AssertionError("%s named %r is still there" % (role or "control", name))

    def press(self, role, name, timeout=20):
        node = self.wait_for(role, name, timeout)
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click", "SetFocus") or i == action.nActions - 1:
                action.doAction(i)
                return node
        raise AssertionError("%s named %r has no action" % (role, name))

    def is_enabled(self, node):
        return node.getState().contains(self.pyatspi.STATE_ENABLED)

    def key(self, keysym_name):
        """Sends one key press and release (e.g. "Escape") through the X server."""
        self.pyatspi.Registry.generateKeyboardEvent(_keysym(keysym_name), None, self.pyatspi.KEY_SYM)


def _keysym(name):
    # X keysyms of the few keys the tests send.
    return {"Escape": 0xFF1B, "Return": 0xFF0D}[name]


@contextlib.contextmanager
def session(app_path, settings=None, extra_env=None):
    if "DBUS_SESSION_BUS_ADDRESS" not in os.environ:
        skip("no D-Bus session (run through run_gui_test.sh)")
    xvfb, display = _start_xvfb()
    home = tempfile.mkdtemp(prefix="brindell-gui-")
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ)
    env.update({
        "DISPLAY": display,
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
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
    proc = subprocess.Popen([app_path], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    app = App(proc, home, pyatspi)
    try:
        app.find_application()
        yield app
    finally:
        proc.terminate()
        try:
            out, _ = proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            out, _ = proc.communicate()
        if out:
            sys.stdout.write(out.decode(errors="replace")[-4000:])
        bus.terminate()
        xvfb.terminate()
        shutil.rmtree(home, ignore_errors=True)
