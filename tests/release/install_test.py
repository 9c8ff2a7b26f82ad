#!/usr/bin/env python3
"""The release's Windows installer and uninstaller, run as a user or an
administrator runs them, in a Wine prefix (64-bit, or 32-bit with
WINEARCH=win32) on an X display. Run inside tools/wine-session, one case
per invocation:

    install_test.py --releases DIR --host32 EXE --host64 EXE CASE
    install_test.py --list        the cases, separated by semicolons

DIR is what tests/release/make-releases wrote: dist/ (this version,
unsigned), dist-old/ (an older version number), dist-new/ (a newer one),
dist-signed/ and cert.pem.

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
ALREADY_RUNNING = 1618  # another setup or uninstall runs
NEWER_INSTALLED = 1638  # a newer version is installed
FAILED = 2  # NSIS: aborted by the setup program itself
SESSION_MANAGER = r"HKLM\System\CurrentControlSet\Control\Session Manager"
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


def version_string(path, name):
    """A string of a PE file's version resource (its StringFileInfo), or
    None: the value after the NUL-ended UTF-16 key, at the next 32-bit
    boundary."""
    with open(path, "rb") as f:
        data = f.read()
    key = (name + "\0").encode("utf-16-le")
    at = data.find(key)
    if at < 0:
        return None
    at = (at + len(key) + 3) & ~3
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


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


def setup_program(dist):
    setup = glob.glob(os.path.join(dist, "quindle3d-*-setup.exe"))
    check(len(setup) == 1, "no single setup program in %s: %s" % (dist, setup))
    return setup[0]


def windows_status(code):
    """Wine hands the Windows exit code to Linux as a process status: its
    low eight bits (3010 arrives as 194)."""
    return code & 0xFF


def install(dist, *switches, expect_status=0):
    setup = setup_program(dist)
    log("install: %s /S %s" % (os.path.basename(setup), " ".join(switches)))
    status = run_windows([setup, "/S"] + list(switches))
    check(status == windows_status(expect_status),
          "the silent install ended with status %d, not %d" % (status, expect_status))


def entry_command(name, entry=None):
    """The uninstall entry's command (UninstallString or
    QuietUninstallString) as (program, the rest of the line)."""
    entry = entry or reg_values(ENTRY)
    check(entry is not None, "no uninstall entry")
    command = entry[name][1]
    m = re.match(r'^"([^"]+)" ?(.*)$', command)
    check(m, "the uninstall entry's %s is not \"PROGRAM\" ARGS: %r" % (name, command))
    return m.group(1), m.group(2)


def uninstaller_in_place(h, *switches):
    """The installed uninstaller's command line with switches that runs it
    in place ("_?=FOLDER", always last): its own process then ends when it
    is done, with its exit code (it cannot remove its own file then). NSIS
    reads that switch only unquoted, and Wine quotes an argument with a
    space: the folder in its short form."""
    program, _ = entry_command("UninstallString")
    folder = reg_values(ENTRY)["InstallLocation"][1]
    if " " in folder:
        folder = h.host("short-path", folder)["short"]
    return [program] + list(switches) + ["_?=" + folder]


def run_command_line(h, program, rest):
    """Starts "program" rest as a deployment tool does (CreateProcess of that
    command line, from the test host) and waits for it; returns its whole
    exit code."""
    log("run: \"%s\" %s" % (program, rest))
    proc, lines = h.host_watch("run", "--timeout", int(RUN_TIMEOUT * 1000), "--tail", rest, program)
    code = lines.wait_for("exit", timeout=RUN_TIMEOUT + 30)
    harness.wait_exit(proc, harness.EXIT_TIMEOUT)
    check(code != "timeout", "\"%s\" %s did not end within %.0f s" % (program, rest, RUN_TIMEOUT))
    return int(code)


def temp_files():
    """Every file and folder in the prefix's temporary folders."""
    found = set()
    drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    for pattern in ("users/*/Temp", "users/*/AppData/Local/Temp", "windows/temp"):
        for top in glob.glob(os.path.join(drive, pattern)):
            for folder, dirs, files in os.walk(top):
                found.update(os.path.join(folder, n) for n in dirs + files)
    return found


def uninstall(h, expect_status=0):
    """Runs the entry's QuietUninstallString as a deployment tool does and
    checks its exit code. When it has ended the uninstall is done: the
    entry is gone (unless it was turned away with 1618), and nothing of the
    uninstaller is left in the temporary folders."""
    temp_before = temp_files()
    program, rest = entry_command("QuietUninstallString")
    code = run_command_line(h, program, rest)
    check(code == expect_status, "the silent uninstall ended with %d, not %d" % (code, expect_status))
    if expect_status != ALREADY_RUNNING:
        check(reg_values(ENTRY) is None, "the uninstall entry is still there when the uninstall command has ended")
    left = sorted(temp_files() - temp_before)
    check(not left, "the uninstall left files in the temporary folder: %s" % left)


def ensure_not_installed(h):
    """A case that failed halfway may have left an install behind."""
    if reg_values(ENTRY) is not None:
        log("an earlier case left the saver installed; uninstalling it")
        program, rest = entry_command("QuietUninstallString")
        run_command_line(h, program, rest)


# ---- what the install must have done ---------------------------------------------------

def release_version(dist):
    name = os.path.basename(glob.glob(os.path.join(dist, "quindle3d-*-setup.exe"))[0])
    return re.match(r"quindle3d-(.*)-setup\.exe$", name).group(1)


def zipped_scr(dist, bits):
    path = glob.glob(os.path.join(dist, "quindle3d-*-windows.zip"))[0]
    with zipfile.ZipFile(path) as z:
        return z.read("win%d/quindle3d.scr" % bits)


def expect_installed(dist, saver_current, folder=None):
    """The saver of this prefix's bitness from that release in the native
    System32, once, with its version; the one uninstall entry with every
    value, its uninstaller in folder (default: under Program Files); the
    current screen saver as saver_current says."""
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
        "NoModify": ("REG_DWORD", "0x1"),
        "NoRepair": ("REG_DWORD", "0x1"),
    }
    for name, value in expected.items():
        got = entry.get(name)
        check(got is not None and got[0] == value[0] and got[1].lower() == value[1].lower(),
              "uninstall entry %s is %r, not %r" % (name, got, value))
    # What it does is tested by running it (uninstall()); here, that it is
    # cmd's, and runs a copy of this uninstaller in place in this folder,
    # and for the default folder the README's line.
    quiet = entry.get("QuietUninstallString", ("", ""))[1]
    check(quiet.lower().startswith(r'"c:\windows\system32\cmd.exe" ') and
          ('"%s"' % uninstaller).lower() in quiet.lower() and ("/S _?=%s&" % location).lower() in quiet.lower(),
          "the quiet-uninstall command is %r" % quiet)
    if folder is None:
        check(quiet.lower() == readme_quiet_uninstall().lower(),
              "the quiet-uninstall command is not the README's:\n%s\n%s" % (quiet, readme_quiet_uninstall()))
    expected_location = folder or r"C:\Program Files" + "\\" + PRODUCT
    check(location.lower() == expected_location.lower(),
          "InstallLocation is %r, not %r" % (location, expected_location))
    uninstaller_path = harness.linux_path(uninstaller)
    check(os.path.isfile(uninstaller_path), "no uninstaller at %s" % uninstaller)
    for name, value in (("FileDescription", PRODUCT + " Uninstall"), ("OriginalFilename", "uninstall.exe"),
                        ("FileVersion", version)):
        got = version_string(uninstaller_path, name)
        check(got == value, "the uninstaller's version resource says %s %r, not %r" % (name, got, value))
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


def readme_quiet_uninstall():
    """The silent uninstall's command line as the README gives it."""
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
    with open(readme, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f if l.lower().startswith('"c:\\windows\\system32\\cmd.exe" ')]
    check(len(lines) == 1, "the README gives %d quiet-uninstall lines" % len(lines))
    return lines[0]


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

def short_path(h, windows_path):
    """The real short (8.3) form of an existing path, from the system
    (GetShortPathNameW in the test host); checked to differ from the long
    one, so that a test of it tests something."""
    short = h.host("short-path", windows_path)["short"]
    check("~" in short and short.lower() != windows_path.lower(),
          "the system gives no short form of %s: %r" % (windows_path, short))
    return short


INSTALLED_SCR = r"C:\windows\system32\quindle3d.scr"


def case_upgrade(h, o):
    """Another saver is current; an earlier release installed with
    /KEEPSAVER leaves it alone; this release installed over it replaces the
    file and the entry in place and keeps the user's choice of another
    saver (an upgrade is no first install). With ours the current saver,
    written in its short form as the settings window may store it, an
    upgrade makes it the current saver as the setup writes it. The
    installed saver runs; the uninstaller removes it all, turns the setting
    off (it was ours) and keeps the user's settings."""
    ensure_not_installed(h)
    set_other_saver_current()
    install(o.old, "/KEEPSAVER")
    expect_installed(o.old, saver_current=False)
    expect_other_saver_current("after an install with /KEEPSAVER")
    check(release_version(o.old) != release_version(o.dist), "the earlier release has this version number")

    install(o.dist)
    expect_installed(o.dist, saver_current=False)
    expect_other_saver_current("after an upgrade")

    install(o.old, "/ALLOWDOWNGRADE", "/KEEPSAVER")
    reg_set(DESKTOP, "SCRNSAVE.EXE", short_path(h, INSTALLED_SCR))
    reg_set(DESKTOP, "ScreenSaveActive", "0")
    install(o.dist)
    uninstaller = expect_installed(o.dist, saver_current=True)

    h.config(**harness.SMALL)
    record = settings_record()
    check(record is not None, "the test host wrote no settings record")
    run_installed_saver(h)

    uninstall(h)
    expect_uninstalled(uninstaller)
    desktop = reg_values(DESKTOP)
    check("SCRNSAVE.EXE" not in desktop,
          "the current screen saver still names the removed file: %r" % (desktop.get("SCRNSAVE.EXE"),))
    check(desktop.get("ScreenSaveActive", ("", ""))[1] == "0", "the screen saver is still turned on")
    check(settings_record() == record, "the uninstaller changed or removed the user's settings record")


def case_keep_saver(h, o):
    """A fresh install with /KEEPSAVER and its uninstall leave another
    current saver as it is."""
    ensure_not_installed(h)
    set_other_saver_current()
    install(o.dist, "/KEEPSAVER")
    uninstaller = expect_installed(o.dist, saver_current=False)
    expect_other_saver_current("after an install with /KEEPSAVER")
    uninstall(h)
    expect_uninstalled(uninstaller)
    expect_other_saver_current("after the uninstall")


def case_signed(h, o):
    """The signed release installs, and what it put on the machine (the
    saver and the uninstaller that NSIS wrote inside the installer's build)
    carries a signature that the test's own certificate verifies."""
    ensure_not_installed(h)
    install(o.signed)
    uninstaller = expect_installed(o.signed, saver_current=True)
    for path in (os.path.join(system32(), "quindle3d.scr"), uninstaller):
        proc = subprocess.run(["osslsigncode", "verify", "-CAfile", o.cert, "-in", path],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        check(proc.returncode == 0, "osslsigncode does not verify the installed %s:\n%s"
              % (os.path.basename(path), proc.stdout))
    uninstall(h)
    expect_uninstalled(uninstaller)


def case_in_use(h, o):
    """A running copy of the saver holds its file: a silent install over it
    does not end in plain success with the old file in place. The new one
    waits beside it for the restart (exit status 3010, the rename
    registered); a restart of the prefix puts it in place."""
    ensure_not_installed(h)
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
    restart(h)
    uninstaller = expect_installed(o.dist, saver_current=True)
    uninstall(h)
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
    ensure_not_installed(h)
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
    uninstall(h)
    expect_uninstalled(uninstaller)


def case_downgrade(h, o):
    """Over a newer installed version a silent install refuses with 1638
    and leaves the newer one as it is, unless /ALLOWDOWNGRADE asks for it.
    The pages say so and offer to stop, the default: a key on the default
    button stops with 1638 too. The same version again is a repair and goes
    ahead."""
    ensure_not_installed(h)
    install(o.dist)
    install(o.old, expect_status=NEWER_INSTALLED)
    expect_installed(o.dist, saver_current=True)

    old_setup = setup_program(o.old)
    caption = "%s %s Setup" % (PRODUCT, release_version(o.old))
    log("install: %s, by its pages" % os.path.basename(old_setup))
    installer = h.spawn(["wine", old_setup], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    title = wait_button(h, caption, "&No")
    text = window_texts(h, title)
    check(any(release_version(o.dist) in t and "newer" in t for t in text),
          "the question does not name the newer installed version: %s" % text)
    press_default(h, title)
    check(windows_status_of(installer) == windows_status(NEWER_INSTALLED),
          "the setup program did not stop with %d at the default answer" % NEWER_INSTALLED)
    expect_installed(o.dist, saver_current=True)

    install(o.old, "/ALLOWDOWNGRADE")
    expect_installed(o.old, saver_current=True)
    install(o.dist)
    install(o.dist)
    uninstaller = expect_installed(o.dist, saver_current=True)
    uninstall(h)
    expect_uninstalled(uninstaller)


def press_default(h, title):
    """A key that answers the message box of that title with its default
    button, the pointer over the box so that the X server gives it the
    keys."""
    ids = h_xdo("search", "--name", "^%s$" % re.escape(title)).split()
    check(ids, "no X window %r" % title)
    h.xdo("mousemove", "--window", ids[-1], 30, 30)
    h.key(title, "Return")


def windows_status_of(proc):
    status = harness.wait_exit(proc, RUN_TIMEOUT)
    check(status is not None, "the program did not end within %.0f s" % RUN_TIMEOUT)
    return status


def window_texts(h, title):
    """The texts of the controls of the window of that title."""
    children = h.host("children", "--title", title, expect_status=None)
    return [v.split("|")[1] for k, v in children.items() if k.isdigit()]


def pending_renames():
    _, text = reg("query", SESSION_MANAGER, "/v", "PendingFileRenameOperations", check_status=False)
    return text


CONCURRENT_ROUNDS = 15


def case_one_at_a_time(h, o):
    """One setup or uninstall at a time. While the uninstaller's pages are
    open, a silent install ends at once with 1618 and the setup's pages
    say that another one runs, ending with 1618 too. While the setup's
    pages are open, the entry's quiet uninstall ends with 1618 and removes
    nothing (nor leaves its temporary copy). Then two silent
    installs started together, round after round: one ends with 0, the
    other with 0 (it came after) or 1618, and nothing is left for a restart
    (no quindle3d.new, no pending rename) although no saver runs. The
    other may also end with 2 before it has done anything: its temporary
    folder and the first one's made in the same moment (see the README)."""
    ensure_not_installed(h)
    install(o.dist)
    uninstaller = uninstaller_in_place(h)
    uncaption = "%s %s Uninstall" % (PRODUCT, release_version(o.dist))
    log("uninstall: by its pages, left open")
    pages = h.spawn(["wine"] + uninstaller, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_button(h, uncaption, "&Uninstall")
    install(o.dist, expect_status=ALREADY_RUNNING)
    caption = "%s %s Setup" % (PRODUCT, release_version(o.dist))
    installer = h.spawn(["wine", setup_program(o.dist)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    title = wait_button(h, caption, "OK")
    text = window_texts(h, title)
    check(any("Another setup or uninstall" in t for t in text), "the second setup does not say why: %s" % text)
    press(h, caption, "OK")
    check(windows_status_of(installer) == windows_status(ALREADY_RUNNING),
          "the second setup did not end with %d" % ALREADY_RUNNING)
    press(h, uncaption, "Cancel")
    windows_status_of(pages)
    expect_installed(o.dist, saver_current=True)

    log("install: by its pages, left open on the first one")
    installer = h.spawn(["wine", setup_program(o.dist)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_button(h, caption, "&Next >")
    uninstall(h, expect_status=ALREADY_RUNNING)
    expect_installed(o.dist, saver_current=True)
    press(h, caption, "Cancel")
    press(h, caption, "&Yes")
    windows_status_of(installer)

    setup = setup_program(o.dist)
    turned_away = lost_folder = 0
    for i in range(CONCURRENT_ROUNDS):
        runs = [h.spawn(["wine", setup, "/S"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                for _ in range(2)]
        statuses = sorted(windows_status_of(run) for run in runs)
        check(statuses in ([0, 0], [0, windows_status(ALREADY_RUNNING)], [0, FAILED]),
              "round %d: two silent installs ended with %s" % (i, statuses))
        turned_away += statuses[1] == windows_status(ALREADY_RUNNING)
        lost_folder += statuses[1] == FAILED
        check(not os.path.exists(os.path.join(system32(), "quindle3d.new")), "round %d left quindle3d.new" % i)
        check("quindle3d" not in pending_renames(), "round %d left a rename for the restart" % i)
    log("%d of %d rounds turned the second install away, %d lost its temporary folder"
        % (turned_away, CONCURRENT_ROUNDS, lost_folder))
    uninstaller = expect_installed(o.dist, saver_current=True)
    uninstall(h)
    expect_uninstalled(uninstaller)


# The current saver as Windows may write it: (what, the value's type, the
# value, or None for the installed file's short form).
SAVER_FORMS = [
    ("as the setup writes it", "REG_SZ", INSTALLED_SCR),
    ("in capitals", "REG_SZ", INSTALLED_SCR.upper()),
    ("with %SystemRoot%", "REG_SZ", r"%SystemRoot%\system32\quindle3d.scr"),
    ("with %SystemRoot%, expandable", "REG_EXPAND_SZ", r"%SystemRoot%\System32\quindle3d.scr"),
    ("in its short form", "REG_SZ", None),
]


def case_saver_forms(h, o):
    """The uninstaller recognises this saver as the current one in every
    form Windows writes and turns the screen saver off; another saver in
    its short form stays."""
    for what, kind, value in SAVER_FORMS:
        log("the current saver %s" % what)
        ensure_not_installed(h)
        install(o.dist, "/KEEPSAVER")
        reg_set(DESKTOP, "SCRNSAVE.EXE", value or short_path(h, INSTALLED_SCR), kind)
        reg_set(DESKTOP, "ScreenSaveActive", "1")
        uninstaller = expect_installed(o.dist, saver_current=False)
        uninstall(h)
        expect_uninstalled(uninstaller)
        desktop = reg_values(DESKTOP)
        check("SCRNSAVE.EXE" not in desktop, "the saver %s (%s) is still the current one after the uninstall: %r"
              % (what, kind, desktop.get("SCRNSAVE.EXE")))
        check(desktop.get("ScreenSaveActive", ("", ""))[1] == "0", "the screen saver %s is still on" % what)

    other = os.path.join(system32(), "otherlongname.scr")
    with open(other, "wb") as f:
        f.write(b"MZ")
    try:
        install(o.dist, "/KEEPSAVER")
        other_short = short_path(h, r"C:\windows\system32\otherlongname.scr")
        reg_set(DESKTOP, "SCRNSAVE.EXE", other_short)
        reg_set(DESKTOP, "ScreenSaveActive", "1")
        uninstaller = expect_installed(o.dist, saver_current=False)
        uninstall(h)
        expect_uninstalled(uninstaller)
        desktop = reg_values(DESKTOP)
        check(desktop.get("SCRNSAVE.EXE", ("", ""))[1] == other_short and
              desktop.get("ScreenSaveActive", ("", ""))[1] == "1",
              "another saver in its short form was taken for this one: %r" % desktop)
    finally:
        os.remove(other)


def hold_saver_file(h):
    """A running copy of the installed saver, as the settings window's
    preview runs it: it holds the file."""
    proc, lines = h.host_watch("run", "--parent", "152x112", "--timeout", 120000,
                               r"C:\windows\system32\quindle3d.scr", "/p", "{parent}")
    lines.wait_for("child_hwnd")
    return lines


def restart(h):
    """Windows restarted: the prefix's pending renames are carried out."""
    h.cleanup()
    log("restart: wineboot -r")
    subprocess.run(["wineboot", "-r"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT, check=True)
    subprocess.run(["wineserver", "-w"], timeout=RUN_TIMEOUT)
    h.keep_alive()


def restart_and_expect_gone(h, uninstaller):
    restart(h)
    expect_uninstalled(uninstaller)


def expect_removed_at_restart(uninstaller, in_place=False):
    """The uninstall is done but for the saver's file, which waits for the
    restart; the setting was ours and is off; the uninstaller and its
    folder are gone already (an uninstaller run in place by hand cannot
    remove its own file: it goes here)."""
    check(os.path.exists(os.path.join(system32(), "quindle3d.scr")), "the file in use is gone already")
    check(our_pending() == [(PENDING_SCR, "")],
          "the pending operations of ours are %r, not the removal of the file in use" % our_pending())
    check(entries_named(PRODUCT) == 0, "an uninstall entry is still there")
    check("SCRNSAVE.EXE" not in reg_values(DESKTOP), "the current screen saver still names the file")
    if in_place:
        os.remove(uninstaller)
        os.rmdir(os.path.dirname(uninstaller))
    check(not os.path.exists(uninstaller), "the uninstaller is still there")
    check(not os.path.exists(os.path.dirname(uninstaller)), "the install folder is still there")


def case_uninstall_in_use(h, o):
    """Uninstalling while a running copy of the saver holds its file: the
    entry's quiet-uninstall command ends with 3010 (restart required) once
    all but that file is gone, the uninstaller and its folder too; the file
    goes at the restart. By the pages (run in place), the confirm page names the saver's file (not the uninstaller's folder), the
    uninstaller says that the file goes when Windows restarts, and ends
    with 3010 too."""
    ensure_not_installed(h)
    install(o.dist)
    uninstaller = expect_installed(o.dist, saver_current=True)
    lines = hold_saver_file(h)
    uninstall(h, expect_status=REBOOT_REQUIRED)
    expect_removed_at_restart(uninstaller)
    h.host("end-savers")
    lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT)
    restart_and_expect_gone(h, uninstaller)

    install(o.dist)
    uninstaller = expect_installed(o.dist, saver_current=True)
    lines = hold_saver_file(h)
    caption = "%s %s Uninstall" % (PRODUCT, release_version(o.dist))
    pages = h.spawn(["wine"] + uninstaller_in_place(h), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    title = wait_button(h, caption, "&Uninstall")
    texts = [t.lower() for t in window_texts(h, title)]
    check(INSTALLED_SCR.lower() in texts and "removing:" in texts,
          "the confirm page does not name the saver's file: %s" % texts)
    press(h, caption, "&Uninstall")
    title = wait_button(h, caption, "OK")
    text = window_texts(h, title)
    check(any("removed when Windows restarts" in t for t in text), "the uninstaller does not say so: %s" % text)
    press(h, caption, "OK")
    press(h, caption, "&Close")
    check(windows_status_of(pages) == windows_status(REBOOT_REQUIRED),
          "the uninstaller's pages did not end with %d" % REBOOT_REQUIRED)
    expect_removed_at_restart(uninstaller, in_place=True)
    h.host("end-savers")
    lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT)
    restart_and_expect_gone(h, uninstaller)


# What waits for the restart, as Windows writes it: the file's NT path.
PENDING_SCR = r"\??\C:\windows\system32\quindle3d.scr"
PENDING_NEW = r"\??\C:\windows\system32\quindle3d.new"
# Another program's operations for the restart, which ours must leave as
# they are: a replacement and a removal (files in the prefix's
# C:\windows\temp).
FOREIGN_PENDING = [(r"\??\C:\windows\temp\other.new", r"!\??\C:\windows\temp\other.dat"),
                   (r"\??\C:\windows\temp\gone.tmp", "")]


def pending_pairs():
    """PendingFileRenameOperations as (source, destination) pairs, in order
    ("" for a removal, "!" first for a replacement). reg.exe shows the
    strings of a REG_MULTI_SZ separated by \\0."""
    m = re.search(r"REG_MULTI_SZ    (.*)$", pending_renames(), re.M)
    if not m:
        return []
    items = m.group(1).rstrip("\r").split("\\0")
    return list(zip(items[0::2], items[1::2]))


def our_pending():
    return [p for p in pending_pairs() if "quindle3d" in (p[0] + p[1]).lower()]


def temp_path(name):
    return os.path.join(os.environ["WINEPREFIX"], "drive_c", "windows", "temp", name)


def put_foreign_pending():
    """Another program's replacement and removal wait for the restart. reg.exe
    cannot write the empty string of a removal; regedit can (Wine's
    regedit reads a hex(7) value's bytes as ANSI text)."""
    os.makedirs(temp_path(""), exist_ok=True)
    for name, data in (("other.new", b"the other program's new file"), ("other.dat", b"its old file"),
                       ("gone.tmp", b"to be removed")):
        with open(temp_path(name), "wb") as f:
            f.write(data)
    strings = [s for pair in FOREIGN_PENDING for s in pair]
    data = ("".join(s + "\0" for s in strings) + "\0").encode("latin-1")
    path = temp_path("pending.reg")
    with open(path, "w", newline="") as f:
        f.write("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\%s]\r\n\"PendingFileRenameOperations\"=hex(7):%s\r\n"
                % (SESSION_MANAGER[len("HKLM\\"):], ",".join("%02x" % b for b in data)))
    check(run_windows(["regedit", "/S", r"C:\windows\temp\pending.reg"]) == 0, "regedit did not import")
    os.remove(path)
    check(pending_pairs() == FOREIGN_PENDING, "the other program's operations read back as %r" % pending_pairs())


def expect_foreign_pending(when):
    others = [p for p in pending_pairs() if p not in our_pending()]
    check(others == FOREIGN_PENDING, "%s the other program's operations are %r, not %r" % (when, others, FOREIGN_PENDING))


def expect_foreign_done():
    with open(temp_path("other.dat"), "rb") as f:
        check(f.read() == b"the other program's new file", "the other program's replacement was not carried out")
    check(not os.path.exists(temp_path("other.new")) and not os.path.exists(temp_path("gone.tmp")),
          "the other program's operations at the restart were not all carried out")
    os.remove(temp_path("other.dat"))


def case_upgrade_over_pending(h, o):
    """An older release installed; this one installed while a running copy
    of the saver holds the file (3010: quindle3d.new waits for the restart);
    the saver ended; a newer one installed (0, the file written in place);
    Windows restarted: the file is the newer release's, as the entry says.
    The newer setup takes back what the earlier one left for the restart,
    and leaves another program's operations for the restart as they were,
    in their order: they are carried out."""
    ensure_not_installed(h)
    put_foreign_pending()
    install(o.old)
    lines = hold_saver_file(h)
    install(o.dist, expect_status=REBOOT_REQUIRED)
    check(os.path.isfile(os.path.join(system32(), "quindle3d.new")), "no new saver waits for the restart")
    check(our_pending() == [(PENDING_NEW, "!" + PENDING_SCR)], "the replacement at the restart is %r" % our_pending())
    expect_foreign_pending("after the install over the running saver")
    h.host("end-savers")
    lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT)

    install(o.new)
    check(our_pending() == [], "the newer install left operations of ours for the restart: %r" % our_pending())
    expect_foreign_pending("after the newer install")
    expect_installed(o.new, saver_current=True)
    restart(h)
    uninstaller = expect_installed(o.new, saver_current=True)
    expect_foreign_done()
    uninstall(h)
    expect_uninstalled(uninstaller)


def case_uninstall_over_pending(h, o):
    """An uninstall after an install that left a replacement for the
    restart (a running copy held the file): nothing of the saver comes back
    at the restart, and nothing of ours but the removal of a file still in
    use waits for it. Once with the saver ended before the uninstall (0),
    once with it still running (3010)."""
    for still_running in (False, True):
        log("the saver %s during the uninstall" % ("still runs" if still_running else "has ended"))
        ensure_not_installed(h)
        install(o.old)
        lines = hold_saver_file(h)
        install(o.dist, expect_status=REBOOT_REQUIRED)
        entry = reg_values(ENTRY)
        uninstaller = harness.linux_path(entry["InstallLocation"][1] + r"\uninstall.exe")
        if still_running:
            uninstall(h, expect_status=REBOOT_REQUIRED)
            expect_removed_at_restart(uninstaller)
        else:
            h.host("end-savers")
            lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT)
            uninstall(h)
            check(our_pending() == [], "operations of ours wait for the restart: %r" % our_pending())
            expect_uninstalled(uninstaller)
        check(not os.path.exists(os.path.join(system32(), "quindle3d.new")), "quindle3d.new is left")
        if still_running:
            h.host("end-savers")
            lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT)
        restart_and_expect_gone(h, uninstaller)


def case_in_use_restart_later(h, o):
    """The setup program run by a user while a running copy holds the file,
    who has it replaced at the restart (Cancel on the question): the last
    page asks for the restart with "later" chosen, so that Finish does not
    restart Windows; Finish ends the setup with 3010."""
    ensure_not_installed(h)
    install(o.old)
    lines = hold_saver_file(h)
    caption = "%s %s Setup" % (PRODUCT, release_version(o.dist))
    installer = h.spawn(["wine", setup_program(o.dist)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    press(h, caption, "&Next >")
    press(h, caption, "&Install")
    # The question's Cancel (the page has one of its own).
    question = wait_button(h, caption, "&Retry")
    check(h.host("press", "--title", question, "Cancel", expect_status=None)["found"] == "1",
          "no Cancel on the question %r" % question)
    title = wait_button(h, caption, "OK")
    check(any("replaces it when Windows restarts" in t for t in window_texts(h, title)),
          "the setup does not say that the file is replaced at the restart")
    press(h, caption, "OK")
    title = wait_button(h, caption, "&Finish")
    children = h.host("children", "--title", title, expect_status=None)
    radios = {v.split("|")[1]: children.get(k + "_check") for k, v in children.items()
              if k.isdigit() and v.startswith("Button|") and ("reboot" in v.lower() or "restart" in v.lower())}
    log("the last page's choices: %r" % radios)
    now = [t for t in radios if "now" in t.lower()]
    later = [t for t in radios if "later" in t.lower()]
    check(len(now) == 1 and len(later) == 1, "the last page does not offer to restart now or later: %r" % radios)
    check(radios[later[0]] == "1" and radios[now[0]] == "0",
          "the last page has %r chosen, not %r" % ([t for t, c in radios.items() if c == "1"], later[0]))
    press(h, caption, "&Finish")
    check(windows_status_of(installer) == windows_status(REBOOT_REQUIRED),
          "the setup's pages did not end with %d" % REBOOT_REQUIRED)
    h.host("end-savers")
    lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT)
    restart(h)
    uninstaller = expect_installed(o.dist, saver_current=True)
    uninstall(h)
    expect_uninstalled(uninstaller)


def case_command_line(h, o):
    """/? shows the options and the exit codes and installs nothing, for
    the setup and the uninstaller. /D= names the uninstaller's folder (the
    saver goes into System32 all the same); an upgrade without it keeps
    that folder; the uninstaller removes it."""
    ensure_not_installed(h)
    caption = "%s %s Setup" % (PRODUCT, release_version(o.dist))
    installer = h.spawn(["wine", setup_program(o.dist), "/?"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    title = wait_button(h, caption, "OK")
    text = " ".join(window_texts(h, title))
    for option in ("/S", "/KEEPSAVER", "/ALLOWDOWNGRADE", "/D=", "3010", "1618", "1638"):
        check(option in text, "the setup's usage does not name %s: %r" % (option, text))
    press(h, caption, "OK")
    check(windows_status_of(installer) == 0, "the setup's /? did not end with 0")
    check(reg_values(ENTRY) is None, "the setup's /? installed")

    # Without spaces: /D= is read unquoted, and Wine would quote it.
    folder = r"C:\Tools\Quindle3D"
    install(o.dist, "/D=" + folder)
    expect_installed(o.dist, saver_current=True, folder=folder)
    install(o.dist)
    uninstaller = expect_installed(o.dist, saver_current=True, folder=folder)
    check(not os.path.exists(harness.linux_path(r"C:\Program Files" + "\\" + PRODUCT)),
          "an uninstaller went into Program Files as well")

    uncaption = "%s %s Uninstall" % (PRODUCT, release_version(o.dist))
    pages = h.spawn(["wine"] + uninstaller_in_place(h, "/?"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    title = wait_button(h, uncaption, "OK")
    text = " ".join(window_texts(h, title))
    check("/S" in text and "3010" in text, "the uninstaller's usage does not name /S and 3010: %r" % text)
    press(h, uncaption, "OK")
    check(windows_status_of(pages) == 0, "the uninstaller's /? did not end with 0")
    check(reg_values(ENTRY) is not None, "the uninstaller's /? uninstalled")

    # The entry's UninstallString, as Settings > Apps runs it: NSIS's own
    # start hands over to a copy of its own and ends at once; the copy's
    # pages remove it all.
    program, rest = entry_command("UninstallString")
    check(rest == "", "the uninstall command has arguments: %r" % rest)
    log("uninstall: the entry's UninstallString, by its pages")
    first = h.spawn(["wine", program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    press(h, uncaption, "&Uninstall")
    press(h, uncaption, "&Close")
    windows_status_of(first)
    deadline = time.monotonic() + RUN_TIMEOUT
    while reg_values(ENTRY) is not None or os.path.exists(uninstaller):
        check(time.monotonic() < deadline, "the uninstall by its pages did not end within %d s" % RUN_TIMEOUT)
        time.sleep(0.5)
    expect_uninstalled(uninstaller)


CASES = {
    "upgrade": case_upgrade,
    "downgrade": case_downgrade,
    "one_at_a_time": case_one_at_a_time,
    "saver_forms": case_saver_forms,
    "uninstall_in_use": case_uninstall_in_use,
    "upgrade_over_pending": case_upgrade_over_pending,
    "uninstall_over_pending": case_uninstall_over_pending,
    "in_use_restart_later": case_in_use_restart_later,
    "command_line": case_command_line,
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
    o.new = os.path.join(o.releases, "dist-new")
    o.signed = os.path.join(o.releases, "dist-signed")
    o.cert = os.path.join(o.releases, "cert.pem")
    host = o.host64 if is_64bit_prefix() else o.host32
    h = harness.Harness(None, host)
    log("%s prefix" % ("64-bit" if is_64bit_prefix() else "32-bit"))
    return harness.run_in_harness(h, o.case, lambda: CASES[o.case](h, o))


if __name__ == "__main__":
    sys.exit(main())
