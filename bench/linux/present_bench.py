#!/usr/bin/env python3
"""What presenting costs the Linux host: one default structure grown in a
window of its own on a private Xvfb, timed from the program's "growing" line
to its "holding" line (stderr, --verbose), with each way of putting the
picture on screen against the same growth with presentation switched off
(QUINDLE3D_PRESENT=none: the drawing goes into the back buffer and is never
copied out; it is flushed where a copy would be posted and finished where one
would be waited for, before "holding", so that its time holds all of its
drawing and none of a copy's waiting). The copying ways run twice: with the
copies on a thread of their own (as the program does where it can) and on the
drawing thread (QUINDLE3D_COPY_THREAD=off: drivers without sync objects).
Each round grows one structure ($QUINDLE3D_SEED), the same for every way, and
rounds interleave the ways, so that a busy moment of the machine falls on all
of them alike.

    bench/linux/present_bench.py [--rounds N] [--sizes 1920x1080,3840x2160]
                                 [--program PATH] [--other NAME=PATH ...]
                                 [--ways WAY,...]

--other runs another build of the program beside it (its ways only, as that
build presents them; the baseline is this build's), e.g.
--other before=/path/to/old/quindle3d. Prints a Markdown table: per size and
way, the median and the range of the growth's seconds, the median's excess
over the baseline's, and the median of each round's excess over the
baseline of the same round.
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
sys.path.insert(0, os.path.join(TOP, "tests", "linux"))
from xvfb_session import end, start_xvfb  # noqa: E402

BASELINE = "none"
# (name, $QUINDLE3D_PRESENT, $QUINDLE3D_COPY_THREAD)
WAYS = [
    (BASELINE, "none", None),
    ("copy-sub-buffer", "copy-sub-buffer", None),
    ("copy-sub-buffer on the drawing thread", "copy-sub-buffer", "off"),
    ("copy-pixels", "copy-pixels", None),
    ("copy-pixels on the drawing thread", "copy-pixels", "off"),
    ("front", "front", None),
]


def one_growth(program, display, size, present, thread, seed, options=()):
    """Seconds from "growing" to "holding" of the first structure, and its
    nodes. present and thread: $QUINDLE3D_PRESENT and $QUINDLE3D_COPY_THREAD,
    None for the program's own choice; options: more of the program's
    options (its settings)."""
    env = dict(os.environ, DISPLAY=display, QUINDLE3D_SEED=str(seed))
    for name, value in (("QUINDLE3D_PRESENT", present), ("QUINDLE3D_COPY_THREAD", thread)):
        env.pop(name, None)
        if value:
            env[name] = value
    proc = subprocess.Popen([program, "--verbose", "--geometry", size + "+0+0"] + list(options), env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    began = None
    try:
        for line in proc.stderr:
            if re.search(r"structure 1: \d+x\d+, growing", line):
                began = time.monotonic()
            elif "structure 1:" in line and "holding" in line:
                if began is None:
                    raise SystemExit("holding before growing: " + line)
                return time.monotonic() - began, int(line.split("structure 1: ")[1].split()[0])
        raise SystemExit("%s ended before holding (status %s)" % (program, proc.wait()))
    finally:
        end(proc)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--program", default=os.path.join(TOP, "build", "native", "linux", "quindle3d"))
    parser.add_argument("--other", action="append", default=[], metavar="NAME=PATH")
    parser.add_argument("--ways", default=",".join(name for name, _, _ in WAYS),
                        help="the ways to run, by name (the baseline always runs)")
    args = parser.parse_args()
    asked = args.ways.split(",")
    builds = [("", args.program)] + [tuple(o.split("=", 1)) for o in args.other]
    rows = []
    for size in args.sizes.split(","):
        xvfb, display = start_xvfb(size)
        try:
            times = {}
            nodes = set()
            for round in range(args.rounds):
                seed = 1000 + round  # one structure a round, the same for every way
                for build, program in builds:
                    for name, present, thread in WAYS:
                        if name != BASELINE and name not in asked:
                            continue
                        if build and (name == BASELINE or thread):
                            continue  # the baseline is this build's; another build presents its own way
                        seconds, count = one_growth(program, display, size, present, thread, seed)
                        times.setdefault((build, name), []).append(seconds)
                        nodes.add(count)
                        print("%s %s %s: %.2f s (%d nodes)" % (size, build or "this", name, seconds, count),
                              file=sys.stderr, flush=True)
        finally:
            xvfb.terminate()
            xvfb.wait()
        baseline = times[("", BASELINE)]
        for (build, name), values in times.items():
            median = statistics.median(values)
            if name == BASELINE:
                excess = paired = ""
            else:
                excess = "%+.0f %%" % (100 * (median / statistics.median(baseline) - 1))
                # Each round against the baseline of the same round: the same
                # structure, moments apart, so the machine's slow spells and
                # the structures' differences fall out of the comparison.
                paired = "%+.0f %%" % (100 * statistics.median(v / b - 1 for v, b in zip(values, baseline)))
            rows.append((size, (build + ": " if build else "") + name, median, min(values), max(values), excess,
                         paired, "/".join(str(n) for n in sorted(nodes))))
    print("| size | presenting | median | range | over none | over none, round by round | nodes |")
    print("|---|---|---|---|---|---|---|")
    for size, way, median, low, high, excess, paired, nodes in rows:
        print("| %s | %s | %.2f s | %.2f–%.2f s | %s | %s | %s |" % (size, way, median, low, high, excess, paired,
                                                                   nodes))


if __name__ == "__main__":
    main()
