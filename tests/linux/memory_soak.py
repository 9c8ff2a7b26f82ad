#!/usr/bin/env python3
"""The Linux host's memory over a long run: quindle3d in a window of its own
on a private Xvfb of the window's size, one structure after another, its
VmRSS and RssAnon (/proc/PID/status) sampled every few seconds.

    tests/linux/memory_soak.py [--minutes 10] [--size 1920x1080]
                               [--program PATH] [--seed N] [--every 5]
                               [--allow 8]

Prints each minute's highest VmRSS and RssAnon and its median RssAnon in
MiB, the structures grown
so far, and the verdict: after the first two minutes (the warm-up: Mesa's
buffers of the window's size, the renderer's first frames), the median
RssAnon of the last third of the samples may lie above the median of the
first third by no more than --allow MiB. (Medians: the highest values are
the growths' peaks, which differ from structure to structure; a creep
moves the median.) Exits 1 when it does, or when the program ends by
itself. $QUINDLE3D_SEED is --seed (default 42): the same
structures each run, so that two builds can be set side by side.
"""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from xvfb_session import end, start_xvfb  # noqa: E402

WARMUP_SECONDS = 120


def status_kib(pid):
    """VmRSS and RssAnon of the process, in KiB; None once it is gone."""
    values = {}
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                name, _, rest = line.partition(":")
                if name in ("VmRSS", "RssAnon"):
                    values[name] = int(rest.split()[0])
    except (FileNotFoundError, ProcessLookupError):
        return None
    return values.get("VmRSS", 0), values.get("RssAnon", 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--program", default=os.path.join(TOP, "build", "native", "linux", "quindle3d"))
    parser.add_argument("--seed", default="42")
    parser.add_argument("--every", type=float, default=5, help="seconds between samples")
    parser.add_argument("--allow", type=float, default=8, help="MiB the last third's median may lie above the first's")
    args = parser.parse_args()

    xvfb, display = start_xvfb(args.size)
    env = dict(os.environ, DISPLAY=display, QUINDLE3D_SEED=args.seed)
    proc = subprocess.Popen([args.program, "--verbose", "--geometry", args.size + "+0+0"], env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    structures = [0]

    def count_structures():
        for line in proc.stderr:
            if line.rstrip().endswith(": wiped"):
                structures[0] += 1

    threading.Thread(target=count_structures, daemon=True).start()
    samples = []  # (seconds, VmRSS KiB, RssAnon KiB)
    began = time.monotonic()
    failed = False
    try:
        while time.monotonic() - began < args.minutes * 60:
            time.sleep(args.every)
            now = status_kib(proc.pid)
            if now is None or proc.poll() is not None:
                print("quindle3d ended by itself (status %s)" % proc.poll(), file=sys.stderr)
                failed = True
                break
            samples.append((time.monotonic() - began, now[0], now[1]))
    finally:
        end(proc)
        xvfb.terminate()
        xvfb.wait()

    mib = lambda kib: kib / 1024.0
    print("| minute | VmRSS, highest | RssAnon, highest | RssAnon, median |")
    print("|---|---|---|---|")
    minutes = {}
    for t, rss, anon in samples:
        minutes.setdefault(int(t // 60), []).append((rss, anon))
    for m in sorted(minutes):
        rows = minutes[m]
        print("| %d | %.0f MiB | %.0f MiB | %.0f MiB |" % (m + 1, mib(max(r for r, _ in rows)), mib(max(a for _, a in rows)),
                                                      mib(statistics.median(a for _, a in rows))))
    print("%d structures at %s" % (structures[0], args.size))
    judged = [s for s in samples if s[0] >= WARMUP_SECONDS]
    if len(judged) < 6:
        print("too short to judge: %d samples after the warm-up" % len(judged))
        return 1 if failed else 0
    third = len(judged) // 3
    first = statistics.median(anon for _, _, anon in judged[:third])
    last = statistics.median(anon for _, _, anon in judged[-third:])
    grew = mib(last - first)
    verdict = "flat" if grew <= args.allow else "GROWS"
    print("RssAnon after the warm-up: median %.0f MiB in the first third, %.0f MiB in the last (%+.1f MiB): %s"
          % (mib(first), mib(last), grew, verdict))
    return 1 if failed or verdict != "flat" else 0


if __name__ == "__main__":
    sys.exit(main())
