"""Runs the real program under a private X server for the end-to-end tests.

Everything a run touches lives in a temporary folder: the XDG folders, the
fake default browser that records the links handed to it, and the output.
"""

import contextlib
import ctypes
import ctypes.util
import fcntl
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

import webdriver

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
READY_LINE = "✅ Application prête"
WINDOW_TITLE = "Quorvel Pro"


class TestFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise TestFailure(f"timed out after {timeout}s waiting for {what}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def cache_value(build_dir, name):
    """A setting of a build's CMakeCache.txt."""
    with open(os.path.join(build_dir, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise RuntimeError(f"{build_dir}/CMakeCache.txt has no {name}")


def built_in_server_url(build_dir):
    """The report-server base URL a build was configured with (its page and back end use it)."""
    return cache_value(build_dir, "QUORVEL_REPORT_SERVER_URL")


class ReportServer:
    """The stand-in report server (tools/report-server) at a build's built-in address.

    The page and the back end know one report-server address, fixed when the
    program is built, so the suite serves exactly that address. Suites on one
    machine that serve the same port take turns through a lock file named
    after it; a port held by some other program stops the run with a message.
    """

    LOOPBACK = ("127.0.0.1", "localhost", "::1")

    def __init__(self, url, lock_timeout=1800):
        parts = urllib.parse.urlsplit(url)
        if parts.scheme != "http" or parts.hostname not in self.LOOPBACK or not parts.port:
            raise RuntimeError(f"the built-in report server {url} is not a loopback http address "
                               "with a port: configure the test build with one")
        self.url = url.rstrip("/")
        self.host, self.port = parts.hostname, parts.port
        self.proc = None
        self._errors = None
        self._opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        self._lock = open(os.path.join(tempfile.gettempdir(), f"quorvel-e2e-port-{self.port}.lock"),
                          "w")
        deadline = time.monotonic() + lock_timeout
        waiting = False
        while True:
            try:
                fcntl.flock(self._lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                if time.monotonic() > deadline:
                    raise RuntimeError(f"port {self.port} stayed reserved by another run")
                if not waiting:
                    print(f"e2e: waiting for another run that serves port {self.port}", flush=True)
                    waiting = True
                time.sleep(0.5)

    def start(self):
        """Starts the server with its default switches; returns once it accepts connections."""
        if self.running():
            return
        self._errors = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(
            ["node", os.path.join(ROOT, "tools", "report-server", "server.mjs"),
             "--host", self.host, "--port", str(self.port), "--quiet"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._errors)
        line = self.proc.stdout.readline().decode()
        if not line.startswith("report-server listening on"):
            self.proc.wait(10)
            self._errors.seek(0)
            raise RuntimeError(f"the report server did not start on port {self.port}: "
                               + self._errors.read().decode(errors="replace").strip())

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def stop(self):
        """Stops the server: the port then refuses connections."""
        if self.proc is None:
            return
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self._errors.close()
        self.proc = None

    def close(self):
        self.stop()
        self._lock.close()

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.url + path, data=data, method=method)
        try:
            with self._opener.open(req, timeout=30) as resp:
                return resp.status, resp.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def control(self, **settings):
        """Changes the server's switches while it runs (names as in its README)."""
        status, body = self._call("POST", "/__control", settings)
        check(status == 200, f"control {settings}: {status} {body!r}")

    def reset(self):
        """Back to the default switches, with an empty request log."""
        status, body = self._call("POST", "/__control/reset")
        check(status == 200, f"reset: {status} {body!r}")

    def page_requests(self, endpoint=None):
        """The API requests the page sent (its origin), optionally of one endpoint."""
        return [r for r in self.requests() if r["origin"] == "quorvel://localhost"
                and (endpoint is None or r["endpoint"] == endpoint)]

    def requests(self):
        """Every API request the server logged, from any origin (none: the shell's own)."""
        status, body = self._call("GET", "/__requests")
        check(status == 200, f"request log: {status}")
        return json.loads(body)

    def report_text(self, year, month):
        """The report document of a period exactly as the server writes it in its answer."""
        status, body = self._call("GET", f"/api/v2/markets/report/data?year={year}&month={month}")
        check(status == 200, f"report {month}/{year}: {status}")
        text = body.decode()
        head, tail = '{"result":0,"data":', ',"message":"OK"}'
        check(text.startswith(head) and text.endswith(tail), "unexpected answer envelope")
        return text[len(head):-len(tail)]


class XServer:
    """A private Xvfb on a display number it picks itself."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


class Home:
    """Temporary XDG folders, with a default browser that records what it is given."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="quorvel-e2e-")
        self.data = os.path.join(self.root, "data")
        self.cache = os.path.join(self.root, "cache")
        self.config = os.path.join(self.root, "config")
        self.runtime = os.path.join(self.root, "run")
        self.state = os.path.join(self.root, "state")
        for d in (self.data, self.cache, self.config, self.runtime, self.state):
            os.makedirs(d, mode=0o700)
        self.opened_file = os.path.join(self.root, "opened.txt")
        browser = os.path.join(self.root, "fake-browser")
        with open(browser, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened_file}"\n')
        os.chmod(browser, 0o755)
        apps = os.path.join(self.data, "applications")
        os.makedirs(apps)
        schemes = ["http", "https", "mailto"]
        with open(os.path.join(apps, "fake-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Fake browser\nNoDisplay=true\n"
                    f"Exec={browser} %u\nMimeType="
                    + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n"
                    + "".join(f"x-scheme-handler/{s}=fake-browser.desktop\n" for s in schemes))

    def env(self, display):
        env = {k: v for k, v in os.environ.items()
               if not k.lower().endswith("_proxy") and k != "WEBKIT_INSPECTOR_SERVER"}
        env.update(DISPLAY=display, HOME=self.root, XDG_DATA_HOME=self.data,
                   XDG_CACHE_HOME=self.cache, XDG_CONFIG_HOME=self.config,
                   XDG_RUNTIME_DIR=self.runtime, XDG_STATE_HOME=self.state,
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent", NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
        return env

    def opened_links(self):
        if not os.path.exists(self.opened_file):
            return []
        with open(self.opened_file) as f:
            return f.read().splitlines()

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Output:
    """Collects the lines of one stream with the time each arrived."""

    def __init__(self, stream):
        self.lines = []  # (monotonic time, text)
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            with self._lock:
                self.lines.append((time.monotonic(), raw.decode("utf-8", "replace").rstrip("\n")))
        stream.close()

    def texts(self):
        with self._lock:
            return [t for _, t in self.lines]

    def time_of(self, text):
        with self._lock:
            for when, t in self.lines:
                if t == text:
                    return when
        return None

    def finish(self, timeout=5):
        self._thread.join(timeout)


class NoOutput:
    """Stands for the output of a stream nobody reads."""

    def texts(self):
        return []

    def time_of(self, text):
        return None

    def finish(self, timeout=5):
        pass


class App:
    """One run of the program. With `driven`, a WebDriver session attaches to it.

    With `closed_stdout`, standard output is a pipe whose reader has gone, so
    every console line fails; readiness is then the window's appearance."""

    def __init__(self, binary, display, home, driven=False, env=None, closed_stdout=False):
        self.display = display
        self.home = home
        self.owns_home = False  # start_driven made the Home: finish removes it
        self.driver = None
        self.session = None
        self.env = home.env(display) if env is None else env
        self.inspector_port = None
        if driven:
            self.inspector_port = free_port()
            self.env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{self.inspector_port}"
        self.closed_stdout = closed_stdout
        stdout = subprocess.PIPE
        if closed_stdout:
            reader, stdout = os.pipe()
            os.close(reader)
        self.started_at = time.monotonic()
        try:
            self.proc = subprocess.Popen([binary], env=self.env, cwd=home.root,
                                         stdin=subprocess.DEVNULL, stdout=stdout,
                                         stderr=subprocess.PIPE)
        finally:
            if closed_stdout:
                os.close(stdout)
        self.out = NoOutput() if closed_stdout else Output(self.proc.stdout)
        self.err = Output(self.proc.stderr)

    def wait_ready(self, timeout=20):
        if self.closed_stdout:
            ready = lambda: self.window_id() is not None
        else:
            ready = lambda: READY_LINE in self.out.texts()
        wait_for(lambda: ready() or self.proc.poll() is not None, timeout, "the program to be ready")
        check(self.proc.poll() is None and ready(),
              f"the program ended ({self.proc.poll()}) before it was ready: {self.err.texts()}")

    def attach(self, timeout=20):
        """Starts WebKitWebDriver against the running program and opens a session."""
        self.wait_ready(timeout)
        port = free_port()
        self.driver = subprocess.Popen(
            ["WebKitWebDriver", f"--port={port}", f"--target=127.0.0.1:{self.inspector_port}"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        url = f"http://127.0.0.1:{port}"

        def try_session():
            try:
                return webdriver.Session(url, {"webkitgtk:browserOptions": {
                    "targetAddress": "127.0.0.1", "targetPort": self.inspector_port}})
            except (OSError, webdriver.WebDriverError):
                return None
        self.session = wait_for(try_session, timeout, "a WebDriver session")
        self.session.set_script_timeout(30000)
        wait_for(lambda: self.session.execute(
            "return document.readyState === 'complete' && !!window.quorvel"), timeout,
            "the page to load")
        return self.session

    def invoke(self, command, args=None):
        """Calls window.quorvel.invoke; gives ("ok", value) or ("err", value).

        The value travels as JSON text, so its objects keep the page's key order."""
        status, text = self.session.execute_async(
            "const [c, a, done] = arguments;"
            "const json = v => v === undefined ? 'null' : JSON.stringify(v);"
            "window.quorvel.invoke(c, a).then(v => done(['ok', json(v)]),"
            "                                 e => done(['err', json(e)]));",
            command, args if args is not None else {})
        return status, json.loads(text)

    def window_id(self, own=True):
        """The program's visible window; with `own` false, any instance's (relaunch).

        An instance that has just ended can keep its window mapped a moment:
        its window must not be taken for this one's."""
        owner = ["--all", "--pid", str(self.proc.pid)] if own else []
        result = subprocess.run(["xdotool", "search", "--onlyvisible", *owner, "--name",
                                 f"^{WINDOW_TITLE}$"], env=self.env, capture_output=True,
                                text=True)
        ids = result.stdout.split()
        return int(ids[0]) if ids else None

    def close_window(self):
        """Asks the window to close, as a window manager's close button does."""
        wid = self.window_id()
        check(wid is not None, "no window to close")
        send_delete_window(self.display, wid)

    def wait_exit(self, timeout=10, drain=True):
        """The exit code. With `drain`, also waits until all output is read."""
        try:
            code = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure(f"the program did not end within {timeout}s")
        if drain:
            self.out.finish()
            self.err.finish()
        return code

    def stop(self):
        if self.driver:
            self.driver.kill()
            self.driver.wait()
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.finish()
        self.err.finish()


def start_driven(binary, display, home=None):
    """A driven run of the program, attached, on `home` or on a fresh Home of its own.

    When the start fails, nothing is left running and a Home of its own is removed."""
    own = home is None
    home = Home() if own else home
    app = App(binary, display, home, driven=True)
    app.owns_home = own
    try:
        app.attach()
    except BaseException:
        finish(app)
        raise
    return app


def finish(app):
    """Stops a run of `start_driven`, and removes its Home when it made it."""
    app.stop()
    if app.owns_home:
        app.home.remove()


@contextlib.contextmanager
def driven(binary, display, home=None):
    """`start_driven` for the length of a with-block."""
    app = start_driven(binary, display, home)
    try:
        yield app
    finally:
        finish(app)


_x11 = None


def send_delete_window(display, window):
    """Sends WM_DELETE_WINDOW to `window` through libX11."""
    global _x11
    if _x11 is None:
        _x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        _x11.XOpenDisplay.restype = ctypes.c_void_p
        _x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        _x11.XInternAtom.restype = ctypes.c_ulong
        _x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        _x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                    ctypes.c_void_p]
        _x11.XFlush.argtypes = [ctypes.c_void_p]
        _x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = _x11.XOpenDisplay(display.encode())
    check(dpy, f"cannot open display {display}")
    try:
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = _x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = _x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        _x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
        _x11.XFlush(dpy)
    finally:
        _x11.XCloseDisplay(dpy)
