#!/usr/bin/env python3
"""The browser page in a real browser (tests/web/browser.py: Debian's
headless Chromium, SwiftShader's WebGL 2), against quindle-grow, which grows
and draws with the same core natively. One case per invocation:

    page_test.py --site build/web/site --grow build/native/tools/quindle-grow CASE
    page_test.py --list
"""
import argparse
import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser import Browser, Failure, Site, check, decode_png  # noqa: E402

# The settings every setting's row of the panel and of the address names,
# the record's user settings.
SETTING_NAMES = {
    "x-count", "y-count", "z-count", "grid", "nodes", "links", "color-mode", "color", "wireframe", "flat-shading",
    "detail", "clear-screen", "save-wallpaper", "ignore-mouse", "separate-groups", "random-orientation", "fog",
    "fog-density", "node-size", "on-battery",
}


def open_page(browser, site, query="", width=400, height=300, scale=1, before=None):
    page = browser.open(site.url("index.html" + ("?" + query if query else "")), width, height, scale, before=before)
    page.wait_for("window.quindle && quindle.running()", timeout=120)
    return page


def check_quiet(page):
    check(not page.problems, "the page reported: %s" % page.problems)


def grow_runs(grow, args):
    """quindle-grow's runs: [(target, nodes)] for each run it printed."""
    out = subprocess.run([grow] + args, check=True, capture_output=True, text=True).stdout
    runs = []
    for line in out.splitlines():
        m = re.match(r"grid \d+ target (\d+) ", line)
        if m:
            target = int(m.group(1))
        m = re.match(r"nodes (\d+) ended ", line)
        if m:
            runs.append((target, int(m.group(1))))
    return runs


# --- the record, from its layout (settings/config_record.h) -------------------

BYTE_FIELDS = {  # name in the address -> (offset, default)
    "x-count": (0, 15), "y-count": (4, 15), "z-count": (8, 15), "grid": (12, 2), "nodes": (16, 1), "links": (20, 2),
    "color-mode": (24, 3), "wireframe": (32, 0), "flat-shading": (36, 0), "clear-screen": (44, 1),
    "save-wallpaper": (48, 0), "ignore-mouse": (52, 0), "separate-groups": (56, 1), "random-orientation": (60, 0),
    "fog": (64, 0), "fog-density": (68, 70),
}


def record_bytes(settings):
    """A 336-byte settings record: the defaults, then settings (address
    names, record values: codes, COLORREF, grid units)."""
    record = bytearray(336)
    for name, (offset, default) in BYTE_FIELDS.items():
        record[offset] = settings.get(name, default)
    struct.pack_into("<I", record, 28, settings.get("color", 0x001010FF))
    struct.pack_into("<i", record, 40, settings.get("detail", 30))
    struct.pack_into("<d", record, 72, settings.get("node-size", 0.2))
    return bytes(record)


def address_of(settings):
    return "&".join("%s=%s" % (k, ("%06x" % (((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF)))
                               if k == "color" else v) for k, v in settings.items())


def read_bmp(path):
    """(width, height, rows RGB top row first) of a 24-bit BMP."""
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    check(bits == 24, "quindle-grow wrote a %d-bit BMP" % bits)
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(abs(h)):
        src = y if h < 0 else abs(h) - 1 - y  # bottom-up unless the height is negative
        line = data[offset + src * stride: offset + src * stride + w * 3]
        rgb = bytearray(w * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::3], line[1::3], line[0::3]
        rows.append(bytes(rgb))
    return w, abs(h), rows


def native_pictures(grow, settings, seed, width, height, short=1):
    """quindle-grow's pictures of the settings' run: the finished one, and
    the one before its last short nodes (the control: a picture one node
    short, or more)."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "record.bin")
        with open(path, "wb") as f:
            f.write(record_bytes(settings))
        nodes = grow_runs(grow, ["--record", path, "--seed", str(seed)])[0][1]
        frames = os.path.join(work, "frames")
        # A frame after node nodes - short, then the finished picture.
        subprocess.run([grow, "--record", path, "--seed", str(seed), "--frames", frames, "--every", str(nodes - short),
                        "--image-size", "%dx%d" % (width, height)], check=True, capture_output=True)
        return read_bmp(os.path.join(frames, "frame-00002.bmp")), read_bmp(os.path.join(frames, "frame-00001.bmp"))


# --- comparing pictures -------------------------------------------------------

# Two rasterizers (llvmpipe natively, SwiftShader in the browser) put the
# same triangles on the same pixels except along edges, where a pixel whose
# centre lies almost on an edge may go either way, and they light and blend
# within a unit or two of each other. So:
#  - a pixel "differs" when a channel differs by more than 48 (a node's
#    edge pixel against the backdrop, or a wrong colour; not the lighting's
#    rounding); at most 2 % of the pixels may differ (wireframes: the rims
#    of round shapes are drawn twice at depths equal but for rounding, and
#    which drawing wins varies), and
#  - in every block of 8 x 8 pixels the mean of each channel may differ by
#    at most 12 (24 for wireframes, for their rims): a node out of place,
#    missing or of another colour changes whole blocks (a node is at least
#    a few pixels across in these pictures), edge noise changes a block's
#    mean by a few units (at most 7 seen in solid pictures, 21 in a
#    wireframe's).
# Every picture case checks that the same comparison fails against
# quindle-grow's picture one node short.
PIXEL_LIMIT = 48
DIFFERING_FRACTION = 0.02
BLOCK = 8
BLOCK_LIMIT = 12
WIREFRAME_BLOCK_LIMIT = 24


def compare(native, browser):
    (w, h, a), (w2, h2, b) = native, browser
    check((w, h) == (w2, h2), "sizes differ: %dx%d native, %dx%d in the browser" % (w, h, w2, h2))
    differing = 0
    blocks = {}
    for y in range(h):
        ra, rb = a[y], b[y]
        for x in range(w):
            i = 3 * x
            d = max(abs(ra[i] - rb[i]), abs(ra[i + 1] - rb[i + 1]), abs(ra[i + 2] - rb[i + 2]))
            if d > PIXEL_LIMIT:
                differing += 1
            key = (x // BLOCK, y // BLOCK)
            s = blocks.setdefault(key, [0, 0, 0, 0, 0, 0])
            s[0] += ra[i]
            s[1] += ra[i + 1]
            s[2] += ra[i + 2]
            s[3] += rb[i]
            s[4] += rb[i + 1]
            s[5] += rb[i + 2]
    worst = 0.0
    where = None
    for key, s in blocks.items():
        d = max(abs(s[0] - s[3]), abs(s[1] - s[4]), abs(s[2] - s[5])) / (BLOCK * BLOCK)
        if d > worst:
            worst, where = d, key
    return differing / (w * h), worst, where


def check_same_picture(native, browser, what, block_limit):
    fraction, worst, where = compare(native, browser)
    print("%s: %.3f %% of the pixels differ, worst block mean %.1f at %s" % (what, 100 * fraction, worst, where))
    check(fraction <= DIFFERING_FRACTION, "%s: %.2f %% of the pixels differ (at most %.2f %%)" % (
        what, 100 * fraction, 100 * DIFFERING_FRACTION))
    check(worst <= block_limit, "%s: the block at %s differs by %.1f on average (at most %d)" % (
        what, where, worst, block_limit))


def finished_picture(page):
    """The picture once the growth has ended (the hold has begun)."""
    page.wait_for("['holding', 'wiping'].includes(quindle.status().phase) || quindle.status().ended > 0",
                  timeout=300)
    status = page.eval("quindle.status()")
    check(status["phase"] == "holding" and status["ended"] == 0, "the hold passed before the picture was read")
    picture = page.picture()
    check(page.eval("quindle.status().phase") == "holding", "the hold ended while the picture was read")
    return picture


def offered_picture(page, number=1):
    """The PNG the page offers of its number-th finished picture ("Save
    Wallpaper" on), taken when the growth ended: however late it is read."""
    page.wait_for("document.getElementById('picture').dataset.number >= %d" % number, timeout=300)
    data = page.eval("fetch(document.getElementById('picture').href).then(r => r.arrayBuffer())"
                     ".then(b => { let s = ''; const u = new Uint8Array(b);"
                     " for (let i = 0; i < u.length; ++i) s += String.fromCharCode(u[i]); return btoa(s); })")
    check(page.eval("document.getElementById('picture').dataset.number") == str(number),
          "another picture was offered while this one was read")
    return decode_png(base64.b64decode(data))


# The gallery's configurations (scripts/gallery): every grid, shape and link
# kind in the gallery's looks, then every colour mode, then the drawing
# switches (wireframe, flat shading, fog), each against quindle-grow --image.
def gallery_configurations():
    configs = {}
    for code in range(4):
        configs["grid-%d" % code] = {"x-count": 6, "y-count": 6, "z-count": 6, "grid": code}
    for code in range(5):
        configs["nodes-%d" % code] = {"grid": 1, "x-count": 3, "y-count": 3, "z-count": 3, "color-mode": 0,
                                      "node-size": 0.3, "random-orientation": 1, "nodes": code}
    for code in range(3):
        configs["links-%d" % code] = {"grid": 1, "x-count": 3, "y-count": 3, "z-count": 3, "color-mode": 0,
                                      "links": code}
    for code in range(4):
        configs["color-mode-%d" % code] = {"x-count": 4, "y-count": 4, "z-count": 4, "color-mode": code,
                                           "color": 0x0040C0FF}
    configs["wireframe"] = {"x-count": 4, "y-count": 4, "z-count": 4, "wireframe": 1, "nodes": 2}
    configs["wireframe-round"] = {"grid": 1, "x-count": 3, "y-count": 3, "z-count": 3, "wireframe": 1,
                                  "node-size": 0.4, "nodes": 3, "detail": 12}
    configs["flat-shading"] = {"grid": 1, "x-count": 3, "y-count": 3, "z-count": 3, "flat-shading": 1,
                               "node-size": 0.45, "detail": 10}
    configs["fog"] = {"x-count": 8, "y-count": 8, "z-count": 8, "fog": 1, "fog-density": 90}
    return configs


PICTURE_SIZE = (400, 300)
PICTURE_SEED = 11


def case_pixels(args, name):
    settings = gallery_configurations()[name]
    width, height = PICTURE_SIZE
    native, one_short = native_pictures(args.grow, settings, PICTURE_SEED, width, height)
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, address_of(settings) + "&save-wallpaper=1&seed=%d" % PICTURE_SEED,
                         width, height)
        picture = offered_picture(page)
        check_quiet(page)
    limit = WIREFRAME_BLOCK_LIMIT if settings.get("wireframe") else BLOCK_LIMIT
    check_same_picture(native, picture, name, limit)
    # The control: the same comparison tells the picture one node short.
    try:
        check_same_picture(one_short, picture, name + ", one node short", limit)
    except Failure:
        return
    raise Failure("%s: the comparison does not tell a picture one node short" % name)


# --- the cases ----------------------------------------------------------------

def case_loads(args):
    """The page with no settings in its address grows the defaults,
    full-window at the device's pixels (HiDPI), without a console error."""
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "", 500, 350, scale=2)
        page.wait_for("quindle.status().nodes >= 5", timeout=120)
        status = page.eval("quindle.status()")
        check((status["width"], status["height"]) == (1000, 700), "the run draws on %dx%d, not the device's "
              "1000x700 pixels" % (status["width"], status["height"]))
        check(page.eval("[canvas.width, canvas.height].join('x')") == "1000x700", "the canvas is not 1000x700")
        values = page.eval("quindle.values()")
        for setting in page.eval("quindle.schema()"):
            check(values[setting["name"]] == setting["default"], "%s is %s, not its default %s" % (
                setting["name"], values[setting["name"]], setting["default"]))
        check(page.eval("location.search") == "", "the address of the defaults gained " + page.eval("location.search"))
        check(status["phase"] == "growing" and status["target"] == grow_runs(args.grow, [])[0][0],
              "not the default structure: %s" % status)
        check_quiet(page)


def case_grows(args):
    """A seed grows quindle-grow's structures: the first one's nodes, its
    hold and its wipe, then the next one with the next one's nodes, as the
    page's driver told them."""
    expected = grow_runs(args.grow, ["--size", "4,4,3", "--seed", "7", "--runs", "2"])
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "x-count=4&y-count=4&z-count=3&seed=7", 320, 240)
        page.wait_for("quindle.status().ended >= 2", timeout=300)
        journal = [entry["what"] for entry in page.eval("quindle.status().journal")]
        want = ["1 start", "1 holding", "1 wiping", "1 finished %d" % expected[0][1],
                "2 start", "2 holding", "2 wiping", "2 finished %d" % expected[1][1]]
        check(journal[:len(want)] == want, "the driver told %s, not %s" % (journal, want))
        check_quiet(page)


def case_save_picture(args):
    """Save Wallpaper offers each finished picture as a PNG download: the
    picture on the canvas when the hold begins."""
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "x-count=3&y-count=3&z-count=3&save-wallpaper=1&seed=5", 320, 240)
        held = finished_picture(page)
        check(offered_picture(page) == held, "the PNG offered is not the finished picture")
        link = page.eval("(() => { const a = document.getElementById('picture');"
                         " return {href: a.href, download: a.download, hidden: a.hidden}; })()")
        check(link["href"].startswith("blob:") and link["download"] == "quindle3d-1.png" and not link["hidden"],
              "the first picture is not offered as quindle3d-1.png: %s" % link)
        check_quiet(page)


def case_panel(args):
    """The panel against the tables: every setting of the record, its range,
    its choices (quindle-grow --list-kinds: the same tables seen from the
    native side), its default; a change through the panel goes into the
    address and starts a new structure."""
    kinds = {}
    out = subprocess.run([args.grow, "--list-kinds"], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        table, code, label = line.split(" ", 2)
        kinds.setdefault(table, []).append((int(code), label))
    random_code = {"grid": 4, "nodes": 5, "links": 3}
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "seed=3", 400, 600)
        rows = page.eval("""[...document.querySelectorAll('#settings .setting')].map(row => {
            const c = row.querySelector('input, select');
            return {name: row.dataset.name, kind: c.type, label: row.querySelector('label').textContent,
                    min: c.min, max: c.max, step: c.step, checked: c.checked, value: c.value,
                    note: (row.querySelector('.note') || {}).textContent || '',
                    options: [...row.querySelectorAll('option')].map(o => [Number(o.dataset.code), o.textContent])};
          })""")
        names = [r["name"] for r in rows]
        check(set(names) == SETTING_NAMES and len(names) == len(SETTING_NAMES),
              "the panel has %s, the record %s" % (sorted(names), sorted(SETTING_NAMES)))
        by_name = {r["name"]: r for r in rows}
        for table in ("grid", "nodes", "links", "color-mode"):
            want = [(c, label) for c, label in kinds[table]]
            if table in random_code:
                want.append((random_code[table], "Random"))
            got = [tuple(o) for o in by_name[table]["options"]]
            check(got == want, "%s lists %s, the tables %s" % (table, got, want))
        for name, low, high in (("x-count", "3", "30"), ("y-count", "3", "30"), ("z-count", "3", "30"),
                                ("detail", "3", "200"), ("fog-density", "0", "100"), ("node-size", "0", "1")):
            r = by_name[name]
            check((r["kind"], r["min"], r["max"]) == ("range", low, high), "%s: %s" % (name, r))
        check(by_name["node-size"]["step"] == "0.01", "node size steps in hundredths: %s" % by_name["node-size"])
        check(by_name["wireframe"]["label"] == "Solid Graphics" and by_name["wireframe"]["checked"],
              "wireframe shows as the dialog's Solid Graphics, checked by default: %s" % by_name["wireframe"])
        check(by_name["x-count"]["label"] == "Along X:", "x-count: %s" % by_name["x-count"])
        check("black" in by_name["clear-screen"]["note"], "Clear Screen does not say the backdrop is black")
        check("PNG" in by_name["save-wallpaper"]["note"], "Save Wallpaper does not say it offers a PNG")
        check(by_name["color"]["value"] == "#ff1010", "the colour shows %s" % by_name["color"]["value"])

        # A change: a new structure of the new kind, in the address.
        page.eval("(() => { const c = document.getElementById('set-grid'); c.value = 'cubic';"
                  " c.dispatchEvent(new Event('change')); })()")
        page.wait_for("location.search.includes('grid=cubic')", timeout=30)
        cubic = grow_runs(args.grow, ["--grid", "1", "--seed", "3"])[0][0]
        page.wait_for("quindle.status().target === %d && quindle.status().runs === 1" % cubic, timeout=60)
        page.eval("(() => { const c = document.getElementById('set-wireframe'); c.checked = false;"
                  " c.dispatchEvent(new Event('change')); })()")
        page.wait_for("location.search === '?grid=cubic&wireframe=1&seed=3'", timeout=30)

        # Greyed as the dialog greys them: the density while Fog is off, the
        # colour but in Single Persistent; each wakes with its setting.
        def disabled(name):
            return page.eval("document.getElementById('set-%s').disabled" % name)
        check(disabled("fog-density") and disabled("color"), "the density or the colour is not greyed")
        page.eval("(() => { const c = document.getElementById('set-fog'); c.checked = true;"
                  " c.dispatchEvent(new Event('change')); const m = document.getElementById('set-color-mode');"
                  " m.value = 'fixed'; m.dispatchEvent(new Event('change')); })()")
        check(not disabled("fog-density") and not disabled("color"), "Fog on and Single Persistent left them grey")
        check_quiet(page)


def case_address_settles(args):
    """Hundreds of changes in a moment (a slider dragged, a list run through
    with the keys): the address ends with the last, beyond what the browser
    lets a page write so often."""
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "seed=5", 800, 500)
        page.eval("""(() => { const c = document.getElementById('set-x-count');
            for (let i = 0; i < 300; ++i) { c.value = 3 + i % 28; c.dispatchEvent(new Event('change')); }
            c.value = 11; c.dispatchEvent(new Event('change')); })()""")
        page.wait_for("location.search === '?x-count=11&seed=5'", timeout=30)
        check(page.eval("quindle.values()['x-count']") == 11, "the page's settings are not the last change's")
        check_quiet(page)


def case_address(args):
    """A link opens the same settings; a value the native programs refuse
    keeps its setting's default, never a broken page; a colour typed with
    its '#' is taken."""
    link = "x-count=5&grid=chaotic&nodes=cube&color=00ff00&node-size=0.35&fog=1&fog-density=25&wireframe=1&seed=9"
    bad = ("x-count=999&y-count=-2&grid=77&nodes=%ZZ&links=rod&node-size=nan&detail=10000000000&fog=maybe"
           "&color=xyz&fog-density=1000&seed=abc&junk&=&flat-shading=2&z-count=1e3")
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, link)
        page.wait_for("location.search === '?%s'" % link, timeout=30)
        shown = page.eval("""({grid: document.getElementById('set-grid').value,
            x: document.getElementById('set-x-count').value, solid: document.getElementById('set-wireframe').checked,
            color: document.getElementById('set-color').value, size: document.getElementById('set-node-size').value})""")
        check(shown == {"grid": "chaotic", "x": "5", "solid": False, "color": "#00ff00", "size": "0.35"},
              "the panel shows %s" % shown)
        first = page.eval("quindle.values()")
        # The same link again, in a page of its own: the same settings.
        again = open_page(browser, site, page.eval("location.search").lstrip("?"))
        check(again.eval("quindle.values()") == first, "the link opened other settings")
        check_quiet(page)
        check_quiet(again)

        bad_page = open_page(browser, site, bad)
        values = bad_page.eval("quindle.values()")
        expected = {"x-count": 15, "y-count": 15, "z-count": 15, "grid": 2, "nodes": 1, "links": 2, "node-size": 0.2,
                    "detail": 30, "fog": 0, "color": 0x001010FF, "fog-density": 70, "flat-shading": 0}
        got = {k: values[k] for k in expected}
        check(got == expected, "bad values became %s, not %s" % (got, expected))
        bad_page.wait_for("location.search === ''", timeout=30)
        bad_page.wait_for("quindle.status().nodes >= 3", timeout=120)
        check(bad_page.eval("quindle.status().seed") is None, "a seed from 'abc'")
        check_quiet(bad_page)

        typed = open_page(browser, site, "color-mode=fixed&color=#00ff00&seed=2")
        check(typed.eval("quindle.values().color") == 0x00FF00 and typed.eval("quindle.status().seed") == "2",
              "color=#00ff00 typed in the address gave %s" % typed.eval("quindle.values()"))
        typed.wait_for("location.search === '?color-mode=fixed&color=00ff00&seed=2' && location.hash === ''",
                       timeout=30)
        check_quiet(typed)


def case_phone(args):
    """On a phone (390x844, touch): the panel starts closed; opened by its
    button it is a sheet that leaves most of the structure and every button
    of the bar uncovered, and its buttons' words are whole."""
    reachable = """[...document.querySelectorAll('#bar button:not([hidden])')].every(b => {
        const r = b.getBoundingClientRect();
        return r.right <= innerWidth && r.bottom <= innerHeight && b.scrollWidth <= b.clientWidth &&
               document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) === b; })"""
    with Site(args.site) as site, Browser() as browser:
        page = browser.open(site.url("index.html?seed=3"), 390, 844, scale=3, mobile=True)
        page.wait_for("window.quindle && quindle.running()", timeout=120)
        check(page.eval("document.getElementById('panel').classList.contains('hidden')"),
              "the panel starts open on a phone")
        check(page.eval(reachable), "a button of the bar is cut or out of reach")
        page.eval("document.getElementById('toggle-panel').click()")
        panel = page.eval("(() => { const r = document.getElementById('panel').getBoundingClientRect();"
                          " return {left: r.left, right: r.right, top: r.top, bottom: r.bottom,"
                          " hidden: document.getElementById('panel').classList.contains('hidden')}; })()")
        check(not panel["hidden"], "the Settings button did not open the panel")
        check(panel["left"] >= 0 and panel["right"] <= 390 and panel["bottom"] <= 844,
              "the panel does not fit the screen: %s" % panel)
        covered = (panel["right"] - panel["left"]) * (panel["bottom"] - panel["top"]) / (390 * 844)
        check(covered <= 0.55, "the panel covers %.0f %% of the screen" % (covered * 100))
        check(page.eval(reachable), "with the panel open a button of the bar is cut or covered")
        # Its last setting can be reached: the sheet scrolls.
        page.eval("document.querySelector('#settings .setting:last-child').scrollIntoView()")
        check(page.eval("(() => { const r = document.querySelector('#settings .setting:last-child')"
                        ".getBoundingClientRect(); return r.bottom <= innerHeight && r.top >= 0; })()"),
              "the panel's last setting cannot be scrolled into view")
        page.eval("document.getElementById('toggle-panel').click()")
        check(page.eval("document.getElementById('panel').classList.contains('hidden')"),
              "the Settings button did not close the panel")
        check_quiet(page)


def case_offline(args):
    """Installable and offline: the browser reads the app's manifest with
    no error, the worker installs, and a reload with the server gone still
    grows a structure, with its settings from the address."""
    with Browser() as browser:
        site = Site(args.site).__enter__()
        try:
            page = open_page(browser, site, "x-count=4&seed=3", 400, 300)
            manifest = page.send("Page.getAppManifest")
            check(manifest.get("url", "").endswith("/manifest.webmanifest") and not manifest.get("errors"),
                  "the manifest: %s" % {k: manifest.get(k) for k in ("url", "errors")})
            check('"display": "fullscreen"' in manifest.get("data", ""), "the app does not open full screen")
            page.wait_for("navigator.serviceWorker.ready.then(r => !!r.active)", timeout=60)
            page.wait_for("navigator.serviceWorker.controller !== null || (location.reload(), false)", timeout=60)
            page.wait_for("window.quindle && quindle.running()", timeout=120)
        finally:
            site.__exit__()
        page.navigate(page.eval("location.href"))
        page.wait_for("window.quindle && quindle.running()", timeout=120)
        page.wait_for("quindle.status().nodes >= 5", timeout=120)
        check(page.eval("quindle.values()['x-count']") == 4, "offline, the address's settings were lost")
        check(page.eval("document.getElementById('message').hidden"), "offline, the page says: " +
              page.eval("document.getElementById('message').textContent"))


def case_about(args):
    """The page names the product and its version (quindle-grow's), and its
    About gives the version line and the maker's address as the saver's
    About does."""
    version = subprocess.run([args.grow, "--version"], check=True, capture_output=True, text=True).stdout.split()
    number, date = version[1], version[2].strip("()")
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "seed=1", 800, 500)
        check(page.eval("document.querySelector('#panel h1').textContent") == "Quindle 3D Screen Saver " + number,
              "the panel's title: " + page.eval("document.querySelector('#panel h1').textContent"))
        page.eval("document.getElementById('about-button').click()")
        check(page.eval("document.getElementById('about').open"), "About did not open")
        text = page.eval("document.getElementById('about').innerText")
        check("version %s (%s)" % (number, date) in text, "About says: " + text)
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "dialogs", "about.h")) as f:
            address = re.search(r'MakerWebAddress = "([^"]+)"', f.read()).group(1)
        check(page.eval("document.querySelector('#about a').href") == address, "About's link is not " + address)
        page.eval("document.querySelector('#about button').click()")
        check(not page.eval("document.getElementById('about').open"), "OK did not close About")
        check_quiet(page)


def case_screen_reader(args):
    """A screen reader hears what the user asked for, once, not the phases
    of the structures going by; a slider says its value with its unit."""
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "x-count=3&y-count=3&z-count=3&seed=4", 800, 500)
        live = page.eval("[...document.querySelectorAll('[aria-live], [role=status], [role=log]')].map(e => e.id)")
        check(live == ["announce"], "live regions: %s" % live)
        # Runs go by (growth, hold, wipe, the next): nothing is announced.
        page.eval("window.told = []; new MutationObserver(() => told.push(document.getElementById('announce').textContent))"
                  ".observe(document.getElementById('announce'), {childList: true, characterData: true, subtree: true})")
        page.wait_for("quindle.status().ended >= 1", timeout=120)
        check(page.eval("told.filter(t => t).length") == 0, "announced by itself: %s" % page.eval("told"))
        page.eval("(() => { const c = document.getElementById('set-detail'); c.value = 40;"
                  " c.dispatchEvent(new Event('input')); c.dispatchEvent(new Event('change')); })()")
        page.wait_for("document.getElementById('announce').textContent !== ''", timeout=30)
        check(page.eval("document.getElementById('announce').textContent") == "A new structure with Detail Level 40 slices.",
              "announced: " + page.eval("document.getElementById('announce').textContent"))
        texts = page.eval("Object.fromEntries([...document.querySelectorAll('input[type=range]')]"
                          ".map(c => [c.name, c.getAttribute('aria-valuetext')]))")
        check(texts.get("detail") == "40 slices" and texts.get("x-count") == "3 places" and
              texts.get("node-size") == "0.20 grid units", "the sliders say %s" % texts)
        check_quiet(page)


def site_copy(site, folder):
    """The page's files as the release's zip holds them, in folder."""
    for name in os.listdir(site):
        if os.path.isfile(os.path.join(site, name)):
            shutil.copy(os.path.join(site, name), folder)
    return folder


def case_idle_hold(args):
    """Through the hold nothing is drawn, and the page asks for no animation
    frame: its 50 ticks come on a few timers (ten ticks a wake), yet the
    hold still lasts its five seconds; the wipe and the next structure then
    come as before."""
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "x-count=4&y-count=4&z-count=4&seed=6", 400, 300)
        # Each frame and timer asked for, with what the driver last told at
        # that moment.
        page.eval("""(() => { window.asked = []; window.timers = [];
            const last = () => { const j = quindle.status().journal; return j.length ? j[j.length - 1].what : ''; };
            const ask = window.requestAnimationFrame, wait = window.setTimeout;
            window.requestAnimationFrame = (f) => { asked.push(last()); return ask(f); };
            window.setTimeout = (f, ms) => { timers.push(last()); return wait(f, ms); }; })()""")
        page.wait_for("quindle.status().ended >= 2", timeout=300)
        asked, timers, journal = page.eval("[asked, timers, quindle.status().journal]")
        at = {e["what"]: e["at"] for e in journal}
        for run in (1, 2):
            check(asked.count("%d holding" % run) == 0,
                  "%d frames asked for through hold %d" % (asked.count("%d holding" % run), run))
            check(asked.count("%d wiping" % run) > 0, "the wipe of run %d drew on no frame" % run)
            # A tick a timer would be 50; ten a wake, about 6. Late wakes
            # (a loaded machine) only take more ticks at once.
            woken = timers.count("%d holding" % run)
            check(0 < woken <= 12, "hold %d woke the page %d times" % (run, woken))
            # Its 50 ticks 100 ms apart, the first at its start: the wipe
            # begins no sooner than 4.9 s after (the clock running ahead
            # through the ticks must not end the hold early).
            held = at["%d wiping" % run] - at["%d holding" % run]
            check(held >= 4900, "hold %d lasted %.0f ms" % (run, held))
        check_quiet(page)


# How many frames a second the page shows at most while it grows or wipes
# on a software renderer (web/app.js, SOFTWARE_FRAMES_PER_SECOND).
SOFTWARE_FRAMES_PER_SECOND = 20


# The canvas as the hold began: read by the page's first timer of each hold
# (set at the end of the task that began it, before the browser shows
# anything more), with the frames shown by then.
HOLD_PICTURES = """
(() => {
  window.holdPictures = [];
  const wait = window.setTimeout;
  window.setTimeout = function (...args) {
    if (window.quindle && quindle.running()) {
      const status = quindle.status();
      const last = status.journal.length ? status.journal[status.journal.length - 1].what : '';
      if (/ holding$/.test(last) && !holdPictures.some((p) => p.what === last))
        holdPictures.push({what: last, shown: status.shown,
                           png: document.getElementById('canvas').toDataURL('image/png')});
    }
    return wait.apply(this, args);
  };
})();
"""


def case_software_frames(args):
    """On software WebGL (headless Chromium's SwiftShader) the page shows
    at most its capped frames a second while it grows and while it wipes,
    by its own count of frames shown against each phase's time in its
    journal (a quarter more, for the frames' own times, and three more: the
    phase's last frame and the rounding at both ends; an uncapped page
    shows a frame every display frame, three times as many), yet shows the
    growth as it goes; the growth's last frame is shown as the hold begins:
    the canvas then is quindle-grow's finished structure (a picture 100
    nodes short, about what a last frame not shown leaves out, is told
    apart), shown before the journal told the hold; and the runs are
    quindle-grow's."""
    width, height = 400, 300
    seed = 12
    native, short = native_pictures(args.grow, {}, seed, width, height, short=100)
    expected = grow_runs(args.grow, ["--seed", str(seed), "--runs", "2"])
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "seed=%d" % seed, width, height, before=HOLD_PICTURES)
        page.wait_for("quindle.status().ended >= 2", timeout=300)
        journal, held = page.eval("[quindle.status().journal, holdPictures]")
        check_quiet(page)
    what = [e["what"] for e in journal]
    want = ["1 start", "1 holding", "1 wiping", "1 finished %d" % expected[0][1],
            "2 start", "2 holding", "2 wiping", "2 finished %d" % expected[1][1]]
    check(what[:len(want)] == want, "the driver told %s, not %s" % (what, want))
    at = {e["what"]: e for e in journal}
    for run in (1, 2):
        for phase, begins, ends in (("growth", "%d start", "%d holding"),
                                    ("wipe", "%d wiping", "%%d finished %d" % expected[run - 1][1])):
            first, last = at[begins % run], at[ends % run]
            seconds = (last["at"] - first["at"]) / 1000
            shown = last["shown"] - first["shown"]
            print("run %d, %s: %d frames shown in %.2f s" % (run, phase, shown, seconds))
            check(shown <= 1.25 * SOFTWARE_FRAMES_PER_SECOND * seconds + 3,
                  "run %d's %s showed %d frames in %.2f s (at most %d a second)" % (
                      run, phase, shown, seconds, SOFTWARE_FRAMES_PER_SECOND))
        growth = at["%d holding" % run]["shown"] - at["%d start" % run]["shown"]
        check(growth >= 3, "run %d's growth showed %d frames: not as it grew" % (run, growth))
    check([p["what"] for p in held][:2] == ["1 holding", "2 holding"], "the holds read: %s" % [
        p["what"] for p in held])
    for p in held[:2]:
        check(p["shown"] == at[p["what"]]["shown"], "%s: a frame shown after the hold began (%d shown, %d when "
              "the journal told it)" % (p["what"], p["shown"], at[p["what"]]["shown"]))
    picture = decode_png(base64.b64decode(held[0]["png"].split(",", 1)[1]))
    check_same_picture(native, picture, "the canvas as the hold began", BLOCK_LIMIT)
    try:
        check_same_picture(short, picture, "the canvas as the hold began, 100 nodes short", BLOCK_LIMIT)
    except Failure:
        return
    raise Failure("the comparison does not tell the growth 100 nodes short")


def case_file_url(args):
    """Opened from a folder by a double click (file://): the page grows its
    structure and its panel follows a change, with no word of a failure."""
    with tempfile.TemporaryDirectory() as folder, Browser() as browser:
        site_copy(args.site, folder)
        page = browser.open("file://%s/index.html?x-count=5&seed=4" % folder, 400, 300)
        page.wait_for("window.quindle && quindle.running()", timeout=120)
        page.wait_for("quindle.status().nodes >= 5", timeout=120)
        check(page.eval("document.getElementById('message').hidden"),
              "the page says: " + page.eval("document.getElementById('message').textContent"))
        check(page.eval("quindle.values()['x-count']") == 5, "the address's x-count=5 was not taken")
        check_quiet(page)


def case_broken_program(args):
    """The page's program or its module missing, cut off or damaged, served
    or opened from a folder: a sentence that says what to do, not an
    abort's words."""
    def missing(path):
        os.remove(path)

    def cut(path):
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data[:len(data) // 2])

    def flipped(data, start, end):
        for i in range(start + 200, end - 200, 97):
            data[i:i + 1] = b"A" if data[i:i + 1] != b"A" else b"B"

    def damaged_wasm(path):
        with open(path, "rb") as f:
            data = bytearray(f.read())
        flipped(data, 0, len(data))
        with open(path, "wb") as f:
            f.write(data)

    def damaged_inside(path):
        # The module's bytes (base64 in the script) changed in the middle,
        # the script itself still whole.
        with open(path, "rb") as f:
            data = bytearray(f.read())
        start = data.index(b"base64,AGFzbQ") + 7
        flipped(data, start, data.index(b'"', start))
        with open(path, "wb") as f:
            f.write(data)

    served = "could not load its program, quindle3d.js"
    cases = (("quindle3d.js", missing, True, served), ("quindle3d.js", cut, True, "damaged or incomplete"),
             ("quindle3d.wasm", missing, True, "could not load its program's module, quindle3d.wasm"),
             ("quindle3d.wasm", damaged_wasm, True, "damaged or incomplete"),
             ("quindle3d-file.js", missing, False, "could not load its program, quindle3d-file.js"),
             ("quindle3d-file.js", damaged_inside, False, "damaged or incomplete"))
    with Browser() as browser:
        for name, spoil, over_http, words in cases:
            what = "%s %s%s" % (name, spoil.__name__, "" if over_http else " (file://)")
            with tempfile.TemporaryDirectory() as folder:
                spoil(os.path.join(site_copy(args.site, folder), name))
                with Site(folder) as site:
                    url = site.url("index.html") if over_http else "file://%s/index.html" % folder
                    page = browser.open(url, 400, 300)
                    page.wait_for("!document.getElementById('message').hidden", timeout=120)
                    text = page.eval("document.getElementById('message').textContent")
                    check(words in text and "Aborted" not in text, "%s: the page says %r" % (what, text))
                    check(not page.eval("quindle.running()"), "%s: the page runs" % what)
                    page.send("Page.close")


# A battery of the test's own in place of the browser's: the Battery Status
# API's navigator.getBattery, discharging, which window.testBattery plugs in
# (charging, and the event the API sends).
TEST_BATTERY = """
(() => {
  const battery = new EventTarget();
  battery.charging = false;
  battery.level = 0.5;
  window.testBattery = {
    plug(charging) { battery.charging = charging; battery.dispatchEvent(new Event('chargingchange')); },
  };
  navigator.getBattery = () => Promise.resolve(battery);
})();
"""


def black(picture):
    """Every pixel of a (width, height, rows of RGB) picture black."""
    return all(max(row) == 0 for row in picture[2])


def case_on_battery(args):
    """The panel and the address carry "On battery"; on the test's battery
    Black screen leaves the canvas black and grows nothing until it is
    plugged in, and Slower still grows; without the Battery Status API, and
    on mains, the page runs as usual."""
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "on-battery=black&seed=3", 320, 240, before=TEST_BATTERY)
        check(page.eval("document.getElementById('set-on-battery').value") == "black",
              "the panel shows " + page.eval("document.getElementById('set-on-battery').value"))
        check(page.eval("location.search") == "?on-battery=black&seed=3", "the address became " +
              page.eval("location.search"))
        page.wait_for("quindle.values()['on-battery'] === 2", timeout=60)
        time.sleep(2)  # frames enough to have grown nodes, were it not black
        check(page.eval("quindle.status().nodes") == 0, "grew on battery under Black screen")
        check(black(page.picture()), "the canvas is not black")
        page.eval("testBattery.plug(true)")
        page.wait_for("quindle.status().nodes >= 3", timeout=120)
        check_quiet(page)

        # Slower on battery grows; a change in the panel goes to the address.
        slower = open_page(browser, site, "seed=3", 320, 240, before=TEST_BATTERY)
        slower.eval("(() => { const c = document.getElementById('set-on-battery'); c.value = 'slower';"
                    " c.dispatchEvent(new Event('change')); })()")
        slower.wait_for("location.search === '?on-battery=slower&seed=3'", timeout=30)
        slower.wait_for("quindle.status().nodes >= 3", timeout=120)
        check_quiet(slower)

        # No Battery Status API: mains, as usual.
        plain = open_page(browser, site, "on-battery=black&seed=3", 320, 240,
                          before="delete Navigator.prototype.getBattery;")
        plain.wait_for("quindle.status().nodes >= 3", timeout=120)
        check_quiet(plain)

        # Slower stretches the hold too, not only the growth: by the
        # journal's times, its first hold lasts more than twice the usual
        # page's (four times, were the machine idle).
        def hold(p):
            p.wait_for("quindle.status().journal.some(e => e.what === '1 wiping')", timeout=180)
            at = {e["what"]: e["at"] for e in p.eval("quindle.status().journal")}
            return at["1 wiping"] - at["1 holding"]
        usual_hold, slower_hold = hold(plain), hold(slower)
        check(slower_hold > 2 * usual_hold, "Slower held %.1f s, Run as usual %.1f s" % (slower_hold, usual_hold))


def case_no_webgl(args):
    """Without WebGL the page says so, and nothing throws."""
    with Site(args.site) as site, Browser(["--disable-webgl", "--disable-3d-apis"]) as browser:
        page = browser.open(site.url("index.html"), 400, 300)
        page.wait_for("!document.getElementById('message').hidden", timeout=120)
        text = page.eval("document.getElementById('message').textContent")
        check("WebGL 2" in text, "the message says: " + text)
        check(not page.eval("quindle.running()"), "the page runs without WebGL")
        check(not any(p.startswith("exception") for p in page.problems), "it threw: %s" % page.problems)


def case_hidden_pauses(args):
    """A hidden tab takes no steps; shown again, it goes on."""
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "seed=2", 320, 240)
        page.wait_for("quindle.status().nodes >= 3", timeout=120)
        page.eval("Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});"
                  "document.dispatchEvent(new Event('visibilitychange'))")
        time.sleep(0.5)  # a frame already asked for may still come
        before = page.eval("quindle.status().nodes")
        time.sleep(1.5)
        check(page.eval("quindle.status().nodes") == before, "steps taken while hidden")
        page.eval("delete document.hidden; document.dispatchEvent(new Event('visibilitychange'))")
        page.wait_for("quindle.status().nodes > %d" % before, timeout=120)
        check_quiet(page)


def case_resized(args):
    """A window resized while a structure grows: the structure starts again
    at the new size, the canvas at the device's pixels, and goes on."""
    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "seed=6", 400, 300)
        page.wait_for("quindle.status().nodes >= 20", timeout=120)
        page.send("Emulation.setDeviceMetricsOverride",
                  {"width": 300, "height": 200, "deviceScaleFactor": 1.5, "mobile": False})
        page.wait_for("quindle.status().runs === 2 && quindle.status().nodes >= 5", timeout=120)
        status = page.eval("quindle.status()")
        check((status["width"], status["height"]) == (450, 300), "the new run draws on %dx%d, not 450x300" % (
            status["width"], status["height"]))
        journal = [entry["what"] for entry in status["journal"]]
        check(journal[:2] == ["1 start", journal[1]] and journal[1].startswith("1 restarted ") and
              journal[2] == "2 start", "the driver told %s" % journal)
        check(page.eval("[canvas.width, canvas.height].join('x')") == "450x300", "the canvas is not 450x300")
        check_quiet(page)


def case_keys(args):
    """S hides and shows the settings; F and the button go full screen and
    back; keys typed into the panel's controls are theirs."""
    def key(page, text):
        for kind in ("keyDown", "keyUp"):
            page.send("Input.dispatchKeyEvent", {"type": kind, "key": text, "text": text if kind == "keyDown" else "",
                                                 "code": "Key" + text.upper()})

    with Site(args.site) as site, Browser() as browser:
        page = open_page(browser, site, "seed=8", 800, 500)  # wide: the panel starts open
        hidden = "document.getElementById('panel').classList.contains('hidden')"
        check(not page.eval(hidden), "the panel starts hidden")
        key(page, "s")
        page.wait_for(hidden, timeout=30)
        key(page, "s")
        page.wait_for("!" + hidden, timeout=30)
        page.eval("document.getElementById('set-grid').focus()")
        key(page, "s")
        check(not page.eval(hidden), "a key typed into a list hid the panel")
        page.eval("document.activeElement.blur()")
        key(page, "f")
        page.wait_for("document.fullscreenElement !== null", timeout=30)
        page.wait_for(hidden + " && document.getElementById('bar').classList.contains('hidden')", timeout=30)
        key(page, "f")
        page.wait_for("document.fullscreenElement === null && !" + hidden, timeout=30)
        check_quiet(page)


CASES = {
    "loads": case_loads,
    "grows": case_grows,
    "save-picture": case_save_picture,
    "panel": case_panel,
    "address": case_address,
    "no-webgl": case_no_webgl,
    "hidden-pauses": case_hidden_pauses,
    "resized": case_resized,
    "keys": case_keys,
    "file-url": case_file_url,
    "idle-hold": case_idle_hold,
    "software-frames": case_software_frames,
    "phone": case_phone,
    "offline": case_offline,
    "about": case_about,
    "screen-reader": case_screen_reader,
    "address-settles": case_address_settles,
    "broken-program": case_broken_program,
    "on-battery": case_on_battery,
}
for _name in gallery_configurations():
    CASES["pixels." + _name] = (lambda n: lambda args: case_pixels(args, n))(_name)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--site")
    parser.add_argument("--grow")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if args.case not in CASES or not args.site or not args.grow:
        parser.error("--site, --grow and one of: " + ", ".join(CASES))
    try:
        CASES[args.case](args)
    except Failure as e:
        print("FAILED %s: %s" % (args.case, e))
        return 1
    print("passed " + args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
