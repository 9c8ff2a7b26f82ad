#!/usr/bin/env python3
"""What presenting costs quindle3d-wayland: one default structure grown on a
headless sway's one output, timed from the program's "growing" line to its
"holding" line (stderr, --verbose, the time each line came), presenting
(QUINDLE3D_PRESENT=shm: the changed rectangles read out of the kept picture
into buffers of its own, damaged alone, paced by frame callbacks) against
the same drawing with nothing presented (none: no copy, no commit, no wait
for the compositor; its drawing finished where a shown frame's would be).
Each round grows the same structure ($QUINDLE3D_SEED) for both ways, in turn.

    bench/wayland/present_bench.py [--rounds N] [--sizes 1920x1080,3840x2160] [--program PATH]
"""
import argparse
import os
import statistics
import sys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests", "wayland"))
import sway_session  # noqa: E402


def grow(sway, way, seed):
    p = sway_session.Program(sway, [], {"QUINDLE3D_PRESENT": way, "QUINDLE3D_SEED": str(seed)})
    if not p.wait_for("holding", 1, 900):
        raise SystemExit("no structure: " + p.output())
    start = next(t for t, l in zip(p.times, p.lines) if "growing" in l)
    end = next(t for t, l in zip(p.times, p.lines) if "holding" in l)
    p.kill()
    return end - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--program", default=os.path.join(TOP, "build", "native", "wayland", "quindle3d-wayland"))
    args = parser.parse_args()
    sway_session.PROGRAM = args.program
    print("| size | presenting (s) | nothing presented (s) | excess of the medians | median of the rounds' excess |")
    print("|---|---|---|---|---|")
    for size in args.sizes.split(","):
        w, h = map(int, size.split("x"))
        sway = sway_session.Sway({"HEADLESS-1": (w, h, 1)})
        try:
            shown, none, excess = [], [], []
            for r in range(args.rounds):
                a = grow(sway, "shm", 100 + r)
                b = grow(sway, "none", 100 + r)
                shown.append(a)
                none.append(b)
                excess.append(a / b - 1)
            ms, mn = statistics.median(shown), statistics.median(none)
            print("| %s | %.3f (%.3f-%.3f) | %.3f (%.3f-%.3f) | %+.1f %% | %+.1f %% |" %
                  (size, ms, min(shown), max(shown), mn, min(none), max(none), (ms / mn - 1) * 100,
                   statistics.median(excess) * 100), flush=True)
        finally:
            sway.close()


if __name__ == "__main__":
    main()
