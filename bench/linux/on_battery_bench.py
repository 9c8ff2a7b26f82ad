#!/usr/bin/env python3
"""What "On battery" saves on the X11 host: the same structure
($QUINDLE3D_SEED) grown in a window of its own on a private Xvfb, on a
battery of the benchmark's own (a mount namespace over the power-supply
class, as tests/linux/battery_test.h gives one; root only), once for each
choice. For Run as usual and Slower: the growth's seconds (from the
program's "growing" line to its "holding" line, --verbose) and the
processor's seconds in them, the program's and the X server's together; for
Black screen: the processor's share of a core over --black-seconds once the
screen is black. Rounds interleave the choices, so that a busy moment of the
machine falls on all of them alike.

    bench/linux/on_battery_bench.py [--program PATH] [--size 1920x1080]
                                    [--rounds 3] [--black-seconds 10]

Prints a Markdown table of medians: the growth's seconds and processor
seconds, its share of a core while it grows, and Slower's processor a
minute against Run as usual's (the target: at most a third).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "linux"))
from xvfb_session import end, start_xvfb  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu(pid):
    """Processor seconds of the process so far, user and system."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


class Battery:
    """A power-supply folder, discharging: what the program sees at
    /sys/class/power_supply through around()."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="q3d-bench-battery-")
        for supply, files in (("AC", {"type": "Mains", "online": "0"}),
                              ("BAT0", {"type": "Battery", "scope": "System", "status": "Discharging"})):
            os.mkdir(os.path.join(self.root, supply))
            for name, text in files.items():
                with open(os.path.join(self.root, supply, name), "w") as f:
                    f.write(text + "\n")

    def around(self, argv):
        return ["unshare", "-m", "--propagation", "private", "sh", "-c",
                'mount --bind "$0" /sys/class/power_supply && exec "$@"', self.root] + argv

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def run(program, size, choice, black_seconds):
    """One run of the choice: (growth seconds, processor seconds) or, for
    black, (seconds, processor seconds) of the black screen."""
    xvfb, display = start_xvfb(size)
    battery = Battery()
    width, height = size.split("x")
    argv = battery.around([program, "--window", "--geometry", size, "--verbose", "--on-battery", choice])
    env = dict(os.environ, DISPLAY=display, QUINDLE3D_SEED="11")
    proc = subprocess.Popen(argv, env=env, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    marks = {}

    def read():
        for line in proc.stderr:
            text = line.decode(errors="replace")
            for key, what in (("growing", "structure 1: %sx%s, growing" % (width, height)),
                              ("holding", "structure 1: "), ("black", "power: black")):
                if what in text and key not in marks and (key != "holding" or "holding" in text):
                    marks[key] = (time.monotonic(), cpu(proc.pid) + cpu(xvfb.pid))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        if choice == "black":
            while "black" not in marks and proc.poll() is None:
                time.sleep(0.05)
            time.sleep(0.5)  # the black committed
            t0, c0 = time.monotonic(), cpu(proc.pid) + cpu(xvfb.pid)
            time.sleep(black_seconds)
            return time.monotonic() - t0, cpu(proc.pid) + cpu(xvfb.pid) - c0
        while "holding" not in marks and proc.poll() is None:
            time.sleep(0.05)
        if "growing" not in marks or "holding" not in marks:
            raise SystemExit("%s: the program ended before its structure was held" % choice)
        return marks["holding"][0] - marks["growing"][0], marks["holding"][1] - marks["growing"][1]
    finally:
        end(proc)
        end(xvfb)
        battery.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    parser.add_argument("--program", default=os.path.join(root, "build", "native", "linux", "quindle3d"))
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--black-seconds", type=float, default=10)
    args = parser.parse_args()
    if os.geteuid() != 0:
        raise SystemExit("needs root: the battery is a mount namespace's")
    results = {c: [] for c in ("usual", "slower", "black")}
    for _ in range(args.rounds):
        for choice in results:
            results[choice].append(run(args.program, args.size, choice, args.black_seconds))
    print("| On battery, %s | seconds | processor seconds | share of a core |" % args.size)
    print("|---|---|---|---|")
    for choice, runs in results.items():
        seconds = statistics.median(r[0] for r in runs)
        busy = statistics.median(r[1] for r in runs)
        share = statistics.median(r[1] / r[0] for r in runs)
        what = "the black screen, over" if choice == "black" else "the growth"
        print("| %s (%s) | %.2f | %.2f | %.1f %% |" % (choice, what, seconds, busy, 100 * share))
    usual = statistics.median(r[1] / r[0] for r in results["usual"])
    slower = statistics.median(r[1] / r[0] for r in results["slower"])
    print("\nSlower's processor a minute: %.2f of Run as usual's (target: at most 0.33); the same structure's "
          "processor seconds: %.2f of Run as usual's" %
          (slower / usual, statistics.median(r[1] for r in results["slower"]) /
           statistics.median(r[1] for r in results["usual"])))


if __name__ == "__main__":
    main()
