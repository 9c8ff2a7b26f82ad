#!/usr/bin/env python3
"""End-to-end tests of the real quindle3d.scr under Wine on an X display.

Run inside tools/wine-session (it provides WINEPREFIX and DISPLAY), one case
per invocation:

    e2e.py --scr PATH/quindle3d.scr --host PATH/quindle-test-host.exe CASE
    e2e.py --list        the cases, separated by semicolons

The saver is started the way the system's screen-saver host starts it
(`wine quindle3d.scr /s`, or through the test host's CreateProcess for /p),
driven with real X input (xdotool) and looked at through screenshots of the
X root window (ImageMagick's import) and through the test host, which asks
the system from inside Wine (screen-saver-running flag, cursor, foreground
window, wallpaper, windows and the stored settings record).

Every case leaves no saver running: whatever it started is killed when it
ends, and it then waits until the saver's instance mutex is free.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from harness import (CS_PARENTDC, EXIT_ANOTHER_COPY, EXIT_TIMEOUT, Failure, Image, NotLaunched,
                     PATTERN_TITLE, PREVIEW_CLASS, SAVER_CAPTION, SETUP_CAPTION, SMALL, START_TIMEOUT, Skip,
                     TINY, WS_CHILD, WS_CLIPCHILDREN, WS_CLIPSIBLINGS, WS_DISABLED, WS_EX_TOOLWINDOW,
                     WS_EX_TOPMOST, WS_VISIBLE, check, count_drawn, count_equal, expect_no_taskbar_button,
                     expect_stopped_by, linux_path, log, move_mouse, pattern_color, read_bmp,
                     run_case_from_command_line, start_fullscreen, still_running, wait_still, windows_path)


# ---- full-screen saver --------------------------------------------------------------


def expect_system_restored(h):
    state = h.host("state")
    check(state["screensaver_running"] == "0", "the screen-saver-running flag is still set")
    check(state["cursor_showing"] == "1", "the mouse cursor is still hidden")
    check(state["foreground_title"] == PATTERN_TITLE,
          "the foreground went to %r, not back to the window that had it (%r)"
          % (state["foreground_title"], PATTERN_TITLE))


# Inputs that end the saver; each row is one run.
STOPPING_INPUTS = [
    ("a key", ("key", "space")),
    ("a system key (Alt+F4)", ("key", "alt+F4")),
    ("the left button", ("click", 1)),
    ("the right button", ("click", 3)),
]


def case_fullscreen_input(h):
    h.config(**SMALL)
    desktop = h.show_pattern()
    for what, action in STOPPING_INPUTS:
        log("-- stop by %s" % what)
        h.park_mouse()
        proc = start_fullscreen(h, desktop)
        state = h.host("state")
        check(state["screensaver_running"] == "1", "the screen-saver-running flag is not set while it runs")
        check(state["cursor_showing"] == "0", "the mouse cursor shows while the saver runs")
        h.xdo("click", 4)  # a turn of the wheel alone does not stop it
        check(still_running(h, proc), "a turn of the mouse wheel ended the saver")
        if action[0] == "key":
            h.key(SAVER_CAPTION, action[1])
        else:
            h.xdo(*action)
        expect_stopped_by(proc, what)
        expect_system_restored(h)


def case_fullscreen_flag_before_mutex(h):
    """The screen-saver-running flag is off before the instance mutex goes: a
    full-screen copy started the moment the mutex is free must not have its
    flag cleared by the copy that is ending. A few ends in a row, since the
    watcher reads the flag the moment it finds the mutex gone."""
    h.config(**SMALL)
    desktop = h.show_pattern()
    for turn in range(3):
        log("-- end %d" % (turn + 1))
        h.park_mouse()
        proc = start_fullscreen(h, desktop)
        watcher, lines = h.host_watch("watch-mutex")
        lines.wait_for("mutex_seen")
        h.key(SAVER_CAPTION, "space")
        expect_stopped_by(proc, "a key")
        check(lines.wait_for("running_at_release") == "0",
              "the instance mutex was free while the screen-saver-running flag was still set")
        watcher.wait(timeout=EXIT_TIMEOUT)


X11_DRIVER_KEY = r"HKCU\Software\Wine\X11 Driver"


def windows_managed(h):
    """The prefix's Managed setting of Wine's X11 driver: "Y", "N" or None
    (not set: Wine's default, managed)."""
    out = subprocess.run(["wine", "reg", "query", X11_DRIVER_KEY, "/v", "Managed"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    m = re.search(r"Managed\s+REG_SZ\s+(\S+)", out)
    return m.group(1) if m else None


def set_windows_managed(h, value):
    """Sets the Managed setting ("Y", "N", or None to remove it) for the
    programs started from now on. With Wine's windows managed and no window
    manager on the display, a shown window that is hidden or destroyed takes
    about 2 s to go (Wine waits for the manager); the Windows suite turns
    that off for the whole prefix (tests/classlib)."""
    if value is None:
        subprocess.run(["wine", "reg", "delete", X11_DRIVER_KEY, "/v", "Managed", "/f"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    else:
        subprocess.run(["wine", "reg", "add", X11_DRIVER_KEY, "/v", "Managed", "/d", value, "/f"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    h.restart_wine()


def case_fullscreen_start_right_after_stop(h):
    """A full-screen copy started the moment the one before has stopped (its
    screen-saver-running flag clear) runs, and is not turned away as a
    second copy: the instance mutex went with the flag, not after the
    windows, which under Wine without a window manager take about 2 s to go
    (the case runs with Wine's windows managed, as they are by default, so
    that they do). Each copy is stopped in turn, and the next started then."""
    was = windows_managed(h)
    set_windows_managed(h, "Y")
    try:
        start_right_after_stop(h)
    finally:
        set_windows_managed(h, was)


def start_right_after_stop(h):
    h.config(**SMALL)
    desktop = h.show_pattern()
    h.park_mouse()
    first = start_fullscreen(h, desktop)

    def first_ended():
        expect_stopped_by(first, "a key")

    ended = first_ended
    for turn in range(3):
        log("-- stop %d, and a copy started right after it" % (turn + 1))
        _, lines = h.host_watch("run", "--after-stop", 1, "--timeout", 60000, h.scr, "/s")
        lines.wait_for("first_running")
        h.key(SAVER_CAPTION, "space")
        ended()
        lines.wait_for("started")
        try:
            lines.wait_for("window")
        except Failure:
            raise Failure("a copy started right after the one before had stopped ended with %s instead of running"
                          % lines.values.get("exit", "no exit code"))
        h.wait_drawn("black", desktop)

        def next_ended(lines=lines):
            code = lines.wait_for("exit", timeout=EXIT_TIMEOUT + 5)
            check(code == "0", "after a key the saver ended with %s, not 0" % code)

        ended = next_ended
    h.key(SAVER_CAPTION, "space")
    ended()
    expect_system_restored(h)


def case_fullscreen_mouse_moves(h):
    h.config(**SMALL)
    desktop = h.show_pattern()
    h.park_mouse()
    proc = start_fullscreen(h, desktop)
    # The system also sends the window a mouse-move message when it appears
    # under the pointer; the pointer has not moved, so that one is no
    # movement and must not count.
    move_mouse(h, 5, 0)
    check(still_running(h, proc), "the saver ended within its first five mouse moves")
    move_mouse(h, 1, 5)
    expect_stopped_by(proc, "the sixth mouse move")
    expect_system_restored(h)


def case_fullscreen_ignore_mouse(h):
    h.config(IgnoreMouse=1, **SMALL)
    desktop = h.show_pattern()
    h.park_mouse()
    proc = start_fullscreen(h, desktop)
    move_mouse(h, 12, 0)
    check(still_running(h, proc), "with IgnoreMouse set, moving the mouse ended the saver")
    h.xdo("click", 1)
    expect_stopped_by(proc, "a click with IgnoreMouse set")
    expect_system_restored(h)


def case_fullscreen_backdrop_desktop(h):
    # ClearScreen off: the structure grows over the frozen desktop, so away
    # from the structure the screen keeps the desktop's pixels exactly.
    h.config(ClearScreen=0, **SMALL)
    desktop = h.show_pattern()
    h.park_mouse()
    proc = start_fullscreen(h, desktop, backdrop="desktop")
    # Judged on the held picture: the first moments after the window maps
    # can still show the old screen, and a picture taken at a fixed time
    # after the start may fall into the wipe when the machine is busy.
    shot = wait_still(h)
    same, total = count_equal(shot, desktop)
    check(same > total * 0.5, "only %d of %d sampled pixels still show the desktop" % (same, total))
    check(count_drawn(shot, desktop) >= 40, "no structure over the desktop")
    for x, y in [(2, 2), (shot.width - 3, 2), (2, shot.height - 3), (shot.width - 3, shot.height - 3)]:
        check(shot.pixel(x, y) == desktop.pixel(x, y),
              "at %d,%d the screen shows %s, the desktop had %s"
              % (x, y, shot.pixel(x, y), desktop.pixel(x, y)))
    h.key(SAVER_CAPTION, "Escape")
    expect_stopped_by(proc, "a key")
    expect_system_restored(h)


def run_until_wallpaper(h, scr):
    """Runs the full-screen saver of file scr with SaveWallpaper on until it
    has set the wallpaper, ends it with a key and returns the setting and the
    screen's size."""
    h.config(SaveWallpaper=1, **TINY)
    desktop = h.show_pattern()
    h.park_mouse()
    h.scr, own = scr, h.scr
    try:
        proc = start_fullscreen(h, desktop)
    finally:
        h.scr = own
    # A 3x3x3 box is complete within a second or two; the picture is saved
    # before the five-second hold.
    deadline = time.monotonic() + START_TIMEOUT
    wallpaper = ""
    while not wallpaper:
        check(proc.poll() is None, "the saver ended (exit %s) before saving" % proc.returncode)
        check(time.monotonic() < deadline, "no wallpaper was set within %.0f s" % START_TIMEOUT)
        time.sleep(0.5)
        wallpaper = h.host("state")["wallpaper"]
    h.key(SAVER_CAPTION, "space")
    expect_stopped_by(proc, "a key")
    log("wallpaper: %s" % wallpaper)
    return wallpaper, desktop


def expect_saved_picture(path, desktop):
    check(os.path.exists(path), "the wallpaper file %s does not exist" % path)
    width, height, bits, any_colour = read_bmp(path)
    check((width, height) == (desktop.width, desktop.height),
          "the saved picture is %dx%d, the screen %dx%d" % (width, height, desktop.width, desktop.height))
    check(any_colour or bits not in (24, 32), "the saved picture is all black: no structure in it")


def remove(path):
    if os.path.exists(path):
        os.remove(path)


def case_save_wallpaper(h):
    # The picture goes beside the program when that folder can be written,
    # and then nothing else is written: no folder of the user's is made.
    beside_exe = os.path.join(os.path.dirname(os.path.abspath(h.scr)), "quindle3d.bmp")
    user_folder = linux_path(h.host("state")["local_app_data"] + "\\Quindle 3D Screen Saver")
    remove(beside_exe)
    shutil.rmtree(user_folder, ignore_errors=True)
    try:
        wallpaper, desktop = run_until_wallpaper(h, h.scr)
        check(wallpaper.lower() == windows_path(beside_exe).lower(),
              "the program's folder is writable, yet the wallpaper is %s" % wallpaper)
        expect_saved_picture(beside_exe, desktop)
        check(not os.path.exists(user_folder),
              "the saver made %s although the program's folder took the picture" % user_folder)
    finally:
        remove(beside_exe)


def case_save_wallpaper_unwritable_folder(h):
    # A program folder that cannot be written (as under Program Files): the
    # picture goes to the user's local application data instead, and the
    # saver carries on as after any other run.
    folder = tempfile.mkdtemp(prefix="e2e-readonly-", dir=os.getcwd())
    scr = os.path.join(folder, "quindle3d.scr")
    shutil.copy(h.scr, scr)
    immutable = False
    try:
        os.chmod(folder, 0o555)
        if os.geteuid() == 0:  # permissions do not stop root; the immutable flag does
            immutable = subprocess.run(["chattr", "+i", folder], stderr=subprocess.DEVNULL).returncode == 0
        try:
            open(os.path.join(folder, "probe"), "w").close()
            raise Skip("cannot make a folder unwritable here")
        except OSError:
            pass
        app_data = h.host("state")["local_app_data"]
        check(app_data != "", "LOCALAPPDATA is not set in the prefix")
        expected = app_data + "\\Quindle 3D Screen Saver\\quindle3d.bmp"
        remove(linux_path(expected))
        wallpaper, desktop = run_until_wallpaper(h, scr)
        check(wallpaper.lower() == expected.lower(),
              "with the program's folder unwritable the wallpaper is %r, not %r" % (wallpaper, expected))
        check(not os.path.exists(os.path.join(folder, "quindle3d.bmp")), "a picture appeared in the unwritable folder")
        expect_saved_picture(linux_path(wallpaper), desktop)
    finally:
        if immutable:
            subprocess.run(["chattr", "-i", folder])
        os.chmod(folder, 0o755)
        shutil.rmtree(folder, ignore_errors=True)


def row(image, y):
    return image.rgb[3 * y * image.width:3 * (y + 1) * image.width]


def interlaced_rows(frame, held, backdrop):
    """Rows of the held structure that frame shows wiped back to the backdrop
    while a neighbouring row still shows the structure: the wipe's comb."""
    count = 0
    for y in range(1, held.height - 1):
        if row(held, y) == row(backdrop, y) or row(frame, y) != row(backdrop, y):
            continue
        if any(row(held, n) != row(backdrop, n) and row(frame, n) == row(held, n) for n in (y - 1, y + 1)):
            count += 1
    return count


# (ClearScreen, what the wipe uncovers)
WIPES = [(1, "black"), (0, "the desktop")]


def case_wipe(h):
    # After the five-second hold the picture is removed row by row, even rows
    # from the top and odd rows from the bottom: while that runs the screen
    # shows a comb of wiped and unwiped rows.
    desktop = h.show_pattern()
    black = Image(desktop.width, desktop.height, bytes(len(desktop.rgb)))
    for clear, uncovers in WIPES:
        log("-- wipe to %s" % uncovers)
        h.config(ClearScreen=clear, **TINY)
        h.park_mouse()
        proc = start_fullscreen(h, desktop, backdrop="black" if clear else "desktop")
        held = wait_still(h)
        backdrop = black if clear else desktop
        deadline = time.monotonic() + 12.0  # the hold, the wipe and some
        best = 0
        while best < 8 and time.monotonic() < deadline:
            best = max(best, interlaced_rows(Image.grab(), held, backdrop))
        check(best >= 8, "no interlaced wipe to %s was seen after the hold (best %d rows)" % (uncovers, best))
        h.key(SAVER_CAPTION, "space")
        expect_stopped_by(proc, "a key")


def case_fixed_seed(h):
    # $QUINDLE3D_SEED makes the saver grow the same structures every time
    # (the benchmarks compare hosts on them): two runs of one seed hold the
    # same picture, a run of another seed a different one; without it each
    # run is new (the time of day).
    desktop = h.show_pattern()
    h.config(ClearScreen=1, **SMALL)
    held = {}
    try:
        for run, seed in enumerate(("7", "7", "8")):
            os.environ["QUINDLE3D_SEED"] = seed
            h.park_mouse()
            proc = start_fullscreen(h, desktop)
            held[run] = wait_still(h)
            h.key(SAVER_CAPTION, "space")
            expect_stopped_by(proc, "a key")
    finally:
        os.environ.pop("QUINDLE3D_SEED", None)
    check(held[0].rgb == held[1].rgb, "two runs of seed 7 held different pictures")
    check(held[0].rgb != held[2].rgb, "seeds 7 and 8 held the same picture")


def case_fullscreen_close_during_build(h):
    # A close request from outside (Task Manager's "End task", the taskbar's
    # "Close window") while a structure grows that would take minutes: the
    # saver ends after its current node, with exit code 0, the system state
    # given back.
    h.config(XCount=30, YCount=30, ZCount=30, GridType=1, DetailLevel=40)
    desktop = h.show_pattern()
    h.park_mouse()
    proc = start_fullscreen(h, desktop)
    h.host("close", "--title", SAVER_CAPTION)
    expect_stopped_by(proc, "a close request during a build")
    expect_system_restored(h)


def case_preview_without_handle(h):
    # /p with no handle is not a preview: it runs full screen.
    h.config(**SMALL)
    desktop = h.show_pattern()
    h.park_mouse()
    proc = start_fullscreen(h, desktop, args=("/p",))
    h.key(SAVER_CAPTION, "space")
    expect_stopped_by(proc, "a key")
    expect_system_restored(h)


# ---- preview ------------------------------------------------------------------------

def case_preview(h):
    # The system's settings dialog gives the saver one of its own windows, a
    # little monitor; the saver puts a child window in it and ends when the
    # window goes away.
    h.config(**SMALL)
    width, height = 152, 112
    proc, lines = h.host_watch("run", "--parent", "%dx%d" % (width, height), "--destroy-after", 2500,
                               "--timeout", 60000, h.scr, "/p", "{parent}")
    check(lines.wait_for("child_class") == PREVIEW_CLASS,
          "the preview window's class is %r" % lines.values["child_class"])
    check(lines.wait_for("child_title") == "Saver", "the preview window's title is %r" % lines.values["child_title"])
    style = int(lines.wait_for("child_style"), 16)
    for bit, name in [(WS_CHILD, "WS_CHILD"), (WS_VISIBLE, "WS_VISIBLE"), (WS_DISABLED, "WS_DISABLED"),
                      (WS_CLIPSIBLINGS, "WS_CLIPSIBLINGS"), (WS_CLIPCHILDREN, "WS_CLIPCHILDREN")]:
        check(style & bit, "the preview window lacks %s (style 0x%08X)" % (name, style))
    # An OpenGL window's class must not share its parent's device context.
    class_style = int(lines.wait_for("child_class_style"), 16)
    check(not class_style & CS_PARENTDC, "the preview's class has CS_PARENTDC (0x%08X)" % class_style)
    # The preview sits at the parent's client origin and takes the size of
    # the parent's whole window rectangle, frame included.
    parent_rect = [int(v) for v in lines.wait_for("parent_rect").split(",")]
    parent_client = [int(v) for v in lines.wait_for("parent_client").split(",")]
    child_rect = [int(v) for v in lines.wait_for("child_rect").split(",")]
    check(parent_client[2:] != parent_rect[2:], "the test monitor has no frame")
    check(child_rect == parent_client[:2] + parent_rect[2:],
          "the preview window is at %s; expected the parent's client origin %s and its window size %s"
          % (child_rect, parent_client[:2], parent_rect[2:]))
    lines.wait_for("destroyed")
    code = lines.wait_for("exit", timeout=EXIT_TIMEOUT + 5)
    check(code == "0", "after its window was destroyed the preview ended with %s, not 0" % code)
    check(lines.wait_for("windows") == "0", "the preview showed a top-level window of its own")


def case_preview_draws(h):
    # Under Wine 8 a window of one process inside another process's window
    # cannot be drawn on (its pixels never reach the screen), so the drawing
    # is watched with the desktop window as the parent: the preview then
    # fills the screen. The settings ask for the desktop backdrop and for
    # saving the wallpaper; the preview draws on black all the same and never
    # saves (the small box completes many times over while it runs).
    scr_dir = os.path.dirname(os.path.abspath(h.scr))
    beside_exe = os.path.join(scr_dir, "quindle3d.bmp")
    if os.path.exists(beside_exe):
        os.remove(beside_exe)
    h.config(ClearScreen=0, SaveWallpaper=1, **TINY)
    h.host("wallpaper", "")
    desktop = h.show_pattern()
    proc, lines = h.host_watch("run", "--timeout", 60000, h.scr, "/p", "{desktop}")
    window = h.wait_window(cls=PREVIEW_CLASS)
    check(window["title"] == "Saver", "the preview window's title is %r" % window["title"])
    check(window["rect"] == "0,0,%d,%d" % (desktop.width, desktop.height),
          "the preview of the desktop window is at %s, not over the whole screen" % window["rect"])
    h.wait_drawn("black", desktop)
    time.sleep(2.0)  # several complete structures
    h.host("close", "--class", PREVIEW_CLASS)
    code = lines.wait_for("exit", timeout=EXIT_TIMEOUT + 5)
    check(code == "0", "after its window was closed the preview ended with %s, not 0" % code)
    check(not os.path.exists(beside_exe), "the preview saved the picture")
    check(h.host("state")["wallpaper"] == "", "the preview set the wallpaper")


# Handles that name no window: the saver ends quietly, creating no window.
BAD_PARENTS = ["abc", "0", "{dead}", "-5"]


def case_preview_bad_parent(h):
    h.config(**SMALL)
    for handle in BAD_PARENTS:
        log("-- /p %s" % handle)
        run = h.host("run", "--timeout", 30000, h.scr, "/p", handle, expect_status=None)
        check(run["exit"] == "0", "/p %s ended with %s, not 0" % (handle, run["exit"]))
        check(run["windows"] == "0", "/p %s showed %s windows" % (handle, run["windows"]))


# ---- one copy at a time -------------------------------------------------------------

# Second copies, started while the first runs; each must end at once with 138.
SECOND_COPIES = [["/s"], ["/c"], [], ["/p", "{parent}"]]


def expect_turned_away(h, args):
    run = h.host("run", "--parent", "152x112", "--timeout", 30000, h.scr, *args, expect_status=None)
    check(run["exit"] == str(EXIT_ANOTHER_COPY),
          "a second copy (%s) ended with %s, not %d" % (" ".join(args) or "no arguments",
                                                      run["exit"], EXIT_ANOTHER_COPY))
    check(run["windows"] == "0" and run["child_seen"] == "0",
          "a second copy (%s) showed a window" % " ".join(args))


def case_second_copy(h):
    h.config(**SMALL)
    desktop = h.show_pattern()
    h.park_mouse()
    first = start_fullscreen(h, desktop)
    stored = h.host("config", "--show")["bytes"]
    for args in SECOND_COPIES:
        log("-- second copy: %s" % (" ".join(args) or "no arguments"))
        expect_turned_away(h, args)
        check(first.poll() is None, "the first copy ended when a second one started")
        check(h.host("config", "--show")["bytes"] == stored, "a second copy changed the stored settings")
    # The test host's own windows took the keyboard focus; a click goes to
    # the saver, which still covers the screen.
    h.xdo("mousemove", desktop.width // 2, desktop.height // 2, "click", 1)
    expect_stopped_by(first, "a click")

    log("-- the first copy is the setup dialog")
    setup, _ = h.start_saver_window(SETUP_CAPTION, "/c")
    expect_turned_away(h, ["/s"])
    h.host("close", "--title", SETUP_CAPTION)
    expect_stopped_by(setup, "closing the setup dialog")


# Rounds of two copies started together: how closely they come differs from
# round to round, so that some come closer than any single pair would.
RACE_ROUNDS = 20


def case_two_started_at_once(h):
    """Two copies started at the same moment (made suspended and resumed
    together by the test host, as previews of one window), round after
    round: exactly one runs and ends with 0 when the window goes, the other
    ends with 138."""
    h.config(**TINY)
    _, lines = h.host_watch("race", RACE_ROUNDS, h.scr)
    for i in range(1, RACE_ROUNDS + 1):
        codes = lines.wait_for("round_%d" % i, timeout=120)
        check(sorted(codes.split(",")) == ["0", str(EXIT_ANOTHER_COPY)],
              "round %d of two copies started at once: exit codes %s (expected one to run and end with 0, "
              "the other to end with %d)" % (i, codes, EXIT_ANOTHER_COPY))
    lines.wait_for("done")


# ---- setup dialog -------------------------------------------------------------------

# (arguments, how the dialog is closed, record stored before it opens or None)
SETUP_RUNS = [
    (["/c"], "Escape", None),
    ([], "WM_CLOSE", {"XCount": 7, "NodesType": 3, "FogDensity": 40}),
    (["/c:1234"], "WM_CLOSE", None),
]


def case_setup_dialog(h):
    for args, close, stored in SETUP_RUNS:
        log("-- setup %s, closed by %s" % (" ".join(args) or "(no arguments)", close))
        if stored is None:
            h.host("config", "--delete")
            expected = h.host("config", "--print")["bytes"]
        else:
            h.config(**stored)
            expected = h.host("config", "--print", *("%s=%s" % kv for kv in stored.items()))["bytes"]
        check(h.host("config", "--show")["size"] == ("-1" if stored is None else "336"),
              "the record was not prepared")
        proc, window = h.start_saver_window(SETUP_CAPTION, *args)
        # The dialog keeps its taskbar button, so that a user who clicked
        # elsewhere finds it again.
        check(window["owner"] == "0" and not int(window["exstyle"], 16) & WS_EX_TOOLWINDOW,
              "the setup dialog has no taskbar button (owner %s, exstyle %s)" % (window["owner"], window["exstyle"]))
        if close == "Escape":
            h.key(SETUP_CAPTION, "Escape")
        else:
            h.host("close", "--title", SETUP_CAPTION)
        expect_stopped_by(proc, "closing the setup dialog by %s" % close)
        record = h.host("config", "--show")
        check(record["size"] == "336", "closing the dialog stored %s bytes, not 336" % record["size"])
        check(record["type"] == "3", "the record is stored as type %s, not REG_BINARY" % record["type"])
        check(record["bytes"] == expected, "the stored record is not the one the dialog was opened with:"
              "\n  stored   %s\n  expected %s" % (record["bytes"], expected))


# ---- several monitors ----------------------------------------------------------------

class TwoMonitors:
    """A display of its own with two monitors, as Wine reports them: the
    primary at (0,0)-(1280,1024) and a secondary to its left at
    (-1024,0)-(0,768). The X screen holds both side by side (the secondary
    at X 0..1024, the primary at X 1024..2304); below the secondary the
    bare X root shows, in a colour of its own. Wine is told to read the
    monitors from the screen's monitor list (UseXRandR off) and restarted;
    leaving restores the session's display and Wine's settings."""

    WIDTH, HEIGHT = 2304, 1080
    PRIMARY = (1024, 0, 1280, 1024)    # x, y, width, height on the X screen
    SECONDARY = (0, 0, 1024, 768)
    OUTSIDE = (0, 768, 1024, 312)      # in no monitor
    ROOT = (32, 128, 64)
    SECONDARY_MONITOR = "1024/270x768/203+0+0"
    X11_KEY = r"HKCU\Software\Wine\X11 Driver"

    def __init__(self, h):
        self.h, self.xvfb, self.display, self.saved_display = h, None, None, os.environ.get("DISPLAY")

    def __enter__(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-noreset", "-screen", "0",
                                      "%dx%dx24" % (self.WIDTH, self.HEIGHT), "-nolisten", "tcp",
                                      "+extension", "GLX"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        check(number != "", "the two-monitor X server did not start")
        self.display = ":" + number
        os.environ["DISPLAY"] = self.display
        self.xrandr("--setmonitor", "P", "1280/338x1024/270+1024+0", "screen")
        self.add_secondary()
        subprocess.run(["xsetroot", "-solid", "#%02x%02x%02x" % self.ROOT], check=True, timeout=30)
        subprocess.run(["wine", "reg", "add", self.X11_KEY, "/v", "UseXRandR", "/d", "N", "/f"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.h.restart_wine()
        monitors = self.h.host("state")["monitors"]
        check(monitors == "0,0,1280,1024;-1024,0,0,768",
              "Wine reports the monitors %s, not the primary and one secondary to its left" % monitors)
        log("two monitors on display %s" % self.display)
        return self

    def __exit__(self, *exc):
        try:
            self.h.end_started()
            subprocess.run(["wine", "reg", "delete", self.X11_KEY, "/v", "UseXRandR", "/f"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            if self.saved_display is not None:
                os.environ["DISPLAY"] = self.saved_display
            self.h.restart_wine()
            self.xvfb.kill()
            self.xvfb.wait()
        return False

    def xrandr(self, *args):
        subprocess.run(["xrandr"] + list(args), check=True, timeout=30)

    def add_secondary(self):
        self.xrandr("--setmonitor", "S", self.SECONDARY_MONITOR, "none")

    def remove_secondary(self):
        self.xrandr("--delmonitor", "S")

    @staticmethod
    def part(image, area):
        return image.crop(*area)

    def secondary_point(self):
        x, y, w, hh = self.SECONDARY
        return x + w // 2, y + hh // 2


def matches(image, reference, step=13):
    same, total = count_equal(image, reference, step)
    return same == total


def all_of(image, colour, step=8):
    return all(image.pixel(x, y) == colour for y in range(0, image.height, step) for x in range(0, image.width, step))


def wait_screen(what, predicate, timeout=START_TIMEOUT):
    """Waits for a screenshot for which predicate holds; returns it."""
    deadline = time.monotonic() + timeout
    while True:
        shot = Image.grab()
        if predicate(shot):
            return shot
        if time.monotonic() > deadline:
            shot.save_png(os.path.join(os.getcwd(), "e2e-last-screen.png"))
            raise Failure("%s not seen within %.0f s (screen saved as e2e-last-screen.png)" % (what, timeout))
        time.sleep(0.3)


def show_primary_pattern(h, mon):
    """The test host's pattern over the primary monitor; returns it as the
    primary's part of the screen, and checks the secondary shows the bare
    root before the saver starts."""
    proc, lines = h.host_watch("pattern", 0, 0, 0, 0)
    lines.wait_for("ready")
    reference = Image(mon.PRIMARY[2], mon.PRIMARY[3],
                      b"".join(bytes(pattern_color(x, y)) for y in range(mon.PRIMARY[3]) for x in range(mon.PRIMARY[2])))
    wait_screen("the pattern on the primary and the bare root beside it",
                lambda shot: matches(mon.part(shot, mon.PRIMARY), reference) and all_of(mon.part(shot, mon.SECONDARY), mon.ROOT), timeout=10)
    return reference


def start_on_two_monitors(h, mon, desktop, backdrop):
    """Starts the full-screen saver and waits until the primary shows the
    structure over backdrop ("black" or "desktop") and the secondary is black;
    returns the process and that screenshot."""
    proc, window = h.start_saver_window(SAVER_CAPTION, "/s")
    check(window["rect"] == "0,0,1280,1024", "the saver window is at %s, not over the primary" % window["rect"])
    shot = wait_screen("the structure on the primary and a black secondary",
                       lambda shot: primary_drawn(mon.part(shot, mon.PRIMARY), desktop, backdrop)
                       and all_of(mon.part(shot, mon.SECONDARY), (0, 0, 0)))
    expect_covers(h, ["-1024,0,1024,768"])
    return proc, shot


def primary_drawn(image, desktop, backdrop):
    drawn = count_drawn(image, desktop, step=4)
    same, total = count_equal(image, desktop, step=8)
    return drawn >= 40 and (same < total * 0.01 if backdrop == "black" else same > total * 0.5)


def expect_covers(h, rects):
    """The saver's covers are exactly these windows (x,y,w,h in Wine's
    coordinates): top-most, owned and tool windows, so no taskbar button."""
    covers = h.host("list", "--title", "frmCover")
    found = [covers["%d_rect" % i] for i in range(int(covers["count"]))]
    check(sorted(found) == sorted(rects), "the covers are at %s, not %s" % (found, rects))
    for i in range(len(found)):
        check(covers["%d_visible" % i] == "1", "a cover is hidden")
        exstyle = int(covers["%d_exstyle" % i], 16)
        check(exstyle & WS_EX_TOPMOST, "a cover is not top-most (exstyle 0x%08X)" % exstyle)
        expect_no_taskbar_button({"owner": covers["%d_owner" % i], "exstyle": covers["%d_exstyle" % i]},
                                 "a cover")


def expect_desktop_again(h, mon, desktop):
    wait_screen("the desktop on both monitors again",
                lambda shot: matches(mon.part(shot, mon.PRIMARY), desktop) and all_of(mon.part(shot, mon.SECONDARY), mon.ROOT), timeout=EXIT_TIMEOUT)
    expect_covers(h, [])


def wait_gone(h, title, what, timeout=EXIT_TIMEOUT):
    """Waits until no top-level window has that title."""
    began = time.monotonic()
    while h.host("find", "--title", title, expect_status=None)["found"] == "1":
        check(time.monotonic() - began < timeout, "%s is still there after %.0f s" % (what, timeout))
        time.sleep(0.3)
    log("%s went %.2f s after the first look" % (what, time.monotonic() - began))


def on_secondary(mon, i):
    """The i-th of a row of distinct places on the secondary."""
    return 100 + 41 * i, 120 + 29 * i


def on_primary(mon, i):
    return mon.PRIMARY[0] + 100 + 37 * i, 120 + 23 * i


# Runs on two monitors: (what, settings, the input, whether it stops the saver).
# Moves go to new places one at a time; five are tolerated wherever they are.
TWO_MONITOR_RUNS = [
    ("a left click on the secondary", {}, [("click-secondary", 1)], True),
    ("a right click on the secondary", {}, [("click-secondary", 3)], True),
    ("five moves across both monitors", {}, [("move-primary", 3), ("move-secondary", 2)], False),
    ("the sixth move, on the secondary", {}, [("move-primary", 3), ("move-secondary", 3)], True),
    ("moves on the secondary with IgnoreMouse", {"IgnoreMouse": 1}, [("move-secondary", 10)], False),
]


def give_input(h, mon, steps):
    for kind, n in steps:
        if kind == "click-secondary":
            h.xdo("mousemove", *mon.secondary_point())
            time.sleep(0.4)
            h.xdo("click", n)
        else:
            place = on_primary if kind == "move-primary" else on_secondary
            for i in range(n):
                h.xdo("mousemove", *place(mon, i))
                time.sleep(0.4)


def case_two_monitors(h):
    # The saver covers the primary as on one monitor, over its desktop
    # picture; the secondary is covered by a black window; input there ends
    # the saver as input on the saver does, and afterwards both monitors
    # show the desktop again.
    with TwoMonitors(h) as mon:
        for what, settings, steps, stops in TWO_MONITOR_RUNS:
            log("-- %s" % what)
            h.config(ClearScreen=0, **dict(SMALL, **settings))
            desktop = show_primary_pattern(h, mon)
            h.xdo("mousemove", mon.PRIMARY[0] + 5, 5)
            proc, shot = start_on_two_monitors(h, mon, desktop, "desktop")
            # The covers are the monitors' size: off the monitors the root shows.
            check(all_of(mon.part(shot, mon.OUTSIDE), mon.ROOT), "the secondary's cover reaches beyond its monitor")
            if what == TWO_MONITOR_RUNS[0][0]:
                shot.save_png(os.path.join(os.getcwd(), "e2e-two-monitors.png"))
            corner = mon.part(shot, mon.PRIMARY).pixel(2, 2)
            check(corner == desktop.pixel(2, 2), "the primary's desktop picture is not the desktop: %s" % (corner,))
            give_input(h, mon, steps)
            if stops:
                expect_stopped_by(proc, what)
            else:
                check(still_running(h, proc), "%s ended the saver" % what)
                h.xdo("mousemove", *mon.secondary_point(), "click", 1)
                expect_stopped_by(proc, "a click on the secondary after %s" % what)
            expect_system_restored(h)
            expect_desktop_again(h, mon, desktop)
            h.end_started()


def case_two_monitors_change(h):
    # The display configuration changes while the saver runs: the secondary
    # taken away loses its cover (its part of the screen shows the bare root
    # while the saver goes on), and brought back it is covered again.
    with TwoMonitors(h) as mon:
        h.config(**SMALL)
        desktop = show_primary_pattern(h, mon)
        h.xdo("mousemove", mon.PRIMARY[0] + 5, 5)
        proc, _ = start_on_two_monitors(h, mon, desktop, "black")
        mon.remove_secondary()
        h.host("display-changed")
        wait_screen("the bare root where the secondary was",
                    lambda shot: all_of(mon.part(shot, mon.SECONDARY), mon.ROOT))
        expect_covers(h, [])
        check(still_running(h, proc), "the saver ended when a monitor was taken away")
        mon.add_secondary()
        h.host("display-changed")
        wait_screen("a black secondary again", lambda shot: all_of(mon.part(shot, mon.SECONDARY), (0, 0, 0)))
        expect_covers(h, ["-1024,0,1024,768"])
        window = h.host("find", "--title", SAVER_CAPTION)
        check(window["rect"] == "0,0,1280,1024", "the saver moved to %s" % window["rect"])
        h.xdo("mousemove", *mon.secondary_point(), "click", 1)
        expect_stopped_by(proc, "a click on the monitor added while the saver ran")
        expect_desktop_again(h, mon, desktop)


def case_two_monitors_preview(h):
    # The setup dialog's Preview is the full-screen saver too: every monitor
    # is covered, a click on the secondary ends it and the dialog is back.
    with TwoMonitors(h) as mon:
        h.config(**SMALL)
        setup, _ = h.start_saver_window(SETUP_CAPTION, "/c")
        h.host("press", "--title", SETUP_CAPTION, "&Preview")
        h.wait_window(title=SAVER_CAPTION, proc=setup)
        wait_screen("a black secondary during the Preview",
                    lambda shot: all_of(mon.part(shot, mon.SECONDARY), (0, 0, 0)))
        expect_covers(h, ["-1024,0,1024,768"])
        h.xdo("mousemove", *mon.secondary_point(), "click", 1)
        wait_screen("the bare root after the Preview", lambda shot: all_of(mon.part(shot, mon.SECONDARY), mon.ROOT),
                    timeout=EXIT_TIMEOUT)
        expect_covers(h, [])
        check(h.wait_window(title=SETUP_CAPTION, proc=setup)["visible"] == "1", "the setup dialog is gone")
        wait_gone(h, SAVER_CAPTION, "the Preview's window")
        h.host("close", "--title", SETUP_CAPTION)
        expect_stopped_by(setup, "closing the setup dialog")


# ---- the display's scale ------------------------------------------------------------

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def set_dpi(h, dpi):
    """The prefix's DPI, for programs started from now on."""
    subprocess.run(["wine", "reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    h.restart_wine()


def setup_layout(h, dpi):
    """Opens the setup dialog at dpi, reads its client size and every control
    (class, text, bounds), screenshots it, closes it with Escape; returns
    (client, controls, stored record)."""
    set_dpi(h, dpi)
    h.host("config", "--delete")
    proc, _ = h.start_saver_window(SETUP_CAPTION, "/c")
    time.sleep(1.0)  # painted
    Image.grab().save_png(os.path.join(os.getcwd(), "e2e-setup-%ddpi.png" % dpi))
    listing = h.host("children", "--title", SETUP_CAPTION)
    client = [int(v) for v in listing["client"].split(",")]
    controls = []
    for i in range(int(listing["count"])):
        cls, text, rect = listing[str(i)].split("|")
        controls.append((cls, text, [int(v) for v in rect.split(",")]))
    h.xdo("key", "Escape")
    expect_stopped_by(proc, "Escape in the setup dialog at %d DPI" % dpi)
    return client, controls, h.host("config", "--show")["bytes"]


def case_setup_dialog_dpi(h):
    # At 150 % the real .scr lays its setup dialog out at 1.5 times its
    # 96-DPI size: the client area and every control (self-sized labels:
    # their place), each within a pixel of rounding; the same controls in
    # the same order with the same texts, and the same record stored.
    try:
        client96, controls96, stored96 = setup_layout(h, 96)
        client144, controls144, stored144 = setup_layout(h, 144)
    finally:
        set_dpi(h, 96)
    log("client area %s at 96 DPI, %s at 144 DPI" % (client96, client144))
    for a, b in zip(client96, client144):
        check(abs(b - 1.5 * a) <= 1, "the client area is %s at 144 DPI, %s at 96 DPI" % (client144, client96))
    check(len(controls144) == len(controls96) >= 39,
          "%d controls at 144 DPI, %d at 96 DPI" % (len(controls144), len(controls96)))
    for (cls, text, r96), (cls144, text144, r144) in zip(controls96, controls144):
        check((cls, text) == (cls144, text144), "control %s %r at 96 DPI is %s %r at 144" % (cls, text, cls144, text144))
        sized = cls.lower() != "static" or text == ""  # labels size themselves to their text
        for what, a, b in zip(("left", "top", "width", "height"), r96, r144):
            if what in ("width", "height") and not sized:
                continue
            check(abs(b - 1.5 * a) <= 1, "%s %r: %s %d at 144 DPI, %d at 96 DPI" % (cls, text, what, b, a))
    check(stored144 == stored96, "the dialog stored another record at 144 DPI")


def case_launcher_failure(h):
    """Wine's launcher failing to start a program, for real: a file that no
    program opens, given as the test host and as the saver. Each start is
    made twice (the retry, logged) and then fails as the launcher's fault;
    a program that does start is never started twice."""
    folder = tempfile.mkdtemp(prefix="e2e-launcher-", dir=os.getcwd())
    try:
        nothing = os.path.join(folder, "nothing.xyz")
        with open(nothing, "w") as f:
            f.write("no program\n")
        for what, program, start in [
                ("a test host in the background", "host_exe", lambda: h.host_watch("state")),
                ("a saver waited for", "scr", lambda: h.start_saver_window(SETUP_CAPTION, "/c"))]:
            real = getattr(h, program)
            setattr(h, program, nothing)
            before = len(h.started)
            try:
                start()
                raise Failure("%s: a file that is no program started" % what)
            except NotLaunched:
                pass
            finally:
                setattr(h, program, real)
            check(len(h.started) - before == 2, "%s: %d starts, not 2" % (what, len(h.started) - before))
        before = len(h.started)
        watch, lines = h.host_watch("wait-visible", "--title", SETUP_CAPTION)
        h.start_saver_window(SETUP_CAPTION, "/c")
        check(lines.wait_for("visible") == "1", "the watching test host did not see the dialog")
        check(len(h.started) - before == 2, "programs that start were started %d times, not once each"
              % (len(h.started) - before))
        h.host("close", "--title", SETUP_CAPTION)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


CASES = {
    "fullscreen_input": case_fullscreen_input,
    "fullscreen_mouse_moves": case_fullscreen_mouse_moves,
    "fullscreen_ignore_mouse": case_fullscreen_ignore_mouse,
    "fullscreen_backdrop_desktop": case_fullscreen_backdrop_desktop,
    "fullscreen_close_during_build": case_fullscreen_close_during_build,
    "fullscreen_flag_before_mutex": case_fullscreen_flag_before_mutex,
    "fullscreen_start_right_after_stop": case_fullscreen_start_right_after_stop,
    "save_wallpaper": case_save_wallpaper,
    "save_wallpaper_unwritable_folder": case_save_wallpaper_unwritable_folder,
    "wipe": case_wipe,
    "fixed_seed": case_fixed_seed,
    "preview_without_handle": case_preview_without_handle,
    "preview": case_preview,
    "preview_draws": case_preview_draws,
    "preview_bad_parent": case_preview_bad_parent,
    "second_copy": case_second_copy,
    "two_started_at_once": case_two_started_at_once,
    "setup_dialog": case_setup_dialog,
    "two_monitors": case_two_monitors,
    "two_monitors_change": case_two_monitors_change,
    "two_monitors_preview": case_two_monitors_preview,
    "setup_dialog_dpi": case_setup_dialog_dpi,
    "launcher_failure": case_launcher_failure,
}


def main():
    return run_case_from_command_line(CASES, "e2e", __doc__)


if __name__ == "__main__":
    sys.exit(main())
