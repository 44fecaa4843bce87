#!/usr/bin/python3
"""Runs the Windows flasher under Wine on a terminal of its own, as a user
runs it: Wine makes that terminal the program's console.

  console.py ctrl-c FLASHER PORT
      types Ctrl-C a second into the transfer; prints what the console
      showed
  console.py plain FLASHER PORT SAVED
      checks that the progress stays one line, redrawn in place, when the
      console takes no control sequences (run with TERM=dumb); the console's
      bytes are kept in SAVED
  console.py screen PROBE CODEPAGE SAVED PROGRAM [ARGUMENTS...]
      runs the program through the console probe, which sets the console's
      output code page and keeps in SAVED what the console shows (see
      tests/win32/ConsoleProbe.cpp)

Exits with the flasher's exit status, or says what is wrong.
"""
import os
import pty
import select
import sys
import time

HIDE_CURSOR, SHOW_CURSOR = b"\x1b[?25l", b"\x1b[?25h"


def text_of(shown):
    """Wine's console draws each character between its own hide and show of
    the cursor; what is left is the text and the console's own moves."""
    return shown.replace(HIDE_CURSOR, b"").replace(SHOW_CURSOR, b"")


def run(program, on_output=lambda terminal, shown: None):
    """The Windows program's console output and exit status; program is its
    command line; on_output is called as the output grows, and every tenth
    of a second."""
    pid, terminal = pty.fork()
    if pid == 0:
        os.execvp("wine", ["wine", *program])
    shown = b""
    while True:
        if select.select([terminal], [], [], 0.1)[0]:
            try:
                data = os.read(terminal, 4096)
            except OSError:
                break
            if not data:
                break
            shown += data
        on_output(terminal, shown)
    _, status = os.waitpid(pid, 0)
    return shown, os.waitstatus_to_exitcode(status)


def ctrl_c(flasher, port):
    writing, typed = None, False

    def type_ctrl_c(terminal, shown):
        nonlocal writing, typed
        if writing is None and b"Writing" in text_of(shown):
            writing = time.monotonic()
        if not typed and writing is not None and time.monotonic() - writing > 1:
            os.write(terminal, b"\x03")
            typed = True

    shown, status = run([flasher, port], type_ctrl_c)
    sys.stdout.write(shown.decode("utf-8", "replace"))
    return status


def plain(flasher, port, saved):
    shown, status = run([flasher, port])
    with open(saved, "wb") as file:
        file.write(shown)
    text = text_of(shown)
    start, end = text.find(b"blocks\r"), text.find(b"Updated:")
    progress = text[start:end]
    bar = progress.find(b"[")
    if start < 0 or end < 0 or bar < 0 or b"100%" not in progress:
        sys.exit("no progress line: %r" % text[-1500:])
    if progress[bar:].count(b"\n") != 1:
        sys.exit("the progress line was not redrawn in place: %r" % progress[bar:][:1500])
    return status


def screen(probe, *probed):
    shown, status = run([probe, *probed])
    if status != 0:
        sys.exit("the console probe failed: %r" % text_of(shown)[-1500:])
    return status


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "ctrl-c":
        sys.exit(ctrl_c(*sys.argv[2:]))
    if len(sys.argv) == 5 and sys.argv[1] == "plain":
        sys.exit(plain(*sys.argv[2:]))
    if len(sys.argv) >= 6 and sys.argv[1] == "screen":
        sys.exit(screen(*sys.argv[2:]))
    sys.exit(__doc__)
