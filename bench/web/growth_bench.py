#!/usr/bin/env python3
"""The browser page against the native Linux host: one default structure
grown at the same size from the same seed, in the same headless Chromium
the page's tests use (tests/web/browser.py, SwiftShader's WebGL 2) and by
linux/quindle3d in a window of its own on a private Xvfb, as it presents by
default (bench/linux/present_bench.py).

The page's growth is timed by the page itself: from its driver's "1 start"
to "1 holding" in its journal (performance.now), the hold's time taken once
the GPU has drawn the whole growth (glFinish). The native host's from its
"growing" line to its "holding" line on stderr (--verbose), which it writes
once its copies to the screen are shown. Each round grows one structure
($QUINDLE3D_SEED for the host, ?seed= for the page), the same for both,
one after the other, so that a busy moment of the machine falls on both.
The frames are the page's animation frames while it grew: their lengths
(from the frame before) and the module's work in each.

    bench/web/growth_bench.py [--rounds N] [--size 1920x1080]
                              [--settings x-count=30&y-count=30&...]
                              [--site build/web/site] [--before SITE]
                              [--program PATH]

--settings: the page's address words, given to the host as its options
(--x-count 30 ...); the defaults without it. --before SITE also grows the
structure with another build of the page (the commit before a change) in
every round, right after the host.

Prints a Markdown table: per program the median and the range of the
growth's seconds, the page's median over the host's (and round by round),
and the page's longest frame and longest work in a frame while growing.
"""
import argparse
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, "tests", "web"))
sys.path.insert(0, os.path.join(TOP, "bench", "linux"))
from browser import Browser, Site  # noqa: E402
from present_bench import one_growth, start_xvfb  # noqa: E402


def page_growth(browser, site, size, seed, settings=""):
    """Seconds from the page's "1 start" to "1 holding", its nodes, and the
    longest frame and the longest work in a frame (ms) while it grew."""
    width, height = (int(v) for v in size.split("x"))
    page = browser.open(site.url("index.html?%sseed=%d" % (settings + "&" if settings else "", seed)), width, height)
    page.wait_for("window.quindle && quindle.running()", timeout=120)
    page.wait_for("quindle.status().journal.some(e => e.what === '1 holding')", timeout=900, poll=0.25)
    journal = {e["what"]: e["at"] for e in page.eval("quindle.status().journal")}
    start, held = journal["1 start"], journal["1 holding"]
    frames = [f for f in page.eval("quindle.frameTimes()") if start < f[2] <= held + 1000 / 60]
    nodes = page.eval("quindle.status().nodes")
    if page.problems:
        raise SystemExit("the page reported: %s" % page.problems)
    page.send("Page.close")
    return (held - start) / 1000, nodes, max(f[0] for f in frames), max(f[1] for f in frames)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--settings", default="")
    parser.add_argument("--site", default=os.path.join(TOP, "build", "web", "site"))
    parser.add_argument("--program", default=os.path.join(TOP, "build", "native", "linux", "quindle3d"))
    parser.add_argument("--before", help="another build of the page's folder, grown in every round too")
    args = parser.parse_args()
    keys = (("before",) if args.before else ()) + ("page",)
    native, nodes = [], set()
    web = {key: [] for key in keys}
    frames = {key: [] for key in keys}
    work = {key: [] for key in keys}
    options = []
    for word in filter(None, args.settings.split("&")):
        name, value = word.split("=", 1)
        options += ["--" + name, value]
    sites = {"page": Site(args.site)}
    if args.before:
        sites["before"] = Site(args.before)
    for site in sites.values():
        site.__enter__()
    xvfb, display = start_xvfb(args.size)
    try:
        with Browser() as browser:
            for round in range(args.rounds):
                seed = 1000 + round
                seconds, count = one_growth(args.program, display, args.size, None, None, seed, options)  # as it presents by default
                native.append(seconds)
                nodes.add(count)
                said = ["host %.2f s" % seconds]
                for key in keys:
                    seconds, count, longest, busiest = page_growth(browser, sites[key], args.size, seed, args.settings)
                    web[key].append(seconds)
                    nodes.add(count)
                    frames[key].append(longest)
                    work[key].append(busiest)
                    said.append("%s %.2f s (%d nodes), longest frame %.0f ms, work %.0f ms" % (
                        key, seconds, count, longest, busiest))
                print("round %d: %s" % (round + 1, ", ".join(said)), file=sys.stderr, flush=True)
    finally:
        xvfb.terminate()
        xvfb.wait()
        for site in sites.values():
            site.__exit__(None, None, None)
    host = statistics.median(native)
    names = {"before": "the page, before", "page": "the page in headless Chromium"}
    print("| %s%s | growth, median | range | over the host | over the host, round by round | longest frame "
          "| longest work in a frame | nodes |" % (args.size, ", " + args.settings if args.settings else ""))
    print("|---|---|---|---|---|---|---|---|")
    print("| linux/quindle3d on Xvfb | %.2f s | %.2f–%.2f s | | | | | %s |" % (
        host, min(native), max(native), "/".join(map(str, sorted(nodes)))))
    for key in keys:
        print("| %s | %.2f s | %.2f–%.2f s | %.2fx | %.2fx | %.0f ms | %.0f ms | %s |" % (
            names[key], statistics.median(web[key]), min(web[key]), max(web[key]), statistics.median(web[key]) / host,
            statistics.median(w / n for w, n in zip(web[key], native)), max(frames[key]), max(work[key]),
            "/".join(map(str, sorted(nodes)))))


if __name__ == "__main__":
    main()
