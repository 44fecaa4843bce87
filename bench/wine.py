"""The Windows programs under Wine for bench/run: the Windows tree, a Wine
prefix of the benchmark's own with the emulator's port as COM7, one
persistent Wine server, a virtual X display, and the window program driven
through its controls with xdotool, read back with the window probe."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

PORT_NUMBER = 7
PORT = f"COM{PORT_NUMBER}"
TARGETS = ["korvantemis-flash", "korvantemis-bootloader", "korvantemis-window-probe"]
TOOLS = ["wine", "wineserver", "Xvfb", "xdotool"]
CROSS_COMPILER = "x86_64-w64-mingw32-g++-posix"
CLOCK_TICK = 1 / os.sysconf("SC_CLK_TCK")

# What the window shows at each stage, as the probe prints it.
DEVICE_LINE = re.compile(r"^1 1 Edit Устройство: KV-12 ")
WRITE_ENABLED = re.compile(r"^1 1 Button Записать$")
SUCCESS = re.compile(r"^1 1 Static +ПО успешно обновлено!")
ERROR = re.compile(r"^1 1 Static Ошибка при передаче данных!$")
# Places in the window's client area.
PORT_LIST_ARROW = (85, 21)
WRITE_BUTTON = (47, 65)
OK_BUTTON = (247, 75)
# Enough arrow presses to pass every port Wine lists.
PORT_LIST_STEPS = 12
WAIT_STEPS = 150
WAIT_STEP = 0.2  # seconds between looks while the driver waits for a stage
PROBE_LIMIT = 30  # seconds for one look at the window
EXIT_LIMIT = 15  # seconds for the program to end after OK


class WineError(Exception):
    pass


def missing(building):
    """The commands the Wine figures need that are not on this machine."""
    needed = TOOLS + ([CROSS_COMPILER] if building else [])
    return [tool for tool in needed if shutil.which(tool) is None]


def process_cpu_seconds(pid):
    """User + system time of a running process, all its threads."""
    with open(f"/proc/{pid}/stat") as stat:
        # The name in parentheses may hold spaces; the fields follow it.
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * CLOCK_TICK


class Wine:
    """The Windows tree, its prefix, server and display; start() before use,
    stop() after."""

    def __init__(self, root, tree):
        # Wine takes only absolute paths for its prefix.
        self.root = Path(root).resolve()
        self.tree = Path(tree).resolve()
        self.dir = self.tree / "bench-wine"
        self.ports = self.dir / "ports"
        self.flasher = self.tree / "korvantemis-flash.exe"
        self.window = self.tree / "korvantemis-bootloader.exe"
        self.probe = self.tree / "korvantemis-window-probe.exe"
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=str(self.dir / "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.server = None
        self.display = None

    def build(self):
        if not (self.tree / "build.ninja").exists():
            self._quiet(["cmake", "-S", str(self.root), "-B", str(self.tree), "-G", "Ninja",
                         "--toolchain", str(self.root / "cmake" / "mingw-w64-x86_64.cmake"),
                         "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=ON"], "configuring")
        self._quiet(["cmake", "--build", str(self.tree), "--parallel", "2", "--target", *TARGETS],
                    "building")

    def sizes(self):
        return {path.name: path.stat().st_size for path in (self.flasher, self.window)}

    def start(self):
        for path in (self.flasher, self.window, self.probe):
            if not path.exists():
                raise WineError(f"{path} is not built")
        self.ports.mkdir(parents=True, exist_ok=True)
        prefix = Path(self.env["WINEPREFIX"])
        if not (prefix / "system.reg").exists():
            self._quiet(["wineboot", "-i"], "making the Wine prefix")
            # Debian's Wine does not find its own fonts.
            fonts = prefix / "drive_c" / "windows" / "Fonts"
            for font in Path("/usr/share/wine/fonts").glob("*"):
                shutil.copy(font, fonts)
        # The port as a stable link the emulator makes; classic controls, as
        # the theme draws its own bar; frames drawn by Wine, since no window
        # manager runs on the display.
        for key, name, value in (
                (r"HKLM\Software\Wine\Ports", PORT, str(self.ports / PORT)),
                (r"HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager", "ThemeActive", "0"),
                (r"HKCU\Software\Wine\X11 Driver", "Managed", "N")):
            self._quiet(["wine", "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"],
                        f"setting {name} in the registry")
        # The port takes effect with a new server. That one stays for every
        # run, so no run pays for starting it, and its output goes nowhere: it
        # takes the emulator's terminal as its controlling terminal and dumps
        # its state at every hang-up there.
        self._end_server()
        self.server = subprocess.Popen(["wineserver", "-p", "-f"], env=self.env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
        self.display = subprocess.Popen(
            ["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        number = self.display.stdout.readline().strip()
        if not number:
            raise WineError("the virtual display did not start")
        self.env["DISPLAY"] = f":{number}"
        # Wine's services start with the first program and keep its streams;
        # started here, they hold nothing a run waits on.
        self._quiet(["wine", "cmd.exe", "/c", "exit"], "starting Wine's services")

    def stop(self):
        self._end_server()
        if self.display is not None and self.display.poll() is None:
            self.display.terminate()
            self.display.wait()

    def server_cpu_seconds(self):
        return process_cpu_seconds(self.server.pid)

    def command(self, program, *args):
        return ["wine", str(program), *args]

    def _end_server(self):
        # Ends this prefix's server and every program still running in it.
        subprocess.run(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if self.server is not None:
            self.server.wait()
            self.server = None

    def _quiet(self, command, what):
        log = self.dir / "wine.log"
        self.dir.mkdir(parents=True, exist_ok=True)
        with open(log, "a") as out:
            done = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT)
        if done.returncode != 0:
            raise WineError(f"{what} failed (see {log})")


class WindowProgram:
    """korvantemis-bootloader.exe, started and driven as its user drives it."""

    def __init__(self, wine, workdir):
        self.wine = wine
        self.workdir = Path(workdir)
        self.shown = []
        self.client = (0, 0)
        self.process = None
        self.started = None

    def start(self):
        self.started = time.monotonic()
        with open(self.workdir / "window.out", "w") as out:
            self.process = subprocess.Popen(
                self.wine.command(self.wine.window), env=self.wine.env,
                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        self.wait_for(re.compile(r"^window 1 "), "its main window")
        _, _, x, y, _ = self.shown[0].split(" ", 4)
        self.client = (int(x), int(y))

    def choose_port(self):
        """Opens the port list with its arrow, steps down to the emulator's
        port and takes it with Enter; returns when the device is shown."""
        self.click(PORT_LIST_ARROW)
        time.sleep(0.5)
        entry = re.compile(rf"ComboBox {PORT}$")
        for _ in range(PORT_LIST_STEPS):
            self.xdotool("key", "Down")
            time.sleep(WAIT_STEP)
            if self.look() and self.shows(entry):
                break
        else:
            raise WineError(f"{PORT} is not in the window's port list")
        self.xdotool("key", "Return")
        self.wait_for(DEVICE_LINE, "the device line")
        self.wait_for(WRITE_ENABLED, "the write button enabled")

    def write(self):
        self.click(WRITE_BUTTON)

    def wait_for_success(self):
        """Looks until the success message shows, without pausing."""
        self.wait_for(SUCCESS, "the success message", pause=0)

    def close_by_ok(self):
        """Presses OK in the success display; returns the process's exit
        status, wall seconds since start() and resource use."""
        self.click(OK_BUTTON)
        deadline = time.monotonic() + EXIT_LIMIT
        while True:
            pid, status, usage = os.wait4(self.process.pid, os.WNOHANG)
            if pid != 0:
                wall = time.monotonic() - self.started
                self.process.returncode = os.waitstatus_to_exitcode(status)
                return self.process.returncode, wall, usage
            if time.monotonic() > deadline:
                raise WineError("the window program did not end after OK")
            time.sleep(0.01)

    def kill(self):
        if self.process is not None and self.process.returncode is None:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def cpu_seconds(self):
        return process_cpu_seconds(self.process.pid)

    def click(self, place):
        self.xdotool("mousemove", str(self.client[0] + place[0]), str(self.client[1] + place[1]),
                     "click", "1")

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.wine.env, check=True,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)

    def look(self):
        """What the window shows now, line by line, into self.shown; false
        when there is no window."""
        # A file of its own, not a pipe: a Wine program's streams may be
        # held by Wine's services after it ends.
        with tempfile.TemporaryFile() as out:
            done = subprocess.run(self.wine.command(self.wine.probe), env=self.wine.env,
                                  stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.DEVNULL, timeout=PROBE_LIMIT)
            out.seek(0)
            self.shown = out.read().decode("utf-8", "replace").replace("\r", "").splitlines()
        return done.returncode == 0

    def shows(self, pattern):
        return any(pattern.search(line) for line in self.shown)

    def wait_for(self, pattern, what, pause=WAIT_STEP):
        for _ in range(WAIT_STEPS):
            if self.process.poll() is not None:
                raise WineError(f"the window program ended with status "
                                f"{self.process.returncode} while waiting for {what}")
            if self.look():
                if self.shows(pattern):
                    return
                if self.shows(ERROR):
                    raise WineError(f"the window shows the error message while waiting for {what}")
            time.sleep(pause)
        raise WineError(f"the window never showed {what}:\n" + "\n".join(self.shown))
