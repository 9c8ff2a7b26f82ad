#!/usr/bin/env python3
"""The release's Windows installer and uninstaller, run as a user or an
administrator runs them, in a Wine prefix (64-bit, or 32-bit with
WINEARCH=win32) on an X display. Run inside tools/wine-session, one case
per invocation:

    install_test.py --releases DIR --host32 EXE --host64 EXE CASE
    install_test.py --list        the cases, separated by semicolons

DIR is what tests/release/make-releases wrote: dist/ (this version,
unsigned), dist-old/ (another version number), dist-signed/ and cert.pem.

The truth is read where Windows keeps it: the files in the prefix's native
System32, their version resources, the uninstall entry and the current
user's screen-saver setting in the registry (reg.exe), and the installed
saver itself run /s and stopped by a real key (tests/e2e/harness.py).
Every case leaves the prefix without the saver installed.
"""
import glob
import os
import re
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

import harness
from harness import Failure, check, log

PRODUCT = "Quindle 3D Screen Saver"
UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
ENTRY = UNINSTALL + "\\" + PRODUCT
DESKTOP = r"HKCU\Control Panel\Desktop"
SETTINGS = r"HKCU\Software\Tovra Software\Quindle 3D Screen Saver"
OTHER_SAVER = r"C:\windows\system32\other.scr"
REBOOT_REQUIRED = 3010
RUN_TIMEOUT = 120.0


# ---- what Windows keeps ----------------------------------------------------------

def is_64bit_prefix():
    return os.path.isdir(os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "syswow64"))


def system32():
    """The prefix's native System32 (64-bit programs' in a 64-bit prefix)."""
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "system32")


def reg(*args, check_status=True):
    """Runs reg.exe; returns (status, output). A reg.exe that Wine's launcher
    did not start is started once more: its status 1 would otherwise read
    as "no such key"."""
    for attempt in (1, 2):
        proc = subprocess.run(["wine", "reg"] + list(args), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        said = proc.stdout.decode(errors="replace") + proc.stderr.decode(errors="replace")
        if harness.WINE_LAUNCH_FAILED not in said:
            break
        log("Wine's launcher did not start reg %s; %s" % (args[0], "again" if attempt == 1 else "giving up"))
        check(attempt == 1, "Wine's launcher did not start reg.exe twice")
    if check_status and proc.returncode != 0:
        raise Failure("reg %s: status %d %s" % (" ".join(args), proc.returncode, proc.stderr.decode(errors="replace")))
    return proc.returncode, proc.stdout.decode("utf-8", errors="replace")


def reg_values(key, view=None):
    """The values of key as {name: (type, data)}, or None when there is no
    such key. view: "32" or "64", or None: the native one. (reg.exe as
    Wine's launcher starts it may be the 32-bit one: the view is always
    named in a 64-bit prefix.)"""
    if view is None and is_64bit_prefix():
        view = "64"
    args = ["query", key] + (["/reg:" + view] if view else [])
    status, text = reg(*args, check_status=False)
    if status != 0:
        return None
    values = {}
    for line in text.splitlines():
        m = re.match(r"^    (.*?)    (REG_\w+)    ?(.*)$", line)
        if m:
            values[m.group(1)] = (m.group(2), m.group(3).rstrip("\r"))
    return values


def reg_set(key, name, data, kind="REG_SZ"):
    reg("add", key, "/v", name, "/t", kind, "/d", data, "/f")


def reg_delete_value(key, name):
    reg("delete", key, "/v", name, "/f", check_status=False)


def entries_named(name):
    """How many uninstall entries, in every registry view, show name."""
    views = ["64", "32"] if is_64bit_prefix() else [None]
    count = 0
    for view in views:
        _, text = reg(*(["query", UNINSTALL, "/s"] + (["/reg:" + view] if view else [])), check_status=False)
        count += len(re.findall(r"^    DisplayName    REG_SZ    %s\r?$" % re.escape(name), text, re.M))
    return count


def file_version(path):
    """The fixed file version of a PE file's version resource, "a.b.c.d"."""
    with open(path, "rb") as f:
        data = f.read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    check(at >= 0, "%s has no version resource" % path)
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def pe_machine(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    offset, = struct.unpack_from("<I", data, 0x3C)
    return struct.unpack_from("<H", data, offset + 4)[0]


# ---- running the installer and the uninstaller -----------------------------------

def run_windows(argv, timeout=RUN_TIMEOUT):
    """Runs a Windows program to its end; returns its exit status. Its output
    goes to a file (Wine's background processes may inherit the handles). A
    program that Wine's launcher did not start is started once more."""
    for attempt in (1, 2):
        with tempfile.TemporaryFile() as out:
            proc = subprocess.Popen(["wine"] + argv, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
            try:
                status = proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                raise Failure("%s did not end within %.0f s" % (" ".join(argv), timeout))
            out.seek(0)
            text = out.read().decode(errors="replace")
        if attempt == 1 and harness.WINE_LAUNCH_FAILED in text:
            log("Wine's launcher did not start %s; again" % argv[0])
            continue
        return status
    return status


def install(dist, *switches, expect_status=0):
    setup = glob.glob(os.path.join(dist, "quindle3d-*-setup.exe"))
    check(len(setup) == 1, "no single setup program in %s: %s" % (dist, setup))
    log("install: %s /S %s" % (os.path.basename(setup[0]), " ".join(switches)))
    status = run_windows([setup[0], "/S"] + list(switches))
    # Wine hands the Windows exit code to Linux as a process status: its
    # low eight bits (3010 arrives as 194).
    check(status == expect_status & 0xFF, "the silent install ended with status %d, not %d" % (status, expect_status))


def uninstall():
    """Runs the entry's quiet-uninstall command and waits until it is done:
    NSIS's uninstaller goes on in a copy of itself after its first process
    has ended, and the entry goes last."""
    entry = reg_values(ENTRY)
    check(entry is not None, "no uninstall entry to uninstall with")
    command = entry["QuietUninstallString"][1]
    m = re.match(r'^"([^"]+)" (.*)$', command)
    check(m, "the quiet-uninstall command is not \"PROGRAM\" ARGS: %r" % command)
    log("uninstall: %s" % command)
    status = run_windows([m.group(1)] + m.group(2).split())
    check(status == 0, "the silent uninstall ended with status %d" % status)
    deadline = time.monotonic() + 60
    while reg_values(ENTRY) is not None:
        check(time.monotonic() < deadline, "the uninstall entry is still there 60 s after the uninstaller ran")
        time.sleep(0.5)


def ensure_not_installed():
    """A case that failed halfway may have left an install behind."""
    if reg_values(ENTRY) is not None:
        log("an earlier case left the saver installed; uninstalling it")
        uninstall()


# ---- what the install must have done ---------------------------------------------------

def release_version(dist):
    name = os.path.basename(glob.glob(os.path.join(dist, "quindle3d-*-setup.exe"))[0])
    return re.match(r"quindle3d-(.*)-setup\.exe$", name).group(1)


def zipped_scr(dist, bits):
    path = glob.glob(os.path.join(dist, "quindle3d-*-windows.zip"))[0]
    with zipfile.ZipFile(path) as z:
        return z.read("win%d/quindle3d.scr" % bits)


def expect_installed(dist, saver_current):
    """The saver of this prefix's bitness from that release in the native
    System32, once, with its version; the one uninstall entry with every
    value; the current screen saver as saver_current says."""
    version = release_version(dist)
    bits = 64 if is_64bit_prefix() else 32
    scr = os.path.join(system32(), "quindle3d.scr")
    check(os.path.isfile(scr), "no quindle3d.scr in the native System32 (%s)" % system32())
    with open(scr, "rb") as f:
        check(f.read() == zipped_scr(dist, bits), "System32 holds another file than the release's %d-bit saver" % bits)
    check(pe_machine(scr) == (0x8664 if bits == 64 else 0x14C), "the installed saver is not %d-bit" % bits)
    check(file_version(scr) == version + ".0",
          "the installed saver's version resource says %s, not %s" % (file_version(scr), version))
    check(not os.path.exists(os.path.join(system32(), "quindle3d.new")), "a pending copy is left in System32")
    if bits == 64:
        wow = os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "syswow64", "quindle3d.scr")
        check(not os.path.exists(wow), "a copy went into SysWOW64 (file-system redirection was on)")
        check(reg_values(ENTRY, "32") is None, "the uninstall entry is in the 32-bit registry view")

    entry = reg_values(ENTRY)
    check(entry is not None, "no uninstall entry %s" % ENTRY)
    check(entries_named(PRODUCT) == 1, "%d uninstall entries named %r" % (entries_named(PRODUCT), PRODUCT))
    sys32 = r"C:\windows\system32"
    location = entry.get("InstallLocation", ("", ""))[1]
    uninstaller = location + r"\uninstall.exe"
    expected = {
        "DisplayName": ("REG_SZ", PRODUCT),
        "DisplayVersion": ("REG_SZ", version),
        "Publisher": ("REG_SZ", "Tovra Software"),
        "DisplayIcon": ("REG_SZ", sys32 + r"\quindle3d.scr,0"),
        "UninstallString": ("REG_SZ", '"%s"' % uninstaller),
        "QuietUninstallString": ("REG_SZ", '"%s" /S' % uninstaller),
        "NoModify": ("REG_DWORD", "0x1"),
        "NoRepair": ("REG_DWORD", "0x1"),
    }
    for name, value in expected.items():
        got = entry.get(name)
        check(got is not None and got[0] == value[0] and got[1].lower() == value[1].lower(),
              "uninstall entry %s is %r, not %r" % (name, got, value))
    program_files = r"C:\Program Files" + "\\" + PRODUCT
    check(location.lower() == program_files.lower(), "InstallLocation is %r, not %r" % (location, program_files))
    uninstaller_path = harness.linux_path(uninstaller)
    check(os.path.isfile(uninstaller_path), "no uninstaller at %s" % uninstaller)
    kind, size = entry.get("EstimatedSize", ("", "0"))
    size_kb = int(size, 16)
    files_kb = (os.path.getsize(scr) + os.path.getsize(uninstaller_path)) / 1024
    check(kind == "REG_DWORD" and files_kb <= size_kb <= files_kb + 1,
          "EstimatedSize is %s %s KB for %.1f KB of files" % (kind, size, files_kb))

    desktop = reg_values(DESKTOP)
    current = desktop.get("SCRNSAVE.EXE", ("", ""))[1]
    if saver_current:
        check(current.lower() == (sys32 + r"\quindle3d.scr").lower(),
              "the current screen saver is %r, not the installed one" % current)
        check(desktop.get("ScreenSaveActive", ("", ""))[1] == "1", "the screen saver is not turned on")
    return uninstaller_path


def expect_uninstalled(uninstaller_path):
    check(not os.path.exists(os.path.join(system32(), "quindle3d.scr")), "quindle3d.scr is still in System32")
    check(not os.path.exists(uninstaller_path), "the uninstaller is still there")
    check(not os.path.exists(os.path.dirname(uninstaller_path)), "the install folder is still there")
    check(entries_named(PRODUCT) == 0, "an uninstall entry is still there")


def set_other_saver_current():
    reg_set(DESKTOP, "SCRNSAVE.EXE", OTHER_SAVER)
    reg_set(DESKTOP, "ScreenSaveActive", "1")


def expect_other_saver_current(when):
    desktop = reg_values(DESKTOP)
    check(desktop.get("SCRNSAVE.EXE", ("", ""))[1] == OTHER_SAVER,
          "%s the current screen saver is %r, not the other one it was" % (when, desktop.get("SCRNSAVE.EXE")))
    check(desktop.get("ScreenSaveActive", ("", ""))[1] == "1", "%s the screen saver was turned off" % when)


def settings_record():
    values = reg_values(SETTINGS)
    return values.get("Configuration") if values else None


def run_installed_saver(h):
    """The installed saver, as the system starts it (CreateProcess of
    System32's file with /s, from the test host of the prefix's bitness: a
    64-bit program sees the native System32): a key ends it with exit
    status 0."""
    h.park_mouse()
    proc, lines = h.host_watch("run", "--timeout", 60000, r"C:\windows\system32\quindle3d.scr", "/s")
    h.wait_window(title=harness.SAVER_CAPTION, proc=proc)
    h.key(harness.SAVER_CAPTION, "space")
    code = lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT)
    check(code == "0", "after a key the installed saver ended with %s, not 0" % code)


# ---- the cases --------------------------------------------------------------------

def case_upgrade(h, o):
    """Another saver is current; an earlier release installed with
    /KEEPSAVER leaves it alone; this release installed over it replaces the
    file and the entry in place and becomes the current saver; the
    installed saver runs; the uninstaller removes it all, turns the setting
    off (it was ours) and keeps the user's settings."""
    ensure_not_installed()
    set_other_saver_current()
    install(o.old, "/KEEPSAVER")
    expect_installed(o.old, saver_current=False)
    expect_other_saver_current("after an install with /KEEPSAVER")
    check(release_version(o.old) != release_version(o.dist), "the earlier release has this version number")

    install(o.dist)
    uninstaller = expect_installed(o.dist, saver_current=True)

    h.config(**harness.SMALL)
    record = settings_record()
    check(record is not None, "the test host wrote no settings record")
    run_installed_saver(h)

    uninstall()
    expect_uninstalled(uninstaller)
    desktop = reg_values(DESKTOP)
    check("SCRNSAVE.EXE" not in desktop,
          "the current screen saver still names the removed file: %r" % (desktop.get("SCRNSAVE.EXE"),))
    check(desktop.get("ScreenSaveActive", ("", ""))[1] == "0", "the screen saver is still turned on")
    check(settings_record() == record, "the uninstaller changed or removed the user's settings record")


def case_keep_saver(h, o):
    """A fresh install with /KEEPSAVER and its uninstall leave another
    current saver as it is."""
    ensure_not_installed()
    set_other_saver_current()
    install(o.dist, "/KEEPSAVER")
    uninstaller = expect_installed(o.dist, saver_current=False)
    expect_other_saver_current("after an install with /KEEPSAVER")
    uninstall()
    expect_uninstalled(uninstaller)
    expect_other_saver_current("after the uninstall")


def case_signed(h, o):
    """The signed release installs, and what it put on the machine (the
    saver and the uninstaller that NSIS wrote inside the installer's build)
    carries a signature that the test's own certificate verifies."""
    ensure_not_installed()
    install(o.signed)
    uninstaller = expect_installed(o.signed, saver_current=True)
    for path in (os.path.join(system32(), "quindle3d.scr"), uninstaller):
        proc = subprocess.run(["osslsigncode", "verify", "-CAfile", o.cert, "-in", path],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        check(proc.returncode == 0, "osslsigncode does not verify the installed %s:\n%s"
              % (os.path.basename(path), proc.stdout))
    uninstall()
    expect_uninstalled(uninstaller)


def case_in_use(h, o):
    """A running copy of the saver holds its file: a silent install over it
    does not end in plain success with the old file in place. The new one
    waits beside it for the restart (exit status 3010, the rename
    registered); a restart of the prefix puts it in place."""
    ensure_not_installed()
    install(o.old)
    h.park_mouse()
    proc, lines = h.host_watch("run", "--timeout", 120000, r"C:\windows\system32\quindle3d.scr", "/s")
    h.wait_window(title=harness.SAVER_CAPTION, proc=proc)
    install(o.dist, expect_status=REBOOT_REQUIRED)
    scr = os.path.join(system32(), "quindle3d.scr")
    check(file_version(scr) == release_version(o.old) + ".0", "the running saver's file was replaced")
    pending = os.path.join(system32(), "quindle3d.new")
    check(os.path.isfile(pending), "no new saver waits for the restart")
    _, text = reg("query", r"HKLM\System\CurrentControlSet\Control\Session Manager",
                  "/v", "PendingFileRenameOperations", check_status=False)
    check("quindle3d.new" in text, "the rename at the next restart is not registered: %r" % text)
    h.key(harness.SAVER_CAPTION, "space")
    check(lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT) == "0", "the running saver did not end on a key")
    h.cleanup()
    log("restart: wineboot -r")
    subprocess.run(["wineboot", "-r"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT, check=True)
    subprocess.run(["wineserver", "-w"], timeout=RUN_TIMEOUT)
    h.keep_alive()
    uninstaller = expect_installed(o.dist, saver_current=True)
    uninstall()
    expect_uninstalled(uninstaller)


def titles_starting(caption):
    """The titles of the X windows whose title starts with caption (the
    setup program's pages add ": Installing" and the like to theirs)."""
    ids = h_xdo("search", "--name", "^" + re.escape(caption)).split()
    return sorted({h_xdo("getwindowname", i).rstrip("\n") for i in ids} - {""})


def h_xdo(*args):
    return subprocess.run(["xdotool"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, timeout=30).stdout


def wait_button(h, caption, text, timeout=harness.START_TIMEOUT):
    """Waits until a window whose title starts with caption (the setup
    program's page, or its message box above it) has a button of that
    text; returns that window's title."""
    deadline = time.monotonic() + timeout
    while True:
        for title in titles_starting(caption):
            children = h.host("children", "--title", title, expect_status=None)
            if any(v.startswith("Button|%s|" % text) for k, v in children.items() if k.isdigit()):
                return title
        check(time.monotonic() < deadline, "no button %r in a window %r... within %.0f s (windows: %s)"
              % (text, caption, timeout, titles_starting(caption)))
        time.sleep(0.3)


def press(h, caption, text):
    title = wait_button(h, caption, text)
    check(h.host("press", "--title", title, text, expect_status=None)["found"] == "1",
          "no button %r to press in %r" % (text, title))


def case_in_use_retry(h, o):
    """The setup program run by a user while the screen-saver settings show
    the preview (a running copy holds the file): it says so and offers
    Retry; once the preview has ended, Retry installs the new file in
    place, with nothing left for the restart."""
    ensure_not_installed()
    install(o.old)
    proc, lines = h.host_watch("run", "--parent", "152x112", "--timeout", 120000,
                               r"C:\windows\system32\quindle3d.scr", "/p", "{parent}")
    lines.wait_for("child_hwnd")
    version = release_version(o.dist)
    caption = "%s %s Setup" % (PRODUCT, version)
    setup = glob.glob(os.path.join(o.dist, "quindle3d-*-setup.exe"))[0]
    log("install: %s, by its pages" % os.path.basename(setup))
    installer = h.spawn(["wine", setup], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    press(h, caption, "&Next >")
    press(h, caption, "&Install")
    wait_button(h, caption, "&Retry")
    check(file_version(os.path.join(system32(), "quindle3d.scr")) == release_version(o.old) + ".0",
          "the file in use was replaced")
    log("the setup program asks to close the saver; ending the preview")
    h.host("end-savers")
    lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT)
    press(h, caption, "&Retry")
    # The last page: not the screen-saver settings (Wine has none), Finish.
    press(h, caption, "Open the screen-saver settings")
    press(h, caption, "&Finish")
    check(harness.wait_exit(installer, RUN_TIMEOUT) == 0, "the setup program did not end with 0 after Retry")
    uninstaller = expect_installed(o.dist, saver_current=True)
    _, text = reg("query", r"HKLM\System\CurrentControlSet\Control\Session Manager",
                  "/v", "PendingFileRenameOperations", check_status=False)
    check("quindle3d" not in text, "a rename at the next restart is left after Retry: %r" % text)
    uninstall()
    expect_uninstalled(uninstaller)


CASES = {
    "upgrade": case_upgrade,
    "keep_saver": case_keep_saver,
    "signed": case_signed,
    "in_use": case_in_use,
    "in_use_retry": case_in_use_retry,
}


def main():
    o = harness.case_options(CASES, "install_test", __doc__, ["--releases", "--host32", "--host64"])
    if o is None:
        return 0
    o.dist = os.path.join(o.releases, "dist")
    o.old = os.path.join(o.releases, "dist-old")
    o.signed = os.path.join(o.releases, "dist-signed")
    o.cert = os.path.join(o.releases, "cert.pem")
    host = o.host64 if is_64bit_prefix() else o.host32
    h = harness.Harness(None, host)
    log("%s prefix" % ("64-bit" if is_64bit_prefix() else "32-bit"))
    return harness.run_in_harness(h, o.case, lambda: CASES[o.case](h, o))


if __name__ == "__main__":
    sys.exit(main())
