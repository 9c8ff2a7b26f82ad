#!/usr/bin/env python3
"""Hostile input to the real quindle3d.scr under Wine, one table per case.

Run inside tools/wine-session, like e2e.py:

    hostile.py --scr PATH/quindle3d.scr --host PATH/quindle-test-host.exe CASE

Every row states what the program does with that input today, and every
row holds it to what no input may change: no crash, no hang (each run ends
within its timeout once asked to), no dialog in the full-screen or the
preview mode, the stored value untouched by those modes, and exit code 0
(138 is only for a second copy, which no row starts).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import harness
from harness import Failure, check, log, TINY, SAVER_CAPTION, SETUP_CAPTION, PREVIEW_CLASS

SAVER_WINDOW = "QuindleForm|" + SAVER_CAPTION
SAVER_TITLE = "Quindle 3D Screen Saver"  # the title of the program's message boxes
RUN_TIMEOUT_MS = 60000


class Hostile:
    """The e2e harness with the runs every table makes."""

    def __init__(self, h):
        self.h = h
        self.desktop = None

    def stored(self):
        shown = self.h.host("config", "--show")
        return shown.get("type"), shown["size"], shown.get("bytes")

    def fullscreen(self, what, scr=None, backdrop=None, tail=None, args=("/s",)):
        """Runs the full-screen saver through the test host, which lists every
        window it shows; waits for its window, for the picture the row expects
        (backdrop "black" or "desktop" with nodes drawn, "bare" for a desktop
        backdrop with nothing on it, None: not looked at), and ends it with a
        key."""
        h = self.h
        h.park_mouse()
        argv = ["run", "--timeout", RUN_TIMEOUT_MS] + (["--tail", tail] if tail is not None else [])
        proc, lines = h.host_watch(*(argv + [scr or h.scr] + ([] if tail is not None else list(args))))
        window = lines.wait_for("window")
        check(window == SAVER_WINDOW, "%s: the first window shown is %r, not the saver's" % (what, window))
        if backdrop in ("black", "desktop"):
            h.wait_drawn(backdrop, self.desktop)
        elif backdrop == "bare":
            h.wait_drawn("desktop", self.desktop, min_drawn=0)
        h.key(SAVER_CAPTION, "space")
        code = lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT + 5)
        check(code == "0", "%s: the saver ended with %s, not 0" % (what, code))
        shown = lines.wait_for("window_list")
        check(shown == SAVER_WINDOW, "%s: the saver showed %s" % (what, shown.replace(";", ", ")))

    def preview(self, what, scr=None, handle="{parent}", expect_child=True, extra=()):
        """Runs /p in a test monitor window and destroys the window; or, for a
        handle that names no window, expects a quiet end."""
        run = self.h.host("run", "--parent", "152x112", "--destroy-after", 500, "--timeout", RUN_TIMEOUT_MS,
                          *extra, scr or self.h.scr, "/p", handle, expect_status=None)
        self.expect_preview_run(what, run, expect_child)
        return run

    def expect_preview_run(self, what, run, expect_child):
        # A test host that ended before it could tell the preview's end
        # (seen once, under a heavily loaded machine) says what it did say.
        check("exit" in run, "%s: the test host told no end of the preview: %r" % (what, run))
        check(run["exit"] == "0", "%s: the preview ended with %s, not 0" % (what, run["exit"]))
        check(run["windows"] == "0", "%s: the preview showed %s" % (what, run.get("window_list")))
        check(run["child_seen"] == ("1" if expect_child else "0"),
              "%s: a preview window %s" % (what, "never appeared" if expect_child else "appeared"))

    def setup(self, what, tail=None, args=("/c",), message_box=False, warning=False):
        """Runs the setup dialog, closes it; with message_box, expects the
        message box that tells the settings could not be stored, and closes
        it too; with warning, first the one that tells the stored settings
        could not be read. Setup is the one mode that may show a dialog and
        write."""
        h = self.h
        argv = ["run", "--timeout", RUN_TIMEOUT_MS] + (["--tail", tail] if tail is not None else [])
        proc, lines = h.host_watch(*(argv + [h.scr] + ([] if tail is not None else list(args))))
        if warning:
            h.wait_window(title=SAVER_TITLE, proc=proc)
            h.host("close", "--title", SAVER_TITLE)
        h.wait_window(title=SETUP_CAPTION, proc=proc)
        h.host("close", "--title", SETUP_CAPTION)
        if message_box:
            h.wait_window(title=SAVER_TITLE, proc=proc)
            h.host("close", "--title", SAVER_TITLE)
        code = lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT + 5)
        check(code == "0", "%s: the setup ended with %s, not 0" % (what, code))
        return lines.wait_for("window_list")

    def quiet(self, what, tail=None, args=()):
        """A run that must end at once by itself, with no window at all."""
        argv = ["run", "--parent", "152x112", "--timeout", 30000] + (["--tail", tail] if tail is not None else [])
        run = self.h.host(*(argv + [self.h.scr] + list(args)), expect_status=None)
        check(run["exit"] == "0", "%s: ended with %s, not 0" % (what, run["exit"]))
        check(run["windows"] == "0" and run["child_seen"] == "0", "%s: showed a window (%s)"
              % (what, run.get("window_list")))


def own_copy(h):
    folder = tempfile.mkdtemp(prefix="hostile-", dir=os.getcwd())
    scr = os.path.join(folder, "quindle3d.scr")
    shutil.copy(h.scr, scr)
    return folder, scr


# ---- stored values ------------------------------------------------------------------

# The record is 336 bytes. Every value below is filled with zero bytes,
# which as a record would mean the desktop backdrop and nothing drawn (node
# and link kinds 0): a value that is taken shows a bare desktop, one that is
# refused leaves the defaults, nodes on black. Text values end in NULs.
SIZES = [0, 335, 336, 337, 100000]
TYPES = ["binary", "dword", "sz", "multi_sz"]


def stored_value_rows():
    rows = []
    for size in SIZES:
        for kind in TYPES:
            # Only a value of exactly 336 bytes is read, and text is refused
            # whatever its size; any other type of 336 bytes is raw bytes.
            taken = size == 336 and kind not in ("sz",)
            rows.append(("%s of %d bytes" % (kind, size), ("value", kind, size, "00"),
                         "bare" if taken else "black"))
    rows += [
        # Every field at its largest: 30x30x30 box, detail 3 (-1 clamped up),
        # fog at 100 %, white nodes, the wallpaper saved, the mouse ignored.
        ("record of 0xFF bytes", ("value", "binary", 336, "FF"), None),
        # NodeSize that is no number or no finite size: bounded to 0.2, 1 and 0.
        ("NodeSize NaN", ("config", "NodeSize=nan") + tuple("%s=%s" % kv for kv in TINY.items()), "black"),
        ("NodeSize +inf", ("config", "NodeSize=inf") + tuple("%s=%s" % kv for kv in TINY.items()), "black"),
        ("NodeSize -inf", ("config", "NodeSize=-inf") + tuple("%s=%s" % kv for kv in TINY.items()), "black"),
    ]
    return rows


def case_stored_values(h):
    t = Hostile(h)
    t.desktop = h.show_pattern()
    # The 0xFF record saves the picture beside the program: a copy of it in
    # a folder of the test's own.
    folder, scr = own_copy(h)
    try:
        for what, store, picture in stored_value_rows():
            log("-- stored %s" % what)
            h.host("config", "--delete")
            h.host(*store)
            before = t.stored()
            if store[0] == "value":
                check(before[1] == str(store[2]), "%s: the value was stored as %s bytes" % (what, before[1]))
            t.fullscreen(what, scr=scr, backdrop=picture)
            check(t.stored() == before, "%s: the full-screen saver changed the stored value" % what)
            t.preview(what, scr=scr)
            check(t.stored() == before, "%s: the preview changed the stored value" % what)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# Rows of stored_value_rows the setup dialog opens on: it brings every field
# into its range, and stores a record of 336 bytes when it closes. A text
# record cannot be read: a warning says so before the dialog opens.
SETUP_ROWS = ["sz of 336 bytes", "dword of 336 bytes", "binary of 100000 bytes", "record of 0xFF bytes",
              "NodeSize NaN", "NodeSize +inf", "NodeSize -inf"]


def case_stored_values_setup(h):
    t = Hostile(h)
    rows = {what: store for what, store, _ in stored_value_rows()}
    for what in SETUP_ROWS:
        log("-- setup on stored %s" % what)
        h.host("config", "--delete")
        h.host(*rows[what])
        t.setup(what, warning=what.startswith("sz "))
        kind, size, _ = t.stored()
        check((kind, size) == ("3", "336"), "%s: closing the setup stored type %s, %s bytes" % (what, kind, size))


# ---- command lines ------------------------------------------------------------------

# (what, the command line after the program's name, the mode it starts)
COMMAND_LINES = [
    ("empty", "", "setup"),
    ("quoted /s", '"/s"', "fullscreen"),
    ("quoted /c", '"/c"', "setup"),
    ("quoted /p and quoted handle", '"/p" "{parent}"', "preview"),
    # One argument: /p alone is the full-screen saver.
    ("/p and handle in one quoted argument", '"/p {parent}"', "fullscreen"),
    # One empty argument: shorter than two characters.
    ("an empty quoted argument", '""', "fullscreen"),
    ("an unclosed quote", '"/p {parent}', "fullscreen"),
    ("/s then a 32 KB argument", "/s {fill:x}", "fullscreen"),
    ("/p handle then a 32 KB argument", "/p {parent} {fill:x}", "preview"),
    ("one 32 KB argument", "/s{fill:s}", "fullscreen"),
    ("/c then 32 KB", "/c{fill:c}", "setup"),
    ("/p and a handle of 32 KB digits", "/p 1{fill:0}", "quiet"),
    ("/p and 32 KB of blanks", "/p {fill: }", "fullscreen"),
    ("non-ASCII switch letter", "/{byte:E9}", "fullscreen"),
    # Bytes 0x80-0xFF are letters, not separators, whatever the sign of char.
    ("0xFF before p", "{byte:FF}p {parent}", "preview"),
    ("no-break space between /p and handle", "/p{byte:A0}{parent}", "fullscreen"),
    ("superscript digits as handle", "/p {byte:B9}{byte:B2}{byte:B3}", "quiet"),
    ("control characters as separators", "/p{byte:09}{byte:0B}{byte:1F}{parent}", "preview"),
]


def case_command_lines(h):
    t = Hostile(h)
    t.desktop = h.show_pattern()
    h.config(**TINY)
    for what, tail, mode in COMMAND_LINES:
        log("-- command line: %s -> %s" % (what, mode))
        before = t.stored()
        if mode == "setup":
            shown = t.setup(what, tail=tail)
            check(shown == "QuindleForm|" + SETUP_CAPTION, "%s: the setup showed %s" % (what, shown))
            continue  # the one mode that stores the settings
        if mode == "fullscreen":
            t.fullscreen(what, tail=tail, backdrop="black")
        elif mode == "preview":
            run = h.host("run", "--parent", "152x112", "--destroy-after", 500, "--timeout", RUN_TIMEOUT_MS,
                         "--tail", tail, h.scr, expect_status=None)
            t.expect_preview_run(what, run, expect_child=True)
        else:
            t.quiet(what, tail=tail)
        check(t.stored() == before, "%s: the stored value changed" % what)


# ---- preview handles ----------------------------------------------------------------

# Handles that name no window the preview could live in: a quiet end.
NO_WINDOW_HANDLES = [
    ("0", "0"),
    ("negative", "-5"),
    ("the lowest 32-bit number", "-2147483648"),
    ("2^31, just past 32 bits", "2147483648"),
    ("2^32", "4294967296"),
    ("the monitor's handle plus 2^32", "{parent+2^32}"),
    ("text", "abc"),
    ("hexadecimal", "0x10"),
    ("a window that has gone", "{dead}"),
]


def case_preview_handles(h):
    t = Hostile(h)
    h.config(**TINY)
    before = t.stored()
    for what, handle in NO_WINDOW_HANDLES:
        log("-- /p %s (%s)" % (handle, what))
        t.quiet(what, args=("/p", handle))
    # A window of another process that never meant to hold a preview: the
    # preview lives in it until it goes away.
    other, lines = h.host_watch("pattern", 300, 300, 160, 120)
    lines.wait_for("ready")
    for what, key in [("a top-level window of another process", "hwnd"),
                      ("a message-only window of another process", "message_hwnd")]:
        log("-- /p in %s" % what)
        run = h.host("run", "--in", lines.values[key], "--close-after", 500, "--timeout", RUN_TIMEOUT_MS,
                     h.scr, "/p", "{parent}", expect_status=None)
        t.expect_preview_run(what, run, expect_child=True)
        if key == "hwnd":
            # The first row closed the window, and with it its process.
            other.wait(timeout=harness.EXIT_TIMEOUT)
            other, lines = h.host_watch("pattern", 300, 300, 160, 120)
            lines.wait_for("ready")
    check(t.stored() == before, "a preview changed the stored value")


# ---- folders ------------------------------------------------------------------------

def case_folders(h):
    # Neither the program's folder nor the fallback in the user's local
    # application data can take the picture: in each a directory or a file
    # of the very name it needs. Every structure then ends at its save
    # (no hold, no wipe) and the next one starts; no message, no wallpaper.
    t = Hostile(h)
    t.desktop = h.show_pattern()
    folder, scr = own_copy(h)
    app_data = harness.linux_path(h.host("state")["local_app_data"])
    fallback = os.path.join(app_data, "Quindle 3D Screen Saver")
    try:
        os.mkdir(os.path.join(folder, "quindle3d.bmp"))
        if os.path.isdir(fallback):
            shutil.rmtree(fallback)
        with open(fallback, "w") as f:
            f.write("not a folder\n")
        h.config(SaveWallpaper=1, **TINY)
        h.host("wallpaper", "")
        t.fullscreen("both picture folders unwritable", scr=scr, backdrop="black")
        check(h.host("state")["wallpaper"] == "", "a wallpaper was set though no picture could be saved")
        t.preview("both picture folders unwritable", scr=scr)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        if os.path.isfile(fallback):
            os.remove(fallback)


# ---- the settings key ---------------------------------------------------------------

def case_settings_key(h):
    t = Hostile(h)
    t.desktop = h.show_pattern()
    try:
        # Readable only (Wine enforces the rights on a key): the saver reads
        # the stored record all the same (it asks for reading only), so the
        # nodes grow over the desktop as the record asks; the setup dialog
        # cannot store and says so, and the stored value stays.
        log("-- the settings key readable only")
        h.config(ClearScreen=0, **TINY)
        h.host("key", "read-only")
        before = t.stored()
        t.fullscreen("key readable only", backdrop="desktop")
        t.preview("key readable only")
        shown = t.setup("key readable only", message_box=True)
        check(shown.split(";")[0] == "QuindleForm|" + SETUP_CAPTION, "the setup showed %s" % shown)
        check(t.stored() == before, "the stored value changed though the key is readable only")

        # Missing, and no lasting key can be made there.
        log("-- the settings key missing and impossible to create")
        h.host("key", "normal")
        h.host("key", "uncreatable")
        t.fullscreen("key missing", backdrop="black")
        t.preview("key missing")
        t.setup("key missing", message_box=True)
        check(t.stored()[1] == "-1", "a settings value appeared where none can be stored")
    finally:
        h.host("key", "normal")


# ---- windows closed from outside ----------------------------------------------------

# A structure far too large to finish while the test waits: 30x30x30 places
# at detail 60 take minutes on llvmpipe.
LARGE = {"XCount": 30, "YCount": 30, "ZCount": 30, "DetailLevel": 60}


def case_closed_from_outside(h):
    # WM_CLOSE from another process (as another program, or Task Manager,
    # sends it) in the middle of the work. The saver must end, or give the
    # setup dialog back, at once: not when the structure would be complete.
    t = Hostile(h)
    t.desktop = h.show_pattern()
    for what, fields, moment in [("while growing", LARGE, "drawn"), ("while held", TINY, "held")]:
        log("-- the saver's window closed from outside %s" % what)
        h.host("config", "--delete")
        h.config(**fields)
        before = t.stored()
        h.park_mouse()
        proc, lines = h.host_watch("run", "--timeout", RUN_TIMEOUT_MS, h.scr, "/s")
        check(lines.wait_for("window") == SAVER_WINDOW, "%s: the first window is not the saver's" % what)
        h.wait_drawn("black", t.desktop)
        if moment == "held":
            harness.wait_still(h)
        h.host("close", "--title", SAVER_CAPTION)
        code = lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT + 5)
        check(code == "0", "closed %s, the saver ended with %s, not 0" % (what, code))
        check(lines.wait_for("window_list") == SAVER_WINDOW, "closed %s, the saver showed %s"
              % (what, lines.values["window_list"]))
        check(t.stored() == before, "closed %s, the saver changed the stored value" % what)

    log("-- the setup dialog's preview closed from outside while growing")
    h.config(**LARGE)
    proc, lines = h.host_watch("run", "--timeout", RUN_TIMEOUT_MS, h.scr, "/c")
    h.wait_window(title=SETUP_CAPTION, proc=proc)
    h.host("press", "--title", SETUP_CAPTION, "&Preview")
    h.wait_window(title=SAVER_CAPTION, proc=proc)
    h.wait_drawn("black", t.desktop)
    h.host("close", "--title", SAVER_CAPTION)
    # The dialog is usable again: it closes, stores and ends.
    h.host("close", "--title", SETUP_CAPTION)
    code = lines.wait_for("exit", timeout=harness.EXIT_TIMEOUT + 5)
    check(code == "0", "the setup ended with %s, not 0, after its preview was closed from outside" % code)

    log("-- the preview's window closed from outside while growing")
    h.config(**LARGE)
    run = h.host("run", "--parent", "152x112", "--timeout", RUN_TIMEOUT_MS, "--close-child-after", 1000,
                 h.scr, "/p", "{parent}", expect_status=None)
    t.expect_preview_run("the preview closed from outside", run, expect_child=True)


CASES = {
    "stored_values": case_stored_values,
    "stored_values_setup": case_stored_values_setup,
    "command_lines": case_command_lines,
    "preview_handles": case_preview_handles,
    "folders": case_folders,
    "settings_key": case_settings_key,
    "closed_from_outside": case_closed_from_outside,
}


def main():
    return harness.run_case_from_command_line(CASES, "hostile", __doc__)


if __name__ == "__main__":
    sys.exit(main())
