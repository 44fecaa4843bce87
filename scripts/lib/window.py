"""Drives a Windows window program under Wine on a virtual X display as its
user does, with real key and mouse events (xdotool), and reads what it
shows through the window probe (tests/window-win32/WindowProbe.cpp) and
screenshots (ImageMagick). Shared by the window's checks
(tests/wine-window/) and the packages' (tests/wine-package/).

A check fails by raising Failure with what was expected and what was seen.
"""
import os
import re
import shutil
import signal
import subprocess
import time

TITLE = "Korvantemis bootloader"


class Failure(Exception):
    """A check's failure: what was expected and what was seen."""


def fail(message):
    raise Failure(message)


def wait_until(condition, bound=30.0, step=0.1):
    """Whether condition() came true within bound seconds."""
    deadline = time.monotonic() + bound
    while True:
        if condition():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(step)


def at_dpi(length, dpi):
    """A length of the 96-DPI layout at another DPI, rounded as the window rounds it."""
    return (length * dpi + 48) // 96


def xdotool(*arguments, check=True):
    result = subprocess.run(["xdotool", *map(str, arguments)], capture_output=True, text=True,
                            stdin=subprocess.DEVNULL)
    if check and result.returncode != 0:
        fail("xdotool %s: %s" % (" ".join(map(str, arguments)), result.stderr.strip()))
    return result.stdout


def key(*names):
    xdotool("key", *names)


def type_text(text):
    xdotool("type", "--delay", 50, text)


def window_geometry(title=TITLE):
    """The window's place and outer size on the screen, frame included: x, y, width, height."""
    out = xdotool("search", "--name", "^%s$" % re.escape(title), "getwindowgeometry", "--shell", check=False)
    values = dict(re.findall(r"^(X|Y|WIDTH|HEIGHT)=(\d+)$", out, re.M))
    if len(values) != 4:
        return None
    return tuple(int(values[name]) for name in ("X", "Y", "WIDTH", "HEIGHT"))


def screenshot(path, crop=None, window=None):
    """The screen, or a part of it (width, height, x, y), or one X window, into path.
    Taken again when the display drops the connection."""
    command = ["import", "-window", window or "root"]
    if crop:
        command += ["-crop", "%dx%d+%d+%d" % crop, "+repage"]
    last = ""
    for _ in range(3):
        result = subprocess.run(command + [path], capture_output=True, text=True, stdin=subprocess.DEVNULL)
        if result.returncode == 0:
            return
        last = result.stderr.strip()
    fail("screenshot %s: %s" % (os.path.basename(path), last))


class Program:
    """A Windows program started under Wine, its output kept in files."""

    def __init__(self, command, folder, environment=None):
        self.out = os.path.join(folder, "program.out")
        self.err = os.path.join(folder, "program.err")
        with open(self.out, "wb") as out, open(self.err, "wb") as err:
            self.process = subprocess.Popen(["wine", *command], stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                            env={**os.environ, **(environment or {})})

    def running(self):
        return self.process.poll() is None

    def expect_exit(self, after):
        """The program ends by itself, with exit status 0."""
        if not wait_until(lambda: not self.running(), bound=30):
            fail("the program did not end after %s" % after)
        if self.process.returncode != 0:
            fail("the program ended with status %d after %s" % (self.process.returncode, after))

    def kill(self):
        if self.running():
            self.process.kill()
        self.process.wait()

    def error_text(self):
        with open(self.err, "rb") as err:
            return err.read().decode("utf-8", "replace").replace("\r", "")


class Emulator:
    """The device emulator (korvantemis-devsim) behind a port of a port map."""

    def __init__(self, program, ports, port, folder):
        self.program, self.ports, self.port, self.folder = program, ports, port, folder
        self.process = None
        self.err = os.path.join(folder, "devsim.err")
        self.report_path = os.path.join(folder, "report.json")

    def start(self, *options):
        """Starts it in place of one still running and waits until it says where its terminal is."""
        self.stop()
        out_path = os.path.join(self.folder, "devsim.out")
        for old in (out_path, self.report_path):
            if os.path.exists(old):
                os.remove(old)
        with open(out_path, "wb") as out, open(self.err, "wb") as err:
            self.process = subprocess.Popen(
                [self.program, "--port-map", self.ports, "--port", str(self.port), "--report", self.report_path,
                 *map(str, options)], stdin=subprocess.DEVNULL, stdout=out, stderr=err)

        def said_port():
            with open(out_path, "rb") as out:
                return any(line.startswith(b"port ") for line in out)
        if not wait_until(lambda: said_port() or self.process.poll() is not None) or not said_port():
            fail("the emulator (%s) did not start: %s" % (self.program, self.messages()))

    def stop(self):
        if self.process:
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGTERM)
            self.process.wait()
            self.process = None

    def messages(self):
        if not os.path.exists(self.err):
            return ""
        with open(self.err, "rb") as err:
            return err.read().decode("utf-8", "replace")

    def identity_requests(self):
        return self.messages().count("identity request")

    def report(self):
        """Stops it; the report it wrote."""
        self.stop()
        if not os.path.exists(self.report_path):
            fail("the emulator wrote no report")
        with open(self.report_path) as report:
            return report.read()


class Window:
    """The window program's main window as the probe sees it, and the user's
    hands on it: clicks at points of its 96-DPI layout, keys, drags."""

    def __init__(self, probe, folder, name="the window", title=TITLE):
        self.probe, self.folder, self.name, self.title = probe, folder, name, title
        self.lines = []
        self.client_x = self.client_y = 0
        self.client_size = (0, 0)
        self.dpi = 96
        self.layout_dpi = None  # a DPI the window was told of, for its layout

    def _run_probe(self, *arguments):
        # Into a file: a Wine program may start Wine's services, which keep
        # its standard streams, and a pipe would never end.
        output = os.path.join(self.folder, "probe.raw")
        with open(output, "wb") as raw:
            status = subprocess.run(["wine", self.probe, *map(str, arguments)], stdin=subprocess.DEVNULL,
                                    stdout=raw, stderr=subprocess.DEVNULL).returncode
        with open(output, "rb") as raw:
            text = raw.read().decode("utf-8", "replace").replace("\r", "")
        return status == 0, text

    def look(self, *arguments):
        """What the window shows now; False when there is no window. Kept in probe.txt."""
        ok, text = self._run_probe(*arguments)
        if not ok:
            return False
        self.lines = text.splitlines()
        with open(os.path.join(self.folder, "probe.txt"), "w") as saved:
            saved.write(text)
        return True

    def shows(self, pattern):
        """Whether the last look showed a line matching the pattern."""
        return any(re.search(pattern, line) for line in self.lines)

    def line(self, pattern):
        """The first line of the last look that matches, or None."""
        return next((line for line in self.lines if re.search(pattern, line)), None)

    def seen(self):
        return "\n".join("  " + line for line in self.lines)

    def wait_for(self, pattern, what, bound=30.0):
        if not wait_until(lambda: self.look() and self.shows(pattern), bound=bound, step=0.2):
            fail("%s never showed %s; it showed:\n%s" % (self.name, what, self.seen()))

    def wait_for_display(self, what, lines, bound=30.0):
        """Waits until every line holds: a pattern the window shows, or after
        "!" one it does not. The controller sets a display one control at a
        time, so a look can catch it half set."""
        unmet = []

        def settled():
            nonlocal unmet
            if not self.look():
                unmet = ["no window"]
                return False
            unmet = [("still shown: " + line[1:]) if line.startswith("!") else ("not shown: " + line)
                     for line in lines
                     if (self.shows(line[1:]) if line.startswith("!") else not self.shows(line))]
            return not unmet
        if not wait_until(settled, bound=bound, step=0.2):
            fail("the %s display never settled:\n  %s\nthe window showed:\n%s" % (what, "\n  ".join(unmet),
                                                                                 self.seen()))

    def read_place(self):
        """The client area's place on the screen, its size and the DPI, from the last look."""
        window = self.line(r"^window ")
        client = self.line(r"^client ")
        if not window or not client:
            fail("%s has no window or client line:\n%s" % (self.name, self.seen()))
        parts = window.split()
        self.client_x, self.client_y = int(parts[2]), int(parts[3])
        self.read_client()

    def read_client(self):
        client = self.line(r"^client ").split()
        width, height = client[1].split("x")
        self.client_size = (int(width), int(height))
        self.dpi = int(client[3])

    def at_dpi(self, length):
        return at_dpi(length, self.layout_dpi or self.dpi)

    def click(self, x, y):
        """A click at a point of the client area, given at 96 DPI."""
        xdotool("mousemove", self.client_x + self.at_dpi(x), self.client_y + self.at_dpi(y), "click", 1)

    def click_screen(self, x, y):
        xdotool("mousemove", x, y, "click", 1)

    def drag(self, x, y):
        """Presses the mouse at a point of the client area (in pixels) and
        moves it by 40,30 before letting go; the client area's new place."""
        xdotool("mousemove", self.client_x + x, self.client_y + y, "mousedown", 1)
        time.sleep(0.2)
        xdotool("mousemove_relative", "--", 20, 15)
        time.sleep(0.1)
        xdotool("mousemove_relative", "--", 20, 15, "mouseup", 1)
        time.sleep(0.3)
        self.look()
        parts = self.line(r"^window ").split()
        return int(parts[2]), int(parts[3])

    def title_boxes(self):
        """Where the title bar's minimise and close boxes are on the screen."""
        ok, text = self._run_probe("--title-boxes")
        boxes = dict((parts[0], (int(parts[1]), int(parts[2])))
                     for parts in (line.split() for line in text.splitlines()) if len(parts) == 3)
        if not ok or "minimise" not in boxes or "close" not in boxes:
            fail("no minimise or close box: %r" % text)
        return boxes["minimise"], boxes["close"]

    def close_box(self):
        self.click_screen(*self.title_boxes()[1])

    def close_by_close_box(self, program):
        """Clicks the close box until the program ends by itself, with exit
        status 0: on a loaded machine Wine now and then loses a click that
        comes as it redraws. The close box is found again each time."""
        for _ in range(3):
            self.close_box()
            if wait_until(lambda: not program.running(), bound=20):
                break
        program.expect_exit("the close box")

    def focus_port_list(self):
        """Clicks into the port list's text part until it has the focus (a
        click that comes while Wine is still mapping the window is lost).
        Without a window manager nobody gives a new window the X input
        focus; when a click has not brought it, the window is given it, as a
        manager would on a click. A busy machine maps the window late."""
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.click(30, 21)
            time.sleep(0.2)
            if self.look() and self.shows(r"^focus ComboBox"):
                return
            if not self.shows(r"^focus ComboBox"):
                for window in xdotool("search", "--onlyvisible", "--name", "^%s$" % re.escape(self.title),
                                      check=False).split():
                    xdotool("windowfocus", window, check=False)
            time.sleep(0.3)
        fail("the port list never took the focus (the window's focus: %s; the X focus is on '%s')"
             % (self.line(r"^focus ") or "unknown", xdotool("getwindowfocus", "getwindowname", check=False).strip()))

    def step_port_list(self, pattern, what, steps=9):
        """Steps down the port list with the Down key until the window shows
        a line matching the pattern."""
        for _ in range(steps):
            key("Down")
            time.sleep(0.2)
            if self.look() and self.shows(pattern):
                return
        fail("%s: after %d steps down the port list %s never showed %s:\n%s"
             % (self.name, steps, self.name, what, self.seen()))

    def shot(self, path):
        """The window as it stands on the screen, frame included; its place (x, y)."""
        geometry = window_geometry(self.title)
        if not geometry:
            fail("no window for screenshot %s" % os.path.basename(path))
        x, y, width, height = geometry
        screenshot(path, crop=(width, height, x, y))
        return x, y


def need_tools(*tools):
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        fail("missing tools: %s" % " ".join(missing))
