#!/usr/bin/env python3
"""What the ways of using several monitors cost the Windows saver: the real
quindle3d.scr under Wine on one X screen of three 1280x1024 monitors side by
side (3840x1024), each round one default structure per way:

  alone       "Primary only": one structure on the primary, the other two black
  each        "Each its own structure": three structures at once, one a monitor
  across      "One across all": one structure over the whole 3840x1024
  across-one  "One across all" with the primary the only monitor (the other
              two taken away for the run): the same way at 1280x1024

The saver tells the debugger's output of every run's start and phases
(TWinPlatform, host/win_surface.h; WINEDEBUG=+debugstr shows it): each
line names the run's window, the lane's node count, the seconds its own
steps took (drawing each node, showing it, the pump after it: "busy") and
the time. A structure's growth is from its "starting" line to its
"holding" line. Rounds interleave the ways, so that a busy moment of the
machine falls on all of them alike.

Run inside tools/wine-session:

    tools/wine-session bench/windows/monitors_bench.py --scr build/win32/host/quindle3d.scr \\
        --host build/win32/tests/e2e/quindle-test-host.exe [--rounds N] [--ways alone,each,across]

Prints a Markdown table: per way and monitor, the median and range of the
growth's seconds, of its nodes, of the seconds per node, of the busy
seconds, and the ratios the targets are stated in.
"""
import argparse
import os
import re
import statistics
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests", "e2e"))
import harness  # noqa: E402
import monitors  # noqa: E402
from harness import Failure, check, log  # noqa: E402

LAYOUT = (3840, 1024, [monitors.Monitor("P", 0, 0, 1280, 1024), monitors.Monitor("S1", 1280, 0, 1280, 1024),
                       monitors.Monitor("S2", 2560, 0, 1280, 1024)])
WAYS = {"alone": monitors.PRIMARY_ONLY, "each": monitors.EACH, "across": monitors.ACROSS,
        "across-one": monitors.ACROSS}
LINE = re.compile(r'quindle3d: (\d+)x(\d+)([+-]\d+)([+-]\d+) (\w[\w ]*?) nodes=(\d+) busy=([\d.]+) at=([\d.]+)')
GROWTH_TIMEOUT = 600.0


def trace(proc):
    """The saver's lines so far: (window, event, nodes, busy, at)."""
    lines = []
    for m in LINE.finditer(harness.wine_output(proc)):
        window = "%sx%s%s%s" % m.group(1, 2, 3, 4)
        lines.append((window, m.group(5), int(m.group(6)), float(m.group(7)), float(m.group(8))))
    return lines


def one_growth(h, d, way):
    """Starts the saver in that way, waits until every window's first
    structure has grown, ends it; returns {window: (seconds, nodes, busy)}
    and the wall time from the first start to the last holding."""
    windows = 1 if way != monitors.EACH else len(d.monitors)
    monitors.set_way(way)
    h.xdo("mousemove", 5, 5)
    proc = monitors.start_saver(h)
    deadline = time.monotonic() + GROWTH_TIMEOUT
    while True:
        lines = trace(proc)
        held = {w for w, event, *_ in lines if event == "holding"}
        if len(held) >= windows:
            break
        check(proc.poll() is None, "the saver ended before its structures had grown")
        check(time.monotonic() < deadline, "the structures did not grow within %.0f s" % GROWTH_TIMEOUT)
        time.sleep(0.5)
    h.key(harness.SAVER_CAPTION, "Escape")
    harness.expect_stopped_by(proc, "a key")
    h.end_started()
    growths, starts, ends = {}, {}, {}
    for window, event, nodes, busy, at in lines:
        if event == "starting" and window not in starts:
            starts[window] = at
        elif event == "holding" and window not in growths:
            growths[window] = (at - starts[window], nodes, busy)
            ends[window] = at
    wall = max(ends.values()) - min(starts.values())
    return growths, wall


def spread(values, fmt="%.2f"):
    return (fmt % statistics.median(values)), (fmt + "–" + fmt) % (min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--scr", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--ways", default="alone,each,across,across-one")
    options = parser.parse_args()
    for var in ("DISPLAY", "WINEPREFIX"):
        if not os.environ.get(var):
            sys.exit("monitors_bench: %s is not set; run inside tools/wine-session" % var)
    os.environ["WINEDEBUG"] = "-all,+debugstr"
    ways = options.ways.split(",")
    h = harness.Harness(os.path.abspath(options.scr), os.path.abspath(options.host))
    results = {way: [] for way in ways}  # way: [(growths, wall)] a round
    try:
        h.keep_alive()
        h.ensure_no_saver()
        with monitors.Display(h, LAYOUT) as d:
            h.config()  # the default settings: the default structure
            for r in range(options.rounds):
                for way in ways:
                    if way == "across-one":
                        everyone = d.monitors
                        d.change(everyone[:1])
                    growths, wall = one_growth(h, d, WAYS[way])
                    if way == "across-one":
                        d.change(everyone)
                    results[way].append((growths, wall))
                    log("round %d %s: %s" % (r + 1, way, ", ".join(
                        "%s %.2f s %d nodes busy %.2f s" % (w, g[0], g[1], g[2]) for w, g in sorted(growths.items()))))
    except Failure as e:
        log("FAIL: %s" % e)
        return 1
    finally:
        h.cleanup()

    print()
    print("| way | window | growth, median | range | nodes | ms per node | busy, median | busy per node |")
    print("|---|---|---|---|---|---|---|---|")
    per_node = {}
    for way in ways:
        windows = sorted({w for growths, _ in results[way] for w in growths})
        for window in windows:
            rows = [growths[window] for growths, _ in results[way] if window in growths]
            seconds, rng = spread([g[0] for g in rows])
            nodes = statistics.median(g[1] for g in rows)
            ms = [1000 * g[0] / g[1] for g in rows if g[1]]
            busy_ms = [1000 * g[2] / g[1] for g in rows if g[1]]
            per_node[(way, window)] = statistics.median(ms)
            print("| %s | %s | %s s | %s s | %d | %.2f | %.2f s | %.2f ms |" % (
                way, window, seconds, rng, nodes, statistics.median(ms), statistics.median(g[2] for g in rows),
                statistics.median(busy_ms)))
    print()
    if "alone" in ways:
        alone = statistics.median(per_node[k] for k in per_node if k[0] == "alone")
        if "each" in ways:
            each = {k[1]: v for k, v in per_node.items() if k[0] == "each"}
            print("each against alone, per node: %s; slowest against fastest %.2fx" % (
                ", ".join("%s %.2fx" % (w, v / alone) for w, v in sorted(each.items())),
                max(each.values()) / min(each.values())))
            walls = [wall for _, wall in results["each"]]
            busy = [sum(g[2] for g in growths.values()) for growths, _ in results["each"]]
            print("each: the three growths' wall time %.2f s (median), their busy seconds together %.2f s: "
                  "%.1f %% of the wall time in the lanes' own steps" % (
                      statistics.median(walls), statistics.median(busy),
                      100 * statistics.median(b / w for b, w in zip(busy, walls))))
        if "across" in ways:
            across = statistics.median(v for k, v in per_node.items() if k[0] == "across")
            print("across against alone, per node: %.2fx" % (across / alone))
    if "across" in ways and "across-one" in ways:
        across = statistics.median(v for k, v in per_node.items() if k[0] == "across")
        one = statistics.median(v for k, v in per_node.items() if k[0] == "across-one")
        print("across on three monitors against across on one, per node: %.2fx" % (across / one))
    return 0


if __name__ == "__main__":
    sys.exit(main())
