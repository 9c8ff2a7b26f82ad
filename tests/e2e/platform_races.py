#!/usr/bin/env python3
"""Shows two ways in which Wine drops input that a test sent too early, and
that the e2e driver's waits for a state avoid.

Run inside tools/wine-session:

    platform_races.py --scr PATH/quindle3d.scr --host PATH/quindle-test-host.exe focus|moves [RUNS]

focus: RUNS times the setup dialog is started and Escape pressed the moment
Windows calls the dialog visible (the test host polls every millisecond):
the X server's input focus is then still on the window before, and the key
is lost, so the dialog stays open. Then RUNS times the same with the key
pressed through Harness.key, which waits for the focus first: never lost.
This is how e2e.setup_dialog failed now and then when both Wine suites ran
side by side: it pressed Escape as soon as the dialog was visible, and the
time its own test host took to end was mostly, not always, long enough.

moves: the full-screen saver is held still (SIGSTOP on its Linux process)
for half a second around each of six mouse moves, as a busy machine may
hold it. Moves 0.4 s apart, as e2e.fullscreen_mouse_moves made them, reach
it together and are merged into one: the saver never sees a sixth move and
runs on. Then the same with harness.move_mouse, which waits after each move
until the saver has taken it: the sixth move stops it.

Exits 1 when the driver's way lost input.
"""
import argparse
import os
import signal
import subprocess
import sys
import threading
import time

import harness
from harness import SAVER_CAPTION, SETUP_CAPTION, log
import soak  # the saver's Linux process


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
    closed = harness.wait_exit(proc, timeout=5.0) is not None
    if not closed:
        h.host("close", "--title", SETUP_CAPTION)
        harness.wait_exit(proc)
    return closed, focus


def focus_demo(h, runs):
    lost = {False: 0, True: 0}
    for wait_for_focus in (False, True):
        for i in range(runs):
            h.park_mouse()
            closed, focus = one_run(h, wait_for_focus)
            lost[wait_for_focus] += not closed
            log("%s, run %d: X focus when visible %s; Escape %s"
                % ("waiting for the focus" if wait_for_focus else "at once", i + 1, focus,
                   "closed the dialog" if closed else "was lost"))
    print("Escape pressed when the dialog turned visible: lost %d of %d" % (lost[False], runs))
    print("Escape pressed once the dialog had the X focus: lost %d of %d" % (lost[True], runs))
    return 1 if lost[True] else 0


def saver_linux_pid():
    pids = [pid for pid, name in soak.prefix_processes() if name.lower() == "quindle3d.scr"]
    harness.check(len(pids) == 1, "%d saver processes" % len(pids))
    return pids[0]


def moves_run(h, desktop, wait_for_saver):
    h.config(**harness.SMALL)
    h.park_mouse()
    proc = harness.start_fullscreen(h, desktop)
    pid = saver_linux_pid()
    for i in range(6):
        os.kill(pid, signal.SIGSTOP)
        resume = threading.Timer(0.5, os.kill, (pid, signal.SIGCONT))
        resume.start()
        if wait_for_saver:
            harness.move_mouse(h, 1, i)
        else:
            h.xdo("mousemove", 100 + 37 * i, 120 + 23 * i)
            time.sleep(0.4)
        resume.join()
    stopped = harness.wait_exit(proc, timeout=5.0) is not None
    if not stopped:
        h.key(SAVER_CAPTION, "space")
        harness.wait_exit(proc)
    return stopped


def moves_demo(h, runs):
    desktop = h.show_pattern()
    missed = {False: 0, True: 0}
    for wait_for_saver in (False, True):
        for i in range(runs):
            stopped = moves_run(h, desktop, wait_for_saver)
            missed[wait_for_saver] += not stopped
            log("%s, run %d: the sixth move %s" % ("waiting for the saver" if wait_for_saver else "0.4 s apart",
                                                   i + 1, "stopped the saver" if stopped else "was not seen"))
    print("six moves 0.4 s apart, saver held: sixth move missed %d of %d" % (missed[False], runs))
    print("six moves, each taken before the next: sixth move missed %d of %d" % (missed[True], runs))
    return 1 if missed[True] else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scr", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("demo", choices=["focus", "moves"])
    parser.add_argument("runs", type=int, nargs="?", default=3)
    options = parser.parse_args()
    h = harness.Harness(options.scr, options.host)
    try:
        h.keep_alive()
        h.ensure_no_saver()
        return (focus_demo if options.demo == "focus" else moves_demo)(h, options.runs)
    finally:
        h.cleanup()


if __name__ == "__main__":
    sys.exit(main())
