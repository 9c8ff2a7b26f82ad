"""A private Xvfb screen and the end of a program run on it, shared by the
Linux host's memory soak and the benchmarks that run quindle3d natively
(bench/linux, bench/web, bench/wayland)."""
import os
import subprocess


def start_xvfb(size):
    """An Xvfb of size ("WxH") with GLX, and its display name (":N")."""
    # Xvfb writes its display number to the descriptor named by -displayfd.
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "%sx24" % size, "-nolisten", "tcp",
                             "+extension", "GLX"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start at %s" % size)
        number += chunk
    os.close(r)
    return proc, ":" + number.decode().strip()


def end(proc, timeout=10):
    """Asks proc to stop (SIGTERM, as xscreensaver does), and kills it when
    it has not gone within timeout seconds."""
    proc.terminate()
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
