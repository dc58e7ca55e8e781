"""Runs the real program under a private X server for the end-to-end tests.

Everything a run touches lives in a temporary folder: the XDG folders, the
fake default browser that records the links handed to it, and the output.
"""

import ctypes
import ctypes.util
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

import webdriver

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
        for d in (self.data, self.cache, self.config, self.runtime):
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
                   XDG_RUNTIME_DIR=self.runtime,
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


class App:
    """One run of the program. With `driven`, a WebDriver session attaches to it."""

    def __init__(self, binary, display, home, driven=False, env=None):
        self.display = display
        self.home = home
        self.driver = None
        self.session = None
        self.env = home.env(display) if env is None else env
        self.inspector_port = None
        if driven:
            self.inspector_port = free_port()
            self.env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{self.inspector_port}"
        self.started_at = time.monotonic()
        self.proc = subprocess.Popen([binary], env=self.env, cwd=home.root,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        self.out = Output(self.proc.stdout)
        self.err = Output(self.proc.stderr)

    def wait_ready(self, timeout=20):
        wait_for(lambda: READY_LINE in self.out.texts() or self.proc.poll() is not None,
                 timeout, "the ready line")
        check(READY_LINE in self.out.texts(),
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
        """Calls window.quorvel.invoke; gives ("ok", value) or ("err", value)."""
        return tuple(self.session.execute_async(
            "const [c, a, done] = arguments;"
            "window.quorvel.invoke(c, a).then(v => done(['ok', v]), e => done(['err', e]));",
            command, args if args is not None else {}))

    def window_id(self):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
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
