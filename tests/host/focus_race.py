#!/usr/bin/env python3
"""Shows why a key for a window must wait for the X server's focus.

Run inside tools/wine-session:

    focus_race.py --scr PATH/quindle3d.scr --host PATH/quindle-test-host.exe [RUNS]

RUNS times the setup dialog is started and Escape pressed the moment
Windows calls the dialog visible (the test host polls every millisecond):
the X server's input focus is then still on the window before, and the key
is lost, so the dialog stays open. Then RUNS times the same with the key
pressed through Harness.key, which waits for the focus first: never lost.
Exits 1 when a key pressed through Harness.key was lost.

This is how e2e.setup_dialog failed now and then when both Wine suites ran
side by side: it pressed Escape as soon as the dialog was visible, and the
time its own test host took to end was mostly, not always, long enough.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import SETUP_CAPTION, log  # noqa: E402


def one_run(h, wait_for_focus):
    watcher, lines = h.host_watch("wait-visible", "--title", SETUP_CAPTION)
    time.sleep(0.5)  # the watcher is up before the dialog starts
    proc = h.start_saver("/c")
    lines.wait_for("visible")
    focus = subprocess.run(["xdotool", "getwindowfocus"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True).stdout.strip() or "none"
    if wait_for_focus:
        h.key(SETUP_CAPTION, "Escape")
    else:
        h.xdo("key", "Escape")
    closed = e2e.wait_exit(proc, timeout=5.0) is not None
    if not closed:
        h.host("close", "--title", SETUP_CAPTION)
        e2e.wait_exit(proc)
    return closed, focus


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scr", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("runs", type=int, nargs="?", default=5)
    options = parser.parse_args()
    h = e2e.Harness(options.scr, options.host)
    lost = {False: 0, True: 0}
    try:
        h.keep_alive()
        h.ensure_no_saver()
        for wait_for_focus in (False, True):
            for i in range(options.runs):
                h.park_mouse()
                closed, focus = one_run(h, wait_for_focus)
                lost[wait_for_focus] += not closed
                log("%s, run %d: X focus when visible %s; Escape %s"
                    % ("waiting for the focus" if wait_for_focus else "at once", i + 1, focus,
                       "closed the dialog" if closed else "was lost"))
    finally:
        h.cleanup()
    print("Escape pressed when the dialog turned visible: lost %d of %d" % (lost[False], options.runs))
    print("Escape pressed once the dialog had the X focus: lost %d of %d" % (lost[True], options.runs))
    return 1 if lost[True] else 0


if __name__ == "__main__":
    sys.exit(main())
