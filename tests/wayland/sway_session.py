"""A headless sway of its own for the Wayland host's tests, benchmark and
screenshot: Debian's sway on its headless back end (pixman renderer, no
input devices), run as an unprivileged user when we are root (sway refuses
root), with a runtime folder of its own; and quindle3d-wayland on it, its
stderr read line by line with the time each line came.

A sway may also run nested, as a client of another (its Wayland back end):
each of its outputs is a window of the outer one, which can take it away
(close the window) as the headless back end cannot.
"""
import json
import os
import pwd
import re
import shutil
import subprocess
import tempfile
import threading
import time

WAIT = 120  # seconds: the sanitizers, llvmpipe and a busy machine slow things down
BACKDROP = (0x33, 0x66, 0x99)  # the outputs' own background, which the saver must cover
OUTPUTS = {"HEADLESS-1": (640, 480, 1), "HEADLESS-2": (800, 600, 2)}
PROGRAM = None  # set by the caller: the program under test

SMALL = ["--x-count", "3", "--y-count", "3", "--z-count", "3", "--grid", "cubic", "--detail", "6",
         "--node-size", "0.4"]
LARGE = ["--x-count", "30", "--y-count", "30", "--z-count", "30", "--grid", "cubic", "--detail", "60"]


def wait_until(done, seconds=WAIT):
    deadline = time.monotonic() + seconds
    while True:
        if done():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)


class Session:
    """A compositor's session of the tests' own: its programs run with its
    environment (env), as its unprivileged user (user, None when we are not
    root)."""

    def spawn(self, argv, **kw):
        env = dict(self.env)
        env.update(kw.pop("env", {}))
        if self.user:
            argv = ["setpriv", "--reuid=%d" % self.user.pw_uid, "--regid=%d" % self.user.pw_gid,
                    "--clear-groups"] + argv
        # What runs the command as root before it drops to the user (a mount
        # namespace of its own: TestBattery.around).
        argv = kw.pop("outer", []) + argv
        return subprocess.Popen(argv, env=env, stdin=kw.pop("stdin", subprocess.DEVNULL), **kw)

    def call(self, argv):
        p = self.spawn(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = p.communicate(timeout=WAIT)[0].decode(errors="replace")
        return p.returncode, out


class Sway(Session):
    """A headless sway of its own, as an unprivileged user when we are root;
    or, with parent, one nested in that sway: its outputs (WL-1, WL-2, ...)
    are windows there, sized as the parent lays them out."""

    def __init__(self, outputs=None, backdrop=BACKDROP, parent=None, config="", path=None):
        """config: more lines for sway's config; path: folders before
        /usr/bin:/bin on the PATH of sway and what it runs."""
        outputs = outputs or OUTPUTS
        self.home = tempfile.mkdtemp(prefix="quindle-wayland-")
        os.chmod(self.home, 0o755)
        self.run_dir = os.path.join(self.home, "run")
        os.mkdir(self.run_dir, 0o700)
        with open(os.path.join(self.home, "config"), "w") as f:
            for name, (w, h, scale) in outputs.items():
                if parent is None:
                    f.write("output %s resolution %dx%d scale %g\n" % (name, w, h, scale))
                else:
                    f.write("output %s scale %g\n" % (name, scale))
            f.write("output * bg #%02x%02x%02x solid_color\n" % backdrop)
            # The windows of a nested sway's outputs: no borders, no titles.
            f.write("default_border none\n")
            f.write(config)
        self.user = None
        if os.geteuid() == 0:
            self.user = pwd.getpwnam("nobody")
            for root, dirs, files in os.walk(self.home):
                for p in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.chown(p, self.user.pw_uid, self.user.pw_gid)
        self.env = {"HOME": self.home, "XDG_RUNTIME_DIR": self.run_dir,
                    "PATH": ":".join((path or []) + ["/usr/bin", "/bin"]),
                    "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        if parent is None:
            self.env.update({"WLR_BACKENDS": "headless", "WLR_HEADLESS_OUTPUTS": str(len(outputs))})
        else:
            self.env.update({"WLR_BACKENDS": "wayland", "WLR_WL_OUTPUTS": str(len(outputs)),
                             "WAYLAND_DISPLAY": os.path.join(parent.run_dir, parent.socket())})
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.log = open(os.path.join(self.home, "sway.log"), "w")
        # Its own IPC socket, not one of a parent's it might inherit.
        self.env["SWAYSOCK"] = os.path.join(self.run_dir, "sway-ipc.sock")
        self.proc = self.spawn(["sway", "-c", os.path.join(self.home, "config")], stdout=self.log,
                               stderr=subprocess.STDOUT)
        if not wait_until(lambda: self.socket() is not None and self.ipc() is not None, 60):
            raise RuntimeError("sway did not start: " + open(self.log.name).read()[-2000:])
        self.env["WAYLAND_DISPLAY"] = self.socket()
        if not wait_until(lambda: all(n in self.msg("-t", "get_outputs") for n in outputs), 60):
            raise RuntimeError("sway's outputs did not come")
        self.parent = parent
        if parent is not None and not self.settled(WAIT):
            raise RuntimeError("the nested sway's outputs did not take their windows' sizes")

    def output_sizes(self):
        """Each output's current mode: {name: (width, height)}."""
        return {o["name"]: (o["current_mode"]["width"], o["current_mode"]["height"])
                for o in json.loads(self.msg("-t", "get_outputs", "-r")) if o.get("active")}

    def settled(self, seconds=WAIT):
        """Nested: waits until each output has its window's size in the
        parent (an output starts at a size of its own until the parent's
        layout reaches it); the sizes, or None."""
        def windows():
            found = {}
            def walk(node):
                name = node.get("name") or ""
                if node.get("app_id") == "wlroots" and name.startswith("wlroots - "):
                    found[name[len("wlroots - "):]] = (node["rect"]["width"], node["rect"]["height"])
                for child in node.get("nodes", []) + node.get("floating_nodes", []):
                    walk(child)
            walk(json.loads(self.parent.msg("-t", "get_tree", "-r")))
            return found
        sizes = {}
        def same():
            sizes.clear()
            sizes.update(self.output_sizes())
            return sizes == windows()
        return dict(sizes) if wait_until(same, seconds) else None

    def socket(self):
        names = [n for n in os.listdir(self.run_dir) if n.startswith("wayland-") and not n.endswith(".lock")]
        return names[0] if names else None

    def ipc(self):
        path = os.path.join(self.run_dir, "sway-ipc.sock")
        return path if os.path.exists(path) else None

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


class Lines:
    """A program run in a session, its stdout and stderr read together line
    by line on a thread of their own."""

    def __init__(self, session, argv, env=None, outer=None):
        self.proc = session.spawn(argv, env=env or {}, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                  outer=outer or [])
        self.lines = []
        self.times = []  # time.monotonic() when each line came
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.times.append(time.monotonic())
            self.lines.append(line.decode(errors="replace").rstrip("\n"))

    def output(self):
        return "\n".join(self.lines)

    def count(self, text):
        return sum(text in l for l in self.lines)

    def ended(self):
        """Gone, and every line it wrote read."""
        return self.proc.poll() is not None and not self.reader.is_alive()

    def wait_for(self, text, count=1, seconds=WAIT):
        return wait_until(lambda: self.count(text) >= count or self.ended(), seconds) and self.count(text) >= count

    def wait_exit(self, seconds=WAIT):
        try:
            self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return None
        self.reader.join(10)
        return self.proc.returncode


class Program(Lines):
    """quindle3d-wayland on the compositor, --verbose."""

    def __init__(self, sway, args, env=None, outer=None):
        super().__init__(sway, [PROGRAM, "--verbose"] + args, env, outer)

    def wait_for_match(self, pattern, since=0, seconds=WAIT):
        """A line from the since-th on that the regular expression matches."""
        found = lambda: any(re.search(pattern, l) for l in self.lines[since:])
        return wait_until(lambda: found() or self.ended(), seconds) and found()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class TestBattery:
    """A battery of the test's own: a folder laid out as the kernel's
    power-supply class (a mains supply, a system battery), which a program
    sees at /sys/class/power_supply in a mount namespace of its own; the
    rest of the machine never sees it. Unplugging is its files changing.
    Root only."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="q3d-battery-")
        os.chmod(self.root, 0o755)
        for supply, kind in (("AC", "Mains"), ("BAT0", "Battery")):
            os.mkdir(os.path.join(self.root, supply))
            self._write(supply + "/type", kind)
        self._write("BAT0/scope", "System")
        self.plug_in()

    @staticmethod
    def possible():
        return os.geteuid() == 0 and subprocess.call(["unshare", "-m", "--propagation", "private", "true"],
                                                     stderr=subprocess.DEVNULL) == 0

    def _write(self, name, text):
        path = os.path.join(self.root, name)
        with open(path + ".new", "w") as f:
            f.write(text + "\n")
        os.chmod(path + ".new", 0o644)
        os.rename(path + ".new", path)

    def unplug(self):
        self._write("AC/online", "0")
        self._write("BAT0/status", "Discharging")

    def plug_in(self):
        self._write("AC/online", "1")
        self._write("BAT0/status", "Charging")

    def around(self):
        """What runs a command with this battery as the power-supply class."""
        return ["unshare", "-m", "--propagation", "private", "sh", "-c",
                'mount --bind "$0" /sys/class/power_supply && exec "$@"', self.root]

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)
