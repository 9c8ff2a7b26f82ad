#!/usr/bin/env python3
"""The processor the browser page costs against the native Linux host's, for
one default structure at the same size from the same seed: the whole cycle
(growth, hold and wipe: from the first structure's start to the second's)
and the 5-second hold alone, in the same headless Chromium the page's tests
use (tests/web/browser.py, SwiftShader's WebGL 2: a software renderer, as
Mesa's is for the host on a private Xvfb), one after the other in each
round so that a busy moment of the machine falls on both.

CPU is user and system time from /proc: for the page every process of the
browser (its renderer, GPU and other processes), for the host the program
and the Xvfb it draws to. The hold is measured over 4 s from half a second
after it began, with nothing asking the page anything in between, from
each thread's run time in nanoseconds (/proc/PID/task/TID/schedstat): a
clock tick (10 ms) is 0.25 % of a core over those 4 s, too coarse for a
hold under 1 %. A thread that ends within the 4 s loses its share;
one that begins within them is not counted.

    bench/web/cpu_bench.py [--rounds N] [--size 1280x800] [--page-only]
                           [--site build/web/site] [--before SITE]
                           [--program PATH]

--page-only measures the page alone (no host, no ratio): the hold's cost
at several sizes, or before and after a change of the page, in less time.
--before SITE also measures another build of the page (the commit before
a change) in every round, right after the host, so that a busy moment of
the machine falls on both builds alike.

Prints a Markdown table: per program the median of the cycle's CPU seconds
and of its seconds, the cycle's share of a core, and the hold's share of a
core; then the page's cycle CPU over the host's.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "tests", "web"))
sys.path.insert(0, os.path.join(TOP, "tests", "linux"))
from browser import Browser, Site  # noqa: E402
from xvfb_session import end, start_xvfb  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
HOLD_SKIP, HOLD_SPAN = 0.5, 4.0


def cpu_of(pids):
    """User and system seconds of the living processes among pids."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])
    return total / TICKS


def run_times(pids):
    """{thread id: nanoseconds it has run} of the living processes among pids."""
    out = {}
    for pid in pids:
        try:
            tids = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tids:
            try:
                with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                    out[int(tid)] = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                continue
    return out


def run_seconds(before, after):
    """Seconds run between two run_times, over the threads living at both
    (a process that ends in between, the last round's tab, takes its whole
    run time with it: a difference of sums would go negative)."""
    return sum(ns - before[tid] for tid, ns in after.items() if tid in before) / 1e9


def tree(root):
    """root and every process below it."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(ppid, []).append(int(name))
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo += children.get(pid, [])
    return out


def host_cycle(program, size, seed):
    """(cycle CPU s, cycle s, hold's share of a core) of linux/quindle3d."""
    xvfb, display = start_xvfb(size)
    env = dict(os.environ, DISPLAY=display, QUINDLE3D_SEED=str(seed))
    proc = subprocess.Popen([program, "--verbose", "--geometry", size + "+0+0"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    pids = [proc.pid, xvfb.pid]
    try:
        began = hold = None
        for line in proc.stderr:
            if re.search(r"structure 1: \d+x\d+, growing", line):
                began = (cpu_of(pids), time.monotonic())
            elif "structure 1:" in line and "holding" in line:
                time.sleep(HOLD_SKIP)
                before = run_times([proc.pid])
                time.sleep(HOLD_SPAN)
                hold = run_seconds(before, run_times([proc.pid])) / HOLD_SPAN
            elif re.search(r"structure 2: \d+x\d+, growing", line):
                return cpu_of(pids) - began[0], time.monotonic() - began[1], hold
        raise SystemExit("%s ended before its second structure (status %s)" % (program, proc.wait()))
    finally:
        end(proc)
        xvfb.terminate()
        xvfb.wait()


def page_cycle(browser, site, size, seed):
    """The same for the page, the browser's processes counted."""
    width, height = (int(v) for v in size.split("x"))
    page = browser.open(site.url("index.html?seed=%d" % seed), width, height)
    page.wait_for("window.quindle && quindle.running()", timeout=120, poll=0.05)
    pids = tree(browser.process.pid)
    began = (cpu_of(pids), time.monotonic())
    told = "quindle.status().journal.some(e => e.what === '%s')"
    page.wait_for(told % "1 holding", timeout=900, poll=0.25)
    time.sleep(HOLD_SKIP)
    before = run_times(pids)
    time.sleep(HOLD_SPAN)
    hold = run_seconds(before, run_times(pids)) / HOLD_SPAN
    if page.eval(told % "1 wiping"):
        raise SystemExit("the hold ended within its measure")
    # Asked often: the second structure grows at once, on many threads, and
    # every 0.1 s of it counted would be about a CPU second.
    page.wait_for(told % "1 wiping", timeout=900, poll=0.25)
    page.wait_for(told % "2 start", timeout=900, poll=0.01)
    cycle = (cpu_of(pids) - began[0], time.monotonic() - began[1])
    if page.problems:
        raise SystemExit("the page reported: %s" % page.problems)
    page.send("Page.close")
    return cycle[0], cycle[1], hold


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--size", default="1280x800")
    parser.add_argument("--site", default=os.path.join(TOP, "build", "web", "site"))
    parser.add_argument("--program", default=os.path.join(TOP, "build", "native", "linux", "quindle3d"))
    parser.add_argument("--before", help="another build of the page's folder, measured in every round too")
    parser.add_argument("--page-only", action="store_true", help="the page alone, no host")
    args = parser.parse_args()
    results = {"host": [], "before": [], "page": []}
    keys = (() if args.page_only else ("host",)) + (("before",) if args.before else ()) + ("page",)
    sites = {"page": Site(args.site)}
    if args.before:
        sites["before"] = Site(args.before)
    for site in sites.values():
        site.__enter__()
    try:
        with Browser() as browser:
            for round in range(args.rounds):
                seed = 2000 + round
                said = []
                for key in keys:
                    if key == "host":
                        results[key].append(host_cycle(args.program, args.size, seed))
                    else:
                        results[key].append(page_cycle(browser, sites[key], args.size, seed))
                    said.append("%s %.2f CPU s over %.2f s (hold %.2f %%)" % (
                        (key,) + results[key][-1][:2] + (results[key][-1][2] * 100,)))
                print("round %d: %s" % (round + 1, ", ".join(said)), file=sys.stderr, flush=True)
    finally:
        for site in sites.values():
            site.__exit__(None, None, None)
    names = {"host": "linux/quindle3d on Xvfb (with the Xvfb)", "before": "the page, before",
             "page": "the page in headless Chromium (every process)"}
    print("| %s, one cycle | CPU, median | seconds, median | share of a core | the hold's share of a core |" % args.size)
    print("|---|---|---|---|---|")
    for key in keys:
        rows = results[key]
        cpu, wall = statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows)
        print("| %s | %.2f s | %.2f s | %.0f %% | %.2f %% |" % (
            names[key], cpu, wall, 100 * cpu / wall, 100 * statistics.median(r[2] for r in rows)))
    if args.page_only:
        return
    for key in keys[1:]:
        print("\n%s: its cycle CPU over the host's, median of the rounds: %.2fx" % (names[key], statistics.median(
            p[0] / h[0] for p, h in zip(results[key], results["host"]))))


if __name__ == "__main__":
    main()
