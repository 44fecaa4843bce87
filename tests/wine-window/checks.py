#!/usr/bin/python3
"""The window program's checks under Wine, one a CTest test
(tests/wine-window/CMakeLists.txt): korvantemis-bootloader.exe driven on the
fixture's virtual display through its controls, as its user does, against
the Linux emulator behind a Wine COM port. Each check keeps its files in
the tree's wine-window/checks/CHECK/, the screenshots in wine-window/.

  tests/wine-window/checks.py CHECK TREE

Exits 0 when the check holds, 1 with what was expected and what was seen,
77 when it cannot run on this machine.
"""
import glob
import hashlib
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from window import (Emulator, Failure, Program, Window, at_dpi, fail, key, screenshot, type_text,  # noqa: E402
                    wait_until, xdotool)
import technician  # noqa: E402

SKIPPED = 77
PORT = 7
PORTS_KEY = r"HKLM\Software\Wine\Ports"
ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class Skip(Exception):
    pass


class Check:
    """What every check has: the tree, its prefix and display (the fixture
    WindowPrefix's), the programs, the emulator and the check's folder."""

    def __init__(self, name, tree):
        self.tree = tree
        self.dir = os.path.join(tree, "wine-window")
        self.work = os.path.join(self.dir, "checks", name)
        os.makedirs(self.work, exist_ok=True)
        for old in glob.glob(os.path.join(self.work, "*")):
            os.remove(old)
        self.ports = os.path.join(self.dir, "ports")
        self.program_path = os.path.join(tree, "korvantemis-bootloader.exe")
        self.probe = os.path.join(tree, "korvantemis-window-probe.exe")
        with open(os.path.join(self.dir, "display")) as display:
            os.environ["DISPLAY"] = ":" + display.readline().strip()
        os.environ.update(WINEPREFIX=os.path.join(self.dir, "prefix"), WINEDEBUG="-all",
                          WINEDLLOVERRIDES="mscoree,mshtml=", FONTCONFIG_FILE=os.path.join(self.dir, "fonts.conf"))
        emulator = os.environ.get("KORVANTEMIS_DEVSIM") or os.path.join(tree, "linux", "korvantemis-devsim")
        self.emulator = Emulator(emulator, self.ports, PORT, self.work)
        self.window = Window(self.probe, self.work)
        self.program = None
        self.isolated = False
        self.wine_output = os.path.join(self.work, "wine.out")

    def path(self, name):
        return os.path.join(self.dir, name)

    def shot(self, name):
        return self.window.shot(self.path(name + ".png"))

    # ------------------------------------------------------------ the prefix

    def reg(self, *arguments, check=True):
        """reg.exe with its arguments; a write is tried again a few times: on
        a loaded machine Wine now and then fails to start a program while
        its services come up."""
        for attempt in range(1, 6):
            status = self.wine_quietly(["wine", "reg", *arguments])
            if status == 0 or not check:
                return
            time.sleep(attempt)
        with open(self.wine_output, errors="replace") as said:
            fail("registry: reg %s: %s" % (" ".join(arguments), said.read()))

    def wine_quietly(self, command):
        """Runs a Wine command, its output into a file: Wine's services,
        started with a program, keep its standard streams, and a pipe would
        never end."""
        with open(self.wine_output, "wb") as out:
            return subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT).returncode

    def configure(self, ports=(PORT,), dpi=96):
        """The Wine COM ports the window is to find, each behind the
        emulator's port, and the screen's DPI; the server started again, as
        Wine reads them when its server starts."""
        for number in (3, 7, 11):
            self.reg("delete", PORTS_KEY, "/v", "COM%d" % number, "/f", check=False)
        for number in ports:
            self.reg("add", PORTS_KEY, "/v", "COM%d" % number, "/t", "REG_SZ", "/d",
                     os.path.join(self.ports, "COM%d" % PORT), "/f")
        self.reg("add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
        self.restart_server()

    def restart_server(self):
        subprocess.run(["wineserver", "-k"], capture_output=True)
        subprocess.run(["wineserver", "-w"], capture_output=True)
        fonts = machine_fonts(os.path.join(os.environ["WINEPREFIX"], "user.reg"))
        if fonts:
            fail("a prefix with none of the machine's fonts; it has %s" % ", ".join(fonts[:3]))
        subprocess.Popen(["wineserver", "-p", "-f"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)
        # Wine's services, which list the ports, start with the first Wine
        # process after the server and keep its mount namespace: started in
        # one where /dev holds only what Wine needs, they see none of the
        # machine's serial devices.
        query = ["wine", "reg", "query", r"HKLM\HARDWARE\DEVICEMAP\SERIALCOMM"]
        host_dev = self.path("host-dev")
        os.makedirs(host_dev, exist_ok=True)
        self.isolated = subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0
        if self.isolated:
            query = ["unshare", "-m", "bash", "-c", WITHOUT_SERIAL_DEVICES, host_dev, *query]
        self.wine_quietly(query)

    # ------------------------------------------------------------ the program

    def start_program(self, environment=None):
        """The window program started, its window shown, in its state before
        a port is chosen."""
        self.program = Program([self.program_path], self.work, environment)
        window = self.window
        window.wait_for(r"^window 1 ", "its main window", bound=60)
        window.read_place()
        expect(window.shows(r"^client [0-9]+x[0-9]+ dpi [0-9]+ shown 1 minimised 0$"), "the window shown",
               window.line(r"^client "))
        expect(window.shows(r"^1 1 ComboBox $"), "the port list empty and usable at start",
               window.line(r"ComboBox"))
        expect(window.shows(r"^1 0 Button Записать$"), "the write button there, disabled",
               window.line(r"Записать"))
        # One step a block, from block 0 to the last, block 507.
        expect(window.shows(r"^progress 0 507 0$"), "the progress bar running from 0 to 507",
               window.line(r"^progress"))

    def close_by_close_box(self):
        self.window.close_by_close_box(self.program)

    def choose_device_port(self):
        """The port chosen with the arrow keys in the closed list until the
        device is identified: one choice, one identity request."""
        self.window.focus_port_list()
        self.window.step_port_list(technician.DEVICE_LINE, "the device's line")
        self.window.wait_for_display("identified", technician.IDENTIFIED)
        self.expect_one_request()

    def expect_one_request(self):
        requests = self.emulator.identity_requests()
        expect(requests == 1, "one identity request for one choice of the port", "%d requests" % requests)

    def check_places(self):
        """Every control at its place, the 96-DPI layout's at the window's
        DPI; the controls in their order from the top down; the connection
        hint right below the error message; the window at its place."""
        window = self.window
        if not window.look("--places"):
            fail("no window to measure")
        window.read_client()
        d = window.at_dpi
        width = window.client_size[0]
        places = [
            r"^%d %d %d %d 1 [01] Button Записать$" % (d(5), d(50), d(85), d(30)),
            r"^%d %d %d %d 1 1 Edit " % (d(110), d(10), d(320), d(25)),
            r"^%d %d %d %d 1 [01] ComboBox " % (d(10), d(10), d(85), d(24)),
            r"^%d %d %d %d 1 1 msctls_progress32 $" % (d(5), d(90), d(485), d(30)),
            r"^%d %d [0-9]+ [0-9]+ 1 1 Static Версия ПО для обновления:8\.7 \(без защиты симисторов\)$"
            % (d(110), d(55)),
            r"^%d %d %d %d 0 1 Edit FFFF$" % (d(45), d(145), d(85), d(25)),
            r"^%d %d [0-9]+ [0-9]+ 1 1 Static CRC принятый:$" % (d(140), d(150)),
            r"^%d %d [0-9]+ [0-9]+ 1 1 Static CRC:$" % (d(10), d(150)),
            r"^%d %d %d %d 0 1 Button OK$" % (d(190), d(60), d(115), d(30)),
            r"^%d 0 %d %d [01] 1 Static +ПО успешно обновлено! +Сбросте настройки по умолчанию!$"
            % (d(5), d(492), d(54)),
            r"^0 0 %d [0-9]+ [01] 1 Static Ошибка при передаче данных!$" % width,
            r"^%d %d %d %d [01] 1 Static $" % (d(80), d(3), d(15), d(14)),
            r"^0 [0-9]+ %d [0-9]+ [01] 1 Static Проверьте все соединения и попробуйте ещё раз\.$" % width,
        ]
        missing = [place for place in places if not window.shows(place)]
        expect(not missing, "at %d DPI every control at its place" % window.dpi,
               "no control matches:\n  %s\nthe window showed:\n%s" % ("\n  ".join(missing), window.seen()))
        order = " ".join(line.split()[6] for line in window.lines[2:15] if len(line.split()) > 6)
        expect(order == "Static Static Static Static Button Static Static Edit Static msctls_progress32 ComboBox "
               "Edit Button", "the controls in their order from the top down", order)
        error = window.line(r"Static Ошибка")
        error_height = error.split()[3] if error else "?"
        expect(window.shows(r"^0 %s %d [0-9]+ [01] 1 Static Проверьте" % (error_height, width)),
               "the connection hint docked below the error message (%s pixels high)" % error_height,
               window.line(r"Static Проверьте"))
        geometry = xdotool("search", "--name", "^Korvantemis bootloader$", "getwindowgeometry", check=False)
        at = re.search(r"Position: ([0-9]+,[0-9]+)", geometry)
        expected = "%d,%d" % (d(200), d(200))
        expect(at and at.group(1) == expected, "at %d DPI the window at %s" % (window.dpi, expected),
               at.group(1) if at else geometry)

    def check_texts(self, stage):
        """Every control's text fits inside it with its first character
        shown, in the font the window is to show it in at the screen's DPI,
        as the probe measures it; the labels sized to their texts are
        exactly their text's size plus 1 pixel, the docked ones as wide as
        the client area. The probe's lines are in creation order."""
        window = self.window
        ok, text = window._run_probe("--texts", window.layout_dpi or window.dpi)
        if not ok:
            fail("no window to read the texts of")
        lines = text.splitlines()
        width = window.client_size[0]
        problems = []
        for number, line in enumerate(lines, start=1):
            fields = line.split(" ", 6)
            tw, th, rw, rh, first = (int(value) for value in fields[1:6])
            if tw > 0 and (tw > rw or th > rh):
                problems.append("text larger than its control: " + line)
            if first != 0:
                problems.append("text scrolled, its start not shown: " + line)
            if number in (5, 7, 8) and (rw != tw + 1 or rh != th + 1):
                problems.append("label not sized to its text: " + line)
            if number in (11, 13) and (rw != width or rh != th + 1):
                problems.append("docked label not sized to its text: " + line)
        if len(lines) != 13:
            problems.append("%d controls, not 13" % len(lines))
        expect(not problems, "at %d DPI, %s, every text whole in its control" % (window.dpi, stage),
               "\n  ".join([""] + problems))

    def check_red_mark(self, name, shot_at):
        """The picture's red mark lies where the error icon is, in a screenshot."""
        window, d = self.window, self.window.at_dpi
        crop = "%dx%d+%d+%d" % (d(15), d(14), window.client_x - shot_at[0] + d(80), window.client_y - shot_at[1] + d(3))
        red = subprocess.run(["convert", self.path(name + ".png"), "-crop", crop, "+repage", "-fx",
                              "r>0.6 && g<0.4 && b<0.4", "-format", "%[fx:mean*w*h]", "info:"],
                             capture_output=True, text=True).stdout.strip()
        dpi = window.dpi
        expect(float(red or 0) >= 10 * dpi * dpi / 9216, "at %d DPI a red mark on the error icon" % dpi,
               "%s red pixels" % (red or "no"))

    def stop(self):
        if self.program:
            self.program.kill()
        self.emulator.stop()


def machine_fonts(registry):
    """The machine's fonts Wine has taken into the prefix: none, with the
    fixture's fontconfig, which names no font folder."""
    with open(registry, errors="replace") as user:
        text = user.read()
    start = text.find("[Software\\\\Wine\\\\Fonts\\\\External Fonts]")
    if start < 0:
        return []
    section = text[start:].split("\n\n", 1)[0].splitlines()[1:]
    return [line for line in section if line.startswith('"')]


def expect(condition, expected, seen):
    if not condition:
        fail("expected %s; saw %s" % (expected, seen))


WITHOUT_SERIAL_DEVICES = r'''
set -e
mount --rbind /dev "$0"
mount -t tmpfs none /dev
for node in null zero full random urandom tty; do
  touch "/dev/$node"
  mount --bind "$0/$node" "/dev/$node"
done
mkdir /dev/pts /dev/shm
mount --rbind "$0/pts" /dev/pts
[[ ! -d $0/shm ]] || mount --rbind "$0/shm" /dev/shm
ln -s pts/ptmx /dev/ptmx
exec "$@"
'''


# ---------------------------------------------------------------- the checks

def check_Imports(c):
    """A window program that needs no DLL beyond Windows' own."""
    headers = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", c.program_path], capture_output=True,
                             text=True).stdout
    imports = sorted(name.lower() for name in re.findall(r"^\s*DLL Name: (\S+)", headers, re.M))
    own = {"advapi32.dll", "bcrypt.dll", "comctl32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "setupapi.dll",
           "shell32.dll", "user32.dll"}
    foreign = [name for name in imports if name not in own]
    expect(imports and not foreign, "only Windows' own DLLs imported", "imports of %s" % " ".join(foreign or ["none"]))
    expect(re.search(r"Subsystem.*Windows GUI", headers), "a window program", "another subsystem")


def check_Layout(c):
    """At 96 DPI every control at its place, every text whole; the bare
    background moves the window as its title bar would, a label does not."""
    c.configure()
    c.start_program()
    w = c.window
    c.shot("waiting")
    expect(w.dpi == 96, "the prefix at 96 DPI", "%d DPI" % w.dpi)
    c.check_places()
    expect(w.shows(r"^window 1 [0-9]+ [0-9]+ 503x162 Korvantemis bootloader$"), "the window 503x162",
           w.line(r"^window "))
    c.check_texts("waiting")
    with open(c.path("client-96"), "w") as kept:
        kept.write("%d %d\n" % w.client_size)
    home = (w.client_x, w.client_y)
    expect(w.drag(150, 60) == home, "a press on the version label not moving the window", "it moved")
    moved = w.drag(460, 45)
    expect(moved == (home[0] + 40, home[1] + 30), "the background moving the window by 40,30 from %d,%d" % home,
           "%d,%d" % moved)
    xdotool("mousemove", *moved, "mousedown", 1, "mousemove_relative", "--", -20, -15, "mousemove_relative", "--",
            -20, -15, "mouseup", 1)
    w.wait_for(r"^window 1 %d %d " % home, "its window back at its place")
    c.close_by_close_box()


def check_WholeUpdate(c):
    """A whole update, the port chosen in the open list with the keyboard:
    the success display, the image byte-identical, PUSK received."""
    c.configure()
    c.emulator.start()
    c.start_program()
    w = c.window
    # The list opened with its arrow, stepped down to COM7, Enter confirms.
    w.click(*technician.PORT_LIST_ARROW)
    time.sleep(0.5)
    c.shot("port-list")
    w.step_port_list(r"ComboBox COM%d$" % PORT, "COM%d in the port list" % PORT)
    key("Return")
    w.wait_for_display("identified", technician.IDENTIFIED)
    c.expect_one_request()
    c.check_texts("identified")
    c.shot("identified")
    # Enter does not press the write button; Tab and Shift+Tab move the focus.
    key("Return")
    time.sleep(0.5)
    w.look()
    expect(w.shows(r"^1 1 Button Записать$"), "Enter not pressing the write button", w.line("Записать"))
    key("Tab")
    time.sleep(0.3)
    w.look()
    expect(not w.shows(r"^focus Button Записать$"), "Tab moving the focus", w.line("^focus"))
    key("shift+Tab")
    time.sleep(0.3)
    w.look()
    expect(w.shows(r"^focus Button Записать$"), "Shift+Tab bringing the focus back", w.line("^focus"))
    w.click(*technician.WRITE_BUTTON)
    w.wait_for_display("success", technician.SUCCESS)
    c.shot("succeeded")
    w.click(*technician.OK_BUTTON)
    c.program.expect_exit("OK")
    report = c.emulator.report()
    with open(os.path.join(ROOT, "resources", "firmware.bin"), "rb") as image:
        sha = hashlib.sha256(image.read()).hexdigest()
    expect('"sha256":"%s"' % sha in report, "the device receiving the image byte for byte", report)
    expect('"pusk":true' in report, "the device started", report)


def check_WrongCheckValue(c):
    """A wrong check value, the port chosen with the arrow keys in the
    closed box: the window takes no input while it writes, then the failure
    display with its picture; the device not started."""
    c.configure()
    c.emulator.start("--wrong-crc-at", 100, "--block-delay", 80)
    c.start_program()
    w = c.window
    minimise, close = w.title_boxes()
    # The text part takes the focus. Typing a port's name there, Enter
    # included, chooses nothing; each arrow key there is a choice.
    w.focus_port_list()
    type_text("COM%d" % PORT)
    key("Return")
    time.sleep(1)
    w.look()
    expect(w.shows(r"^1 1 Edit Выберите порт с подключённым устройством\.$"), "typing into the list choosing nothing",
           w.line(r"Edit "))
    expect(c.emulator.identity_requests() == 0, "typing into the port list opening no port",
           "%d identity requests" % c.emulator.identity_requests())
    key("BackSpace", "BackSpace", "BackSpace", "BackSpace")
    w.step_port_list(technician.DEVICE_LINE, "the device's line")
    w.wait_for_display("identified", technician.IDENTIFIED)
    c.expect_one_request()
    w.click(*technician.WRITE_BUTTON)
    w.wait_for(r"^window 0 ", "the window disabled while it writes")
    c.shot("writing")
    w.click_screen(*close)
    time.sleep(0.5)
    expect(c.program.running(), "the close box doing nothing while it writes", "the window closed")
    # Nor do its background and its minimise box, which move and minimise it
    # while it is enabled.
    expect(w.drag(460, 45) == (w.client_x, w.client_y), "the background not moving the window while it writes",
           "it moved")
    w.click_screen(*minimise)
    time.sleep(0.5)
    w.look()
    expect(w.shows(r"^client .* minimised 0$"), "the minimise box doing nothing while it writes", "minimised")
    expect(w.shows(r"^window 0 "), "the window disabled until the transfer has ended", w.line("^window "))
    w.wait_for_display("failure", technician.FAILURE)
    shot_at = c.shot("failed")
    c.check_red_mark("failed", shot_at)
    c.close_by_close_box()
    report = c.emulator.report()
    expect('"pusk":false' in report, "a failed update not starting the device", report)


def ours(names):
    return [name for name in names if re.fullmatch(r"COM(%d|3|11)" % PORT, name)]


def check_PortOrder(c):
    """The ports in the order of SERIALCOMM's key, not sorted."""
    c.configure(ports=(PORT, 3, 11))
    # Each port stands for the emulator's terminal: a port shows while its device is there.
    c.emulator.start()
    c.start_program()
    w = c.window

    def entries():
        return ours((w.line(r"^entries [0-9]* chosen -?[0-9]*:") or "").partition(":")[2].split())
    # The list is filled as the window finds the ports, which may come after it shows.
    wait_until(lambda: w.look() and len(entries()) == 3, bound=30, step=0.2)
    listed = ours((w.line(r"^serialcomm ") or "serialcomm").split()[1:])
    entries = entries()
    expect(len(listed) == 3, "SERIALCOMM listing the three ports", " ".join(listed))
    expect(listed != sorted(listed, key=lambda name: int(name[3:])), "SERIALCOMM listing its ports unsorted, "
           "for the order to show anything", " ".join(listed))
    expect(entries == listed, "the port list in SERIALCOMM's order %s" % " ".join(listed), " ".join(entries))
    c.close_by_close_box()


def check_DpiChanged(c):
    """Moved to a monitor of another DPI, the window is laid out again at
    the rectangle the system suggests: Wine has one DPI for all monitors, so
    the probe tells the window what Windows would. Its client area there is
    the 96-DPI one scaled, with Wine's 96-DPI frame around it."""
    c.configure()
    c.start_program()
    w = c.window
    width96, height96 = w.client_size

    def tell(dpi):
        w.layout_dpi = dpi
        left = top = at_dpi(200, dpi)
        if not w._run_probe("--dpi-changed", dpi, left, top, left + at_dpi(width96, dpi) + 503 - width96,
                            top + at_dpi(height96, dpi) + 162 - height96)[0]:
            fail("the window was not told of %d DPI" % dpi)

    tell(144)
    c.check_places()
    scaled = (at_dpi(width96, 144), at_dpi(height96, 144))
    expect(w.client_size == scaled, "told of 144 DPI, a client area of %dx%d" % scaled, "%dx%d" % w.client_size)
    c.check_texts("told of 144 DPI")
    c.shot("dpi-changed-144")
    tell(96)
    c.check_places()
    expect(w.shows(r"^window 1 [0-9]+ [0-9]+ 503x162 Korvantemis bootloader$"), "back at 96 DPI a window of 503x162",
           w.line("^window "))
    c.check_texts("back at 96 DPI")
    w.layout_dpi = None
    w.read_place()
    c.close_by_close_box()


def machine_has_serial_devices():
    return any(glob.glob(pattern) for pattern in ("/dev/ttyS[0-9]*", "/dev/ttyUSB[0-9]*", "/dev/ttyACM[0-9]*"))


def check_NoSerialPort(c):
    """No serial port at all: an empty list of one empty row, in which
    nothing can be chosen; the disabled write button reports nothing."""
    c.configure(ports=())
    if not c.isolated and machine_has_serial_devices():
        raise Skip("the machine's serial devices cannot be hidden from Wine (unshare -m)")
    c.start_program()
    w = c.window
    expect(w.shows(r"^serialcomm$"), "SERIALCOMM empty", w.line("^serialcomm"))
    expect(w.shows(r"^entries 0 chosen -1:$"), "a port list without entries", w.line("^entries"))
    # However often it is clicked: a click would disable the window for a transfer.
    before = [line for line in w.lines if not line.startswith("focus ")]
    for _ in range(3):
        w.click(*technician.WRITE_BUTTON)
        time.sleep(0.2)
    time.sleep(0.5)
    w.look()
    after = [line for line in w.lines if not line.startswith("focus ")]
    expect(after == before, "clicks on the disabled write button changing nothing",
           "\n".join(sorted(set(after) ^ set(before))))
    w.click(*technician.PORT_LIST_ARROW)
    w.wait_for(r"^open-list 1 ", "its open list")
    inside, row, rows = (int(value) for value in w.line(r"^open-list 1 ").split()[2:5])
    expect(rows == 0 and 0 < row <= inside < 2 * row, "the open list one empty row",
           "%d pixels inside, rows of %d, %d rows" % (inside, row, rows))
    c.shot("no-port-list")
    w.click(40, 35 + row // 2)
    time.sleep(0.3)
    key("Down", "Return")
    time.sleep(0.5)
    w.look()
    expect(w.shows(r"^entries 0 chosen -1:$") and w.shows(r"^1 1 ComboBox $")
           and w.shows(r"^1 1 Edit Выберите порт с подключённым устройством\.$"),
           "nothing chosen from the empty list", w.seen())
    # Enabled, the window is minimised by its minimise box.
    w.click_screen(*w.title_boxes()[0])
    w.wait_for(r"^client .* minimised 1$", "itself minimised by its minimise box")


def check_TraceNotFollowed(c):
    """A trace file that cannot be opened, told in the debugger's output.
    Wine writes what a program gives OutputDebugString to its standard
    error, among the warnings of its "seh" channel, backslashes doubled."""
    c.configure()
    missing = "Z:" + c.work.replace("/", "\\") + "\\no-such-folder\\wire.trace"
    c.start_program({"WINEDEBUG": "-all,warn+seh", "KORVANTEMIS_TRACE": missing})
    note = ("korvantemis-bootloader: KORVANTEMIS_TRACE not followed, no trace: cannot open the trace file %s: "
            "No such file or directory" % missing)
    told = 'warn:seh:OutputDebugStringA "%s\\n"' % note.replace("\\", "\\\\")
    said = c.program.error_text()
    expect(told in said, "the debugger told: " + note,
           "\n".join(line for line in said.splitlines() if "OutputDebugString" in line) or "nothing")
    c.close_by_close_box()


def check_InfoBox(c):
    """/ih shows the information box alone; its one button takes Enter."""
    c.configure()
    c.program = Program([c.program_path, "/ih"], c.work)
    box = []

    def found():
        box[:] = xdotool("search", "--name", "^Mirel Info$", check=False).split()[:1]
        return bool(box)
    expect(wait_until(found, bound=30), "a box titled Mirel Info", "none")
    expect(not c.window.look(), "/ih building no main window", c.window.seen())
    screenshot(c.path("info.png"), window=box[0])
    key("Return")
    c.program.expect_exit("the information box's OK")


def check_Dpi(c, screen_dpi):
    """At another DPI: the window laid out for it, its client area the
    96-DPI one scaled, every text whole, through identification and a
    failure; below 96 and above 480 DPI, laid out for those."""
    c.configure(dpi=screen_dpi)
    c.emulator.start("--wrong-crc-at", 100)
    c.start_program()
    w = c.window
    expected_dpi = 96 if screen_dpi < 96 else 480 if screen_dpi > 480 else screen_dpi
    expect(w.dpi == expected_dpi, "the window at %d DPI for a screen of %d" % (expected_dpi, screen_dpi),
           "%d DPI" % w.dpi)
    c.check_places()
    width, height = w.client_size
    with open(c.path("client-96")) as kept:
        width96, height96 = (int(value) for value in kept.read().split())
    expected = (w.at_dpi(width96), w.at_dpi(height96))
    expect(abs(width - expected[0]) <= 1 and abs(height - expected[1]) <= 1,
           "at %d DPI a client area of %dx%d" % ((screen_dpi,) + expected), "%dx%d" % (width, height))
    c.check_texts("waiting")
    c.shot("dpi-%d-waiting" % screen_dpi)
    if 96 < screen_dpi <= 192:
        c.choose_device_port()
        c.check_texts("identified")
        c.shot("dpi-%d-identified" % screen_dpi)
        w.click(*technician.WRITE_BUTTON)
        w.wait_for_display("failure", technician.FAILURE)
        c.check_texts("failed")
        c.check_red_mark("dpi-%d-failed" % screen_dpi, c.shot("dpi-%d-failed" % screen_dpi))
    if screen_dpi == 144:
        # And once through a whole update to the success display.
        c.close_by_close_box()
        c.emulator.start()
        c.start_program()
        c.choose_device_port()
        w.click(*technician.WRITE_BUTTON)
        w.wait_for_display("success", technician.SUCCESS)
        c.check_texts("succeeded")
        c.shot("dpi-%d-succeeded" % screen_dpi)
    if screen_dpi <= 192:
        c.close_by_close_box()
    # Beyond, its close box lies beyond the screen's edge: stop() ends it.


CHECKS = {name[len("check_"):]: check for name, check in globals().items() if name.startswith("check_")}
for dpi in (120, 144, 192, 72, 600):
    CHECKS["Dpi%d" % dpi] = (lambda screen_dpi: lambda c: check_Dpi(c, screen_dpi))(dpi)
del CHECKS["Dpi"]


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in CHECKS:
        sys.exit("usage: %s CHECK TREE\nchecks: %s" % (sys.argv[0], " ".join(sorted(CHECKS))))
    name, tree = sys.argv[1], os.path.abspath(sys.argv[2])
    check = Check(name, tree)
    try:
        CHECKS[name](check)
    except Skip as skip:
        print("%s: skipped: %s" % (name, skip))
        return SKIPPED
    except Failure as failure:
        print("%s: FAILED: %s" % (name, failure))
        # What the screen showed then, for whoever reads the failure.
        subprocess.run(["import", "-window", "root", os.path.join(check.work, "screen-at-failure.png")],
                       capture_output=True)
        print("  (its files: %s)" % check.work)
        return 1
    finally:
        check.stop()
    print("%s: passed" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
