"""KWin and mutter of their own for the idle starter's tests, each headless,
unprivileged and private: a runtime folder of mode 700, its own session bus
(a dbus-daemon on a socket in that folder, as dbus-run-session would start,
but one the tests' own clients can reach too) and its own Wayland socket.
The same shape as sway_session.Sway (a Session): home, env, spawn, call, close.

    KWin: kwin_wayland --virtual, two outputs. The packaged binary carries
          a file capability (cap_sys_resource) that an unprivileged
          container refuses to execute, so a copy of it runs.
    Mutter: mutter --headless --wayland --no-x11, two virtual monitors.
"""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

from sway_session import WAIT, Session, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
BUS_TOOL = os.path.join(HERE, "desktop_bus.py")
BUS_PYTHON = "/usr/bin/python3"  # Debian's, with python3-dbus and python3-gi


class Desktop(Session):
    """What both share: the folders, the user, the bus; spawn and call as
    a sway of our own has them."""
    SOCKET = "wayland-quindle"

    def __init__(self, prefix):
        self.home = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.home, 0o755)
        self.run_dir = os.path.join(self.home, "run")
        os.mkdir(self.run_dir, 0o700)
        self.user = pwd.getpwnam("nobody") if os.geteuid() == 0 else None
        self.env = {"HOME": self.home, "XDG_RUNTIME_DIR": self.run_dir, "PATH": "/usr/bin:/bin",
                    "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.run_dir, "bus"),
                    "WAYLAND_DISPLAY": self.SOCKET, "XDG_SESSION_TYPE": "wayland"}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.procs = []
        self.log = open(os.path.join(self.home, "compositor.log"), "w")

    def own(self):
        if self.user:
            for root, dirs, files in os.walk(self.home):
                for p in [root] + [os.path.join(root, n) for n in dirs + files]:
                    os.chown(p, self.user.pw_uid, self.user.pw_gid)

    python = BUS_PYTHON  # what runs desktop_bus.py

    def bus(self, *args):
        """desktop_bus.py on the session's bus, as its user: (status, output)."""
        return self.call([self.python, BUS_TOOL] + list(args))

    def start(self, argv, ready, what):
        self.own()
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                          "--address=unix:path=" + os.path.join(self.run_dir, "bus")],
                         stdout=self.log, stderr=subprocess.STDOUT)
        self.procs.append(bus)
        if not wait_until(lambda: os.path.exists(os.path.join(self.run_dir, "bus")), 60):
            raise RuntimeError("the session bus did not start")
        self.proc = self.spawn(argv, stdout=self.log, stderr=subprocess.STDOUT)
        self.procs.insert(0, self.proc)
        if not wait_until(lambda: self.proc.poll() is None and ready(), 90):
            self.log.flush()
            raise RuntimeError(what + " did not start: " + open(self.log.name).read()[-3000:])

    def has_socket(self):
        return os.path.exists(os.path.join(self.run_dir, self.SOCKET))

    def close(self):
        for p in self.procs:  # the compositor first, then its bus
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(30)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


class KWin(Desktop):
    """KWin's virtual back end, two 1920x1080 outputs side by side; the
    clients listed in grants (path: desktop entry lines; BUS_PYTHON for
    desktop_bus.py) get what their entries name (X-KDE-Wayland-Interfaces, X-KDE-DBUS-Restricted-Interfaces),
    KWin finding an entry by its Exec's program."""
    OUTPUTS = 2
    SIZE = (1920, 1080)

    def __init__(self, grants):
        super().__init__("quindle-kwin-")
        kwin = os.path.join(self.home, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", kwin)  # without its file capability
        # KWin takes the first desktop entry whose Exec is the caller's
        # program, and Debian's python3.11.desktop names the interpreter
        # too: which one comes first changes from one KWin to the next. A
        # copy of the interpreter of our own is named by ours alone
        # (PYTHONHOME: its library stays where it is).
        self.python = os.path.join(self.home, "python-for-kwin")
        shutil.copy(os.path.realpath(BUS_PYTHON), self.python)
        self.env["PYTHONHOME"] = "/usr"
        grants = {(self.python if p == BUS_PYTHON else p): g for p, g in grants.items()}
        apps = os.path.join(self.home, ".local", "share", "applications")
        os.makedirs(apps)
        for n, (program, lines) in enumerate(grants.items()):
            with open(os.path.join(apps, "quindle-test-%d.desktop" % n), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=quindle test %d\nExec=%s\n%s\n" %
                        (n, os.path.realpath(program), "\n".join(lines)))
        self.env.update({"QT_QPA_PLATFORM": "wayland", "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                         "XDG_CONFIG_HOME": os.path.join(self.home, ".config")})
        self.start([kwin, "--virtual", "--width", str(self.SIZE[0]), "--height", str(self.SIZE[1]),
                    "--output-count", str(self.OUTPUTS), "--no-lockscreen", "--no-global-shortcuts",
                    "--socket", self.SOCKET], lambda: self.has_socket() and self.bus("has", "org.kde.KWin")[0] == 0,
                   "kwin_wayland")


class Mutter(Desktop):
    """Headless mutter, two virtual monitors of different sizes."""
    MONITORS = ["1920x1080", "1280x720"]

    def __init__(self):
        super().__init__("quindle-mutter-")
        argv = ["mutter", "--headless", "--wayland", "--no-x11", "--wayland-display", self.SOCKET]
        for m in self.MONITORS:
            argv += ["--virtual-monitor", m]
        self.env.update({"XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                         "GSETTINGS_BACKEND": "memory"})
        self.start(argv, lambda: self.has_socket() and self.bus("has", "org.gnome.Mutter.IdleMonitor")[0] == 0,
                   "mutter")
