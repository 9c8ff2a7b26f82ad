#!/usr/bin/env python3
"""CPU and memory over a fixed time: quindle3d-wayland covering a headless
sway's one output against the X11 host (quindle3d --root) on an Xvfb screen
of the same size, default settings and the same structures
($QUINDLE3D_SEED), each for the same seconds from its start. For each: the
program's CPU seconds (every thread, user and system), the display
server's over the same seconds (sway, or Xvfb: both draw what the program
shows), the program's peak resident memory (VmHWM) and its resident memory
at the end (VmRSS), from /proc. Rounds take the two in turn, so that a busy
moment of the machine falls on both alike; the table gives the medians and
ranges.

    bench/wayland/resources_bench.py [--seconds 30] [--rounds 3] [--size 1920x1080]
                                     [--wayland PATH] [--x11 PATH]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests", "wayland"))
sys.path.insert(0, os.path.join(TOP, "tests", "linux"))
import sway_session  # noqa: E402
from xvfb_session import end, start_xvfb  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def memory_mib(pid):
    """(peak, now) resident memory in MiB."""
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmHWM", "VmRSS"):
                values[key] = int(rest.split()[0]) / 1024  # kB
    return values["VmHWM"], values["VmRSS"]


def measure(proc, server_pid, seconds):
    """The program's and the server's CPU seconds and the program's memory
    after `seconds` from the program's start; then the program ends."""
    began = time.monotonic()
    server_before = cpu_seconds(server_pid)
    try:
        time.sleep(max(0.0, began + seconds - time.monotonic()))
        if proc.poll() is not None:
            raise SystemExit("the program ended early (status %s)" % proc.returncode)
        own = cpu_seconds(proc.pid)
        peak, now = memory_mib(proc.pid)
        server = cpu_seconds(server_pid) - server_before
    finally:
        end(proc, timeout=30)
    return own, server, peak, now


def wayland_round(program, size, seed, seconds):
    w, h = map(int, size.split("x"))
    sway = sway_session.Sway({"HEADLESS-1": (w, h, 1)})
    try:
        env = {"QUINDLE3D_SEED": str(seed)}
        proc = sway.spawn([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return measure(proc, sway.proc.pid, seconds)
    finally:
        sway.close()


def x11_round(program, size, seed, seconds):
    xvfb, display = start_xvfb(size)
    try:
        env = dict(os.environ, DISPLAY=display, QUINDLE3D_SEED=str(seed))
        for name in ("QUINDLE3D_PRESENT", "QUINDLE3D_COPY_THREAD"):
            env.pop(name, None)
        proc = subprocess.Popen([program, "--root"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        return measure(proc, xvfb.pid, seconds)
    finally:
        xvfb.terminate()
        xvfb.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--wayland", default=os.path.join(TOP, "build", "native", "wayland", "quindle3d-wayland"))
    parser.add_argument("--x11", default=os.path.join(TOP, "build", "native", "linux", "quindle3d"))
    args = parser.parse_args()
    hosts = [("quindle3d-wayland, headless sway", "sway", wayland_round, args.wayland),
             ("quindle3d --root, Xvfb", "Xvfb", x11_round, args.x11)]
    results = {name: [] for name, _, _, _ in hosts}
    for r in range(args.rounds):
        for name, _, run, program in hosts:
            values = run(program, args.size, 100 + r, args.seconds)
            results[name].append(values)
            print("%s, round %d: program %.2f s CPU, server %.2f s CPU, peak %.1f MiB, end %.1f MiB" %
                  ((name, r + 1) + values), file=sys.stderr, flush=True)

    def cell(values, i, unit):
        column = [v[i] for v in values]
        return "%.2f%s (%.2f-%.2f)" % (statistics.median(column), unit, min(column), max(column)) \
            if unit == " s" else "%.0f%s (%.0f-%.0f)" % (statistics.median(column), unit, min(column), max(column))

    print("%s, %.0f s each, default settings, %d rounds (medians, ranges):" % (args.size, args.seconds, args.rounds))
    print()
    print("| host | program CPU | display server CPU | peak RSS | RSS at the end |")
    print("|---|---|---|---|---|")
    for name, server, _, _ in hosts:
        v = results[name]
        print("| %s | %s | %s: %s | %s | %s |" % (name, cell(v, 0, " s"), server, cell(v, 1, " s"), cell(v, 2, " MiB"),
                                              cell(v, 3, " MiB")))


if __name__ == "__main__":
    main()
