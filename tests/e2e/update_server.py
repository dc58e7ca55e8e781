"""The tests' own HTTPS update server, with a certificate made for it.

The test build's update endpoint is https://HOST:PORT/api/app/updates/… at the
build's QUORVEL_UPDATE_HOST; the program trusts the certificate only through
QUORVEL_TEST_UPDATE_CA, a setting of test builds. Archives are signed with the
key pair that scripts/test made in the build folder.
"""

import http.server
import io
import json
import os
import shutil
import ssl
import subprocess
import tarfile
import tempfile
import threading
import time
import urllib.parse

from harness import TestFailure, cache_value


def secret_key(build_dir):
    path = os.path.join(build_dir, "update-test-key", "minisign.key")
    if not os.path.exists(path):
        raise TestFailure(f"no {path}: configure the test build with scripts/test")
    return path


def program_target(build_dir):
    """The update target of the build's program, as its --version prints it."""
    line = subprocess.run([os.path.join(build_dir, "quorvel-pro"), "--version"], check=True,
                          capture_output=True, text=True, timeout=30).stdout
    return line.split()[2]


def release_comment(build_dir, version, target=None):
    """The trusted comment scripts/package signs a release with."""
    return f"quorvel-pro {version} {target or program_target(build_dir)}"


def sign(build_dir, archive, version="4.3.2", comment=None):
    """The text of the archive's minisign signature, made with the build's test key, whose
    trusted comment names the release (or says `comment`)."""
    subprocess.run(["minisign", "-S", "-s", secret_key(build_dir), "-m", archive,
                    "-x", archive + ".minisig", "-t",
                    comment or release_comment(build_dir, version)],
                   check=True,
                   stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    with open(archive + ".minisig") as f:
        return f.read()


def make_archive(path, members):
    """A tar.gz of {name: (bytes, mode)}."""
    with tarfile.open(path, "w:gz") as tar:
        for name, (data, mode) in members.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mode = mode
            info.mtime = int(time.time())
            tar.addfile(info, io.BytesIO(data))


class UpdateServer:
    """Answers the update endpoint with `answer` and serves `files` under /files/.

    `answer` is (status, body object or None); `chunk_delay` slows file
    downloads so that their progress can be seen."""

    def __init__(self, build_dir):
        host_port = cache_value(build_dir, "QUORVEL_UPDATE_HOST")
        self.host, _, port = host_port.rpartition(":")
        if self.host != "127.0.0.1" or not port.isdigit():
            raise TestFailure(f"the test build's update host {host_port} is not a loopback "
                              "address with a port: configure it with scripts/test")
        self.port = int(port)
        self.base = f"https://{host_port}"
        self.dir = tempfile.mkdtemp(prefix="quorvel-updates-")
        self.ca = os.path.join(self.dir, "cert.pem")
        key = os.path.join(self.dir, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", self.ca,
                        "-days", "2", "-subj", f"/CN={self.host}",
                        "-addext", f"subjectAltName=IP:{self.host}"],
                       check=True, capture_output=True)
        self.answer = (204, None)
        self.files = {}
        self.chunk_delay = 0.0
        self.hold = None  # (n, event): checks after the n-th wait for the event
        self.requests = []  # paths, in order
        self._lock = threading.Lock()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                with server._lock:
                    server.requests.append(self.path)
                    held = server.hold
                    count = len([p for p in server.requests if p.startswith("/api/app/updates/")])
                path = urllib.parse.urlsplit(self.path).path
                if path.startswith("/api/app/updates/"):
                    if held is not None and count > held[0]:
                        held[1].wait(60)
                    status, body = server.answer
                    data = b"" if body is None else (
                        body if isinstance(body, bytes) else json.dumps(body).encode())
                    self.send_response(status)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(data)))
                    self.end_headers()
                    self.wfile.write(data)
                    return
                name = path[len("/files/"):] if path.startswith("/files/") else None
                if name not in server.files:
                    self.send_error(404)
                    return
                with open(server.files[name], "rb") as f:
                    data = f.read()
                self.send_response(200)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                try:
                    for at in range(0, len(data), 65536):
                        self.wfile.write(data[at:at + 65536])
                        self.wfile.flush()
                        if server.chunk_delay:
                            time.sleep(server.chunk_delay)
                except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                    pass

        self._handler = Handler
        self._key = key
        self.httpd = None
        self.start()

    def start(self):
        """Serves the port; returns once it accepts connections."""
        if self.httpd is not None:
            return
        self.httpd = http.server.ThreadingHTTPServer((self.host, self.port), self._handler)
        self.httpd.daemon_threads = True
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.ca, self._key)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        """Stops serving: the port then refuses connections."""
        if self.httpd is None:
            return
        self.httpd.shutdown()
        self.httpd.server_close()
        self.httpd = None

    def endpoint_requests(self):
        with self._lock:
            return [p for p in self.requests if p.startswith("/api/app/updates/")]

    def file_requests(self):
        with self._lock:
            return [p for p in self.requests if p.startswith("/files/")]

    def hold_after(self, n):
        """Checks after the n-th are answered only once release() is called."""
        self.hold = (n, threading.Event())

    def release(self):
        if self.hold is not None:
            self.hold[1].set()
        self.hold = None

    def reset(self):
        self.release()
        with self._lock:
            self.requests = []
        self.answer = (204, None)
        self.files = {}
        self.chunk_delay = 0.0

    def offer(self, version, archive, signature, notes="Corrections"):
        name = os.path.basename(archive)
        self.files[name] = archive
        self.answer = (200, {"version": version, "notes": notes, "pub_date": None,
                             "url": f"{self.base}/files/{name}", "signature": signature})

    def close(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)
