"""A headless sway of its own for the Wayland host's tests, benchmark and
screenshot: Debian's sway on its headless back end (pixman renderer, no
input devices), run as an unprivileged user when we are root (sway refuses
root), with a runtime folder of its own; and quindle3d-wayland on it, its
stderr read line by line with the time each line came.
"""
import os
import pwd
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


class Sway:
    """A headless sway of its own, as an unprivileged user when we are root."""

    def __init__(self, outputs=None, backdrop=BACKDROP):
        outputs = outputs or OUTPUTS
        self.home = tempfile.mkdtemp(prefix="quindle-wayland-")
        os.chmod(self.home, 0o755)
        self.run_dir = os.path.join(self.home, "run")
        os.mkdir(self.run_dir, 0o700)
        with open(os.path.join(self.home, "config"), "w") as f:
            for name, (w, h, scale) in outputs.items():
                f.write("output %s resolution %dx%d scale %d\n" % (name, w, h, scale))
            f.write("output * bg #%02x%02x%02x solid_color\n" % backdrop)
        self.user = None
        if os.geteuid() == 0:
            self.user = pwd.getpwnam("nobody")
            for root, dirs, files in os.walk(self.home):
                for p in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.chown(p, self.user.pw_uid, self.user.pw_gid)
        self.env = {"HOME": self.home, "XDG_RUNTIME_DIR": self.run_dir, "PATH": "/usr/bin:/bin",
                    "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1",
                    "WLR_HEADLESS_OUTPUTS": str(len(outputs))}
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
        if not wait_until(lambda: all(n in self.msg("-t", "get_outputs") for n in outputs), 60):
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
        self.proc = sway.spawn([PROGRAM, "--verbose"] + args, env=env or {}, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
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


