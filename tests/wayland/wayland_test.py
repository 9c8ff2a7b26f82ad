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
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

WAIT = 120  # seconds: the sanitizers, llvmpipe and a busy machine slow things down
BACKDROP = (0x33, 0x66, 0x99)  # the outputs' own background, which the saver must cover
OUTPUTS = {"HEADLESS-1": (640, 480, 1), "HEADLESS-2": (800, 600, 2)}
SMALL = ["--x-count", "3", "--y-count", "3", "--z-count", "3", "--grid", "cubic", "--detail", "6",
         "--node-size", "0.4"]
LARGE = ["--x-count", "30", "--y-count", "30", "--z-count", "30", "--grid", "cubic", "--detail", "60"]
ARGS = None


def wait_until(done, seconds=WAIT):
    deadline = time.monotonic() + seconds
    while True:
        if done():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)


class Sway:
    """A headless sway of its own, as an unprivileged user when we are root."""

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="quindle-wayland-")
        os.chmod(self.home, 0o755)
        self.run_dir = os.path.join(self.home, "run")
        os.mkdir(self.run_dir, 0o700)
        with open(os.path.join(self.home, "config"), "w") as f:
            for name, (w, h, scale) in OUTPUTS.items():
                f.write("output %s resolution %dx%d scale %d\n" % (name, w, h, scale))
            f.write("output * bg #%02x%02x%02x solid_color\n" % BACKDROP)
        self.user = None
        if os.geteuid() == 0:
            self.user = pwd.getpwnam("nobody")
            for root, dirs, files in os.walk(self.home):
                for p in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.chown(p, self.user.pw_uid, self.user.pw_gid)
        self.env = {"HOME": self.home, "XDG_RUNTIME_DIR": self.run_dir, "PATH": "/usr/bin:/bin",
                    "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1",
                    "WLR_HEADLESS_OUTPUTS": str(len(OUTPUTS))}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.log = open(os.path.join(self.home, "sway.log"), "w")
        self.proc = self.spawn(["sway", "-c", os.path.join(self.home, "config")], stdout=self.log,
                               stderr=subprocess.STDOUT)
        if not wait_until(lambda: self.socket() is not None and self.ipc() is not None, 60):
            raise RuntimeError("sway did not start: " + open(self.log.name).read()[-2000:])
        self.env["WAYLAND_DISPLAY"] = self.socket()
        self.env["SWAYSOCK"] = self.ipc()
        if not wait_until(lambda: all(n in self.msg("-t", "get_outputs") for n in OUTPUTS), 60):
            raise RuntimeError("sway's outputs did not come")

    def socket(self):
        names = [n for n in os.listdir(self.run_dir) if n.startswith("wayland-") and not n.endswith(".lock")]
        return names[0] if names else None

    def ipc(self):
        names = [n for n in os.listdir(self.run_dir) if n.startswith("sway-ipc.")]
        return os.path.join(self.run_dir, names[0]) if names else None

    def spawn(self, argv, **kw):
        env = dict(self.env)
        env.update(kw.pop("env", {}))
        if self.user:
            argv = ["setpriv", "--reuid=%d" % self.user.pw_uid, "--regid=%d" % self.user.pw_gid,
                    "--clear-groups"] + argv
        return subprocess.Popen(argv, env=env, stdin=kw.pop("stdin", subprocess.DEVNULL), **kw)

    def call(self, argv):
        p = self.spawn(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = p.communicate(timeout=WAIT)[0].decode(errors="replace")
        return p.returncode, out

    def msg(self, *args):
        return self.call(["swaymsg"] + list(args))[1]

    def grim(self, output):
        """The output's picture: (width, height, bytes RGB)."""
        path = os.path.join(self.home, "shot-%s.ppm" % output)
        rc, out = self.call(["grim", "-o", output, "-t", "ppm", path])
        if rc != 0:
            raise RuntimeError("grim: " + out)
        with open(path, "rb") as f:
            data = f.read()
        parts = data.split(b"\n", 3)  # P6, "W H", 255, pixels
        w, h = map(int, parts[1].split())
        return w, h, parts[3]

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


class Program:
    """quindle3d-wayland on the compositor, its stderr read line by line."""

    def __init__(self, sway, args, env=None):
        self.proc = sway.spawn([ARGS.program, "--verbose"] + args, env=env or {}, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
        self.lines = []
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.decode(errors="replace").rstrip("\n"))

    def output(self):
        return "\n".join(self.lines)

    def wait_for(self, text, count=1, seconds=WAIT):
        return wait_until(lambda: sum(text in l for l in self.lines) >= count or
                          (self.proc.poll() is not None and not self.reader.is_alive()), seconds) and \
            sum(text in l for l in self.lines) >= count

    def wait_exit(self, seconds=WAIT):
        try:
            self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return None
        self.reader.join(10)
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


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


class WaylandTest(unittest.TestCase):
    def setUp(self):
        self.sway = Sway()
        self.programs = []

    def tearDown(self):
        for p in self.programs:
            p.kill()
        self.sway.close()

    def start(self, args, env=None):
        p = Program(self.sway, args, env)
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
        self.assertIn("covering with overlay layer surfaces", p.output())
        pictures = {}
        for name, (w, h, scale) in OUTPUTS.items():
            self.assertIn("%s: structure 1: %dx%d at scale %d, growing" % (name, w, h, scale), p.output())
            pictures[name] = shot = self.sway.grim(name)
            self.assertEqual(shot[:2], (w, h), "the picture has the output's full pixel size")
            on, backdrop = lit(shot)
            self.assertEqual(backdrop, 0, name + ": the backdrop shows through")
            self.assertGreater(on, w * h // 7 // 50, name + ": no structure")
        self.assertNotEqual(pictures["HEADLESS-1"][2][:640 * 3 * 100], pictures["HEADLESS-2"][2][:640 * 3 * 100])
        # Sharp at scale 2: drawn at the output's pixels, not a half-size
        # picture doubled (where every pixel equals its right-hand neighbour
        # at each even column).
        w, h, data = pictures["HEADLESS-2"]
        differ = sum(data[(y * w + x) * 3:(y * w + x) * 3 + 3] != data[(y * w + x + 1) * 3:(y * w + x + 2) * 3]
                     for y in range(0, h, 3) for x in range(0, w - 1, 2))
        self.assertGreater(differ, 200, "the picture at scale 2 is a doubled one")
        p.proc.send_signal(signal.SIGTERM)
        self.expect_quiet_end(p, "a stop signal")

    def test_a_key_ends_it(self):
        p = self.start(SMALL)
        self.assertTrue(p.wait_for("HEADLESS-1: structure 1: 27 nodes, holding"), p.output())
        # wtype's keyboard is new to the seat: its key comes after a pause,
        # once the program has the seat's keyboard.
        self.sway.call(["wtype", "-s", "1500", "q"])
        self.expect_quiet_end(p, "input")

    def pointer(self):
        dev = self.sway.spawn([ARGS.pointer_device], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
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
        # ("Failed to commit output" for disable, dpms off and toggle), so
        # only the plugging in is tested here.
        p = self.start(SMALL)
        self.assertTrue(p.wait_for("HEADLESS-1: structure 1: 27 nodes, holding"), p.output())
        self.sway.msg("create_output")
        self.assertTrue(p.wait_for("HEADLESS-3: structure 1: 27 nodes, holding"), p.output())
        on, backdrop = lit(self.sway.grim("HEADLESS-3"))
        self.assertGreater(on, 0)
        self.assertEqual(backdrop, 0)
        # The others grow on.
        self.assertTrue(p.wait_for("HEADLESS-1: structure 2: 27 nodes, holding"), p.output())
        self.assertIsNone(p.proc.poll())
        p.proc.send_signal(signal.SIGTERM)
        self.expect_quiet_end(p, "a stop signal")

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

    def test_a_window_of_its_own_ends_on_a_key(self):
        p = self.start(["--window", "--geometry", "320x240"] + SMALL)
        self.assertTrue(p.wait_for("window: structure 1"), p.output())
        self.assertIn("covering with a window", p.output())
        self.sway.call(["wtype", "-s", "1500", "q"])
        self.expect_quiet_end(p, "input")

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
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
