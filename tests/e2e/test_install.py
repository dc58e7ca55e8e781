"""The installable package: `cmake --install` into a temporary prefix, its
validators, and an update of that installed copy through an archive made by
scripts/package (the same program plus a marker file, so that no second
build is needed)."""

import hashlib
import json
import os
import shutil
import signal
import subprocess
import tarfile
import tempfile
import time

from harness import ROOT, App, Home, check, send_delete_window, wait_for
from update_server import UpdateServer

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

    def package(self):
        """Runs scripts/package on the test build; gives the archive and the answer."""
        out = os.path.join(self.root, "package")
        marker = os.path.join(self.root, "marker")
        with open(marker, "w") as f:
            f.write("4.3.2\n")
        subprocess.run([os.path.join(ROOT, "scripts", "package"), "--build", self.build,
                        "--out", out, "--key",
                        os.path.join(self.build, "update-test-key", "minisign.key"),
                        "--url", self.server.base + "/files", "--version", "4.3.2",
                        "--notes", "Corrections", "--add-file", f"{marker}:{MARKER}"],
                       check=True, capture_output=True, stdin=subprocess.DEVNULL)
        archives = [f for f in os.listdir(out) if f.endswith(".tar.gz")]
        check(len(archives) == 1, f"package output: {os.listdir(out)}")
        with open(os.path.join(out, "update.json")) as f:
            answer = json.load(f)
        return os.path.join(out, archives[0]), answer

    def close(self):
        self.server.close()
        shutil.rmtree(self.root, ignore_errors=True)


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


def process_state(pid):
    """The state letter of a process ("R", "S", "T" when stopped, "Z"), or None."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return None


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
    # The installer stops itself after staging its second file, and is killed there.
    installer = subprocess.Popen(
        [os.path.join(unpacked, "quorvel-pro-installer.run"), "--passive", "--prefix", fx.prefix,
         "--no-start"], stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
        env=dict(os.environ, QUORVEL_INSTALLER_TEST_STOP_AFTER="2"))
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
                          stdin=subprocess.DEVNULL)
    check(done.returncode == 0, f"installer: {done.stdout}{done.stderr}")
    check(os.path.isfile(os.path.join(fx.prefix, MARKER)), "the marker was not installed")
    check(not [p for p in digests(fx.prefix) if p.endswith(".quorvel-new")], "stage files left")
    check(f"installer: installed into {os.path.realpath(fx.prefix)}" in done.stdout.splitlines(),
          done.stdout)


def test_the_installed_copy_updates_itself(ctx, fx):
    fx.install()
    archive, answer = fx.package()
    fx.server.reset()
    fx.server.files[os.path.basename(archive)] = archive
    fx.server.answer = (200, answer)
    home = Home()
    program = os.path.join(fx.prefix, "bin", "quorvel-pro")
    env = home.env(ctx.display)
    env["QUORVEL_TEST_UPDATE_CA"] = fx.server.ca
    app = App(program, ctx.display, home, env=env)
    new_pid = None
    try:
        app.wait_ready()
        question = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Update available$"], env=env,
            capture_output=True, text=True).stdout.split(), 20, "the update question")[0]
        fx.server.answer = (204, None)  # the new instance finds itself up to date
        time.sleep(1)  # mapped is not yet ready for keys
        subprocess.run(["xdotool", "windowfocus", "--sync", question, "key", "Return"], env=env,
                       check=True, capture_output=True)
        check(app.wait_exit(60, drain=False) == 0, "the program did not exit 0 for the installer")
        # The installer waits for it, replaces the files and starts the new version,
        # which writes to the same output.
        wait_for(lambda: "installer: installed into " + os.path.realpath(fx.prefix)
                 in app.out.texts(), 60, f"the installation: {app.out.texts()} {app.err.texts()}")
        check(os.path.isfile(os.path.join(fx.prefix, MARKER)), "the marker was not installed")
        check(not [p for p in digests(fx.prefix) if p.endswith(".quorvel-new")], "stage files left")
        wait_for(lambda: app.out.texts().count("✅ Application prête") == 2, 30,
                 "the new version's start")
        wid = wait_for(lambda: app.window_id(own=False), 10, "the new version's window")
        new_pid = int(subprocess.run(["xdotool", "getwindowpid", str(wid)], env=env,
                                     capture_output=True, text=True).stdout.strip())
        send_delete_window(ctx.display, wid)
        wait_for(lambda: not os.path.exists(f"/proc/{new_pid}") or
                 open(f"/proc/{new_pid}/stat").read().rsplit(")", 1)[1].split()[0] == "Z",
                 10, "the new version to end")
        new_pid = None
    finally:
        if new_pid:
            os.kill(new_pid, signal.SIGKILL)
        app.stop()
        home.remove()
