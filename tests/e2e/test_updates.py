"""The self-updater in the real program, against the tests' own HTTPS update server."""

import contextlib
import os
import subprocess
import tempfile
import time

from harness import App, Home, check, wait_for
from update_server import UpdateServer, make_archive, release_comment, sign

QUESTION = "^Update available$"
PROGRESS = "^Downloading the update$"


def setup(ctx):
    """The update server, and an installed copy of the program: only an installed copy
    updates itself."""
    build = os.path.dirname(ctx.binary)
    server = UpdateServer(build)
    prefix = os.path.join(server.dir, "prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   capture_output=True)
    server.program = os.path.join(prefix, "bin", "quorvel-pro")
    return server


def teardown(server):
    server.close()


class Run:
    """One run of the program that trusts the update server, with its own folders."""

    def __init__(self, ctx, server, driven=True, trust=True, offer_first=False, program=None,
                 noexec=False, **archive):
        self.home = Home()
        self.tmp = os.path.join(self.home.root, "tmp")
        os.makedirs(self.tmp)
        # A temporary folder where nothing may be run, where the machine lets the test mount
        # one.
        self.mounted = noexec and subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "noexec,size=64m", "tmpfs", self.tmp],
            capture_output=True).returncode == 0
        self.record = os.path.join(self.home.root, "installer-args.txt")
        if offer_first:
            offer(ctx, server, self, **archive)
        env = self.home.env(ctx.display)
        env["TMPDIR"] = self.tmp
        if trust:
            env["QUORVEL_TEST_UPDATE_CA"] = server.ca
        self.program = program or server.program
        self.app = App(self.program, ctx.display, self.home, driven=driven, env=env)
        if driven:
            self.app.attach()
        else:
            self.app.wait_ready()

    def windows(self, name):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                             env=self.app.env, capture_output=True, text=True).stdout.split()
        return out

    def answer_question(self, key):
        """Waits for the question, then answers it with `key` (Return: yes, Escape: no)."""
        wid = wait_for(lambda: (self.windows(QUESTION) or [None])[0], 20, "the update question")
        time.sleep(1)  # mapped is not yet ready for keys
        subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", key], env=self.app.env,
                       check=True, capture_output=True)
        wait_for(lambda: wid not in self.windows(QUESTION), 10, "the question to close")

    def listen(self):
        """Collects the updater's events in the page."""
        self.app.session.execute(
            "window.__updates = [];"
            "for (const name of ['updater://status', 'updater://progress'])"
            "  window.quorvel.event.listen(name, e => window.__updates.push(e));"
            "return null;")

    def updates(self):
        return self.app.session.execute("return window.__updates;")

    def still_works(self):
        check(self.app.proc.poll() is None, "the program ended")
        check(self.app.invoke("test_async_echo", {"value": 7}) == ("ok", 7),
              "the program stopped answering")

    def close(self):
        self.app.stop()
        if self.mounted:
            subprocess.run(["umount", self.tmp], capture_output=True)
        self.home.remove()


@contextlib.contextmanager
def running(ctx, server, hold_after=None, **options):
    """A Run for the length of a with-block, the server back to its defaults first."""
    server.reset()
    if hold_after is not None:
        server.hold_after(hold_after)
    run = Run(ctx, server, **options)
    try:
        yield run
    finally:
        run.close()


def recording_archive(server, run, name="quorvel-pro-4.3.2-linux.tar.gz", payload_bytes=4096,
                      extra=None):
    """An archive whose installer records its arguments (and the `extra` members), signed
    with the build's test key."""
    path = os.path.join(server.dir, name)
    installer = f'#!/bin/sh\nprintf "%s\\n" "$@" > "{run.record}"\n'.encode()
    make_archive(path, {"setup.run": (installer, 0o755),
                        "payload/bin/quorvel-pro": (os.urandom(payload_bytes), 0o755),
                        **(extra or {})})
    return path


def offer(ctx, server, run, **kwargs):
    """Offers 4.3.2 with a recording archive; gives the archive's path."""
    archive = recording_archive(server, run, **kwargs)
    server.offer("4.3.2", archive, sign(os.path.dirname(ctx.binary), archive))
    return archive


def test_a_newer_version_is_asked_after_start_and_after_the_pages_check(ctx, server):
    # The page's check waits at the server until the first question is answered.
    with running(ctx, server, hold_after=1, offer_first=True) as run:
        run.answer_question("Escape")
        wait_for(lambda: len(server.endpoint_requests()) >= 2, 30, "the page's check")
        server.release()
        run.answer_question("Escape")
        check(len(server.endpoint_requests()) >= 2, "the page did not check")

        # Never two questions at once: checks while one is open ask nothing more.
        run.app.session.execute("window.quorvel.event.emit('updater://check'); return null;")
        wid = wait_for(lambda: (run.windows(QUESTION) or [None])[0], 20, "the question")
        count = len(server.endpoint_requests())
        for _ in range(2):
            run.app.session.execute("window.quorvel.event.emit('updater://check'); return null;")
        wait_for(lambda: len(server.endpoint_requests()) >= count + 2, 20, "two more checks")
        time.sleep(1)
        check(run.windows(QUESTION) == [wid], f"questions: {run.windows(QUESTION)}")
        run.answer_question("Escape")

        # No: nothing changes.
        check(server.file_requests() == [], f"downloaded: {server.file_requests()}")
        check(not os.path.exists(run.record), "the installer ran")
        run.still_works()


def test_yes_downloads_verifies_and_starts_the_installer_then_exits_0(ctx, server):
    # The installer runs from the temporary folder even when it is mounted noexec.
    with running(ctx, server, offer_first=True, payload_bytes=3 << 20, noexec=True) as run:
        server.chunk_delay = 0.05  # about 2.5 s of download: its progress shows
        run.answer_question("Return")
        # The page's session is not used while the download runs: it waits for
        # the main loop and would outlive the program.
        wait_for(lambda: run.windows(PROGRESS), 20, "the progress window")
        check(run.app.wait_exit(60, drain=False) == 0, "the exit code is not 0")

        wait_for(lambda: os.path.exists(run.record), 10, "the installer's record")
        with open(run.record) as f:
            args = f.read().splitlines()
        check(args == ["--passive", "--program", os.path.realpath(run.program), "--wait-pid",
                       str(run.app.proc.pid)], f"installer arguments: {args}")
        check(len(server.file_requests()) == 1, f"downloads: {server.file_requests()}")
        check("⬆️ Mise à jour 4.3.2 : installateur lancé" in run.app.out.texts(),
              f"output: {run.app.out.texts()}")
        # The downloaded archive does not stay behind.
        leftovers = [os.path.join(d, f) for d, _, files in os.walk(run.tmp) for f in files]
        check(not any(f.endswith("update.archive") for f in leftovers), f"left: {leftovers}")


def test_a_tampered_or_foreign_archive_is_refused_and_nothing_runs(ctx, server):
    def flip_a_byte(archive):
        with open(archive, "r+b") as f:
            f.seek(100)
            byte = f.read(1)
            f.seek(100)
            f.write(bytes([byte[0] ^ 0x01]))

    build = os.path.dirname(ctx.binary)
    offered = release_comment(build, "4.3.2")
    other_target = "linux-s390x" if offered.endswith(" linux-riscv64") else "linux-riscv64"
    cases = [
        ("tampered", None, flip_a_byte,
         "update refused: the archive's signature does not verify", None),
        # A signed older release offered as a newer one: a roll-back.
        ("older release", release_comment(build, "4.3.0"), None,
         'update refused: the archive is signed as "' + release_comment(build, "4.3.0")
         + '", not as the offered "' + offered + '"', None),
        ("another target", release_comment(build, "4.3.2", other_target), None,
         'update refused: the archive is signed as "'
         + release_comment(build, "4.3.2", other_target) + '", not as the offered "' + offered
         + '"', None),
        # Signed, but a name the installer's file list would split.
        ("a line break in a name", None, None,
         "update refused: the update archive holds a name with a control character: "
         "payload/share/a\\x0ab", {"payload/share/a\nb": (b"x", 0o644)}),
    ]
    for name, comment, alter, error, extra in cases:
        with running(ctx, server) as run:
            archive = recording_archive(server, run, extra=extra)
            signature = sign(os.path.dirname(ctx.binary), archive, comment=comment)
            if alter:
                alter(archive)
            server.offer("4.3.2", archive, signature)
            run.listen()
            run.app.session.execute("window.quorvel.event.emit('updater://check'); return null;")
            run.answer_question("Return")
            wait_for(lambda: any(e["payload"].get("error") == error for e in run.updates()
                                 if e["event"] == "updater://status"), 30, f"{name}: the refusal")
            events = run.updates()
            statuses = [e["payload"] for e in events if e["event"] == "updater://status"]
            check(statuses == [{"status": "PENDING"}, {"status": "ERROR", "error": error}],
                  f"{name}: statuses: {statuses}")
            size = os.path.getsize(archive)
            progress = [e["payload"] for e in events if e["event"] == "updater://progress"]
            check(sum(p["chunkLength"] for p in progress) == size
                  and all(p["contentLength"] == size for p in progress),
                  f"{name}: progress: {progress}")
            check("updater: " + error in run.app.err.texts(), f"{name}: no error line")
            check(not os.path.exists(run.record), f"{name}: the installer ran")
            check(os.listdir(run.tmp) == [],
                  f"{name}: left in the temporary folder: {os.listdir(run.tmp)}")
            wait_for(lambda: not run.windows(PROGRESS), 10, f"{name}: the progress window to close")
            run.still_works()


def test_a_copy_that_is_not_installed_says_why_and_stays(ctx, server):
    # The build folder's program: the installer could not replace it, and the
    # program would be gone before it said so.
    with running(ctx, server, program=ctx.binary) as run:
        offer(ctx, server, run)
        run.listen()
        run.app.session.execute("window.quorvel.event.emit('updater://check'); return null;")
        run.answer_question("Return")
        error = (f"update refused: the running program {os.path.realpath(ctx.binary)} is not an "
                 "installed copy")
        wait_for(lambda: any(e["payload"].get("error", "").startswith(error)
                             for e in run.updates() if e["event"] == "updater://status"), 30,
                 "the refusal")
        check(server.file_requests() == [], f"downloaded: {server.file_requests()}")
        check(not os.path.exists(run.record), "the installer ran")
        check(os.listdir(run.tmp) == [], f"left in the temporary folder: {os.listdir(run.tmp)}")
        run.still_works()


def test_an_update_the_disk_has_no_room_for_is_refused_and_the_program_stays(ctx, server):
    # An installed copy on a file system with 8 MiB free, offered 16 MiB: the installer
    # would need them beside the installed files.
    small = tempfile.mkdtemp(prefix="quorvel-small-disk-")
    size = os.path.getsize(ctx.binary) + (8 << 20)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", small],
                      capture_output=True).returncode != 0:
        os.rmdir(small)
        print("    (not run: mounting a small tmpfs needs root)")
        return
    try:
        prefix = os.path.join(small, "prefix")
        subprocess.run(["cmake", "--install", os.path.dirname(ctx.binary), "--prefix", prefix],
                       check=True, capture_output=True)
        with running(ctx, server, program=os.path.join(prefix, "bin", "quorvel-pro")) as run:
            offer(ctx, server, run, payload_bytes=16 << 20)
            run.listen()
            run.app.session.execute("window.quorvel.event.emit('updater://check'); return null;")
            run.answer_question("Return")
            error = "update refused: not enough free space for the update on the file system of "
            wait_for(lambda: any(e["payload"].get("error", "").startswith(error)
                                 for e in run.updates() if e["event"] == "updater://status"), 60,
                     f"the refusal: {run.app.err.texts()}")
            check(len(server.file_requests()) == 1, f"downloads: {server.file_requests()}")
            check(not os.path.exists(run.record), "the installer ran")
            check(os.listdir(run.tmp) == [], f"left in the temporary folder: {os.listdir(run.tmp)}")
            run.still_works()
    finally:
        subprocess.run(["umount", small], capture_output=True)
        os.rmdir(small)


def test_cancel_ends_the_download_and_leaves_the_program_as_it_was(ctx, server):
    with running(ctx, server) as run:
        offer(ctx, server, run, payload_bytes=8 << 20)
        server.chunk_delay = 0.2  # about 25 s of download, far more than the test needs
        run.listen()
        run.app.session.execute("window.quorvel.event.emit('updater://check'); return null;")
        run.answer_question("Return")
        wid = wait_for(lambda: (run.windows(PROGRESS) or [None])[0], 20, "the progress window")
        wait_for(lambda: any(e["event"] == "updater://progress" for e in run.updates()), 20,
                 "some progress")
        # Cancel has the focus.
        subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", "Return"],
                       env=run.app.env, check=True, capture_output=True)
        wait_for(lambda: any(e["payload"].get("error") == "update cancelled" for e in run.updates()
                             if e["event"] == "updater://status"), 20, "the cancelled status")
        wait_for(lambda: not run.windows(PROGRESS), 10, "the progress window to close")
        check("updater: update cancelled" in run.app.err.texts(), "no error line")
        check(os.listdir(run.tmp) == [], f"left in the temporary folder: {os.listdir(run.tmp)}")
        check(not os.path.exists(run.record), "the installer ran")
        run.still_works()


def test_no_question_when_up_to_date_or_when_the_check_fails(ctx, server):
    cases = [
        ("no content", dict(answer=(204, None)), None),
        # Offers of the running version and malformed answers: the unit tests.
        ("an unreachable endpoint", dict(stopped=True), "updater: update check failed: "),
        ("an untrusted certificate", dict(trust=False), "updater: update check failed: "),
    ]
    for name, case, error in cases:
        server.reset()
        server.answer = case.get("answer", (204, None))
        if case.get("stopped"):
            server.stop()
        run = None
        try:
            run = Run(ctx, server, driven=False, trust=case.get("trust", True))
            # The start-up check, then the page's.
            if case.get("stopped") or not case.get("trust", True):
                wait_for(lambda: len([l for l in run.app.err.texts() if l.startswith(error)]) >= 2,
                         30, f"{name}: two failed checks")
            else:
                wait_for(lambda: len(server.endpoint_requests()) >= 2, 30, f"{name}: two checks")
                if error:
                    wait_for(lambda: run.app.err.texts().count(error) >= 2, 10,
                             f"{name}: the error lines")
            time.sleep(1)
            check(not run.windows(QUESTION), f"{name}: a question was asked")
            check(run.app.proc.poll() is None, f"{name}: the program ended")
            if error is None:
                check(not any(l.startswith("updater:") for l in run.app.err.texts()),
                      f"{name}: {run.app.err.texts()}")
        finally:
            if run:
                run.close()
            server.start()
