#!/usr/bin/env python3
"""Long runs of the real quindle3d.scr under Wine: counts that must not grow.

Run inside tools/wine-session, like e2e.py:

    soak.py --scr PATH/quindle3d.scr --host PATH/quindle-test-host.exe structures N
    soak.py --scr ... --host ... starts N       (N full-screen starts, then N previews)
    soak.py judge LOG                           (judge an earlier run's samples again)

structures: one full-screen process grows N structures one after another at
a 3x3x3 box, each saved (SaveWallpaper), held five seconds and wiped over
the frozen desktop (ClearScreen off): the most work one structure can do.
The test host samples the saver in every hold (see its watch-structures).

starts: N times the full-screen saver is started, samples its first hold and
is ended by a key; then N times a preview is started in a test monitor
window, repainted three times, sampled and ended by destroying the monitor.
After each end the system is sampled: what a run left behind shows there.

What is counted (see tests/e2e/process_counts.h for why these): Windows
handles, GDI objects and windows of the saver; its private bytes; on the
Linux side its resident memory and open file descriptors, the prefix's
wineserver's and the X server's. Wine reports no GetGuiResources and no
GetProcessHandleCount, so those are not used.

Flat, the rule every count must keep (FlatRule): the first samples are the
warm-up and are not judged (the first structures make Mesa's and Wine's
buffers of the screen's size and grow the heap to its working size, the
first starts start Wine's own services). After it:
  - the saver's own objects (handles, GDI objects, windows, descriptors)
    stay exactly the value of the first judged sample: one object more per
    structure or per start is a leak however small, and these counts do not
    move on their own;
  - the session's objects (all handles of the prefix, processes, top-level
    windows, the wineserver's and the X server's descriptors) are never
    higher in the last tenth of the judged samples than in the first;
  - a memory figure may move (heaps grow in steps and give back late), so it
    must not be higher in the last tenth than in the first tenth by more
    than its tolerance; it is judged only on runs of at least 20 judged
    samples.

Prints one line per sample and a table (start, end, min, max per count);
exits 1 when a count grows, 0 otherwise.
"""
import argparse
import math
import os
import re
import shutil
import sys
import tempfile
import time

import harness
from harness import Failure, check, log

MIB = 1024 * 1024
# The saver's own objects: exactly the first judged value, every time.
OWN_OBJECTS = {"handles", "gdi", "windows", "fds"}
# Objects of the whole session (every process of the prefix, the prefix's
# wineserver, the X server): never above where the judged samples began.
# They may fall: in the suites' shared prefix what an earlier test started
# may still be ending when the first samples are taken.
SYSTEM_OBJECTS = {"system_handles", "system_processes", "system_top_windows", "wineserver_fds", "xserver_fds"}
# Per memory figure: how far the last tenth of the judged samples may lie
# above the first tenth. A leak of one kilobyte per structure passes 1 MiB
# in a thousand structures; the saver's heap grows in steps of up to about
# 1 MiB long after its warm-up (64-bit), and the X server's memory moves by
# a few MiB with the screenshots the driver takes.
MEMORY_TOLERANCE = {
    "private": 2 * MIB,
    "rss": 2 * MIB,
    "rss_anon": 2 * MIB,
    "wineserver_rss": 1 * MIB,
    "xserver_rss": 4 * MIB,
}
# Memory is judged only on a run this long: in a short one, warm-up steps
# of the heap cannot be told from growth.
MEMORY_MIN_JUDGED = 20


# ---- the Linux side --------------------------------------------------------------

def prefix_processes():
    """(pid, name) of the Linux processes of this session's prefix."""
    prefix = os.environ["WINEPREFIX"].encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if b"WINEPREFIX=" + prefix not in f.read().split(b"\0"):
                    continue
            with open("/proc/%s/comm" % entry) as f:
                found.append((int(entry), f.read().strip()))
        except OSError:
            continue
    return found


def status_kib(pid, field):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def fd_count(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return -1


def linux_counts(saver_running):
    """What Linux shows of the saver's process, the wineserver and Xvfb."""
    counts = {}
    procs = prefix_processes()
    savers = [pid for pid, name in procs if name.lower() == "quindle3d.scr"]
    if saver_running and len(savers) == 1:
        pid = savers[0]
        counts["rss"] = status_kib(pid, "VmRSS") * 1024
        counts["rss_anon"] = status_kib(pid, "RssAnon") * 1024
        counts["fds"] = fd_count(pid)
    for pid, name in procs:
        if name.startswith("wineserver"):
            counts["wineserver_rss"] = status_kib(pid, "VmRSS") * 1024
            counts["wineserver_fds"] = fd_count(pid)
        elif name == "Xvfb":
            counts["xserver_rss"] = status_kib(pid, "VmRSS") * 1024
            counts["xserver_fds"] = fd_count(pid)
    return counts


# ---- samples ---------------------------------------------------------------------

WINDOWS_KEYS = ["handles", "gdi", "windows", "private"]
SYSTEM_KEYS = ["system_handles", "system_processes", "system_top_windows"]


def saver_sample(values, prefix=""):
    sample = {}
    for key in WINDOWS_KEYS:
        raw = values.get(prefix + key)
        if raw is not None and int(raw) >= 0:
            sample[key] = int(raw)
    return sample


def system_sample(values):
    return {key: int(values[key]) for key in SYSTEM_KEYS if key in values and int(values[key]) >= 0}


class Series:
    """Samples of several counts, one dict per sample."""

    def __init__(self, name, warmup):
        self.name, self.warmup, self.samples = name, warmup, []

    def add(self, sample):
        self.samples.append(sample)
        log("%s %d: %s" % (self.name, len(self.samples),
                            " ".join("%s=%s" % kv for kv in sorted(sample.items()))))

    def judge(self):
        """Prints the table; returns the counts that grew, with why."""
        grew = []
        keys = sorted({k for s in self.samples for k in s})
        judged = self.samples[self.warmup:]
        print("\n%s: %d samples, the first %d of them warm-up" % (self.name, len(self.samples), self.warmup))
        print("  %-20s %14s %14s %14s %14s %14s  %s" % ("count", "first", "start", "end", "min", "max", "verdict"))
        for key in keys:
            values = [s[key] for s in judged if key in s]
            first = next((s[key] for s in self.samples if key in s), None)
            if not values:
                print("  %-20s %14s %14s %14s %14s %14s  %s" % (key, first, "-", "-", "-", "-", "no judged samples"))
                continue
            verdict = FlatRule.verdict(key, values)
            if FlatRule.fails(verdict):
                grew.append("%s %s: %s" % (self.name, key, verdict))
            print("  %-20s %14d %14d %14d %14d %14d  %s"
                  % (key, first, values[0], values[-1], min(values), max(values), verdict))
        return grew


class FlatRule:
    @staticmethod
    def verdict(key, values):
        tenth = max(1, len(values) // 10)
        head, tail = max(values[:tenth]), max(values[-tenth:])
        if key in MEMORY_TOLERANCE:
            if len(values) < MEMORY_MIN_JUDGED:
                return "flat" if tail <= head else "not judged (%d samples; memory needs %d)" % (
                    len(values), MEMORY_MIN_JUDGED)
            tolerance = MEMORY_TOLERANCE[key]
            if tail <= head + tolerance:
                return "flat"
            return "rose by %.2f MiB (first tenth's max %d, last tenth's max %d; tolerance %.1f MiB)" % (
                (tail - head) / MIB, head, tail, tolerance / MIB)
        if key in SYSTEM_OBJECTS:
            if tail <= head:
                return "flat"
            return "rose from %d (first tenth's max) to %d (last tenth's max)" % (head, tail)
        # One of the saver's own objects (and anything not named above).
        changed = [(i, v) for i, v in enumerate(values) if v != values[0]]
        if not changed:
            return "flat"
        i, v = changed[0]
        return "changed from %d to %d at judged sample %d" % (values[0], v, i + 1)

    @staticmethod
    def fails(verdict):
        return verdict != "flat" and not verdict.startswith("not judged")


def warmup_for(n):
    # At least two samples, and a twentieth of a long run: heaps that grow
    # in steps for the first few dozen structures are not a leak.
    return max(2, int(math.ceil(n / 20.0)))


# ---- the runs --------------------------------------------------------------------

# A 3x3x3 box at the lowest detail grows in a fraction of a second; the hold
# (five seconds) and the wipe make up the rest of each structure's time.
SOAK_BOX = {"XCount": 3, "YCount": 3, "ZCount": 3, "DetailLevel": 3}


def own_copy(h):
    """A copy of the saver in a folder of its own: its wallpaper picture goes
    there, not beside the build."""
    folder = tempfile.mkdtemp(prefix="soak-", dir=os.getcwd())
    scr = os.path.join(folder, "quindle3d.scr")
    shutil.copy(h.scr, scr)
    return folder, scr


def run_structures(h, count):
    series = Series("structures", warmup_for(count))
    folder, scr = own_copy(h)
    try:
        h.config(SaveWallpaper=1, ClearScreen=0, **SOAK_BOX)
        h.host("wallpaper", "")
        desktop = h.show_pattern()
        h.park_mouse()
        h.scr, own = scr, h.scr
        try:
            proc = harness.start_fullscreen(h, desktop, backdrop="desktop")
        finally:
            h.scr = own
        # --stay: the test host is the same process in the last structure's
        # sample as in the others (its exit moves the session's counts).
        watch, lines = h.host_watch("watch-structures", count, "--stay")
        for i in range(1, count + 1):
            # A structure takes about six seconds; a generous wait for each.
            lines.wait_for("handle_types", timeout=120)  # the last line of a sample
            check(lines.values["structure"] == str(i), "structure %s reported, %d expected"
                  % (lines.values["structure"], i))
            sample = saver_sample(lines.values)
            sample.update(linux_counts(saver_running=True))
            series.add(sample)
            lines.values = {}  # the next structure's lines
            check(proc.poll() is None, "the saver ended (exit %s) after %d structures" % (proc.returncode, i))
        lines.wait_for("done")
        h.key(harness.SAVER_CAPTION, "space")
        harness.expect_stopped_by(proc, "a key after %d structures" % count)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return [series]


def run_starts(h, count):
    fullscreen = Series("full-screen start", warmup_for(count))
    after_fullscreen = Series("system after full-screen end", warmup_for(count))
    preview = Series("preview start", warmup_for(count))
    after_preview = Series("system after preview end", warmup_for(count))
    folder, scr = own_copy(h)
    try:
        h.config(SaveWallpaper=1, **SOAK_BOX)
        desktop = h.show_pattern()
        for i in range(1, count + 1):
            h.host("wallpaper", "")
            h.park_mouse()
            h.scr, own = scr, h.scr
            try:
                proc = harness.start_fullscreen(h, desktop)
            finally:
                h.scr = own
            watched = h.host("watch-structures", 1)
            sample = saver_sample(watched)
            sample.update(linux_counts(saver_running=True))
            fullscreen.add(sample)
            h.key(harness.SAVER_CAPTION, "space")
            harness.expect_stopped_by(proc, "a key (start %d)" % i)
            h.wait_mutex_free()
            after_fullscreen.add(settled_system_sample(h))
        h.config(**SOAK_BOX)
        for i in range(1, count + 1):
            run = h.host("run", "--parent", "152x112", "--repaints", 3, "--counts", 1, "--destroy-after", 0,
                         "--timeout", 60000, h.scr, "/p", "{parent}", expect_status=None)
            check(run["exit"] == "0", "preview %d ended with %s, not 0" % (i, run["exit"]))
            check(run["windows"] == "0", "preview %d showed a window of its own" % i)
            preview.add(saver_sample(run, prefix="saver_"))
            after_preview.add(settled_system_sample(h))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return [fullscreen, after_fullscreen, preview, after_preview]


def settled_system_sample(h):
    """The system once the ended saver's process is gone: Wine lets a process
    linger a moment after its exit code is known, and what it holds goes
    with it."""
    deadline = time.monotonic() + harness.EXIT_TIMEOUT
    while True:
        values = h.host("counts")
        if values["found"] == "0":
            break
        check(time.monotonic() < deadline, "an ended saver's process is still there")
        time.sleep(0.2)
    sample = system_sample(values)
    sample.update(linux_counts(saver_running=False))
    return sample


def judge_log(path):
    """Judges the sample lines of an earlier run's log again (after a change
    of the rule): "  12.3 NAME I: key=value ..."."""
    series = {}
    with open(path) as f:
        for line in f:
            m = re.match(r"\s*[\d.]+ (.+?) (\d+): ((?:\S+=-?\d+ ?)+)$", line.rstrip("\n"))
            if not m:
                continue
            name, sample = m.group(1), dict(kv.split("=") for kv in m.group(3).split())
            series.setdefault(name, []).append({k: int(v) for k, v in sample.items()})
    grew = []
    for name, samples in series.items():
        s = Series(name, warmup_for(len(samples)))
        s.samples = samples
        grew += s.judge()
    print("\nGREW:\n  " + "\n  ".join(grew) if grew else "\nevery count flat")
    return 1 if grew else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "judge":
        return judge_log(sys.argv[2])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scr", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("mode", choices=["structures", "starts"])
    parser.add_argument("count", type=int)
    options = parser.parse_args()
    for var in ("DISPLAY", "WINEPREFIX"):
        if not os.environ.get(var):
            sys.exit("soak: %s is not set; run inside tools/wine-session" % var)
    check(options.count >= 3, "a long run needs at least three samples")
    h = harness.Harness(options.scr, options.host)
    status = 0
    try:
        h.keep_alive()
        h.ensure_no_saver()
        runs = run_structures(h, options.count) if options.mode == "structures" else run_starts(h, options.count)
        grew = [g for series in runs for g in series.judge()]
        if grew:
            print("\nGREW:\n  " + "\n  ".join(grew))
            status = 1
        else:
            print("\nevery count flat")
    except Failure as e:
        log("FAIL soak %s: %s" % (options.mode, e))
        status = 1
    finally:
        h.cleanup()
    return status


if __name__ == "__main__":
    sys.exit(main())
