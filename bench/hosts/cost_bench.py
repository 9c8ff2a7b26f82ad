#!/usr/bin/env python3
"""What each host costs per structure: the Windows saver under Wine (on an
Xvfb screen of its own), the X11 host (quindle3d --root) on Xvfb, the
Wayland host on a headless sway and the browser page in headless Chromium,
side by side at one size (1920x1080 by default), default settings, the same
structures ($QUINDLE3D_SEED, ?seed= for the page: seed 1000 + the round).
Each round runs every host in turn for one whole structure: its growth, its
five-second hold and its wipe, timed by the host's own phase lines
(--verbose on Linux, the debugger's output under Wine, the page's journal).

For each host and phase: the CPU seconds of the program (every thread, user
and system, from /proc) and of what shows it (Xvfb; sway; under Wine Xvfb
with wineserver and Wine's own processes; in Chromium everything of the
browser but the page's renderer), sampled every 20 ms and taken at the
phases' boundaries; the hold also as a share of one core (and, in each
round's line, from its first second on: that second still pays for the
growth's end); and the peak resident memory (VmHWM) of the program and,
summed, of the rest.

"On battery": --on-battery usual,slower,black runs every host once a
choice and round (usual: no option, which is the programs' default), each
with a battery of its own that is discharging on a mains supply that is
offline: on Linux the program (for Wine the saver's process) is started in
a mount namespace of its own (unshare -m, root) with a tmpfs over
/sys/class/power_supply; the page gets a navigator.getBattery() that says
so. A choice a host does not know yet (its program refuses the option, the
saver's binary or the page has no such setting) is reported as not
available. A structure on "Black screen" has no phase lines: its row is
the CPU over --black-seconds from 3 s after the start, in the hold's
columns.

Needs: Xvfb, sway (and setpriv), chromium or chromium-headless-shell, wine
with xdotool (tools/wine-session), and the builds:

    cmake --build --preset native && cmake --build --preset win32 && scripts/web
    tools/wine-session bench/hosts/cost_bench.py [--rounds 3] [--size 1920x1080]
        [--hosts windows,x11,wayland,page] [--on-battery usual,slower,black]
        [--cpus 8-11] [--no-battery] [--threads]

Without tools/wine-session the Windows saver is left out (said so). --cpus
pins every process the benchmark starts to those processors (taskset), so
that other work on a shared machine disturbs them less and every host's
Mesa sees the same processors. --threads also prints, for the Windows
saver and the X11 host, each thread's CPU seconds over the structure (by
its name), to see where the time goes.

Prints a Markdown table: per host and choice, the medians and ranges over
the rounds.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
for folder in (("tests", "linux"), ("tests", "wayland"), ("tests", "web"), ("tests", "e2e")):
    sys.path.insert(0, os.path.join(TOP, *folder))
from xvfb_session import end, start_xvfb  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")
SAMPLE = 0.02  # seconds between CPU samples
REGROUP = 0.2  # seconds between looks for the groups' processes
TIMEOUT = 600  # seconds for a structure's growth, hold and wipe: a generous bound, never a measure
START_SECONDS = 3  # a program's start, left out of a black screen's seconds
CHOICES = {"usual": 0, "slower": 1, "black": 2}  # the registry's OnBattery values
PHASES = ("growth", "hold", "wipe")
# The hold's first second still pays for the growth's end (its last frame
# shown or committed, memory given back, a browser's GPU process drawing
# what the last frames queued); what the hold costs for as long as it lasts
# is taken from then on too ("settled").
SETTLE = 1.0


# ---- /proc -------------------------------------------------------------------------

def cpu_seconds(pid):
    """User and system seconds of every thread of pid (0 once it is gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return 0.0
    return (int(fields[11]) + int(fields[12])) / TICK


def peak_mib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def threads(pid):
    """{thread name: CPU seconds} of pid's threads, those of one name added."""
    found = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                text = f.read()
        except OSError:
            continue
        name = re.sub(r"\d+$", "N", text[text.index("(") + 1:text.rindex(")")])
        fields = text.rsplit(")", 1)[1].split()
        found[name] = found.get(name, 0.0) + (int(fields[11]) + int(fields[12])) / TICK
    return found


def processes():
    """{pid: (ppid, command line)} of every process."""
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/cmdline" % name, "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace")
        except (OSError, IndexError, ValueError):
            continue
        found[int(name)] = (ppid, cmdline)
    return found


def descendants(root):
    table = processes()
    found, new = set(), {root}
    while new:
        found |= new
        new = {pid for pid, (ppid, _) in table.items() if ppid in new and pid not in found}
    return found, table


def wine_processes(prefix):
    """Every process of the Wine prefix, wineserver's too: those whose
    environment names it (other Wine sessions on the machine have servers
    of their own)."""
    found = set()
    for pid, (_, cmdline) in processes().items():
        if pid == os.getpid():
            continue  # the benchmark itself, whose environment names the prefix too
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if ("WINEPREFIX=" + prefix).encode() in env:
            found.add(pid)
    return found


class Sampler:
    """CPU seconds of two groups of processes (the program, what shows it),
    read every SAMPLE seconds on a thread of its own; groups() is asked
    again every REGROUP seconds, so that processes started later are
    counted: from their start (all of their CPU), those running at the
    first sample from then."""

    def __init__(self, groups):
        self.groups = groups
        self.samples = []  # (monotonic, program CPU, rest CPU)
        self.each = []  # a sample's {pid: CPU} of the rest
        self.stopped = threading.Event()
        self.pids = groups()
        self.base = {}  # pid: its CPU when first seen, so that one found later adds only what it spends from then
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _total(self, pids, first, each=None):
        total = 0.0
        for pid in pids:
            now = cpu_seconds(pid)
            spent = now - self.base.setdefault(pid, now if first else 0.0)
            total += spent
            if each is not None:
                each[pid] = spent
        return total

    def _run(self):
        asked = time.monotonic()
        first = True
        while not self.stopped.is_set():
            if time.monotonic() - asked > REGROUP:
                self.pids, asked = self.groups(), time.monotonic()
            program, rest = self.pids
            each = {}
            self.samples.append((time.monotonic(), self._total(program, first), self._total(rest, first, each)))
            self.each.append(each)
            first = False
            time.sleep(SAMPLE)

    def at(self, t):
        """(program, rest) CPU seconds at monotonic time t, interpolated."""
        s = self.samples
        if t <= s[0][0]:
            return s[0][1:]
        for a, b in zip(s, s[1:]):
            if a[0] <= t <= b[0]:
                f = (t - a[0]) / (b[0] - a[0]) if b[0] > a[0] else 0.0
                return tuple(x + f * (y - x) for x, y in zip(a[1:], b[1:]))
        return s[-1][1:]

    def stop(self):
        self.stopped.set()
        self.thread.join()

    def per_process(self, times):
        """{"process NAME, PHASE": CPU seconds} of the rest, by phase (the
        samples nearest the phases' boundaries)."""
        found = {}
        names = {}
        for pid in self.pids[1]:
            try:
                with open("/proc/%d/comm" % pid) as f:
                    names[pid] = f.read().strip()
            except OSError:
                pass
        index = [min(range(len(self.samples)), key=lambda i: abs(self.samples[i][0] - t)) for t in times]
        for phase, (a, b) in zip(PHASES, zip(index, index[1:])):
            for pid, name in names.items():
                key = "process %s, %s" % (name, phase)
                found[key] = found.get(key, 0.0) + self.each[b].get(pid, 0.0) - self.each[a].get(pid, 0.0)
        return found


def split(sampler, times):
    """{phase: (seconds, program CPU, rest CPU)} from the phases' start times
    (growth, hold, wipe, end); and "settled", the hold from SETTLE seconds
    after its start on (where the hold is longer)."""
    result = {}
    for phase, (a, b) in zip(PHASES, zip(times, times[1:])):
        pa, ra = sampler.at(a)
        pb, rb = sampler.at(b)
        result[phase] = (b - a, pb - pa, rb - ra)
    hold, wipe = times[1], times[2]
    if wipe - hold > SETTLE:
        pa, ra = sampler.at(hold + SETTLE)
        pb, rb = sampler.at(wipe)
        result["settled"] = (wipe - hold - SETTLE, pb - pa, rb - ra)
    return result


# ---- a battery of its own -----------------------------------------------------------

BATTERY = r"""
set -e
mount -t tmpfs -o mode=755 quindle-power /sys/class/power_supply
cd /sys/class/power_supply
mkdir AC BAT0
printf 'Mains\n' > AC/type; printf '0\n' > AC/online
printf 'Battery\n' > BAT0/type; printf 'Discharging\n' > BAT0/status; printf '1\n' > BAT0/present
printf '60\n' > BAT0/capacity; printf 'Normal\n' > BAT0/capacity_level
printf '30000000\n' > BAT0/energy_now; printf '50000000\n' > BAT0/energy_full; printf '10000000\n' > BAT0/power_now
cd /
exec "$@"
"""


def on_battery(argv, battery):
    """argv run with a discharging battery and mains offline of its own."""
    if not battery:
        return argv
    return ["unshare", "-m", "--propagation", "private", "sh", "-c", BATTERY, "sh"] + argv


def choice_args(choice):
    return [] if choice == "usual" else ["--on-battery", choice]


# ---- the hosts ----------------------------------------------------------------------

class NotAvailable(Exception):
    pass


def lines_of(proc, pattern_times):
    """Reads proc's output line by line on a thread: appends (monotonic,
    line) to pattern_times."""
    def read():
        for raw in proc.stdout:
            pattern_times.append((time.monotonic(), raw.decode(errors="replace").rstrip("\n")))
    t = threading.Thread(target=read, daemon=True)
    t.start()
    return t


def phase_times(lines, proc, start, hold, wipe, ended, black_seconds, began):
    """Waits for the first structure's start, hold, wipe and end lines (the
    regular expressions); returns their times. With black_seconds, the
    program draws nothing: the times of began and black_seconds later."""
    deadline = time.monotonic() + TIMEOUT
    if black_seconds:
        # Its start left out: the seconds from START_SECONDS on are the
        # black screen's ("hold" in the table).
        time.sleep(max(0.0, began + START_SECONDS - time.monotonic()))
        began = time.monotonic()
        time.sleep(black_seconds)
        if proc.poll() is not None:
            raise NotAvailable(" / ".join(l for _, l in lines[-3:]) or "ended with %d" % proc.returncode)
        return [began, began, time.monotonic(), time.monotonic()]
    while True:
        found = []
        for pattern in (start, hold, wipe, ended):
            at = next((t for t, l in lines if re.search(pattern, l) and (not found or t >= found[-1])), None)
            if at is None:
                break
            found.append(at)
        if len(found) == 4:
            return found
        if proc.poll() is not None:
            time.sleep(0.2)
            raise NotAvailable(" / ".join(l for _, l in lines[-3:]) or "ended with %d" % proc.returncode)
        if time.monotonic() > deadline:
            raise SystemExit("no whole structure within %d s: %s" % (TIMEOUT, lines[-5:]))
        time.sleep(0.05)


def nodes_of(lines, pattern):
    """The node count of the first line that pattern (one group) matches."""
    for _, line in lines:
        m = re.search(pattern, line)
        if m:
            return int(m.group(1))
    return 0


def x11_host(options, choice, seed):
    xvfb, display = start_xvfb(options.size)
    try:
        env = dict(os.environ, DISPLAY=display, QUINDLE3D_SEED=str(seed))
        for name in ("QUINDLE3D_PRESENT", "QUINDLE3D_COPY_THREAD"):
            env.pop(name, None)
        argv = on_battery([options.x11, "--root", "--verbose"] + choice_args(choice), options.battery)
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        began = time.monotonic()
        lines = []
        lines_of(proc, lines)
        sampler = Sampler(lambda: (descendants(proc.pid)[0], {xvfb.pid}))
        try:
            times = phase_times(lines, proc, r"structure 1: .*growing", r"structure 1: .*holding",
                                r"structure 1: wiping", r"structure (1: wiped|2: .*growing)",
                                options.black_seconds if choice == "black" else 0, began)
            program = max(descendants(proc.pid)[0], key=lambda p: cpu_seconds(p))
            per_thread = threads(program) if options.threads else {}
            memory = (peak_mib(program), peak_mib(xvfb.pid))
        finally:
            sampler.stop()
            end(proc, timeout=30)
        return split(sampler, times), memory, per_thread, nodes_of(lines, r"structure 1: (\d+) nodes, holding")
    finally:
        xvfb.terminate()
        xvfb.wait()


def wayland_host(options, choice, seed):
    import sway_session
    w, h = map(int, options.size.split("x"))
    sway = sway_session.Sway({"HEADLESS-1": (w, h, 1)})
    try:
        env = dict(sway.env, QUINDLE3D_SEED=str(seed))
        argv = [options.wayland, "--verbose"] + choice_args(choice)
        if sway.user:
            argv = ["setpriv", "--reuid=%d" % sway.user.pw_uid, "--regid=%d" % sway.user.pw_gid,
                    "--clear-groups"] + argv
        proc = subprocess.Popen(on_battery(argv, options.battery), env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        began = time.monotonic()
        lines = []
        lines_of(proc, lines)
        sampler = Sampler(lambda: (descendants(proc.pid)[0], {sway.proc.pid}))
        try:
            times = phase_times(lines, proc, r"structure 1: .*growing", r"structure 1: .*holding",
                                r"structure 1: wiping", r"structure (1: wiped|2: .*growing)",
                                options.black_seconds if choice == "black" else 0, began)
            program = max(descendants(proc.pid)[0], key=lambda p: cpu_seconds(p))
            memory = (peak_mib(program), peak_mib(sway.proc.pid))
        finally:
            sampler.stop()
            end(proc, timeout=30)
        return split(sampler, times), memory, {}, nodes_of(lines, r"structure 1: (\d+) nodes, holding")
    finally:
        sway.close()


# The page on battery: the Battery Status API answering "discharging".
FAKE_BATTERY = """
navigator.getBattery = () => Promise.resolve({charging: false, level: 0.6, chargingTime: Infinity,
  dischargingTime: 3600, addEventListener() {}, removeEventListener() {}, onchargingchange: null,
  onlevelchange: null});
"""


class PageHost:
    """One headless Chromium for every round; a new tab each structure."""

    def __init__(self, options):
        from browser import Browser, Site
        self.options = options
        self.site = Site(options.site).__enter__()
        self.browser = Browser().__enter__()
        # The address's keys are read by the module or the page's script.
        text = b""
        for name in os.listdir(options.site):
            if name.endswith((".html", ".js", ".wasm")):
                with open(os.path.join(options.site, name), "rb") as f:
                    text += f.read()
        self.knows_battery = b"on-battery" in text

    def close(self):
        self.browser.__exit__(None, None, None)
        self.site.__exit__(None, None, None)

    def __call__(self, options, choice, seed):
        if choice != "usual" and not self.knows_battery:
            raise NotAvailable("the page has no on-battery= key")
        w, h = map(int, options.size.split("x"))
        address = "index.html?seed=%d" % seed + ("" if choice == "usual" else "&on-battery=" + choice)
        browser = self.browser

        def groups():
            pids, table = descendants(browser.process.pid)
            renderers = {p for p in pids if "--type=renderer" in table[p][1]}
            return renderers, pids - renderers

        sampler = Sampler(groups)
        page = None
        try:
            target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            from browser import Page
            page = Page(browser, session)
            for domain in ("Runtime", "Log", "Page"):
                browser.send(domain + ".enable", session=session)
            if options.battery:
                page.send("Page.addScriptToEvaluateOnNewDocument", {"source": FAKE_BATTERY})
            browser.send("Emulation.setDeviceMetricsOverride",
                         {"width": w, "height": h, "deviceScaleFactor": 1, "mobile": False}, session=session)
            page.navigate(self.site.url(address))
            page.wait_for("window.quindle && quindle.running()", timeout=120)
            # The page's clock (performance.now, ms) on ours.
            before = time.monotonic()
            now = page.eval("performance.now()")
            offset = (before + time.monotonic()) / 2 - now / 1000
            began = time.monotonic()
            nodes = 0
            if choice == "black":
                # Its start left out, as on the other hosts: the first frames
                # after the load (the canvas cleared, the browser settling)
                # are no black screen's cost.
                time.sleep(START_SECONDS)
                began = time.monotonic()
                time.sleep(options.black_seconds)
                times = [began, began, time.monotonic(), time.monotonic()]
            else:
                page.wait_for("quindle.status().journal.some(e => /^1 finished/.test(e.what))", timeout=TIMEOUT,
                              poll=0.25)
                journal = page.eval("quindle.status().journal")

                def at(pattern):
                    return next(e["at"] for e in journal if re.match(pattern, e["what"])) / 1000 + offset
                times = [at(r"1 start"), at(r"1 holding"), at(r"1 wiping"), at(r"1 finished")]
                nodes = int(next(e["what"] for e in journal if re.match(r"1 finished", e["what"])).split()[-1])
            program, rest = groups()
            memory = (sum(peak_mib(p) for p in program), sum(peak_mib(p) for p in rest))
            if page.problems:
                raise SystemExit("the page reported: %s" % page.problems)
        finally:
            sampler.stop()
            if page is not None:
                page.send("Page.close")
        return split(sampler, times), memory, {}, nodes


class WindowsHost:
    """The real quindle3d.scr under Wine (inside tools/wine-session) on an
    X screen of its own of the size, one monitor; the default settings but
    OnBattery."""

    def __init__(self, options):
        import harness
        import monitors
        self.harness, self.monitors = harness, monitors
        self.h = harness.Harness(os.path.abspath(options.scr.split(",")[0]), os.path.abspath(options.host))
        self.h.keep_alive()
        self.h.ensure_no_saver()
        w, h = map(int, options.size.split("x"))
        self.display = monitors.Display(self.h, (w, h, [monitors.Monitor("P", 0, 0, w, h)])).__enter__()
        self.h.config()
        # What Wine's own processes and the X server spend with no saver
        # running: the floor under the saver's "rest".
        prefix = os.environ["WINEPREFIX"]
        sampler = Sampler(lambda: (set(), wine_processes(prefix) | {self.display.xvfb.pid}))
        time.sleep(5)
        sampler.stop()
        self.idle = sampler.samples[-1][2] / (sampler.samples[-1][0] - sampler.samples[0][0])
        print("Wine's processes and Xvfb with no saver running: %.1f %% of a core" % (100 * self.idle),
              file=sys.stderr, flush=True)

    def close(self):
        try:
            self.display.__exit__(None, None, None)
        finally:
            self.h.cleanup()

    def __call__(self, options, choice, seed, scr):
        harness = self.harness
        with open(scr, "rb") as f:
            binary = f.read()
        if choice != "usual" and b"OnBattery" not in binary and "OnBattery".encode("utf-16-le") not in binary:
            raise NotAvailable("the saver has no OnBattery setting")
        subprocess.run(["wine", "reg", "add", self.monitors.CONFIG_KEY, "/v", "OnBattery", "/t", "REG_DWORD", "/d",
                        str(CHOICES[choice]), "/f"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        self.h.xdo("mousemove", 5, 5)
        env = dict(os.environ, WINEDEBUG="-all,+debugstr", QUINDLE3D_SEED=str(seed))
        proc = subprocess.Popen(on_battery(["wine", os.path.abspath(scr), "/s"], options.battery), env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        began = time.monotonic()
        lines = []
        lines_of(proc, lines)
        prefix = os.environ["WINEPREFIX"]
        name = os.path.basename(scr).lower()

        def groups():
            wine = wine_processes(prefix)
            table = processes()
            saver = {p for p in wine if name in table.get(p, (0, ""))[1].lower()}
            return saver, (wine - saver) | {self.display.xvfb.pid}

        sampler = Sampler(groups)
        try:
            times = phase_times(lines, proc, r"quindle3d: \S+ starting", r"quindle3d: \S+ holding",
                                r"quindle3d: \S+ wiping", r"quindle3d: \S+ (finished|wiped|done|starting)",
                                options.black_seconds if choice == "black" else 0, began)
            saver, rest = groups()
            program = max(saver, key=cpu_seconds)
            per_thread = threads(program) if options.threads else {}
            memory = (peak_mib(program), sum(peak_mib(p) for p in rest))
        finally:
            sampler.stop()
            if choice == "black":
                # Every monitor is under a black cover, and the cover has the
                # keyboard, not the saver's own window: input there ends it
                # (keys go to the window under the pointer).
                w, h = map(int, options.size.split("x"))
                self.h.xdo("mousemove", w // 2, h // 2)
                self.h.xdo("key", "Escape")
            else:
                self.h.key(harness.SAVER_CAPTION, "Escape")
            if harness.wait_exit(proc) is None:
                proc.kill()
            self.h.end_started()
            self.h.ensure_no_saver()
        if options.threads:
            per_thread.update(sampler.per_process(times))
        return split(sampler, times), memory, per_thread, nodes_of(lines, r"holding nodes=(\d+)")


# ---- the table ----------------------------------------------------------------------

def cell(values, fmt):
    if not values:
        return ""
    return (fmt + " (" + fmt + "–" + fmt + ")") % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--size", default="1920x1080")
    parser.add_argument("--hosts", default="windows,x11,wayland,page")
    parser.add_argument("--on-battery", default="usual", help="choices: usual,slower,black")
    parser.add_argument("--no-battery", dest="battery", action="store_false",
                        help="no battery of their own: the hosts run on this machine's power supply")
    parser.add_argument("--black-seconds", type=float, default=20)
    parser.add_argument("--cpus", help="processors to pin every process to, e.g. 8-11")
    parser.add_argument("--threads", action="store_true")
    parser.add_argument("--x11", default=os.path.join(TOP, "build", "native", "linux", "quindle3d"))
    parser.add_argument("--wayland", default=os.path.join(TOP, "build", "native", "wayland", "quindle3d-wayland"))
    parser.add_argument("--site", default=os.path.join(TOP, "build", "web", "site"))
    parser.add_argument("--scr", default=os.path.join(TOP, "build", "win32", "host", "quindle3d.scr"))
    parser.add_argument("--host", default=os.path.join(TOP, "build", "win32", "tests", "e2e",
                                                       "quindle-test-host.exe"))
    options = parser.parse_args()
    choices = options.on_battery.split(",")
    for c in choices:
        if c not in CHOICES:
            parser.error("--on-battery: %s is none of %s" % (c, ", ".join(CHOICES)))
    if options.battery and os.geteuid() != 0:
        parser.error("a battery of their own needs root (unshare -m); or --no-battery")
    if options.cpus:
        cpus = set()
        for part in options.cpus.split(","):
            a, _, b = part.partition("-")
            cpus |= set(range(int(a), int(b or a) + 1))
        os.sched_setaffinity(0, cpus)  # inherited by everything started from here
    wanted = options.hosts.split(",")
    if "windows" in wanted and not os.environ.get("WINEPREFIX"):
        print("cost_bench: not inside tools/wine-session: the Windows saver is left out", file=sys.stderr)
        wanted.remove("windows")
    hosts = []
    names = {"windows": "quindle3d.scr under Wine, Xvfb", "x11": "quindle3d --root, Xvfb",
             "wayland": "quindle3d-wayland, headless sway", "page": "the page, headless Chromium"}
    servers = {"windows": "Xvfb + Wine", "x11": "Xvfb", "wayland": "sway", "page": "browser"}
    floors = {}  # host: what the rest spends without the program (a share of a core)
    opened = []
    try:
        for key in wanted:
            if key == "windows":
                windows = WindowsHost(options)
                opened.append(windows)
                for scr in options.scr.split(","):
                    build = os.path.basename(os.path.dirname(os.path.dirname(os.path.abspath(scr))))
                    names[scr] = "%s (%s) under Wine, Xvfb" % (os.path.basename(scr), build)
                    servers[scr] = servers["windows"]
                    floors[scr] = windows.idle
                    hosts.append((scr, lambda o, c, seed, scr=scr: windows(o, c, seed, scr)))
            elif key == "page":
                page = PageHost(options)
                opened.append(page)
                hosts.append((key, page))
            else:
                hosts.append((key, {"x11": x11_host, "wayland": wayland_host}[key]))
        results = {}  # (host, choice): [(phases, memory)]
        missing = {}
        node_counts = {}
        for r in range(options.rounds):
            for choice in choices:
                for key, run in hosts:
                    if (key, choice) in missing:
                        continue
                    try:
                        phases, memory, per_thread, nodes = run(options, choice, 1000 + r)
                    except NotAvailable as e:
                        missing[(key, choice)] = str(e)
                        print("%s, %s: not available (%s)" % (key, choice, e), file=sys.stderr, flush=True)
                        continue
                    results.setdefault((key, choice), []).append((phases, memory))
                    node_counts.setdefault((key, choice), []).append(nodes)
                    settled = phases.get("settled")
                    print("round %d %s %s: %d nodes, %s; peak %.0f / %.0f MiB%s" % (
                        r + 1, key, choice, nodes, ", ".join("%s %.2f s: %.2f + %.2f CPU-s" % ((p,) + phases[p])
                                                      for p in PHASES), memory[0], memory[1],
                        "; the hold from %.0f s on: %.1f + %.1f %% of a core" % (
                            SETTLE, 100 * settled[1] / settled[0], 100 * settled[2] / settled[0])
                        if settled and choice != "black" else ""),
                          file=sys.stderr, flush=True)
                    for name, seconds in sorted(per_thread.items(), key=lambda kv: -kv[1]):
                        if seconds >= 0.01:
                            print("    thread %-20s %.2f CPU-s" % (name, seconds), file=sys.stderr, flush=True)
    finally:
        for host in opened:
            host.close()

    print("%s, default settings, seeds 1000-%d, %d rounds (medians, ranges); CPU-seconds of the program + "
          "of what shows it%s" % (options.size, 999 + options.rounds, options.rounds,
                                  ", processors %s" % options.cpus if options.cpus else ""))
    print()
    print("| host | on battery | growth: s | growth: CPU-s | hold: CPU-s | hold: % of a core | wipe: s | "
          "wipe: CPU-s | structure: CPU-s | % of a core over the structure | peak RSS: program | "
          "peak RSS: the rest | nodes |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for key, _ in hosts:
        for choice in choices:
            if (key, choice) in missing:
                print("| %s | %s | not available: %s ||||||||||" % (names[key], choice, missing[(key, choice)]))
                continue
            rows = results.get((key, choice), [])
            if not rows:
                continue

            def col(f):
                return [f(phases, memory) for phases, memory in rows]
            both = lambda p: col(lambda ph, m: ph[p][1] + ph[p][2])
            total = col(lambda ph, m: sum(ph[p][1] + ph[p][2] for p in PHASES))
            wall = col(lambda ph, m: sum(ph[p][0] for p in PHASES))
            print("| %s (+ %s) | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
                names[key], servers[key], choice,
                cell(col(lambda ph, m: ph["growth"][0]), "%.2f"),
                cell(both("growth"), "%.2f"), cell(both("hold"), "%.3f"),
                cell(col(lambda ph, m: 100 * (ph["hold"][1] + ph["hold"][2]) / ph["hold"][0]
                         if ph["hold"][0] else 0), "%.1f"),
                cell(col(lambda ph, m: ph["wipe"][0]), "%.2f"), cell(both("wipe"), "%.2f"),
                cell(total, "%.2f"), cell([100 * t / w for t, w in zip(total, wall)], "%.0f"),
                cell(col(lambda ph, m: m[0]), "%.0f MiB"), cell(col(lambda ph, m: m[1]), "%.0f MiB"),
                "/".join(str(n) for n in node_counts[(key, choice)])))
    print()
    print("Program and the rest apart (growth, hold, wipe; medians, CPU-s):")
    for key, _ in hosts:
        for choice in choices:
            rows = results.get((key, choice), [])
            if rows:
                hold = [(ph["hold"][1] / ph["hold"][0], ph["hold"][2] / ph["hold"][0]) for ph, _ in rows
                        if ph["hold"][0]]
                print("- %s, %s: %s; the hold: the program %.1f %% of a core, the rest %.1f %%%s" % (
                    names[key], choice, "; ".join(
                        "%s %.2f + %.2f" % (p, statistics.median(ph[p][1] for ph, _ in rows),
                                           statistics.median(ph[p][2] for ph, _ in rows)) for p in PHASES),
                    100 * statistics.median(h[0] for h in hold) if hold else 0,
                    100 * statistics.median(h[1] for h in hold) if hold else 0,
                    " (with no saver running %.1f %%)" % (100 * floors[key]) if key in floors else ""))
    share = {}
    for (key, choice), rows in results.items():
        share[(key, choice)] = statistics.median(
            sum(ph[p][1] + ph[p][2] for p in PHASES) / sum(ph[p][0] for p in PHASES) for ph, _ in rows)
    against = ["- %s, %s: %.0f %% of a core, %.2fx \"Run as usual\"'s" % (
        names[key], choice, 100 * share[(key, choice)], share[(key, choice)] / share[(key, "usual")])
        for key, _ in hosts for choice in choices if choice != "usual" and (key, choice) in share
        and (key, "usual") in share]
    if against:
        print()
        print("On battery against \"Run as usual\" (the share of a core over a structure, program + rest):")
        print("\n".join(against))


if __name__ == "__main__":
    main()
