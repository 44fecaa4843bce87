#!/usr/bin/python3
"""A whole update by the installed window program against the emulator, a
screenshot at each stage (waiting, identified, writing, succeeded) for the
guide's pictures: the package check UpdateByWindowProgram.

  update-by-window.py PROGRAM PROBE EMULATOR PORTS PORT SHOTS WORK

Exits 0 when the device received the image byte for byte and was started,
1 with what was expected and what was seen.
"""
import hashlib
import os
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts", "lib"))
from window import Emulator, Failure, Program, Window, fail, key, screenshot, wait_until  # noqa: E402
import technician  # noqa: E402


def bar_filled(window):
    """How much of a row through the progress bar's middle is dark."""
    crop = "481x1+%d+%d" % (window.client_x + 7, window.client_y + 105)
    row = subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", "png:-"], capture_output=True)
    measured = subprocess.run(["convert", "-", "-colorspace", "gray", "-fx", "u<0.8", "-format", "%[fx:mean]",
                               "info:"], input=row.stdout, capture_output=True).stdout.decode().strip()
    try:
        return float(measured)
    except ValueError:
        return 0.0


def update(program_path, probe, emulator_path, ports, port, shots, work):
    emulator = Emulator(emulator_path, ports, int(port), work)
    window = Window(probe, work, name="the installed window program")
    program = None

    def shot(name):
        screenshot(os.path.join(shots, name + ".png"), crop=(503, 162, 200, 200))
    try:
        # A short rest before each block's reply: slow enough for a
        # screenshot while it writes, and still a whole update within seconds.
        emulator.start("--block-delay", 10)
        program = Program([program_path], work)
        window.wait_for(r"^window 1 ", "its window", bound=60)
        window.read_place()
        shot("waiting")
        # The port list opened with its arrow, the port chosen with the keys.
        window.click(*technician.PORT_LIST_ARROW)
        window.step_port_list(r"ComboBox COM%s$" % port, "COM%s in its port list" % port)
        key("Return")
        window.wait_for(technician.DEVICE_LINE, "the device line")
        window.wait_for(r"^1 1 Button Записать$", "the write button enabled")
        shot("identified")
        window.click(*technician.WRITE_BUTTON)
        window.wait_for(r"^window 0 ", "the window writing")
        # The screenshot once the bar has covered a fifth of its length.
        wait_until(lambda: bar_filled(window) >= 0.2, bound=20, step=0.05)
        shot("writing")
        window.wait_for(technician.SUCCESS[0], "the success message")
        shot("succeeded")
        window.click(*technician.OK_BUTTON)
        if not wait_until(lambda: not program.running(), bound=15):
            fail("expected the installed window program to end on OK; it went on")
        report = emulator.report()
        with open(os.path.join(ROOT, "resources", "firmware.bin"), "rb") as image:
            sha = hashlib.sha256(image.read()).hexdigest()
        if '"sha256":"%s"' % sha not in report:
            fail("expected the device to receive the image byte for byte; its report: " + report)
        if '"pusk":true' not in report:
            fail("expected the device to be started; its report: " + report)
    finally:
        if program:
            program.kill()
        emulator.stop()


if __name__ == "__main__":
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    try:
        update(*sys.argv[1:])
    except Failure as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
    print("the image received byte for byte and PUSK; screenshots in %s" % sys.argv[6])
