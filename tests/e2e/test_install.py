"""The installable package: `cmake --install` into a temporary prefix, its
validators, and an update of that installed copy through an archive made by
scripts/package (the same program plus a marker file, so that no second
build is needed). The installer's own cases are packaging/installer_test.py's."""

import hashlib
import importlib.util
import io
import json
import os
import shutil
import signal
import subprocess
import tarfile
import tempfile
import time

from harness import ROOT, App, Home, check, send_delete_window, wait_for
from update_server import UpdateServer, sign

# The installer's tests make programs that cannot run; this suite makes one of the real
# program.
_spec = importlib.util.spec_from_file_location(
    "installer_test", os.path.join(ROOT, "packaging", "installer_test.py"))
installer_test = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(installer_test)
process_state = installer_test.process_state

MARKER = "share/quorvel-pro/update-marker"
DESKTOP = "share/applications/com.halvorn.quorvel.desktop"
METAINFO = "share/metainfo/com.halvorn.quorvel.metainfo.xml"
ICONS = ["share/icons/hicolor/32x32/apps/com.halvorn.quorvel.png",
         "share/icons/hicolor/128x128/apps/com.halvorn.quorvel.png"]


class Fixture:
    def __init__(self, ctx):
        self.build = os.path.dirname(ctx.binary)
        self.root = tempfile.mkdtemp(prefix="quorvel-install-")
        self.prefix = os.path.join(self.root, "prefix")
        self.server = UpdateServer(self.build)

    def install(self):
        shutil.rmtree(self.prefix, ignore_errors=True)
        subprocess.run(["cmake", "--install", self.build, "--prefix", self.prefix], check=True,
                       capture_output=True)

    def package(self, unrunnable=False):
        """Runs scripts/package on the test build; gives the archive and the answer. With
        `unrunnable`, the archive's program is one that needs a library this machine lacks
        (signed all the same)."""
        out = os.path.join(self.root, "package")
        marker = os.path.join(self.root, "marker")
        with open(marker, "w") as f:
            f.write("4.3.2\n")
        subprocess.run([os.path.join(ROOT, "scripts", "package"), "--build", self.build,
                        "--out", out, "--key",
                        os.path.join(self.build, "update-test-key", "minisign.key"),
                        "--url", self.server.base + "/files", "--version", "4.3.2",
                        "--notes", "Corrections", "--add-file", f"{marker}:{MARKER}",
                        "--test-build"],
                       check=True, capture_output=True, stdin=subprocess.DEVNULL)
        archives = [f for f in os.listdir(out) if f.endswith(".tar.gz")]
        check(len(archives) == 1, f"package output: {os.listdir(out)}")
        with open(os.path.join(out, "update.json")) as f:
            answer = json.load(f)
        archive = os.path.join(out, archives[0])
        if unrunnable:
            replace_program(archive, installer_test.needing_a_missing_library(
                os.path.join(self.build, "quorvel-pro")))
            answer["signature"] = sign(self.build, archive)
        return archive, answer

    def close(self):
        self.server.close()
        shutil.rmtree(self.root, ignore_errors=True)


def replace_program(archive, data):
    """Puts `data` in place of the archive's payload/bin/quorvel-pro."""
    with tarfile.open(archive) as old, tarfile.open(archive + ".new", "w:gz") as new:
        for member in old.getmembers():
            content = old.extractfile(member) if member.isfile() else None
            if member.name == "payload/bin/quorvel-pro":
                member.size, content = len(data), io.BytesIO(data)
            new.addfile(member, content)
    os.replace(archive + ".new", archive)


def setup(ctx):
    return Fixture(ctx)


def teardown(fixture):
    fixture.close()


def digests(prefix):
    """Every installed file's SHA-256, stage files included."""
    out = {}
    for folder, _, files in os.walk(prefix):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, prefix)] = hashlib.sha256(f.read()).hexdigest()
    return out


def starts(ctx, program):
    """The installed program starts and shows its window; then it is closed."""
    home = Home()
    try:
        app = App(program, ctx.display, home)
        try:
            app.wait_ready()
            wid = wait_for(app.window_id, 10, "the window")
            send_delete_window(ctx.display, wid)
            check(app.wait_exit(10) == 0, "the installed program did not exit 0")
        finally:
            app.stop()
    finally:
        home.remove()


def test_the_install_tree_validates(ctx, fx):
    fx.install()
    for path in ["bin/quorvel-pro", DESKTOP, METAINFO, *ICONS]:
        check(os.path.isfile(os.path.join(fx.prefix, path)), f"not installed: {path}")
    check(os.access(os.path.join(fx.prefix, "bin/quorvel-pro"), os.X_OK), "not runnable")
    desktop = subprocess.run(["desktop-file-validate", os.path.join(fx.prefix, DESKTOP)],
                             capture_output=True, text=True)
    check(desktop.returncode == 0 and desktop.stdout.strip() == "",
          f"desktop-file-validate: {desktop.stdout}{desktop.stderr}")
    meta = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic",
                           os.path.join(fx.prefix, METAINFO)], capture_output=True, text=True)
    check(meta.returncode == 0 and "Validation was successful." in meta.stdout
          and "I:" not in meta.stdout and "W:" not in meta.stdout,
          f"appstreamcli: {meta.stdout}{meta.stderr}")
    for icon, size in zip(ICONS, (32, 128)):
        with open(os.path.join(fx.prefix, icon), "rb") as f:
            head = f.read(24)
        check(head[:8] == b"\x89PNG\r\n\x1a\n" and int.from_bytes(head[16:20], "big") == size,
              f"{icon} is not a {size}x{size} PNG")


def test_a_killed_installer_leaves_the_old_installation_whole(ctx, fx):
    fx.install()
    before = digests(fx.prefix)
    archive, _ = fx.package()
    unpacked = os.path.join(fx.root, "unpacked")
    shutil.rmtree(unpacked, ignore_errors=True)
    with tarfile.open(archive) as tar:
        tar.extractall(unpacked)
    # Its log and its temporary files go with the fixture.
    state, tmp = os.path.join(fx.root, "state"), os.path.join(fx.root, "tmp")
    os.makedirs(tmp, exist_ok=True)
    env = dict(os.environ, XDG_STATE_HOME=state, TMPDIR=tmp)
    # The installer stops itself after staging its second file, and is killed there.
    installer = subprocess.Popen(
        [os.path.join(unpacked, "quorvel-pro-installer.run"), "--passive", "--prefix", fx.prefix,
         "--no-start"], stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
        env=dict(env, QUORVEL_INSTALLER_TEST_STOP_AFTER="2"))
    try:
        wait_for(lambda: process_state(installer.pid) in ("T", None), 60, "the installer to stop")
        check(process_state(installer.pid) == "T", "the installer ended before it was stopped")
        installer.send_signal(signal.SIGKILL)
    finally:
        installer.wait()
    staged = [p for p in digests(fx.prefix) if p.endswith(".quorvel-new")]
    check(len(staged) == 2, f"staged files: {staged}")
    after = {p: d for p, d in digests(fx.prefix).items()
             if not os.path.basename(p).endswith(".quorvel-new")}
    check(after == before, "the installation changed under a killed installer")
    starts(ctx, os.path.join(fx.prefix, "bin", "quorvel-pro"))

    # A run to its end then installs the new files over the staged leftovers.
    done = subprocess.run([os.path.join(unpacked, "quorvel-pro-installer.run"), "--passive",
                           "--prefix", fx.prefix, "--no-start"], capture_output=True, text=True,
                          stdin=subprocess.DEVNULL, env=env)
    with open(os.path.join(state, "quorvel-pro", "update.log")) as f:
        log = f.read()
    check(done.returncode == 0, f"installer: {log}")
    check(os.path.isfile(os.path.join(fx.prefix, MARKER)), "the marker was not installed")
    check(not [p for p in digests(fx.prefix) if p.endswith(".quorvel-new")], "stage files left")
    check(f"installer: installed into {os.path.realpath(fx.prefix)}" in log, log)


def modes(prefix):
    """Every installed file's permission bits."""
    return {os.path.relpath(os.path.join(folder, name), prefix):
            os.stat(os.path.join(folder, name)).st_mode & 0o7777
            for folder, _, files in os.walk(prefix) for name in files}


class Updating:
    """The installed copy, run with an offer of the packaged archive; `env` adds to its
    environment (and the installer's, which inherits it)."""

    def __init__(self, ctx, fx, env=None, unrunnable=False):
        fx.install()
        self.before = digests(fx.prefix)
        archive, answer = fx.package(unrunnable)
        fx.server.reset()
        fx.server.files[os.path.basename(archive)] = archive
        fx.server.answer = (200, answer)
        self.fx = fx
        self.home = Home()
        self.program = os.path.join(fx.prefix, "bin", "quorvel-pro")
        self.env = self.home.env(ctx.display)
        self.env["QUORVEL_TEST_UPDATE_CA"] = fx.server.ca
        self.tmp = os.path.join(self.home.root, "tmp")  # where the work folder goes
        os.makedirs(self.tmp)
        self.env["TMPDIR"] = self.tmp
        self.env.update(env or {})
        self.app = App(self.program, ctx.display, self.home, env=self.env)
        self.new_pid = None

    def accept(self):
        """Says yes to the question; the program then ends for the installer."""
        self.app.wait_ready()
        question = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Update available$"], env=self.env,
            capture_output=True, text=True).stdout.split(), 20, "the update question")[0]
        self.fx.server.answer = (204, None)  # the next instance finds itself up to date
        time.sleep(1)  # mapped is not yet ready for keys
        subprocess.run(["xdotool", "windowfocus", "--sync", question, "key", "Return"],
                       env=self.env, check=True, capture_output=True)
        check(self.app.wait_exit(60, drain=False) == 0,
              "the program did not exit 0 for the installer")

    def close_next_instance(self):
        """The instance the installer started, the installed program, shows its window;
        then it is closed. (Its output goes nowhere: the installer gives it none.)"""
        def next_window():
            wid = self.app.window_id(own=False)
            pid = wid and subprocess.run(["xdotool", "getwindowpid", str(wid)], env=self.env,
                                         capture_output=True, text=True).stdout.strip()
            return (wid, int(pid)) if pid and int(pid) != self.app.proc.pid else None
        wid, self.new_pid = wait_for(next_window, 30, "the next instance's window")
        check(os.readlink(f"/proc/{self.new_pid}/exe") == os.path.realpath(self.program),
              f"the next instance is not the installed program: {self.new_pid}")
        send_delete_window(self.app.env["DISPLAY"], wid)
        wait_for(lambda: process_state(self.new_pid) in (None, "Z"), 10,
                 "the next instance to end")
        self.new_pid = None

    def old_program_back(self, what):
        """Says yes; the installer then fails, starts the old program again (whose window is
        closed) and leaves the old installation whole. Gives the log's lines."""
        self.accept()
        wait_for(lambda: any("starting the old version again" in line for line in self.log()),
                 60, f"{what}: {self.log()}")
        self.close_next_instance()
        check(digests(self.fx.prefix) == self.before, "the old installation was not kept whole")
        check(not [p for p in os.listdir(self.tmp) if p.startswith("quorvel-")],
              f"left in the temporary folder: {os.listdir(self.tmp)}")
        return self.log()

    def log(self):
        path = os.path.join(self.home.state, "quorvel-pro", "update.log")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return f.read().splitlines()

    def close(self):
        if self.new_pid:
            os.kill(self.new_pid, signal.SIGKILL)
        self.app.stop()
        self.home.remove()


def test_the_installed_copy_updates_itself(ctx, fx):
    run = Updating(ctx, fx)
    try:
        run.accept()
        # The installer waits for it, replaces the files and starts the new version.
        wait_for(lambda: any("installer: installed into " + os.path.realpath(fx.prefix) in line
                             for line in run.log()), 60,
                 f"the installation: {run.log()} {run.app.err.texts()}")
        check(os.path.isfile(os.path.join(fx.prefix, MARKER)), "the marker was not installed")
        check(not [p for p in digests(fx.prefix) if ".quorvel-" in p], "stage files left")
        # The archive's modes: programs 0755, data 0644, whoever installed it.
        installed = modes(fx.prefix)
        wrong = {p: oct(m) for p, m in installed.items()
                 if m != (0o755 if p.startswith("bin/") else 0o644)}
        check(not wrong, f"modes: {wrong}")
        check(any("installer: installed into" in line for line in run.log()), "nothing logged")
        check(not [p for p in os.listdir(run.tmp) if p.startswith("quorvel-")],
              f"work folders left: {os.listdir(run.tmp)}")
        run.close_next_instance()
    finally:
        run.close()


def test_a_failing_installer_puts_the_old_files_back_and_starts_the_old_program(ctx, fx):
    # The installer fails after replacing two files, once the program has ended.
    run = Updating(ctx, fx, env={"QUORVEL_INSTALLER_TEST_FAIL_AFTER": "2"})
    try:
        log = run.old_program_back("the roll-back")
        check(any("installer: error: cannot replace" in line for line in log), f"log: {log}")
        check(sum("installer: restored" in line for line in log) == 2, f"log: {log}")
    finally:
        run.close()


def test_an_update_whose_program_cannot_run_here_keeps_the_old_one(ctx, fx):
    # The archive's program needs a library this machine lacks.
    run = Updating(ctx, fx, unrunnable=True)
    try:
        log = "\n".join(run.old_program_back("the refusal"))
        check("installer: error: the new program cannot run on this machine (exit 127): " in log
              and "error while loading shared libraries" in log
              and "; nothing was replaced" in log, log)
        check("installer: replaced" not in log, log)
    finally:
        run.close()
