#!/usr/bin/env python3
"""quindle3d-idle, the idle starter, under real compositors, unprivileged:
sway on its headless back end (KDE's idle protocol), KWin's virtual back
end (ext-idle-notify, and KDE's idle when that one is taken alone) and
headless mutter (GNOME's idle monitor on the session bus). Each journey is
a user's: the saver starts after the idle time and covers every output,
the compositor's own input injection ends it, the next idle time starts it
again, a second watcher of a longer time (the desktop's lock, stood in
for) still fires while the saver runs, and SIGTERM ends the starter and
its saver. The autostart entry is written by --enable, launched by GLib's
own launcher (GNOME's) with every argument as it was given, and removed by
--disable.

    idle_test.py --starter PATH --fake-input PATH [unittest args]
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sway_session  # noqa: E402
from sway_session import BACKDROP, OUTPUTS, SMALL, WAIT, Lines, Sway, wait_until  # noqa: E402
from desktop_sessions import BUS_PYTHON, BUS_TOOL, KWin, Mutter  # noqa: E402

ARGS = None
IDLE = "2"  # seconds: the starter's idle time
LOCK = 6    # seconds: the stand-in lock's, longer


class Starter(Lines):
    """quindle3d-idle on a compositor, its stderr (and its saver's) read line
    by line."""

    def __init__(self, desktop, args, env=None):
        super().__init__(desktop, [ARGS.starter] + args, env)

    def wait_for_match(self, pattern, count=1, seconds=WAIT):
        found = lambda: sum(bool(re.search(pattern, l)) for l in self.lines) >= count
        return wait_until(lambda: found() or self.ended(), seconds) and found()

    def saver_pids(self):
        return [int(m.group(1)) for l in self.lines for m in [re.search(r"the saver started \(pid (\d+)\)", l)] if m]

    def kill(self):
        """SIGTERM first, so that its saver goes with it (SIGKILL would
        leave the saver running)."""
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.reader.join(10)
        if not self.reader.is_alive():
            self.proc.stdout.close()


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class Journey:
    """The user's journey, the same on every compositor; each subclass says
    how its compositor is run, judged covered, given input and locked."""
    SOURCE = None  # what the starter must report keeping the time

    def start_desktop(self):
        raise NotImplementedError

    def check_covered(self, starter, period):
        raise NotImplementedError

    def give_input(self):
        raise NotImplementedError

    def stand_in_lock(self):
        """A second idle watcher of LOCK seconds; returns a function that
        is true once it has fired. swayidle, on a compositor with an idle
        protocol (sway's, KWin's)."""
        mark = os.path.join(self.desktop.home, "locked")
        idle = self.desktop.spawn(["swayidle", "-w", "timeout", str(LOCK), "touch " + mark],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (idle.terminate(), idle.wait()))
        return lambda: os.path.exists(mark)

    def setUp(self):
        self.desktop = self.start_desktop()
        self.addCleanup(self.desktop.close)

    def starter(self, args, env=None):
        s = Starter(self.desktop, args, env)
        self.addCleanup(s.kill)
        return s

    def test_idle_starts_it_input_ends_it_the_next_idle_starts_it_again_and_sigterm_ends_both(self):
        locked = self.stand_in_lock()
        s = self.starter([IDLE, "--verbose"] + SMALL)
        self.assertTrue(s.wait_for("watching for %s s idle (%s)" % (IDLE, self.SOURCE)), s.output())
        for period in (1, 2):
            self.assertTrue(s.wait_for("the saver started", period), s.output())
            self.check_covered(s, period)
            if period == 1:
                # The desktop's own lock comes at its own time over the
                # saver: nothing here holds the session awake.
                self.assertTrue(wait_until(locked), "the stand-in lock never fired while the saver ran")
                self.assertTrue(alive(s.saver_pids()[0]), "the saver ended before the lock's time")
            sent = time.monotonic()
            self.give_input()
            self.assertTrue(s.wait_for("quindle3d-wayland: ended: input", period), s.output())
            print("%s: input ended the saver after %.2f s" % (type(self).__name__, time.monotonic() - sent),
                  file=sys.stderr)
            self.assertTrue(s.wait_for("the saver ended (status 0)", period), s.output())
        # The third period's saver, then SIGTERM to the starter: both end.
        self.assertTrue(s.wait_for("the saver started", 3), s.output())
        self.assertTrue(s.wait_for("structure 1", 1), s.output())
        saver = s.saver_pids()[-1]
        s.proc.send_signal(signal.SIGTERM)
        self.assertEqual(s.wait_exit(), 0, s.output())
        self.assertIn("quindle3d-idle: ended: a stop signal", s.output())
        self.assertFalse(alive(saver), "the saver outlived its starter")
        self.assertEqual(len(set(s.saver_pids())), 3)
        self.assertNotIn("ERROR", s.output())

    def test_the_session_ending_under_a_running_saver_ends_both(self):
        # A logout: the compositor goes, while a session bus (GNOME's, the
        # user's) may well outlive it; the starter must not linger.
        s = self.starter([IDLE, "--verbose"] + SMALL)
        self.assertTrue(s.wait_for("the saver started"), s.output())
        self.assertTrue(s.wait_for("structure 1"), s.output())
        saver = s.saver_pids()[0]
        self.desktop.proc.kill()
        self.desktop.proc.wait()
        self.assertEqual(s.wait_exit(), 0, s.output())
        self.assertIn("quindle3d-idle: ended: the session went away", s.output())
        self.assertTrue(wait_until(lambda: not alive(saver)), "the saver outlived the session")

    def test_sigterm_ends_it_while_it_waits(self):
        s = self.starter([IDLE, "--verbose"] + SMALL)
        self.assertTrue(s.wait_for("watching for"), s.output())
        s.proc.send_signal(signal.SIGTERM)
        self.assertEqual(s.wait_exit(), 0, s.output())
        self.assertIn("ended: a stop signal", s.output())


class SwayTest(Journey, unittest.TestCase):
    SOURCE = "kwin-idle"  # sway 1.7 has KDE's idle protocol, not ext-idle-notify

    def start_desktop(self):
        return Sway()

    def check_covered(self, starter, period):
        for name in OUTPUTS:
            self.assertTrue(starter.wait_for(name + ": structure 1: its growth committed", period), starter.output())
            on, backdrop = lit(self.desktop.grim(name))
            self.assertEqual(backdrop, 0, name + ": the backdrop shows through")
            self.assertGreater(on, 0, name + ": no structure")

    def give_input(self):
        # wtype's keyboard is new to the seat: its key comes after a pause.
        self.desktop.call(["wtype", "-s", "1500", "q"])

    def test_refusals_are_one_line_and_status_1(self):
        cases = [([IDLE], {"QUINDLE3D_IDLE_SOURCE": "ext-idle-notify"}, "offers no ext-idle-notify"),
                 ([IDLE], {"QUINDLE3D_IDLE_SOURCE": "gnome", "DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"},
                  "no session bus for GNOME's idle monitor"),
                 ([IDLE], {"WAYLAND_DISPLAY": "no-such-display"}, "cannot connect to the Wayland display"),
                 ([IDLE], {"WAYLAND_DISPLAY": "no-such-display", "DISPLAY": ":99"}, "run quindle3d, the X11 saver"),
                 ([IDLE, "--record", "/nonexistent.rec"], {}, "settings record")]
        for args, env, says in cases:
            with self.subTest(says=says):
                s = self.starter(args, env)
                self.assertEqual(s.wait_exit(), 1, s.output())
                self.assertEqual(len(s.lines), 1, s.output())
                self.assertIn(says, s.output())
        # The saver itself, run by hand on X, says the same.
        p = self.desktop.spawn([os.path.join(os.path.dirname(ARGS.starter), "quindle3d-wayland")],
                               env={"WAYLAND_DISPLAY": "no-such-display", "DISPLAY": ":99"},
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = p.communicate(timeout=WAIT)[0].decode()
        self.assertEqual(p.returncode, 1, out)
        self.assertIn("run quindle3d, the X11 saver", out)

    def test_a_second_starter_in_the_session_is_refused_and_the_first_goes_on(self):
        first = self.starter([IDLE, "--verbose"] + SMALL)
        self.assertTrue(first.wait_for("watching for"), first.output())
        second = self.starter([IDLE] + SMALL)
        self.assertEqual(second.wait_exit(), 1, second.output())
        self.assertIn("another quindle3d-idle already runs", second.output())
        self.assertTrue(first.wait_for("the saver started"), first.output())
        self.assertTrue(first.wait_for("HEADLESS-1: structure 1: 27 nodes, holding"), first.output())
        self.assertEqual(first.count("the saver started"), 1)

    def test_the_autostart_entry_is_made_launched_with_its_arguments_as_given_and_removed(self):
        entry = os.path.join(self.desktop.home, ".config", "autostart", "quindle3d-idle.desktop")
        # Colours are taken as text (a name it cannot read is a warning), so
        # they carry every character the entry's quoting must keep.
        tricky = ["--color", "dark slate gray", "--color", "q\"$HOME`id`\\%d;|&<>~*?#()'x", "--color", "50%",
                  "--color", "tab\there\nnewline", "--verbose"]
        rc, out = self.desktop.call([ARGS.starter, "--enable", "3"] + tricky)
        self.assertEqual(rc, 0, out)
        self.assertIn(entry + " written", out)
        # GLib's launcher, which GNOME's session starts autostart entries with.
        # (Its program keeps no pipe of ours: it runs on after gio ends.)
        gio = self.desktop.spawn(["gio", "launch", entry], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(gio.wait(WAIT), 0)
        launched = []
        def find():
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open("/proc/%s/cmdline" % pid, "rb") as f:
                        argv = f.read().split(b"\0")[:-1]
                except OSError:
                    continue
                if argv and argv[0] == os.path.realpath(ARGS.starter).encode() and b"--enable" not in argv:
                    launched[:] = [int(pid), [a.decode() for a in argv]]
                    return True
            return False
        self.assertTrue(wait_until(find), "the entry's program did not start")
        pid, argv = launched
        def still_ours():  # the number may be another's by the time of the cleanup
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    return alive(pid) and f.read().split(b"\0")[:-1] == [a.encode() for a in argv]
            except OSError:
                return False
        self.addCleanup(lambda: still_ours() and os.kill(pid, signal.SIGKILL))
        self.assertEqual(argv[1:], ["3"] + tricky)
        os.kill(pid, signal.SIGTERM)
        self.assertTrue(wait_until(lambda: not alive(pid)))
        # A record named by a relative path would be read from wherever the
        # desktop starts the entry: refused, the entry kept as it was.
        with open(entry) as f:
            before = f.read()
        rc, out = self.desktop.call([ARGS.starter, "--enable", "3", "--record", "q.rec"])
        self.assertEqual(rc, 1, out)
        self.assertIn("full path", out)
        with open(entry) as f:
            self.assertEqual(f.read(), before)
        rc, out = self.desktop.call([ARGS.starter, "--disable"])
        self.assertEqual(rc, 0, out)
        self.assertIn(entry + " removed", out)
        self.assertFalse(os.path.exists(entry))
        rc, out = self.desktop.call([ARGS.starter, "--disable"])
        self.assertEqual(rc, 0, out)
        self.assertIn("there was none", out)


class KWinTest(Journey, unittest.TestCase):
    SOURCE = "ext-idle-notify"

    def start_desktop(self):
        return KWin({ARGS.fake_input: ["X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input"],
                     BUS_PYTHON: ["X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2"]})

    def shot(self):
        path = os.path.join(self.desktop.home, "shot.ppm")
        rc, out = self.desktop.bus("kwin-shot", path)
        self.assertEqual(rc, 0, out)
        with open(path, "rb") as f:
            data = f.read()
        parts = data.split(b"\n", 3)
        w, h = map(int, parts[1].split())
        return w, h, parts[3]

    def check_covered(self, starter, period):
        w, h = KWin.SIZE
        for n in range(KWin.OUTPUTS):
            name = "Virtual-%d" % n
            self.assertTrue(starter.wait_for("%s: structure 1: %dx%d at scale 1, growing" % (name, w, h), period),
                            starter.output())
            self.assertTrue(starter.wait_for(name + ": structure 1: its growth committed", period), starter.output())
        self.assertIn("covering with overlay layer surfaces", starter.output())
        # KWin alone shows black (no Plasma, no wallpaper): the saver's
        # structure is lit on each output's part of the workspace. (KWin
        # sends its picture with a frame it renders: on a screen where
        # nothing changes it may send none, so no picture is taken without
        # the saver drawing.)
        width, height, data = self.shot()
        self.assertEqual((width, height), (w * KWin.OUTPUTS, h))
        for n in range(KWin.OUTPUTS):
            part = b"".join(data[(y * width + n * w) * 3:(y * width + (n + 1) * w) * 3] for y in range(h))
            on, _ = lit((w, h, part))
            self.assertGreater(on, 0, "output %d: no structure in KWin's picture" % n)

    def give_input(self):
        if not hasattr(self, "device"):
            device = self.desktop.spawn([ARGS.fake_input], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            self.assertEqual(device.stdout.readline().strip(), b"ready")
            self.device = device
            self.addCleanup(lambda: (device.stdin.close(), device.wait(), device.stdout.close()))
        self.device.stdin.write(b"key 16\n")  # q
        self.device.stdin.flush()
        self.assertEqual(self.device.stdout.readline().strip(), b"done")

    def test_kdes_own_idle_protocol_alone(self):
        s = self.starter([IDLE, "--verbose"] + SMALL, {"QUINDLE3D_IDLE_SOURCE": "kwin-idle"})
        self.assertTrue(s.wait_for("(kwin-idle)"), s.output())
        self.assertTrue(s.wait_for("Virtual-1: structure 1: its growth committed"), s.output())
        self.give_input()
        self.assertTrue(s.wait_for("quindle3d-wayland: ended: input"), s.output())
        self.assertTrue(s.wait_for("the saver started", 2), s.output())


class MutterTest(Journey, unittest.TestCase):
    """mutter can take no picture here (its screen casts need PipeWire):
    coverage is judged from the saver's own account, a full-screen
    toplevel on each monitor at that monitor's size, as mutter configured
    it, each structure committed."""
    SOURCE = "gnome"

    def start_desktop(self):
        return Mutter()

    def check_covered(self, starter, period):
        self.assertTrue(starter.wait_for("covering with full-screen toplevels", period), starter.output())
        for size in Mutter.MONITORS:
            self.assertTrue(starter.wait_for_match(r"output \d+: structure 1: %s at scale 1, growing" % size, period),
                            starter.output())
        # This period's saver: one toplevel a monitor, each shown whole.
        since = [i for i, l in enumerate(starter.lines) if "the saver started" in l][period - 1]
        names = set(re.findall(r"quindle3d-wayland: (output \d+): structure 1: \d+x\d+",
                               "\n".join(starter.lines[since:])))
        self.assertEqual(len(names), len(Mutter.MONITORS), starter.output())
        for name in names:
            self.assertTrue(starter.wait_for(name + ": structure 1: its growth committed", period), starter.output())

    def give_input(self):
        if not hasattr(self, "device"):
            self.device = self.desktop.spawn([BUS_PYTHON, BUS_TOOL, "mutter-input"], stdin=subprocess.PIPE,
                                             stdout=subprocess.PIPE)
            self.addCleanup(lambda: (self.device.stdin.close(), self.device.wait()))
            self.assertEqual(self.device.stdout.readline().strip(), b"ready")
        self.device.stdin.write(b"key 16\n")  # q
        self.device.stdin.flush()
        self.assertEqual(self.device.stdout.readline().strip(), b"done")

    def setUp(self):
        super().setUp()
        # The remote desktop's devices come with their first events: made
        # before the journey, so that the idle times are not cut by them.
        self.give_input()

    def stand_in_lock(self):
        watcher = self.desktop.spawn([BUS_PYTHON, BUS_TOOL, "mutter-idle", str(LOCK)], stdout=subprocess.PIPE)
        self.addCleanup(lambda: (watcher.terminate(), watcher.wait(), watcher.stdout.close()))
        self.assertEqual(watcher.stdout.readline().strip(), b"watching")
        fired = []
        threading.Thread(target=lambda: fired.extend(watcher.stdout), daemon=True).start()
        return lambda: any(l.strip() == b"idle" for l in fired)


def lit(picture):
    """Pixels neither black nor the backdrop, and backdrop pixels."""
    w, h, data = picture
    on = backdrop = 0
    for i in range(0, w * h * 3, 3 * 7):
        p = (data[i], data[i + 1], data[i + 2])
        if p == BACKDROP:
            backdrop += 1
        elif p[0] + p[1] + p[2] > 60:
            on += 1
    return on, backdrop


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--starter", required=True)
    parser.add_argument("--fake-input", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
