#!/usr/bin/env python3
"""What presenting costs quindle3d-wayland: one default structure grown on a
headless sway's one output, timed from the program's "growing" line to the
line that tells its last node committed (stderr, --verbose, the time each
line came), presenting against the same drawing with nothing presented.

The ways ($QUINDLE3D_PRESENT):
  none      the baseline: no read-back, no commit, no wait for the
            compositor or for the drawing; the drawing flushed where a
            commit would be posted (once a display frame) and finished
            (glFinish) only before its line, so that its time holds all of
            its drawing and none of a commit's waiting;
  shm       the changed tiles read out of the kept picture into buffers of
            its own on a thread of their own, what the last commit's
            buffer holds copied from there, damaged alone, one commit per
            frame callback (QUINDLE3D_COPY_THREAD=off: on the drawing
            thread, the way "shm on the drawing thread");
  window    an EGL window surface (Mesa's software EGL here damages the
            whole surface at every swap: for comparison).
Each round grows the same structure ($QUINDLE3D_SEED) for every way, in
turn, so that a busy moment of the machine falls on all of them alike.

Besides the times, for each way: the compositor's CPU seconds over the run
(sway draws what is shown on the same machine), and what the program says
presenting its growth cost (its "its growth committed" line): frames,
buffers made and the time that took, the wait for the drawing to finish
before reading it back, the pixels copied (from the picture and from the
last buffer) and the time that took, the pixels damaged, and the time its
lane was held.

    bench/wayland/present_bench.py [--rounds N] [--sizes 1920x1080,3840x2160]
                                   [--ways WAY,...] [--program PATH] [--other NAME=PATH ...]

--other runs another build of the program beside it, its shm way only,
timed to its "holding" line (a build that tells no commit), against this
build's baseline, e.g. --other before=/path/to/old/quindle3d-wayland.
"""
import argparse
import os
import re
import statistics
import sys

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests", "wayland"))
import sway_session  # noqa: E402

BASELINE = "none"
# name: the environment it runs with
WAYS = {
    "none": {"QUINDLE3D_PRESENT": "none"},
    "shm": {"QUINDLE3D_PRESENT": "shm"},
    "shm on the drawing thread": {"QUINDLE3D_PRESENT": "shm", "QUINDLE3D_COPY_THREAD": "off"},
    "window": {"QUINDLE3D_PRESENT": "window"},
}
END = "structure 1: its growth committed: "
OTHER_END = "nodes, holding"
COSTS = re.compile(r"(\d+) frames, (\d+) buffers made in ([\d.]+) s, ([\d.]+) s waiting for the drawing, "
                   r"([\d.]+) Mpixel copied from the picture and ([\d.]+) Mpixel from the last buffer in ([\d.]+) s, "
                   r"([\d.]+) Mpixel damaged, held ([\d.]+) s")
COST_NAMES = ["commits", "buffers made", "making them (s)", "waiting for the drawing (s)",
              "Mpixel from the picture", "Mpixel from the last buffer", "copying (s)", "Mpixel damaged", "lane held (s)"]


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def grow(sway, program, env, seed, end_text):
    """Seconds from "growing" to end_text, the compositor's CPU seconds, and
    the costs the program told (None where it tells none)."""
    before = cpu_seconds(sway.proc.pid)
    sway_session.PROGRAM = program
    p = sway_session.Program(sway, [], dict(env, QUINDLE3D_SEED=str(seed)))
    try:
        if not p.wait_for("structure 1: " if end_text == OTHER_END else END, 1, 900) or \
                not p.wait_for(end_text, 1, 900):
            raise SystemExit("no structure: " + p.output())
        compositor = cpu_seconds(sway.proc.pid) - before
        start = next(t for t, l in zip(p.times, p.lines) if "structure 1:" in l and "growing" in l)
        end, line = next((t, l) for t, l in zip(p.times, p.lines) if "structure 1:" in l and end_text in l)
        told = COSTS.search(line)
        return end - start, compositor, [float(v) for v in told.groups()] if told else None
    finally:
        p.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sizes", default="1920x1080,3840x2160")
    parser.add_argument("--ways", default="none,shm,shm on the drawing thread")
    parser.add_argument("--program", default=os.path.join(TOP, "build", "native", "wayland", "quindle3d-wayland"))
    parser.add_argument("--other", action="append", default=[], metavar="NAME=PATH")
    args = parser.parse_args()
    runs = [(BASELINE, args.program, WAYS[BASELINE], END)]
    runs += [(w, args.program, WAYS[w], END) for w in args.ways.split(",") if w != BASELINE]
    runs += [(name + ": shm", path, WAYS["shm"], OTHER_END) for name, path in (o.split("=", 1) for o in args.other)]
    times_rows, cost_rows = [], []
    for size in args.sizes.split(","):
        w, h = map(int, size.split("x"))
        sway = sway_session.Sway({"HEADLESS-1": (w, h, 1)})
        results = {name: [] for name, _, _, _ in runs}
        try:
            for r in range(args.rounds):
                for name, program, env, end_text in runs:
                    seconds, compositor, costs = grow(sway, program, env, 100 + r, end_text)
                    results[name].append((seconds, compositor, costs))
                    print("%s %s round %d: %.3f s, sway %.2f s CPU" % (size, name, r + 1, seconds, compositor),
                          file=sys.stderr, flush=True)
        finally:
            sway.close()
        base = [s for s, _, _ in results[BASELINE]]
        for name, _, _, _ in runs:
            shown = [s for s, _, _ in results[name]]
            compositor = statistics.median(c for _, c, _ in results[name])
            if name == BASELINE:
                excess = paired = ""
            else:
                excess = "%+.1f %%" % ((statistics.median(shown) / statistics.median(base) - 1) * 100)
                # Each round against the baseline of the same round: the
                # same structure, moments apart.
                paired = "%+.1f %%" % (statistics.median(a / b - 1 for a, b in zip(shown, base)) * 100)
            times_rows.append("| %s | %s | %.3f (%.3f-%.3f) | %s | %s | %.2f |" %
                              (size, name, statistics.median(shown), min(shown), max(shown), excess, paired,
                               compositor))
            told = [c for _, _, c in results[name] if c is not None]
            if name != BASELINE and told:
                medians = [statistics.median(c[i] for c in told) for i in range(len(COST_NAMES))]
                cost_rows.append("| %s | %s | %s |" % (size, name, " | ".join(
                    "%.0f" % v if name_ in ("commits", "buffers made") else "%.3f" % v if name_.endswith("(s)") else
                    "%.1f" % v
                    for name_, v in zip(COST_NAMES, medians))))
    print("| size | presenting | growth (s) | excess of the medians | median of the rounds' excess | sway CPU (s) |")
    print("|---|---|---|---|---|---|")
    print("\n".join(times_rows))
    print()
    print("| size | presenting | " + " | ".join(COST_NAMES) + " |")
    print("|---|---|" + "---|" * len(COST_NAMES))
    print("\n".join(cost_rows))


if __name__ == "__main__":
    main()
