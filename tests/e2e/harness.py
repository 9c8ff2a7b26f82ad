"""The harness of the end-to-end drivers of the real quindle3d.scr under
Wine on an X display: processes started and watched (Wine's launcher
started again when it failed), the test host (quindle-test-host.exe, which
asks the system from inside Wine), real X input (xdotool), screenshots of
the X root window (ImageMagick's import), the command line of a driver over
a table of cases and the run of one case, and the checks (Failure, check,
log). The suites import it: tests/e2e/e2e.py, hostile.py, platform_races.py,
soak.py, and the release tests (tests/release/, with tests/e2e on
PYTHONPATH).
"""
import argparse
import os
import queue
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import traceback
import time

# Small boxes and the lowest detail keep every run short on llvmpipe.
SMALL = {"XCount": 4, "YCount": 4, "ZCount": 4, "DetailLevel": 3}
TINY = {"XCount": 3, "YCount": 3, "ZCount": 3, "DetailLevel": 3}

SETUP_CAPTION = "Quindle 3D Screen Saver Setup"
SAVER_CAPTION = "frmMain"
PREVIEW_CLASS = "QuindleScreenSaverPreview"
PATTERN_TITLE = "Quindle test desktop"
WS_CHILD, WS_VISIBLE, WS_DISABLED = 0x40000000, 0x10000000, 0x08000000
WS_CLIPSIBLINGS, WS_CLIPCHILDREN = 0x04000000, 0x02000000
WS_EX_TOOLWINDOW, WS_EX_APPWINDOW, WS_EX_TOPMOST = 0x00000080, 0x00040000, 0x00000008
CS_PARENTDC = 0x0080
EXIT_ANOTHER_COPY = 138
SKIPPED = 77  # ctest's SKIP_RETURN_CODE for these tests

# Generous waits: a saver's start under Wine takes about a second, a small
# structure grows in well under one.
START_TIMEOUT = 30.0
HOST_TIMEOUT = 20.0
EXIT_TIMEOUT = 20.0


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


START = time.monotonic()


def log(message):
    print("%6.1f %s" % (time.monotonic() - START, message), flush=True)


# ---- screenshots --------------------------------------------------------------

class Image:
    """An 8-bit RGB screenshot of the X root window."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def grab():
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                              check=True, stdout=subprocess.PIPE, timeout=30).stdout
        # P6 <width> <height> <maxval> then the pixels, one byte per channel.
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        check(fields[0] == b"P6" and fields[3] == b"255", "unexpected screenshot format")
        width, height = int(fields[1]), int(fields[2])
        return Image(width, height, data[at + 1:at + 1 + 3 * width * height])

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.rgb[i:i + 3])

    def crop(self, x, y, width, height):
        rows = [self.rgb[3 * ((y + j) * self.width + x):3 * ((y + j) * self.width + x + width)]
                for j in range(height)]
        return Image(width, height, b"".join(rows))

    def save_png(self, path):
        ppm = b"P6 %d %d 255\n" % (self.width, self.height) + self.rgb
        subprocess.run(["convert", "ppm:-", path], input=ppm, check=True)


def pattern_color(x, y):
    """The test host's desktop pattern (its PatternColor), as (r, g, b)."""
    i, j = (x // 16) % 4, (y // 16) % 4
    return (60 + 50 * i, 90 + 40 * j, 230 - 30 * ((i + j) % 4))


def is_black(p):
    return p[0] < 8 and p[1] < 8 and p[2] < 8


def count_equal(image, reference, step=4):
    """Pixels (on a grid of every step-th pixel) that match the reference."""
    same = total = 0
    for y in range(0, image.height, step):
        for x in range(0, image.width, step):
            total += 1
            same += image.pixel(x, y) == reference.pixel(x, y)
    return same, total


def count_drawn(image, reference, step=2):
    """Pixels that are neither black nor the reference's: what the saver drew."""
    drawn = 0
    for y in range(0, image.height, step):
        for x in range(0, image.width, step):
            p = image.pixel(x, y)
            drawn += not is_black(p) and p != reference.pixel(x, y)
    return drawn


# What Wine's launcher prints when it could not start a program at all. It
# prints it on the program's standard output (whatever WINEDEBUG says) and
# ends with status 1.
WINE_LAUNCH_FAILED = "ShellExecuteEx failed"

# Set for a test host started in the background: it then says so first
# (HOST_STARTED), which tells a test host that runs from one that Wine's
# launcher did not start.
HOST_ANNOUNCE = "QUINDLE_TEST_HOST_ANNOUNCE"
HOST_STARTED = "host_started=1"


class NotLaunched(Failure):
    """Wine's launcher did not start the program (the platform's fault)."""


def again_if_not_launched(start):
    """Returns start(); when Wine's launcher did not start the program
    (NotLaunched), logs it and calls start once more."""
    try:
        return start()
    except NotLaunched as e:
        log("%s; again" % e)
    return start()


def wine_output(proc):
    """What Wine and the program printed, on either stream, for a saver
    started by start_saver ("" for other processes)."""
    output = getattr(proc, "wine_output", None)
    if output is None:
        return ""
    output.seek(0)
    return output.read().decode(errors="replace").strip()


# ---- the harness ------------------------------------------------------------------

class Harness:
    def __init__(self, scr, host):
        self.scr, self.host_exe = scr, host
        self.started = []  # every process a case started, killed at the end
        self.idle = None

    # Processes.

    def spawn(self, argv, **kwargs):
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, **kwargs)
        self.started.append(proc)
        return proc

    def host(self, *args, expect_status=0):
        """Runs the test host to its end and returns its key=value lines.

        Its output goes to files, not pipes: Wine's own background processes
        may inherit the handles and outlive the program, and a pipe would
        then not end with it."""
        argv = ["wine", self.host_exe] + [str(a) for a in args]
        name = " ".join(map(str, args))
        for attempt in (1, 2):
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
                try:
                    status = proc.wait(timeout=HOST_TIMEOUT)
                except subprocess.TimeoutExpired:
                    # Seen once in a while when a program starts just as the
                    # prefix's server shuts down after the previous test.
                    proc.kill()
                    proc.wait()
                    log("test host %s hung; %s" % (name, "again" if attempt == 1 else "giving up"))
                    continue
                out.seek(0)
                err.seek(0)
                text = out.read().decode(errors="replace")
                errors = err.read().decode(errors="replace")
            if not text.strip():
                log("test host %s printed nothing (status %d) %s; %s"
                    % (name, status, errors.strip(), "again" if attempt == 1 else "giving up"))
                continue
            if WINE_LAUNCH_FAILED in text + errors:
                # Wine's launcher did not start the program at all (seen once
                # in a while right after a prefix's server has started).
                log("test host %s was not started by Wine; %s"
                    % (name, "again" if attempt == 1 else "giving up"))
                continue
            values = parse_lines(text.splitlines())
            if expect_status is not None and status != expect_status:
                raise Failure("test host %s: status %d (expected %d)\n%s%s"
                              % (name, status, expect_status, text, errors))
            values["status"] = status
            return values
        raise Failure("the test host could not run %s" % name)

    def host_watch(self, *args):
        """Starts the test host in the background; its lines arrive in a
        queue. Returns once it runs (it says so first): a test host that
        Wine's launcher did not start is started once more, logged."""
        return again_if_not_launched(lambda: self.start_host_watch(*args))

    def start_host_watch(self, *args):
        name = " ".join(map(str, args))
        proc = self.spawn(["wine", self.host_exe] + [str(a) for a in args],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          errors="replace", env=dict(os.environ, **{HOST_ANNOUNCE: "1"}))
        lines = queue.Queue()

        def reader():
            for line in proc.stdout:
                lines.put(line.rstrip("\n"))
            lines.put(None)

        threading.Thread(target=reader, daemon=True).start()
        printed = []
        try:
            line = lines.get(timeout=HOST_TIMEOUT)
            if line == HOST_STARTED:
                return proc, LineReader(lines)
            # Not started: what it printed before it ended.
            while line is not None:
                printed.append(line)
                line = lines.get(timeout=HOST_TIMEOUT)
        except queue.Empty:
            pass
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        text = "\n".join(printed)
        failure = NotLaunched if WINE_LAUNCH_FAILED in text else Failure
        raise failure("test host %s did not start (status %s): %s" % (name, proc.returncode, text))

    def start_saver(self, *args):
        log("start: quindle3d.scr %s" % " ".join(args))
        # Nothing of Wine's may hold on to the driver's own output, which
        # ctest reads to its end: both streams go to a file, read when the
        # saver fails to start (wine_output). The saver itself prints
        # nothing; Wine's launcher prints its failure on the standard output.
        output = tempfile.TemporaryFile()
        proc = self.spawn(["wine", self.scr] + list(args), stdout=output, stderr=output)
        proc.wine_output = output
        return proc

    def start_saver_window(self, title, *args):
        """Starts the saver and waits for its window of that title; a saver
        that Wine's launcher did not start is started once more, logged.
        Returns the process and the window (as wait_window does)."""
        def start():
            proc = self.start_saver(*args)
            return proc, self.wait_window(title=title, proc=proc)
        return again_if_not_launched(start)

    def keep_alive(self):
        """Starts the test host's idle process (see its CommandIdle); it is
        ended last, after the savers."""
        for attempt in (1, 2):
            proc, lines = self.host_watch("idle")
            self.started.remove(proc)
            self.idle = proc
            try:
                lines.wait_for("ready", timeout=HOST_TIMEOUT)
                return
            except Failure:
                if attempt == 2:
                    raise
                log("the idle test host did not start; again")
                proc.kill()
                proc.wait()

    def restart_wine(self):
        """Ends every process of the prefix and its server, so that the
        next program reads the prefix's settings (and the display) anew; the
        idle process is started again."""
        self.end_started()
        if self.idle is not None:
            self.idle.kill()
            self.idle.wait()
            self.idle = None
        subprocess.run(["wineserver", "-k"], check=False)
        subprocess.run(["wineserver", "-w"], check=False, timeout=60)
        self.keep_alive()

    def ensure_no_saver(self):
        """Waits for running savers to end; ends those that do not (left by
        a case that failed or was killed on its timeout)."""
        try:
            self.wait_mutex_free(timeout=5.0)
        except Failure:
            log("ending savers left running")
            self.host("end-savers")
            self.wait_mutex_free()

    def cleanup(self):
        self.end_started()
        try:
            self.ensure_no_saver()
        finally:
            if self.idle is not None:
                self.started = [self.idle]
                self.idle = None
                self.end_started()

    def end_started(self):
        for proc in self.started:
            if proc.poll() is None:
                proc.kill()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        self.started = []

    def wait_mutex_free(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while True:
            if self.host("state")["mutex_held"] == "0":
                return
            check(time.monotonic() < deadline, "a saver still holds the instance mutex")
            time.sleep(0.3)

    # Settings.

    def config(self, **fields):
        self.host("config", *("%s=%s" % kv for kv in fields.items()))

    # Input, through the X server as a person would give it.

    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], check=True, timeout=30)

    def key(self, title, key):
        """Presses key for the window of that title, once the X server gives
        that window the keyboard (see wait_focus)."""
        self.wait_focus(title)
        self.xdo("key", key)

    def wait_focus(self, title, timeout=START_TIMEOUT):
        """Waits until a key pressed now goes to the X window of that title:
        the X server's input focus is on it, or there is no focus window
        (PointerRoot: keys go to the window under the pointer) and the
        pointer is over it. A window is visible, and even active, for Windows
        a moment before its process has asked the X server for the focus: a
        key pressed in between goes to the window that had the focus before,
        or to none, and is lost."""
        pattern = "^" + re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", title) + "$"
        deadline = time.monotonic() + timeout
        while True:
            named = self.xdo_out("search", "--name", pattern).split()
            # Empty when the focus is PointerRoot or None (xdotool reports
            # an error for those).
            focus = self.xdo_out("getwindowfocus").split()
            if focus and focus[0] in named:
                return
            if not focus and self.window_under_pointer() in named:
                return
            check(time.monotonic() < deadline, "keys never went to the window %r (X focus %s)"
                  % (title, focus[0] if focus else "PointerRoot or None"))
            time.sleep(0.05)

    def window_under_pointer(self):
        """The top-level X window (decimal id) that a key goes to when the
        focus is PointerRoot: the topmost viewable one under the pointer.
        (xdotool's getmouselocation names only windows that a window manager
        looks after, and Wine's windows here have none.)"""
        where = dict(f.split(":", 1) for f in self.xdo_out("getmouselocation").split() if ":" in f)
        px, py = int(where["x"]), int(where["y"])
        tree = subprocess.run(["xwininfo", "-root", "-children"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=30).stdout
        # Children are listed topmost first: "0xID "name": (...)  WxH+X+Y  +X+Y".
        for line in tree.splitlines():
            m = re.match(r"\s*(0x[0-9a-f]+) .*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+-?\d+\+-?\d+\s*$", line)
            if not m:
                continue
            wid, w, hgt, x, y = m.group(1), int(m.group(2)), int(m.group(3)), int(m.group(4)), int(m.group(5))
            if not (x <= px < x + w and y <= py < y + hgt):
                continue
            info = subprocess.run(["xwininfo", "-id", wid], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, timeout=30).stdout
            if "IsViewable" in info:
                return str(int(wid, 16))
        return None

    def xdo_out(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=30).stdout

    # Waiting.

    def wait_window(self, title=None, cls=None, timeout=START_TIMEOUT, proc=None):
        query = (["--title", title] if title else []) + (["--class", cls] if cls else [])
        deadline = time.monotonic() + timeout
        while True:
            found = self.host("find", *query, expect_status=None)
            if found["found"] == "1" and found["visible"] == "1":
                return found
            if proc is not None and proc.poll() is not None:
                output = wine_output(proc)
                failure = NotLaunched if WINE_LAUNCH_FAILED in output else Failure
                raise failure("the saver ended (exit %d) before its window %s appeared%s"
                              % (proc.returncode, query, "; Wine said: " + output if output else ""))
            check(time.monotonic() < deadline, "no window %s within %.0f s" % (query, timeout))
            time.sleep(0.2)

    def wait_drawn(self, backdrop, reference, timeout=START_TIMEOUT, min_drawn=40):
        """Waits for a screen on which the saver has drawn nodes: pixels that are
        neither the reference (the desktop) nor black. backdrop says what the
        rest of the screen must show: "black" or "desktop"."""
        deadline = time.monotonic() + timeout
        while True:
            shot = Image.grab()
            drawn = count_drawn(shot, reference)
            same, total = count_equal(shot, reference)
            if backdrop == "black":
                backdrop_ok = same < total * 0.01
            else:
                backdrop_ok = same > total * 0.5
            if drawn >= min_drawn and backdrop_ok:
                return shot
            if time.monotonic() > deadline:
                shot.save_png(os.path.join(os.getcwd(), "e2e-last-screen.png"))
                raise Failure("no nodes on a %s backdrop within %.0f s (drawn %d, desktop "
                              "pixels %d of %d; screen saved as e2e-last-screen.png)"
                              % (backdrop, timeout, drawn, same, total))
            time.sleep(0.3)

    def show_pattern(self):
        """Covers the desktop with the test host's pattern window; returns the
        screenshot of the pattern (the desktop the saver will see)."""
        proc, lines = self.host_watch("pattern", 0, 0, 0, 0)
        lines.wait_for("ready")
        deadline = time.monotonic() + 10
        while True:
            shot = Image.grab()
            if all(shot.pixel(x, y) == pattern_color(x, y)
                   for y in range(0, shot.height, 7) for x in range(0, shot.width, 13)):
                return shot
            check(time.monotonic() < deadline, "the pattern window did not show")
            time.sleep(0.1)

    def park_mouse(self):
        self.xdo("mousemove", 5, 5)


class LineReader:
    def __init__(self, lines):
        self.lines, self.values, self.ended = lines, {}, False

    def wait_for(self, key, timeout=START_TIMEOUT):
        deadline = time.monotonic() + timeout
        while key not in self.values:
            check(not self.ended, "test host ended without reporting %s: %r" % (key, self.values))
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                raise Failure("test host did not report %s within %.0f s" % (key, timeout))
            if line is None:
                self.ended = True
            else:
                self.values.update(parse_lines([line]))
        return self.values[key]


def parse_lines(lines):
    values = {}
    for line in lines:
        key, sep, value = line.partition("=")
        if sep:
            values.setdefault(key.strip(), value.strip())
    return values


def wait_exit(proc, timeout=EXIT_TIMEOUT):
    try:
        return proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        return None


def still_running(h, proc, settle=1.0):
    """Whether the full-screen saver still runs settle seconds from now. A
    stopped saver gives its mutex back and hides its window within a few
    tenths of a second, while its process takes another two under Wine to
    go away: judged by the process alone, a stop would pass for running."""
    time.sleep(settle)
    if proc.poll() is not None or h.host("state")["mutex_held"] != "1":
        return False
    window = h.host("find", "--title", SAVER_CAPTION, expect_status=None)
    return window["found"] == "1" and window["visible"] == "1"


def windows_path(linux_path):
    return subprocess.run(["winepath", "-w", linux_path], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout.strip()


def linux_path(windows):
    return subprocess.run(["winepath", "-u", windows], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout.strip()


def read_bmp(path):
    """(width, height, bits per pixel, whether any pixel is not black)."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:2] == b"BM", "%s is not a BMP file" % path)
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    check(compression == 0, "BMP compression %d" % compression)
    pixels = data[offset:]
    any_colour = False
    if bits in (24, 32):
        step = bits // 8
        any_colour = any(pixels[i] > 8 or pixels[i + 1] > 8 or pixels[i + 2] > 8
                         for i in range(0, len(pixels) - 2, step * 7))
    return width, abs(height), bits, any_colour


# ---- helpers of several suites -----------------------------------------------------

def start_fullscreen(h, desktop, backdrop="black", args=("/s",)):
    """Starts the full-screen saver over the desktop and waits until it covers
    the screen and has drawn nodes."""
    proc, window = h.start_saver_window(SAVER_CAPTION, *args)
    check(window["rect"] == "0,0,%d,%d" % (desktop.width, desktop.height),
          "the saver window is at %s, not over the whole %dx%d screen"
          % (window["rect"], desktop.width, desktop.height))
    expect_no_taskbar_button(window)
    h.wait_drawn(backdrop, desktop)
    return proc


def expect_no_taskbar_button(window, what="the saver window"):
    """The full-screen window (or a cover) is owned (no taskbar button) and a
    tool window (no Alt+Tab entry either)."""
    exstyle = int(window["exstyle"], 16)
    check(window["owner"] != "0", "%s has no owner: it gets a taskbar button" % what)
    check(exstyle & WS_EX_TOOLWINDOW and not exstyle & WS_EX_APPWINDOW,
          "%s is no tool window (exstyle 0x%08X): it shows in Alt+Tab" % (what, exstyle))


def expect_stopped_by(proc, what):
    began = time.monotonic()
    code = wait_exit(proc)
    log("ended %.2f s after %s" % (time.monotonic() - began, what))
    check(code is not None, "%s did not end the saver within %.0f s" % (what, EXIT_TIMEOUT))
    check(code == 0, "after %s the saver ended with code %d, not 0" % (what, code))


def move_mouse(h, count, start):
    """Moves the pointer count times, to new places each time. Moves that
    reach the saver before it has taken the one before are merged into one
    (by Wine, as by Windows): after each move, wait until it has taken it."""
    for i in range(count):
        h.xdo("mousemove", 100 + 37 * (start + i), 120 + 23 * (start + i))
        # The move that stops the saver takes its window away: no answer.
        h.host("sync", "--title", SAVER_CAPTION, expect_status=None)


class Skip(Exception):
    pass


def wait_still(h, timeout=START_TIMEOUT):
    """Waits until the picture holds still: the structure is complete."""
    deadline = time.monotonic() + timeout
    last = Image.grab()
    while True:
        time.sleep(0.4)
        shot = Image.grab()
        if shot.rgb == last.rgb:
            return shot
        check(time.monotonic() < deadline, "the picture never held still")
        last = shot


# ---- a driver over a table of cases ------------------------------------------------

def case_options(cases, name, doc, required, wine_session=True):
    """The command line of a driver over a table of cases: None once --list
    has named them (one test each; they are named in the table only), else
    the options named in required (each one required) with .case, the case
    named. With wine_session, it must run inside tools/wine-session."""
    if sys.argv[1:] == ["--list"]:
        print(";".join(cases))
        return None
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    for option in required:
        parser.add_argument(option, required=True)
    parser.add_argument("case", choices=sorted(cases))
    options = parser.parse_args()
    for var in ("DISPLAY", "WINEPREFIX") if wine_session else ():
        if not os.environ.get(var):
            sys.exit("%s: %s is not set; run inside tools/wine-session" % (name, var))
    return options


def run_in_harness(h, case, body):
    """Runs body() as the case named case with the harness h kept alive,
    then cleans the harness up; returns the exit status (0 pass, 1 fail,
    SKIPPED)."""
    status = 0
    try:
        h.keep_alive()
        body()
        log("PASS %s" % case)
    except Skip as e:
        log("SKIP %s: %s" % (case, e))
        status = SKIPPED
    except Failure as e:
        log("FAIL %s: %s" % (case, e))
        status = 1
    except Exception:
        log("FAIL %s: the driver itself failed" % case)
        traceback.print_exc(file=sys.stdout)
        status = 1
    finally:
        h.cleanup()
    return status


def run_case_from_command_line(cases, name, doc):
    """The driver of a table of cases of the saver: runs the one case named
    on the command line in a Harness of --scr and --host, with no saver
    running before it; returns the exit status."""
    options = case_options(cases, name, doc, ["--scr", "--host"])
    if options is None:
        return 0
    h = Harness(options.scr, options.host)

    def body():
        h.ensure_no_saver()
        cases[options.case](h)
    return run_in_harness(h, options.case, body)
