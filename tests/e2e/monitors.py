#!/usr/bin/env python3
"""The three ways of using several monitors, with the real quindle3d.scr
under Wine on X displays of two and three monitors, one case per
invocation (run inside tools/wine-session, like e2e.py):

    monitors.py --scr PATH/quindle3d.scr --host PATH/quindle-test-host.exe CASE
    monitors.py --list        the cases, separated by semicolons

Each case makes a display of its own: one X screen with monitors set on
it (xrandr --setmonitor), which Wine reads as the system's monitors. The
Monitors value is written beside the record as the setup dialog writes it
(REG_DWORD); the saver is judged on screenshots of the X screen, each
monitor's part of it, and on the windows the test host finds.
"""
import os
import subprocess
import sys
import time

from harness import (Image, SAVER_CAPTION, SETUP_CAPTION, SMALL, START_TIMEOUT, check, count_drawn, count_equal,
                     expect_stopped_by, is_black, log, pattern_color, run_case_from_command_line, still_running)
from e2e import expect_system_restored, wait_gone, wait_screen

CONFIG_KEY = r"HKCU\Software\Tovra Software\Quindle 3D Screen Saver"
X11_KEY = r"HKCU\Software\Wine\X11 Driver"
COVER_CAPTION = "frmCover"
SCREEN_CAPTION = "frmMonitor"
ROOT = (32, 128, 64)  # the bare X root's colour, outside every monitor
BLACK = (0, 0, 0)

PRIMARY_ONLY, EACH, ACROSS = 0, 1, 2
WAY_NAMES = {PRIMARY_ONLY: "primary only", EACH: "each its own structure", ACROSS: "one across all"}


class Monitor:
    """A monitor as a place on the X screen (x, y, width, height); Wine puts
    the primary's top-left at 0,0 and every other monitor where it lies from
    there."""

    def __init__(self, name, x, y, width, height):
        self.name, self.x, self.y, self.width, self.height = name, x, y, width, height

    def area(self):
        return (self.x, self.y, self.width, self.height)

    def centre(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    def xrandr_geometry(self):
        # Millimetres at 96 pixels an inch: only the pixels matter here.
        return "%d/%dx%d/%d+%d+%d" % (self.width, self.width * 254 // 960, self.height, self.height * 254 // 960,
                                      self.x, self.y)


# Two monitors as e2e.py's: a 1280x1024 primary with a 1024x768 one to its
# left, the root showing below that one.
TWO = (2304, 1080, [Monitor("P", 1024, 0, 1280, 1024), Monitor("S", 0, 0, 1024, 768)])
# Three: a 1024x768 primary, then two of 640x480 to its right; the screen
# reaches 256 pixels beyond the last, which may grow into them.
THREE = (2560, 768, [Monitor("P", 0, 0, 1024, 768), Monitor("S1", 1024, 0, 640, 480),
                     Monitor("S2", 1664, 0, 640, 480)])


class Display:
    """A display of its own with the monitors of a layout, as Wine reports
    them; the test host's pattern over the whole virtual screen stands for
    the desktop. Leaving restores the session's display and Wine's
    settings."""

    def __init__(self, h, layout):
        self.h = h
        self.width, self.height, monitors = layout
        self.monitors = list(monitors)
        self.xvfb, self.saved_display = None, os.environ.get("DISPLAY")
        self.pattern = None

    def __enter__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0",
                                      "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp",
                                      "+extension", "GLX"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        check(number != "", "the X server of %d monitors did not start" % len(self.monitors))
        os.environ["DISPLAY"] = ":" + number
        for i, m in enumerate(self.monitors):
            self.xrandr("--setmonitor", m.name, m.xrandr_geometry(), "screen" if i == 0 else "none")
        subprocess.run(["xsetroot", "-solid", "#%02x%02x%02x" % ROOT], check=True, timeout=30)
        subprocess.run(["wine", "reg", "add", X11_KEY, "/v", "UseXRandR", "/d", "N", "/f"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.h.restart_wine()
        self.expect_reported()
        log("%d monitors on display :%s" % (len(self.monitors), number))
        return self

    def __exit__(self, *exc):
        try:
            self.h.end_started()
            subprocess.run(["wine", "reg", "delete", X11_KEY, "/v", "UseXRandR", "/f"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wine", "reg", "delete", CONFIG_KEY, "/v", "Monitors", "/f"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            if self.saved_display is not None:
                os.environ["DISPLAY"] = self.saved_display
            self.h.restart_wine()
            self.xvfb.kill()
            self.xvfb.wait()
        return False

    def xrandr(self, *args):
        subprocess.run(["xrandr"] + list(args), check=True, timeout=30)

    # Where things are, in Wine's coordinates.

    def origin(self):
        """The X screen point of Wine's 0,0 (the primary's top-left)."""
        p = self.monitors[0]
        return p.x, p.y

    def wine_rect(self, m):
        """A monitor as the test host reports it: left,top,right,bottom."""
        ox, oy = self.origin()
        return "%d,%d,%d,%d" % (m.x - ox, m.y - oy, m.x - ox + m.width, m.y - oy + m.height)

    def wine_area(self, m):
        """A monitor as the test host reports a window over it: x,y,w,h."""
        ox, oy = self.origin()
        return "%d,%d,%d,%d" % (m.x - ox, m.y - oy, m.width, m.height)

    def bounding(self):
        """The virtual screen on the X screen: x, y, width, height."""
        left = min(m.x for m in self.monitors)
        top = min(m.y for m in self.monitors)
        right = max(m.x + m.width for m in self.monitors)
        bottom = max(m.y + m.height for m in self.monitors)
        return left, top, right - left, bottom - top

    def expect_reported(self):
        want = ";".join(self.wine_rect(m) for m in self.monitors)
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            got = self.h.host("state")["monitors"]
            if got == want:
                return
            check(time.monotonic() < deadline, "Wine reports the monitors %s, not %s" % (got, want))
            time.sleep(0.3)

    # Changes while the saver runs: the monitors set again, then the system
    # told (as a settings program does after a monitor came or went).

    def change(self, monitors):
        for m in self.monitors:
            if m.name not in [n.name for n in monitors] or any(
                    n.name == m.name and n.area() != m.area() for n in monitors):
                self.xrandr("--delmonitor", m.name)
        for n in monitors:
            if n.name not in [m.name for m in self.monitors] or any(
                    m.name == n.name and m.area() != n.area() for m in self.monitors):
                self.xrandr("--setmonitor", n.name, n.xrandr_geometry(), "none")
        self.monitors = list(monitors)
        self.h.host("display-changed")
        self.expect_reported()

    # The desktop.

    def show_pattern(self):
        """The test host's pattern over the virtual screen; returns the
        screenshot that shows it (the desktop the saver will see)."""
        x, y, w, hh = self.bounding()
        ox, oy = self.origin()
        proc, lines = self.h.host_watch("pattern", x - ox, y - oy, w, hh)
        lines.wait_for("ready")
        self.pattern = proc
        return wait_screen("the pattern on every monitor",
                           lambda shot: all(shot.pixel(px, py) == pattern_color(px - x, py - y)
                                            for m in self.monitors
                                            for py in range(m.y, m.y + m.height, 23)
                                            for px in range(m.x, m.x + m.width, 29)), timeout=10)

    def part(self, shot, m):
        return shot.crop(*m.area())


def set_way(way):
    subprocess.run(["wine", "reg", "add", CONFIG_KEY, "/v", "Monitors", "/t", "REG_DWORD", "/d", str(way), "/f"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def lit(image, reference, least=40):
    """Whether the saver drew on this part: enough pixels that are neither
    black nor the desktop's."""
    return count_drawn(image, reference, step=3) >= least


def only(image, colour, step=7):
    return all(image.pixel(x, y) == colour for y in range(0, image.height, step) for x in range(0, image.width, step))


def drawn_in_column(shot, desktop, x, y0, y1):
    """Rows of column x between y0 and y1 where the saver drew."""
    return sum(1 for y in range(y0, y1) if not is_black(shot.pixel(x, y)) and shot.pixel(x, y) != desktop.pixel(x, y))


def start_saver(h):
    proc, _ = h.start_saver_window(SAVER_CAPTION, "/s")
    return proc


def windows(h, title):
    listed = h.host("list", "--title", title)
    return sorted(listed["%d_rect" % i] for i in range(int(listed["count"])) if listed["%d_visible" % i] == "1")


def expect_windows(h, title, areas, what):
    deadline = time.monotonic() + START_TIMEOUT
    while True:
        found = windows(h, title)
        if found == sorted(areas):
            return
        check(time.monotonic() < deadline, "%s are at %s, not %s" % (what, found, sorted(areas)))
        time.sleep(0.3)


# ---- the cases --------------------------------------------------------------------

def start_way(h, d, way, clear, **settings):
    """Shows the desktop pattern, starts the full-screen saver in that way
    and waits for its windows; returns the process and the desktop."""
    h.config(ClearScreen=clear, **dict(SMALL, **settings))
    set_way(way)
    desktop = d.show_pattern()
    h.xdo("mousemove", *d.monitors[0].centre())
    proc = start_saver(h)
    expect_layout(h, d, way)
    return proc, desktop


def expect_layout(h, d, way):
    """The saver's windows for the way and the monitors as they are: the
    form over the primary (or the virtual screen), covers or screens over
    the others."""
    x, y, w, hh = d.bounding()
    ox, oy = d.origin()
    form = "%d,%d,%d,%d" % (x - ox, y - oy, w, hh) if way == ACROSS else d.wine_area(d.monitors[0])
    others = [d.wine_area(m) for m in d.monitors[1:]]
    expect_windows(h, SAVER_CAPTION, [form], "the saver's windows")
    expect_windows(h, COVER_CAPTION, others if way == PRIMARY_ONLY else [], "the covers")
    expect_windows(h, SCREEN_CAPTION, others if way == EACH else [], "the monitor screens")


def wait_lit(d, desktop, monitors, what):
    """Waits for a screenshot on which each of these monitors shows what
    the saver drew; returns it."""
    return wait_screen(what, lambda shot: all(lit(d.part(shot, m), d.part(desktop, m)) for m in monitors))


def corners_show_desktop(shot, desktop, m):
    """A monitor's corners show the frozen desktop there (the structure grows
    about the middle)."""
    return all(shot.pixel(px, py) == desktop.pixel(px, py)
               for px in (m.x + 2, m.x + m.width - 3) for py in (m.y + 2, m.y + m.height - 3))


def outside(d):
    """The parts of the X screen that no monitor shows but the virtual
    screen holds (x, y, w, h), and those beyond it."""
    x, y, w, hh = d.bounding()
    inside, beyond = [], []
    for py in range(0, d.height, 16):
        for px in range(0, d.width, 16):
            if any(m.x <= px < m.x + m.width and m.y <= py < m.y + m.height for m in d.monitors):
                continue
            (inside if x <= px < x + w and y <= py < y + hh else beyond).append((px, py))
    return inside, beyond


def case_each_two(h):
    # Each its own structure over the frozen desktop: every monitor a
    # window and a run of its own, each showing its own part of the
    # desktop; nothing of the saver's off the monitors.
    with Display(h, TWO) as d:
        proc, desktop = start_way(h, d, EACH, clear=0)
        shot = wait_lit(d, desktop, d.monitors, "a structure on both monitors")
        shot.save_png(os.path.join(os.getcwd(), "e2e-each-two.png"))
        for m in d.monitors:
            check(corners_show_desktop(shot, desktop, m), "monitor %s does not show its part of the desktop" % m.name)
        # Between the monitors the desktop's window goes on, and nothing of
        # the saver's reaches beyond them.
        inside, beyond = outside(d)
        check(all(shot.pixel(*p) == ROOT for p in beyond), "the saver drew beyond the virtual screen")
        h.xdo("mousemove", *d.monitors[1].centre())
        time.sleep(0.4)
        h.xdo("click", 1)
        expect_stopped_by(proc, "a click on the secondary")
        expect_system_restored(h)


def case_each_three(h):
    # Three monitors, three runs: lit pixels on each, and the two monitors
    # of one size show different structures (one node store, or one run's
    # draws, for two monitors would show the same picture on both).
    with Display(h, THREE) as d:
        proc, desktop = start_way(h, d, EACH, clear=1)
        black = Image(desktop.width, desktop.height, bytes(len(desktop.rgb)))
        shot = wait_lit(d, black, d.monitors, "a structure on every monitor")
        shot.save_png(os.path.join(os.getcwd(), "e2e-each-three.png"))
        a, b = sample(d.part(shot, d.monitors[1]), 2), sample(d.part(shot, d.monitors[2]), 2)
        drawn = [(u, v) for u, v in zip(a, b) if not (is_black(u) and is_black(v))]
        same = sum(1 for u, v in drawn if u == v)
        log("of %d sampled pixels drawn on either 640x480 monitor %d are the same on both" % (len(drawn), same))
        check(same < len(drawn) // 2, "the two monitors of one size show the same picture")
        h.key(SAVER_CAPTION, "space")
        expect_stopped_by(proc, "a key")
        expect_system_restored(h)


def case_across(h):
    # One across all: one window over the bounding rectangle, one structure
    # that crosses the border between the primary and the monitor beside
    # it; what no monitor shows is black (no desktop there), on two
    # monitors and on three.
    for layout, border in ((TWO, 1024), (THREE, 1024)):
        with Display(h, layout) as d:
            proc, desktop = start_way(h, d, ACROSS, clear=0)
            shot = wait_screen("one structure across the border at x=%d" % border,
                               lambda shot: drawn_in_column(shot, desktop, border - 1, 0, 480) >= 3
                               and drawn_in_column(shot, desktop, border, 0, 480) >= 3)
            if layout is TWO:
                shot.save_png(os.path.join(os.getcwd(), "e2e-across-two.png"))
            for m in d.monitors:
                same, total = count_equal(d.part(shot, m), d.part(desktop, m))
                check(same > total // 2, "monitor %s does not show its part of the desktop (%d of %d pixels)"
                      % (m.name, same, total))
            inside, beyond = outside(d)
            stray = [p for p in inside if shot.pixel(*p) == ROOT or shot.pixel(*p) == desktop.pixel(*p)]
            check(not stray, "between the monitors the root or the desktop shows at %s" % stray[:4])
            check(all(shot.pixel(*p) == ROOT for p in beyond), "the saver drew beyond the virtual screen")
            h.key(SAVER_CAPTION, "space")
            expect_stopped_by(proc, "a key")
            expect_system_restored(h)


def case_primary_only_three(h):
    # The default, with the value missing and with it 0: the structure on
    # the primary, the other two monitors black.
    with Display(h, THREE) as d:
        for way in (None, PRIMARY_ONLY):
            log("-- Monitors %s" % ("missing" if way is None else way))
            h.config(ClearScreen=0, **SMALL)
            if way is None:
                subprocess.run(["wine", "reg", "delete", CONFIG_KEY, "/v", "Monitors", "/f"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            else:
                set_way(way)
            desktop = d.show_pattern()
            h.xdo("mousemove", *d.monitors[0].centre())
            proc = start_saver(h)
            expect_layout(h, d, PRIMARY_ONLY)
            wait_screen("the structure on the primary and black beside it",
                        lambda shot: lit(d.part(shot, d.monitors[0]), d.part(desktop, d.monitors[0]))
                        and all(only(d.part(shot, m), BLACK) for m in d.monitors[1:]))
            h.xdo("mousemove", *d.monitors[2].centre())
            time.sleep(0.4)
            h.xdo("click", 1)
            expect_stopped_by(proc, "a click on the third monitor")
            expect_system_restored(h)
            h.end_started()


def sync(h):
    # The move that stops the saver takes its windows away: no answer.
    h.host("sync", "--title", SAVER_CAPTION, expect_status=None)


def give(h, d, steps):
    """Input as a person gives it: ("click", monitor, button), ("key", name),
    ("moves", [monitor index, ...]) one move to a new place on each."""
    for step in steps:
        if step[0] == "click":
            h.xdo("mousemove", *d.monitors[step[1]].centre())
            sync(h)
            h.xdo("click", step[2])
        elif step[0] == "key":
            h.key(SAVER_CAPTION, step[1])
        else:
            for n, i in enumerate(step[1]):
                m = d.monitors[i]
                h.xdo("mousemove", m.x + 40 + 31 * n, m.y + 50 + 17 * n)
                sync(h)


# What ends the saver on three monitors, in every way: a click on each
# monitor, a key, the sixth mouse move wherever it is (five tolerated).
INPUTS = [
    ("a left click on the primary", [("click", 0, 1)]),
    ("a left click on the second monitor", [("click", 1, 1)]),
    ("a right click on the third monitor", [("click", 2, 3)]),
    ("a key", [("key", "Escape")]),
    ("the sixth mouse move, on the third monitor", [("moves", [0, 1, 2, 1, 0]), ("moves", [2])]),
]


def input_case(way):
    def case(h):
        with Display(h, THREE) as d:
            for what, steps in INPUTS:
                log("-- %s" % what)
                proc, _ = start_way(h, d, way, clear=1)
                if steps[-1][0] == "moves":
                    give(h, d, steps[:-1])
                    check(still_running(h, proc), "five mouse moves ended the saver")
                    steps = steps[-1:]
                give(h, d, steps)
                expect_stopped_by(proc, what)
                expect_system_restored(h)
                wait_gone(h, SCREEN_CAPTION, "the monitor screens")
                h.end_started()
    case.__doc__ = "Input on any monitor ends every run: %s." % WAY_NAMES[way]
    return case


def case_each_change(h):
    # Monitors come and go while each grows its own structure: a monitor
    # taken away loses its window (the root shows there) while the others
    # go on, one plugged in gets a window and a structure of its own, and
    # one that keeps its left, top and bottom but grows wider has its window
    # follow it, with a run of the new size.
    with Display(h, THREE) as d:
        proc, desktop = start_way(h, d, EACH, clear=1)
        black = Image(desktop.width, desktop.height, bytes(len(desktop.rgb)))
        p, s1, s2 = d.monitors
        wait_lit(d, black, d.monitors, "a structure on every monitor")

        d.change([p, s1])
        gone = s2
        # The desktop's window there shows again.
        wait_screen("the desktop where the third monitor was",
                    lambda shot: unchanged(d.part(shot, gone), d.part(desktop, gone)))
        expect_layout(h, d, EACH)
        check(still_running(h, proc), "the saver ended when a monitor was taken away")

        d.change([p, s1, s2])
        expect_layout(h, d, EACH)
        wait_lit(d, black, [s2], "a structure on the monitor plugged in")

        wider = Monitor(s2.name, s2.x, s2.y, s2.width + 256, s2.height)
        d.change([p, s1, wider])
        expect_layout(h, d, EACH)
        # The new part is the saver's (black, or the structure), and the
        # run is of the new size: its structure grows about the new middle.
        added = Monitor("added", s2.x + s2.width, s2.y, 256, s2.height)
        shot = wait_screen("the wider monitor's new part covered and its new structure about its middle",
                           lambda shot: not any(v == ROOT for v in sample(d.part(shot, added)))
                           and lit(shot.crop(wider.x + wider.width // 2 - 60, wider.y + 140, 120, 200),
                                   black.crop(0, 0, 120, 200), least=10))
        check(still_running(h, proc), "the saver ended when a monitor grew")
        h.xdo("mousemove", added.centre()[0], added.centre()[1])
        sync(h)
        h.xdo("click", 1)
        expect_stopped_by(proc, "a click on the part the monitor grew by")


def unchanged(image, before):
    same, total = count_equal(image, before)
    return same == total


def sample(image, step=7):
    return [image.pixel(x, y) for y in range(0, image.height, step) for x in range(0, image.width, step)]


def case_covers_change_width(h):
    # Primary only: a monitor that keeps its left, top and bottom but not
    # its width gets a cover of its new size. Wider: no live desktop (here
    # the root) in the part it grew by; narrower: no black left where it
    # no longer reaches.
    with Display(h, THREE) as d:
        proc, desktop = start_way(h, d, PRIMARY_ONLY, clear=1)
        p, s1, s2 = d.monitors
        wait_screen("black covers", lambda shot: all(only(d.part(shot, m), BLACK) for m in (s1, s2)))
        wider = Monitor(s2.name, s2.x, s2.y, s2.width + 256, s2.height)
        d.change([p, s1, wider])
        expect_layout(h, d, PRIMARY_ONLY)
        wait_screen("the wider monitor black to its new edge", lambda shot: only(d.part(shot, wider), BLACK))
        narrower = Monitor(s2.name, s2.x, s2.y, s2.width - 128, s2.height)
        d.change([p, s1, narrower])
        expect_layout(h, d, PRIMARY_ONLY)
        # Beyond it what was there before the saver: the desktop's window,
        # then the root.
        left_bare = Monitor("bare", narrower.x + narrower.width, s2.y, 128 + 256, s2.height)
        wait_screen("the narrower monitor black, what was there before beyond it",
                    lambda shot: only(d.part(shot, narrower), BLACK)
                    and unchanged(d.part(shot, left_bare), d.part(desktop, left_bare)))
        check(still_running(h, proc), "the saver ended when a monitor changed its width")
        h.key(SAVER_CAPTION, "space")
        expect_stopped_by(proc, "a key")


def case_across_change(h):
    # One across all follows the layout: a monitor taken away shrinks the
    # window to the new bounding rectangle, one plugged in grows it, and
    # the run starts again for the new whole (its structure about the new
    # middle).
    with Display(h, THREE) as d:
        proc, desktop = start_way(h, d, ACROSS, clear=1)
        p, s1, s2 = d.monitors
        black = Image(desktop.width, desktop.height, bytes(len(desktop.rgb)))
        for layout in ([p, s1], [p, s1, s2]):
            d.change(layout)
            expect_layout(h, d, ACROSS)
            x, y, w, hh = d.bounding()
            middle = x + w // 2
            beyond = Monitor("beyond", x + w, 0, d.width - x - w, d.height)
            wait_screen("a structure about the middle of the new whole (x=%d)" % middle,
                        lambda shot: lit(shot.crop(middle - 40, y + 200, 80, 300), black.crop(0, 0, 80, 300), least=10)
                        and unchanged(d.part(shot, beyond), d.part(desktop, beyond)))
            check(still_running(h, proc), "the saver ended when the layout changed")
        h.key(SAVER_CAPTION, "space")
        expect_stopped_by(proc, "a key")


def case_preview_ways(h):
    # The setup dialog's Preview runs the chosen way; a click on the
    # secondary ends it and the dialog is back.
    with Display(h, TWO) as d:
        for way in (EACH, ACROSS):
            log("-- Preview, %s" % WAY_NAMES[way])
            h.config(ClearScreen=1, **SMALL)
            set_way(way)
            setup, _ = h.start_saver_window(SETUP_CAPTION, "/c")
            h.host("press", "--title", SETUP_CAPTION, "&Preview")
            h.wait_window(title=SAVER_CAPTION, proc=setup)
            expect_layout(h, d, way)
            black = Image(d.width, d.height, bytes(3 * d.width * d.height))
            wait_lit(d, black, d.monitors, "a structure on both monitors in the Preview")
            h.xdo("mousemove", *d.monitors[1].centre())
            time.sleep(0.4)
            h.xdo("click", 1)
            wait_gone(h, SAVER_CAPTION, "the Preview's window")
            wait_gone(h, SCREEN_CAPTION, "the Preview's monitor screens")
            check(h.wait_window(title=SETUP_CAPTION, proc=setup)["visible"] == "1", "the setup dialog is gone")
            h.host("close", "--title", SETUP_CAPTION)
            expect_stopped_by(setup, "closing the setup dialog")
            h.end_started()


CASES = {
    "each_two": case_each_two,
    "each_three": case_each_three,
    "across": case_across,
    "primary_only_three": case_primary_only_three,
    "input_primary_only": input_case(PRIMARY_ONLY),
    "input_each": input_case(EACH),
    "input_across": input_case(ACROSS),
    "each_change": case_each_change,
    "covers_change_width": case_covers_change_width,
    "across_change": case_across_change,
    "preview_ways": case_preview_ways,
}


def main():
    return run_case_from_command_line(CASES, "monitors", __doc__)


if __name__ == "__main__":
    sys.exit(main())
