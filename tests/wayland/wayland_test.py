#!/usr/bin/env python3
"""quindle3d-wayland under a real compositor: Debian's sway on its headless
back end (pixman renderer, no input devices), two outputs of different sizes,
one at scale 2, run as an unprivileged user (sway refuses root) with a
runtime folder of its own. The pictures are grim's, the keys wtype's, the
pointer a virtual device of the tests' own moved and clicked through sway's
seat commands, and the real caller swayidle.

Nothing here sleeps and hopes: every wait is for a state (a line on the
program's stderr, an exit, a picture), polled with a generous deadline.

    wayland_test.py --program PATH --pointer-device PATH [unittest args]
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sway_session  # noqa: E402
from sway_session import BACKDROP, LARGE, OUTPUTS, SMALL, WAIT, Program, Sway, wait_until  # noqa: E402

ARGS = None  # the command line: --program, --pointer-device

def lit(picture):
    """Pixels neither black nor the outputs' backdrop, and backdrop pixels."""
    w, h, data = picture
    lit = backdrop = 0
    for i in range(0, w * h * 3, 3 * 7):  # every seventh pixel is plenty
        p = (data[i], data[i + 1], data[i + 2])
        if p == BACKDROP:
            backdrop += 1
        elif p[0] + p[1] + p[2] > 60:
            lit += 1
    return lit, backdrop


def sharp(picture):
    """Drawn at the output's pixels, not a half-size picture doubled by the
    compositor (sway scales by a whole factor with its nearest filter, so
    that every pixel of a doubled one equals its right-hand neighbour at
    each even column)."""
    w, h, data = picture
    differ = sum(data[(y * w + x) * 3:(y * w + x) * 3 + 3] != data[(y * w + x + 1) * 3:(y * w + x + 2) * 3]
                 for y in range(0, h, 3) for x in range(0, w - 1, 2))
    return differ > 200


def cpu_seconds(pid):
    """The process's CPU time so far, every thread's, user and system."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class WaylandTest(unittest.TestCase):
    def setUp(self):
        self.sway = Sway()
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            p.kill()
        self.sway.close()

    def start(self, args, env=None, outer=None):
        p = Program(self.sway, args, env, outer)
        self.programs.append(p)
        return p

    def expect_quiet_end(self, p, why=None):
        rc = p.wait_exit()
        self.assertEqual(rc, 0, p.output())
        if why:
            self.assertIn("ended: " + why, p.output())
        self.assertNotIn("ERROR", p.output())

    def test_covers_every_output_at_its_own_pixels(self):
        p = self.start(SMALL)
        for name in OUTPUTS:
            self.assertTrue(p.wait_for(name + ": structure 1: 27 nodes, holding"), p.output())
            # Shown whole: its last nodes committed.
            self.assertTrue(p.wait_for(name + ": structure 1: its growth committed"), p.output())
        self.assertIn("covering with overlay layer surfaces", p.output())
        pictures = {}
        for name, (w, h, scale) in OUTPUTS.items():
            self.assertIn("%s: structure 1: %dx%d at scale %d, growing" % (name, w, h, scale), p.output())
            pictures[name] = shot = self.sway.grim(name)
            self.assertEqual(shot[:2], (w, h), "the picture has the output's full pixel size")
            on, backdrop = lit(shot)
            self.assertEqual(backdrop, 0, name + ": the backdrop shows through")
            self.assertGreater(on, w * h // 7 // 50, name + ": no structure")
        # Each its own structure: not one picture shown twice.
        self.assertNotEqual(pictures["HEADLESS-1"][2], pictures["HEADLESS-2"][2][:640 * 480 * 3])
        self.assertTrue(sharp(pictures["HEADLESS-2"]), "the picture at scale 2 is a doubled one")
        p.proc.send_signal(signal.SIGTERM)
        self.expect_quiet_end(p, "a stop signal")

    def test_every_way_of_presenting_shows_the_same_picture(self):
        # One output of an odd size at scale 2 (edge tiles cut short), one
        # structure after another with the wipe between them: the shm
        # buffers, read back tile by tile (on the copies' thread while the
        # drawing goes on, or on the drawing thread), turned into XRGB8888
        # and copied from the last commit's buffer, show pixel for pixel
        # what the EGL window shows.
        self.sway.close()
        self.sway = Sway({"HEADLESS-1": (646, 484, 2)})
        args = ["--x-count", "6", "--y-count", "6", "--z-count", "6", "--detail", "6"]
        pictures = {}
        ways = [("window", {"QUINDLE3D_PRESENT": "window"}, "presenting: window"),
                ("shm", {"QUINDLE3D_PRESENT": "shm"}, "copies on a thread of their own"),
                ("shm on the drawing thread", {"QUINDLE3D_PRESENT": "shm", "QUINDLE3D_COPY_THREAD": "off"},
                 "copies on the drawing thread")]
        for way, env, says in ways:
            p = self.start(args, dict(env, QUINDLE3D_SEED="7"))
            for structure in (1, 2):
                self.assertTrue(p.wait_for("HEADLESS-1: structure %d: its growth committed" % structure), p.output())
                pictures[way, structure] = self.sway.grim("HEADLESS-1")
            self.assertIn(says, p.output())
            p.proc.send_signal(signal.SIGTERM)
            self.expect_quiet_end(p, "a stop signal")
        for structure in (1, 2):
            window = pictures["window", structure]
            self.assertEqual(window[:2], (646, 484))
            self.assertGreater(lit(window)[0], 0, "no structure to compare")
            for way, _, _ in ways[1:]:
                self.assertTrue(pictures[way, structure] == window, "%s differs from the window at structure %d" %
                                (way, structure))
        self.assertNotEqual(pictures["window", 1], pictures["window", 2])

    def test_a_compositor_that_stops_calling_back_holds_the_drawing(self):
        p = self.start(LARGE)
        self.assertTrue(p.wait_for("growing", 2), p.output())
        os.kill(self.sway.proc.pid, signal.SIGSTOP)
        try:
            for name in OUTPUTS:
                self.assertTrue(p.wait_for(name + ": the compositor keeps it waiting: drawing held"), p.output())
            # Held, it draws nothing: its threads sleep.
            before = cpu_seconds(p.proc.pid)
            wait_until(lambda: False, 2)
            self.assertLess(cpu_seconds(p.proc.pid) - before, 0.3, "it drew for a compositor that shows nothing")
        finally:
            os.kill(self.sway.proc.pid, signal.SIGCONT)
        for name in OUTPUTS:
            self.assertTrue(p.wait_for(name + ": drawing goes on"), p.output())
        p.proc.send_signal(signal.SIGTERM)
        self.expect_quiet_end(p, "a stop signal")

    def test_a_key_ends_it(self):
        p = self.start(SMALL)
        self.assertTrue(p.wait_for("HEADLESS-1: structure 1: 27 nodes, holding"), p.output())
        # wtype's keyboard is new to the seat: its key comes after a pause,
        # once the program has the seat's keyboard.
        self.sway.call(["wtype", "-s", "1500", "q"])
        self.expect_quiet_end(p, "input")

    def pointer(self, sway=None):
        dev = (sway or self.sway).spawn([ARGS.pointer_device], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(lambda: (dev.kill(), dev.wait()))
        self.assertEqual(dev.stdout.readline().strip(), b"ready")
        return dev

    def test_five_moves_are_let_pass_and_the_sixth_ends_it(self):
        self.pointer()
        p = self.start(SMALL)
        self.assertTrue(p.wait_for("HEADLESS-1: structure 1: 27 nodes, holding"), p.output())
        for n in range(1, 6):
            self.sway.msg("seat", "-", "cursor", "move", "3", "2")
            self.assertTrue(p.wait_for("pointer moved: %d " % n), p.output())
        self.assertIsNone(p.proc.poll(), "five moves are let pass")
        self.sway.msg("seat", "-", "cursor", "move", "3", "2")
        self.expect_quiet_end(p, "input")

    def test_a_click_ends_it(self):
        self.pointer()
        p = self.start(SMALL)
        self.assertTrue(p.wait_for("HEADLESS-1: structure 1: 27 nodes, holding"), p.output())
        self.sway.msg("seat", "-", "cursor", "press", "button1")
        self.sway.msg("seat", "-", "cursor", "release", "button1")
        self.expect_quiet_end(p, "input")

    def test_sigterm_in_every_phase(self):
        cases = [("growing", LARGE, ": structure 1: 27000"), ("holding", SMALL, "holding"),
                 ("wiping", SMALL, "wiping")]
        for phase, args, _ in cases:
            with self.subTest(phase=phase):
                p = self.start(args)
                self.assertTrue(p.wait_for(phase), p.output())
                sent = time.monotonic()
                p.proc.send_signal(signal.SIGTERM)
                self.expect_quiet_end(p, "a stop signal")
                print("SIGTERM while %s: ended after %.3f s" % (phase, time.monotonic() - sent), file=sys.stderr)

    def test_sigterm_ends_it_while_the_compositor_is_stopped(self):
        p = self.start(LARGE)
        self.assertTrue(p.wait_for("growing", 2), p.output())
        os.kill(self.sway.proc.pid, signal.SIGSTOP)
        try:
            # Let it fill the socket and wait on the frozen compositor.
            wait_until(lambda: False, 2)
            p.proc.send_signal(signal.SIGTERM)
            self.assertEqual(p.wait_exit(), 0, p.output())
        finally:
            os.kill(self.sway.proc.pid, signal.SIGCONT)

    def test_the_compositor_killed_under_it_is_a_quiet_end(self):
        p = self.start(LARGE)
        self.assertTrue(p.wait_for("growing", 2), p.output())
        self.sway.proc.kill()
        self.sway.proc.wait()
        self.expect_quiet_end(p, "the compositor went away")

    def test_an_output_plugged_in_gets_a_structure_of_its_own(self):
        # sway 1.7's headless back end cannot take an output away again
        # ("Failed to commit output" for disable, dpms off and toggle): a
        # nested sway does (the next test).
        p = self.start(SMALL)
        self.assertTrue(p.wait_for("HEADLESS-1: structure 1: 27 nodes, holding"), p.output())
        self.sway.msg("create_output")
        self.assertTrue(p.wait_for("HEADLESS-3: structure 1: 27 nodes, holding"), p.output())
        self.assertTrue(p.wait_for("HEADLESS-3: structure 1: its growth committed"), p.output())
        on, backdrop = lit(self.sway.grim("HEADLESS-3"))
        self.assertGreater(on, 0)
        self.assertEqual(backdrop, 0)
        # The others grow on.
        self.assertTrue(p.wait_for("HEADLESS-1: structure 2: 27 nodes, holding"), p.output())
        self.assertIsNone(p.proc.poll())
        p.proc.send_signal(signal.SIGTERM)
        self.expect_quiet_end(p, "a stop signal")

    def test_an_output_taken_away_in_the_middle_of_a_growth_goes_and_the_others_go_on(self):
        # A sway nested in the headless one: its outputs are windows there,
        # and closing one takes the output away as unplugging would.
        inner = Sway({"WL-1": (0, 0, 1), "WL-2": (0, 0, 1)}, parent=self.sway)
        self.addCleanup(inner.close)
        p = Program(inner, ["--x-count", "15", "--y-count", "15", "--z-count", "15", "--detail", "6"])
        self.programs.append(p)
        # The outer sway lays the two windows side by side, each output as
        # big as its window (the helper waited for that): a structure each
        # at that size.
        for name, (w, h) in inner.output_sizes().items():
            self.assertTrue(p.wait_for_match(r"%s: structure \d+: %dx%d at scale 1, growing" % (name, w, h)),
                            p.output())
        self.sway.msg('[title="wlroots - WL-2"]', "kill")
        self.assertTrue(p.wait_for("WL-2: gone"), p.output())
        gone = len(p.lines)
        # WL-1 goes on (over the whole outer output now: a structure at its
        # new size).
        self.assertTrue(p.wait_for_match(r"WL-1: structure \d+: \d+ nodes, holding", gone), p.output())
        # And an output plugged in gets a structure of its own.
        inner.msg("create_output")
        self.assertTrue(p.wait_for("WL-3: structure 1: its growth committed"), p.output())
        on, backdrop = lit(inner.grim("WL-3"))
        self.assertGreater(on, 0)
        self.assertEqual(backdrop, 0)
        p.proc.send_signal(signal.SIGTERM)
        self.expect_quiet_end(p, "a stop signal")
        after = [l for l in p.lines[gone:] if "WL-2" in l and "its surface was closed" not in l]
        self.assertEqual(after, [], "the output taken away still had a lane")

    def test_a_new_scale_or_mode_while_it_runs_covers_the_output_at_its_new_pixels(self):
        # sway configures the layer surface's new size before the output's
        # new scale is done: the configured size must win over the running
        # structure's (else 2 -> 1 draws 800x500 over 1600x1000, the backdrop
        # around it), and the structure on screen must not go on at the old
        # size, cut or over a quarter of the output. Judged against a saver
        # started at the new configuration with the same seed: the change
        # comes in the first structure's hold and restarts it, so the second
        # structure must be the reference's second, pixel for pixel (drawn
        # at the output's own pixels; at 1.5 sway offers buffer scale 2,
        # which it scales down).
        self.sway.close()
        cases = [("scale 2 to 1", (1600, 1000, 2), ["scale", "1"], (1600, 1000, 1)),
                 ("scale 1 to 1.5", (1600, 1000, 1), ["scale", "1.5"], (1600, 1000, 1.5)),
                 ("scale 1 to 2", (1600, 1000, 1), ["scale", "2"], (1600, 1000, 2)),
                 ("a new mode", (1600, 1000, 1), ["mode", "1280x800"], (1280, 800, 1))]

        def second_structure(config, change=None):
            sway = Sway({"HEADLESS-1": config})
            try:
                p = Program(sway, SMALL, {"QUINDLE3D_SEED": "7"})
                try:
                    self.assertTrue(p.wait_for("HEADLESS-1: structure 1: 27 nodes, holding"), p.output())
                    if change:
                        self.assertIn('"success": true', sway.msg("output", "HEADLESS-1", *change))
                    self.assertTrue(p.wait_for("HEADLESS-1: structure 2: its growth committed"), p.output())
                    return sway.grim("HEADLESS-1"), p.output()
                finally:
                    p.kill()
            finally:
                sway.close()

        def inner(picture):
            # Without the last column and two rows: at 1.5, sway rounds the
            # output's logical size down (1066x666, 1599x999 pixels) and
            # filters the surface's edge into them as its damage falls.
            w, h, data = picture
            return b"".join(data[y * w * 3:(y * w + w - 1) * 3] for y in range(h - 2))

        for what, before, change, after in cases:
            with self.subTest(what):
                expected, _ = second_structure(after)
                self.assertEqual(lit(expected)[1], 0, "the reference shows the backdrop")
                shown, says = second_structure(before, change)
                w, h, scale = after
                self.assertEqual(lit(shown)[1], 0, "the backdrop shows beside the structure:\n" + says)
                self.assertEqual(shown[:2], expected[:2])
                self.assertTrue(inner(shown) == inner(expected), "not the structure a start at %dx%d, scale %g grows:\n%s" %
                                (w, h, scale, says))
                # The structure on screen at the change is restarted, not
                # held and wiped at its old size.
                self.assertIn("HEADLESS-1: structure 1: restarted", says)
                self.assertNotIn("HEADLESS-1: structure 1: wiping", says)
                if scale == int(scale):
                    self.assertIn("HEADLESS-1: structure 2: %dx%d at scale %d, growing" % after, says)

    def test_swayidle_starts_it_input_ends_it_and_the_next_timeout_starts_it_again(self):
        log = os.path.join(self.sway.home, "saver.log")
        command = "exec %s --verbose %s 2>>%s" % (ARGS.program, " ".join(SMALL), log)
        idle = self.sway.spawn(["swayidle", "-w", "timeout", "1", command], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (idle.terminate(), idle.wait()))
        def text():
            if not os.path.exists(log):
                return ""
            with open(log) as f:
                return f.read()
        self.assertTrue(wait_until(lambda: "HEADLESS-1: structure 1: 27 nodes, holding" in text()), text())
        self.sway.call(["wtype", "-s", "1500", "q"])
        self.assertTrue(wait_until(lambda: "ended: input" in text()), text())
        self.assertTrue(wait_until(lambda: text().count("HEADLESS-1: structure 1: 27 nodes, holding") >= 2),
                        text())

    def test_the_readmes_swayidle_line_locks_while_the_saver_runs_and_never_starts_two(self):
        # The README's own line with a locker, its timeouts made seconds,
        # run as a user runs it: typed in a shell, and as sway's config's
        # exec line (sway's own quoting, variables and line continuation).
        # A stand-in swaylock records that it ran; quindle3d-wayland on the
        # PATH records each start and runs the program under test. No input
        # comes before the lock: a lock while the saver runs is one at its
        # timeout, not one after the user's return (swayidle -w waiting for
        # the saver to end).
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")) as f:
            readme = f.read()
        blocks = [b for b in re.findall(r"```sh\n(.*?)```", readme, re.S) if "swayidle" in b and "swaylock" in b]
        self.assertEqual(len(blocks), 1, "the README's swayidle line with a locker")
        line = blocks[0].strip()
        self.assertIn("timeout 300 ", line)
        self.assertIn("timeout 600 ", line)
        line = line.replace("timeout 300 ", "timeout 3 ").replace("timeout 600 ", "timeout 8 ")
        for way in ("a shell", "sway's config"):
            with self.subTest(way):
                self.idle_journey(way, line)

    def idle_journey(self, way, line):
        stand_ins = tempfile.mkdtemp(prefix="quindle-stand-ins-")
        self.addCleanup(shutil.rmtree, stand_ins, True)
        os.chmod(stand_ins, 0o777)  # the records are written by sway's user
        log, starts, locks = (os.path.join(stand_ins, n) for n in ("saver.log", "starts", "locks"))
        with open(os.path.join(stand_ins, "quindle3d-wayland"), "w") as f:
            f.write("#!/bin/sh\necho $$ >>%s\nexec %s --verbose %s \"$@\" 2>>%s\n" %
                    (starts, ARGS.program, " ".join(SMALL), log))
        with open(os.path.join(stand_ins, "swaylock"), "w") as f:
            # swaylock -f forks its locker and ends at once, as this does.
            f.write("#!/bin/sh\necho \"$*\" >>%s\n" % locks)
        for name in ("quindle3d-wayland", "swaylock"):
            os.chmod(os.path.join(stand_ins, name), 0o755)

        def read(path):
            if not os.path.exists(path):
                return ""
            with open(path) as f:
                return f.read()

        def savers():
            return [int(pid) for pid in read(starts).split()]

        def running(pid):
            try:
                with open("/proc/%d/stat" % pid) as f:
                    return f.read().rsplit(")", 1)[1].split()[0] != "Z"  # a zombie has ended
            except FileNotFoundError:
                return False

        def stop_savers():
            for pid in savers():
                if running(pid):
                    os.kill(pid, signal.SIGKILL)

        if way == "a shell":
            sway = self.sway
            idle = sway.spawn(["sh", "-c", line], env={"PATH": stand_ins + ":/usr/bin:/bin"},
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: (idle.terminate(), idle.wait()))
        else:
            sway = Sway(config="exec " + line + "\n", path=[stand_ins])
            self.addCleanup(sway.close)
        self.addCleanup(stop_savers)
        dev = self.pointer(sway)

        self.assertTrue(wait_until(lambda: "HEADLESS-1: structure 1: 27 nodes, holding" in read(log)), read(log))
        self.assertTrue(wait_until(lambda: read(locks).count("\n") >= 1), "no lock while the saver runs")
        self.assertEqual(read(locks), "-f\n")
        [first] = savers()
        self.assertTrue(running(first), "the saver ended before the lock: " + read(log))
        self.assertNotIn("ended:", read(log))

        # A small move ends no saver, but begins a new idle period: its
        # saver timeout comes (before the locker's second one) and must not
        # start a second saver over the first.
        dev.stdin.write(b"move 3 2\n")
        dev.stdin.flush()
        self.assertTrue(wait_until(lambda: "pointer moved: 1 " in read(log)), read(log))
        self.assertTrue(wait_until(lambda: read(locks).count("\n") >= 2), "no lock after the second idle period")
        self.assertEqual(savers(), [first], "a second saver was started over the first")
        self.assertTrue(running(first))

        # A key ends it; the next idle period starts it again.
        sway.call(["wtype", "-s", "1500", "q"])
        self.assertTrue(wait_until(lambda: "ended: input" in read(log)), read(log))
        self.assertTrue(wait_until(lambda: len(savers()) == 2), read(log))
        self.assertTrue(wait_until(lambda: read(log).count("HEADLESS-1: structure 1: 27 nodes, holding") == 2),
                        read(log))
        self.assertFalse(running(first))

    def battery(self):
        if not sway_session.TestBattery.possible():
            self.skipTest("no mount namespace here (root and unshare needed)")
        battery = sway_session.TestBattery()
        self.addCleanup(battery.close)
        return battery

    def test_black_screen_on_battery_covers_every_output_until_the_power_comes_back(self):
        battery = self.battery()
        battery.unplug()
        p = self.start(SMALL + ["--on-battery", "black"], outer=battery.around())
        self.assertTrue(p.wait_for("power: black"), p.output())
        for name in OUTPUTS:
            self.assertTrue(wait_until(lambda: lit(self.sway.grim(name)) == (0, 0)),
                            name + ": not covered in black: %r" % (lit(self.sway.grim(name)),))
        # Nothing grows there: not one structure begins within a few seconds.
        self.assertFalse(p.wait_for("growing", seconds=3), p.output())
        battery.plug_in()
        self.assertTrue(p.wait_for("power: usual"), p.output())
        for name in OUTPUTS:
            self.assertTrue(p.wait_for(name + ": structure 1: 27 nodes, holding"), p.output())
            self.assertGreater(lit(self.sway.grim(name))[0], 0, name)
        # Pulled again during the hold, wipe or the next growth: black again.
        battery.unplug()
        self.assertTrue(p.wait_for("power: black", count=2), p.output())
        for name in OUTPUTS:
            self.assertTrue(wait_until(lambda: lit(self.sway.grim(name)) == (0, 0)), name)
        p.proc.send_signal(signal.SIGTERM)
        self.expect_quiet_end(p, "a stop signal")

    def test_slower_on_battery_still_grows_and_on_mains_runs_as_usual(self):
        battery = self.battery()
        battery.unplug()
        p = self.start(SMALL + ["--on-battery", "slower"], outer=battery.around())
        for name in OUTPUTS:
            self.assertTrue(p.wait_for(name + ": structure 1: 27 nodes, holding"), p.output())
        self.assertIn("power: slower", p.output())
        # The hold stretched too, not only the growth: a saver on mains
        # started once this one holds has held its own five seconds, wiped
        # and begun again while this one still holds (four times as long: a
        # margin of more than twice).
        usual = self.start(SMALL)
        name = sorted(OUTPUTS)[0]
        self.assertTrue(usual.wait_for(name + ": structure 2: "), usual.output())
        self.assertNotIn(name + ": structure 1: wiping", p.output())
        usual.proc.send_signal(signal.SIGTERM)
        self.expect_quiet_end(usual, "a stop signal")
        battery.plug_in()
        self.assertTrue(p.wait_for("power: usual"), p.output())
        p.proc.send_signal(signal.SIGTERM)
        self.expect_quiet_end(p, "a stop signal")

    def steady_picture(self, name):
        # The output's picture once two in a row agree: the commit that was
        # told may not have reached the compositor when grim asks (another
        # client, no order between the two), and the hold draws nothing.
        shots = [self.sway.grim(name)]
        self.assertTrue(wait_until(lambda: shots.append(self.sway.grim(name)) or shots[-1] == shots[-2]),
                        name + ": the picture never settled")
        return shots[-1]

    def test_slower_shows_the_picture_run_as_usual_shows(self):
        # Slower commits a burst's changes once, when the driver settles,
        # not as they come: the growth must still be committed whole, pixel
        # for pixel what Run as usual shows of the same structure (a change
        # left gathered would be missing from the hold), also when the plug
        # is put back while it grows and the commits go back to the usual
        # way in the middle. One output: two would draw from the one random
        # source in turns, whose order follows the compositor's pace.
        battery = self.battery()
        self.sway.close()
        self.sway = Sway({"HEADLESS-1": (640, 480, 1)})
        args = ["--x-count", "16", "--y-count", "16", "--z-count", "16", "--grid", "cubic", "--detail", "60"]
        name = "HEADLESS-1"
        pictures = {}
        for case, choice in (("usual", "usual"), ("slower", "slower"), ("plugged in while it grows", "slower")):
            battery.unplug()
            p = self.start(args + ["--on-battery", choice], {"QUINDLE3D_SEED": "7"}, outer=battery.around())
            if case == "plugged in while it grows":
                self.assertTrue(p.wait_for("power: slower"), p.output())
                self.assertTrue(p.wait_for(name + ": structure 1: 640x480 at scale 1, growing"), p.output())
                battery.plug_in()
                self.assertTrue(p.wait_for("power: usual"), p.output())
            self.assertTrue(p.wait_for(name + ": structure 1: 4096 nodes, holding"), p.output())
            self.assertTrue(p.wait_for(name + ": structure 1: its growth committed"), p.output())
            if case == "plugged in while it grows":
                out = p.output()
                self.assertLess(out.index("power: usual"), out.index("4096 nodes, holding"),
                                "the plug came back after the growth, not during it:\n" + out)
            pictures[case] = self.steady_picture(name)
            self.assertEqual("power: slower" in p.output(), choice == "slower", p.output())
            p.proc.send_signal(signal.SIGTERM)
            self.expect_quiet_end(p, "a stop signal")
        usual = pictures["usual"]
        self.assertGreater(lit(usual)[0], 0, "no structure to compare")
        for case in ("slower", "plugged in while it grows"):
            shown = pictures[case]
            differ = sum(a != b for a, b in zip(usual[2][0::3], shown[2][0::3]))
            self.assertTrue(shown == usual, "%s: the hold shows another picture than Run as usual's "
                            "(lit %d against %d, %d pixels' red differ)" % (case, lit(shown)[0], lit(usual)[0], differ))

    def test_a_window_of_its_own_ends_on_a_key(self):
        p = self.start(["--window", "--geometry", "320x240"] + SMALL)
        self.assertTrue(p.wait_for("window: structure 1"), p.output())
        self.assertIn("covering with a window", p.output())
        self.sway.call(["wtype", "-s", "1500", "q"])
        self.expect_quiet_end(p, "input")

    def test_a_window_of_its_own_on_a_scale_2_output_is_drawn_at_its_pixels(self):
        # One output at scale 2, the window tiled over all of it. Its first
        # structures may be at scale 1 (of the size it asked for, or of its
        # tile's before sway has said which output it is on), and restarted
        # before they have grown whole; each grown whole is judged, until
        # one is sharp.
        self.sway.close()
        self.sway = Sway({"HEADLESS-1": (800, 600, 2)})
        p = self.start(["--window", "--geometry", "320x240"] + SMALL)
        judged = []
        for grown in range(1, 5):
            self.assertTrue(p.wait_for("its growth committed", count=grown), p.output())
            shot = self.sway.grim("HEADLESS-1")
            judged.append((lit(shot)[1], sharp(shot)))
            if judged[-1] == (0, True):
                break
        self.assertEqual(judged[-1], (0, True), "(backdrop, sharp) of each structure's picture: %s\n%s" %
                         (judged, p.output()))
        p.proc.send_signal(signal.SIGTERM)
        self.expect_quiet_end(p, "a stop signal")

    def test_refusals_are_one_line_and_status_1(self):
        for args, env, says in [(["--x-count", "99"], {}, "--x-count"),
                                ([], {"WAYLAND_DISPLAY": "no-such-display"}, "cannot connect"),
                                (["--record", "/nonexistent"], {}, "settings record")]:
            with self.subTest(says=says):
                p = self.start(args, env)
                self.assertEqual(p.wait_exit(), 1, p.output())
                self.assertEqual(len(p.lines), 1, p.output())
                self.assertIn(says, p.output())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--pointer-device", required=True)
    ARGS, rest = parser.parse_known_args()
    sway_session.PROGRAM = ARGS.program
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
