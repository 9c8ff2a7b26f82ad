"""A real browser for the page's tests and benchmark: Debian's headless
Chromium with its software WebGL (SwiftShader), driven over the DevTools
protocol on a pipe (--remote-debugging-pipe: JSON messages ending in a NUL
byte, written to the browser's fd 3 and read from its fd 4), so that
nothing beyond Python's own library is needed. The page's folder is served
from 127.0.0.1 on a free port by a thread of the same process.

    with Site(folder) as site, Browser() as browser:
        page = browser.open(site.url("index.html?seed=1"), 640, 480)
        page.wait_for("quindle.status().ended >= 1", timeout=120)
"""
import base64
import functools
import http.server
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time
import zlib


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def chromium():
    for name in ("chromium-headless-shell", "chromium"):
        path = shutil.which(name)
        if path:
            return path
    raise Failure("no chromium-headless-shell or chromium (scripts/ensure-packages installs it)")


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map, **{".wasm": "application/wasm"})

    def log_message(self, *args):
        pass


class Site:
    """The folder served on 127.0.0.1, on a port of its own."""

    def __init__(self, folder):
        handler = functools.partial(_QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.server.server_address[1], path)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


class Browser:
    """One headless Chromium, its own profile in a temporary folder."""

    def __init__(self, extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="quindle-web-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        args = [chromium(), "--headless", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
                "--remote-debugging-pipe", "--user-data-dir=" + self.profile, "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking", "--mute-audio",
                "--disable-extensions", "--hide-scrollbars"]
        # Chromium's sandbox refuses to run as root (CI runs as root).
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args += list(extra_args)
        args.append("about:blank")

        # The browser reads commands on fd 3 and writes on fd 4: a shell
        # puts the pipes there and becomes the browser.
        wrapper = ["/bin/sh", "-c", 'exec 3<&%d 4>&%d "$@"' % (to_browser_r, from_browser_w), "sh"]
        self.process = subprocess.Popen(wrapper + args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, pass_fds=(to_browser_r, from_browser_w))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._lock = threading.Lock()
        self._replies = {}
        self._reply_ready = threading.Condition(self._lock)
        self.events = queue.Queue()
        self._stderr = []
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_stderr, daemon=True).start()

    def _read_stderr(self):
        for line in self.process.stderr:
            self._stderr.append(line.decode(errors="replace"))

    def _read(self):
        buf = b""
        while True:
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                with self._lock:
                    self._replies[None] = "closed"
                    self._reply_ready.notify_all()
                return
            buf += chunk
            while b"\0" in buf:
                raw, buf = buf.split(b"\0", 1)
                message = json.loads(raw)
                if "id" in message:
                    with self._lock:
                        self._replies[message["id"]] = message
                        self._reply_ready.notify_all()
                else:
                    self.events.put(message)

    def send(self, method, params=None, session=None, timeout=120):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self._to_browser, data):]
        deadline = time.monotonic() + timeout
        with self._lock:
            while ident not in self._replies:
                if None in self._replies:
                    raise Failure("the browser closed: " + "".join(self._stderr[-20:]))
                left = deadline - time.monotonic()
                check(left > 0, "no answer to %s within %d s" % (method, timeout))
                self._reply_ready.wait(left)
            reply = self._replies.pop(ident)
        if "error" in reply:
            raise Failure("%s: %s" % (method, reply["error"]))
        return reply.get("result", {})

    def open(self, url, width, height, scale=1, mobile=False, before=None):
        """A new tab of width x height CSS pixels at a device pixel ratio,
        loading url; mobile: as a phone shows it (its viewport, a touch
        screen); before: a script run in the page before its own."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session)
        for domain in ("Runtime", "Log", "Page"):
            self.send(domain + ".enable", session=session)
        if before:
            self.send("Page.addScriptToEvaluateOnNewDocument", {"source": before}, session=session)
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": mobile}, session=session)
        if mobile:
            self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5}, session=session)
        page.navigate(url)
        return page

    def close(self):
        try:
            self.send("Browser.close", timeout=10)
        except Failure:
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._to_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Page:
    """One tab: evaluates JavaScript and keeps what its console said."""

    def __init__(self, browser, session):
        self.browser = browser
        self.session = session
        self.problems = []  # console errors, exceptions, failed loads
        self.console = []

    def _drain(self):
        while True:
            try:
                event = self.browser.events.get_nowait()
            except queue.Empty:
                return
            if event.get("sessionId") != self.session:
                continue
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                details = params["exceptionDetails"]
                self.problems.append("exception: " + details.get("exception", {}).get("description", details["text"]))
            elif method == "Runtime.consoleAPICalled":
                text = " ".join(str(a.get("value", a.get("description", ""))) for a in params["args"])
                self.console.append((params["type"], text))
                if params["type"] in ("error", "assert"):
                    self.problems.append("console.%s: %s" % (params["type"], text))
            elif method == "Log.entryAdded":
                entry = params["entry"]
                self.console.append((entry["level"], entry["text"]))
                if entry["level"] == "error":
                    self.problems.append("log: %s %s" % (entry["text"], entry.get("url", "")))

    def send(self, method, params=None, timeout=120):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})
        self.wait_for("document.readyState === 'complete'", timeout=60)

    def eval(self, expression, timeout=120):
        result = self.send("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True, "awaitPromise": True}, timeout=timeout)
        self._drain()
        if "exceptionDetails" in result:
            raise Failure("%s: %s" % (expression, result["exceptionDetails"].get("exception", {}).get(
                "description", result["exceptionDetails"]["text"])))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=120, poll=0.1):
        """Waits until expression is true; a generous deadline, never a
        measure of speed."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                if self.eval(expression):
                    return
            except Failure:
                pass  # not there yet (the module still loading)
            check(time.monotonic() < deadline, "not within %d s: %s; problems: %s" % (timeout, expression, self.problems))
            time.sleep(poll)

    def picture(self):
        """The canvas's drawing buffer as (width, height, rows of RGB bytes,
        top row first), through the page's own PNG encoder."""
        url = self.eval("quindle.picture()")
        check(url.startswith("data:image/png;base64,"), "the canvas gave no PNG")
        return decode_png(base64.b64decode(url.split(",", 1)[1]))


def decode_png(data):
    """(width, height, [row bytes RGB]) of an 8-bit RGB or RGBA PNG."""
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
    width, height = int.from_bytes(header[0:4], "big"), int.from_bytes(header[4:8], "big")
    depth, color, interlace = header[8], header[9], header[12]
    check(depth == 8 and color in (2, 6) and interlace == 0, "PNG of a kind this reader does not take")
    channels = 3 if color == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = line
        if channels == 4:
            rgb = bytearray(width * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[0::4], line[1::4], line[2::4]
            rows.append(bytes(rgb))
        else:
            rows.append(bytes(line))
    return width, height, rows
