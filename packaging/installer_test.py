"""The update installer (installer.run) driven for real, under dash as /bin/sh is
on Debian, over an installation in a temporary prefix.

The installed and the offered programs are small stand-ins: shell scripts that
print their version line for --version and otherwise write which of them
started into $QUORVEL_TEST_RECORD (the installer's environment reaches the
program it starts). Programs that cannot run are real ELF files: copies of
`true` whose needed library is renamed to one that does not exist, or whose
machine is another one (tests/e2e makes such a copy of the real program too).

    python3 packaging/installer_test.py
"""

import fcntl
import hashlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SHELL = shutil.which("dash") or "/bin/sh"
VERSION_LINE = "quorvel-pro 4.3.2 linux-test"
DESKTOP = "share/applications/com.halvorn.quorvel.desktop"
DATA = "share/quorvel-pro/data.txt"


def program(name, version_line=VERSION_LINE):
    """A stand-in program: prints `version_line` for --version, else records `name`."""
    return (f'#!/bin/sh\nif [ "${{1:-}}" = --version ]; then echo "{version_line}"; exit 0; fi\n'
            f'echo {name} >>"$QUORVEL_TEST_RECORD"\n').encode()


def hanging_program():
    return b'#!/bin/sh\nexec sleep 600\n'


def endless_program():
    """Prints its version line again and again and goes on when nobody reads it."""
    return f'#!/bin/sh\nwhile :; do echo "{VERSION_LINE}"; done\n'.encode()


def needing_a_missing_library(path):
    """The bytes of the program at `path` with its first needed library renamed to one
    no machine has: the dynamic loader ends it (exit 127) before it runs."""
    dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                             check=True).stdout
    name = next(line.split("[", 1)[1].split("]", 1)[0] for line in dynamic.splitlines()
                if "(NEEDED)" in line).encode()
    with open(path, "rb") as f:
        data = f.read()
    at = data.index(b"\0" + name + b"\0") + 1
    return data[:at] + b"q" * len(name) + data[at + len(name):]


def for_another_machine(path):
    """The bytes of the program at `path` with an ELF machine field that names another
    architecture than this one's."""
    with open(path, "rb") as f:
        data = f.read()
    machine = int.from_bytes(data[18:20], "little")
    other = 0xB7 if machine != 0xB7 else 0x3E  # aarch64, else x86-64
    return data[:18] + other.to_bytes(2, "little") + data[20:]


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def digests(tree):
    """Every file's SHA-256 (links by their target), leftovers included."""
    out = {}
    for folder, _, files in os.walk(tree):
        for name in files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, tree)
            if os.path.islink(path):
                out[rel] = "-> " + os.readlink(path)
            else:
                with open(path, "rb") as f:
                    out[rel] = hashlib.sha256(f.read()).hexdigest()
    return out


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return None


class Installation:
    """An installed copy in ROOT/prefix (the old program), an unpacked update in
    ROOT/archive whose installer names VERSION_LINE, and folders for the log
    (ROOT/state), the temporary files (ROOT/tmp) and the record."""

    def __init__(self, new_program=None, extra=()):
        self.root = tempfile.mkdtemp(prefix="quorvel-installer-test-")
        self.prefix = os.path.join(self.root, "prefix")
        self.payload = os.path.join(self.root, "archive", "payload")
        self.tmp = os.path.join(self.root, "tmp")
        self.state = os.path.join(self.root, "state")
        self.record = os.path.join(self.root, "started.txt")
        self.ended = []  # the programs --wait-pid named
        os.makedirs(self.tmp)
        write(os.path.join(self.prefix, "bin/quorvel-pro"), program("old", "quorvel-pro 4.3.1"),
              0o755)
        write(os.path.join(self.prefix, DESKTOP), b"[Desktop Entry]\nName=old\n")
        write(os.path.join(self.payload, "bin/quorvel-pro"),
              program("new") if new_program is None else new_program, 0o755)
        write(os.path.join(self.payload, DESKTOP), b"[Desktop Entry]\nName=new\n")
        write(os.path.join(self.payload, DATA), b"new data\n")
        for rel in extra:
            write(os.path.join(self.payload, rel), b"x\n")
        with open(os.path.join(HERE, "installer.run")) as f:
            script = f.read().replace("@QUORVEL_PROGRAM_VERSION@", VERSION_LINE)
        self.installer = os.path.join(self.root, "archive", "quorvel-pro-installer.run")
        write(self.installer, script.encode(), 0o755)
        self.before = digests(self.prefix)

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL_")}
        env.update(HOME=self.root, XDG_STATE_HOME=self.state, TMPDIR=self.tmp,
                   QUORVEL_TEST_RECORD=self.record)
        env.update(extra)
        return {k: v for k, v in env.items() if v is not None}

    def args(self, *options, replacing_a_running_program=True):
        """The installer's command line; by default as the program gives it: --passive and
        --wait-pid of a process that has ended (the old program then starts again on a
        failure)."""
        args = [SHELL, self.installer, "--prefix", self.prefix, *options]
        if replacing_a_running_program:
            # Not reaped until the installation is removed: its id names no other process.
            ended = subprocess.Popen(["true"])
            self.ended.append(ended)
            wait_for(lambda: process_state(ended.pid) == "Z", 10, "the program to end")
            args += ["--wait-pid", str(ended.pid)]
        return args

    def run(self, *options, env=None, replacing_a_running_program=True):
        return subprocess.run(self.args("--passive", *options, replacing_a_running_program=
                                        replacing_a_running_program),
                              env=self.env(**(env or {})), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)

    def start(self, *options, env=None):
        return subprocess.Popen(self.args("--passive", *options, replacing_a_running_program=False),
                                env=self.env(**(env or {})), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def log(self):
        try:
            with open(os.path.join(self.state, "quorvel-pro", "update.log")) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def started(self):
        """Which program the installer started ("new" or "old"), once it has."""
        wait_for(lambda: os.path.exists(self.record), 10, "a program to start")
        with open(self.record) as f:
            return f.read().split()

    def installed(self):
        """The prefix holds exactly the payload (and no leftover)."""
        return digests(self.prefix) == digests(self.payload)

    def temporary_files(self):
        return sorted(os.listdir(self.tmp))

    def close(self):
        for ended in self.ended:
            ended.wait()
        shutil.rmtree(self.root, ignore_errors=True)


class InstallerTest(unittest.TestCase):
    def installation(self, **kwargs):
        inst = Installation(**kwargs)
        self.addCleanup(inst.close)
        return inst

    def assert_installed(self, inst, done):
        self.assertEqual(done.returncode, 0, inst.log())
        self.assertTrue(inst.installed(), digests(inst.prefix))
        self.assertEqual(inst.started(), ["new"])
        self.assertEqual(inst.temporary_files(), [])

    def assert_untouched(self, inst, done, reason):
        """Nothing replaced, nothing left, the log says why, the old program started again."""
        self.assertEqual(done.returncode, 1, inst.log())
        self.assertEqual(digests(inst.prefix), inst.before)
        self.assertIn(reason, inst.log())
        self.assertEqual(inst.started(), ["old"])
        self.assertEqual(inst.temporary_files(), [])

    def test_a_program_that_runs_is_installed_and_started(self):
        inst = self.installation()
        done = inst.run()
        self.assert_installed(inst, done)
        log = inst.log()
        self.assertIn(f"installer: the new program runs here: {VERSION_LINE}", log)
        self.assertIn(f"installer: installed into {os.path.realpath(inst.prefix)}", log)
        # A passive installer writes nothing but its log.
        self.assertEqual((done.stdout, done.stderr), (b"", b""))

    def test_a_program_that_cannot_run_here_replaces_nothing(self):
        cases = [
            ("a library this machine lacks", needing_a_missing_library(shutil.which("true")),
             ["the new program cannot run on this machine (exit 127): ",
              "error while loading shared libraries: ", "cannot open shared object file"]),
            ("another machine's program", for_another_machine(shutil.which("true")),
             ["the new program cannot run on this machine (exit "]),
            ("another version", program("new", "quorvel-pro 4.3.0 linux-test"),
             [f'the new program printed "quorvel-pro 4.3.0 linux-test", not "{VERSION_LINE}"']),
            ("a program that never ends", hanging_program(),
             ["the new program did not end within 1 seconds"]),
            ("a program that prints without end", endless_program(),
             ["the new program printed more than 4096 bytes"]),
        ]
        for name, new_program, reasons in cases:
            with self.subTest(name):
                inst = self.installation(new_program=new_program)
                started = time.monotonic()
                done = inst.run(env={"QUORVEL_INSTALLER_TEST_CHECK_SECONDS": "1"})
                self.assertLess(time.monotonic() - started, 30)
                self.assert_untouched(inst, done, "installer: error: " + reasons[0])
                for reason in reasons[1:] + ["; nothing was replaced"]:
                    self.assertIn(reason, inst.log())

    def test_a_reader_of_its_output_that_has_gone_does_not_end_it(self):
        cases = [
            ("passive, with a log", ["--passive"], {}),
            ("passive, without a log", ["--passive"], {"HOME": None, "XDG_STATE_HOME": None}),
            ("asking", [], {}),
        ]
        for name, options, env in cases:
            with self.subTest(name):
                inst = self.installation()
                reader, writer = os.pipe()
                os.close(reader)
                stdin = subprocess.PIPE if not options else subprocess.DEVNULL
                try:
                    installer = subprocess.Popen(inst.args(*options), env=inst.env(**env),
                                                 stdin=stdin, stdout=writer, stderr=writer)
                finally:
                    os.close(writer)
                if stdin == subprocess.PIPE:
                    installer.stdin.write(b"y\n")
                    installer.stdin.close()
                self.assertEqual(installer.wait(60), 0, inst.log())
                self.assertTrue(inst.installed())
                self.assertEqual(inst.started(), ["new"])

    def small_temporary_folder(self, inst):
        """Makes inst.tmp a tmpfs of one page, where the machine lets the test mount one."""
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", inst.tmp],
                          capture_output=True).returncode != 0:
            self.skipTest("mounting a small tmpfs needs root")
        self.addCleanup(subprocess.run, ["umount", "-l", inst.tmp], capture_output=True)

    def test_a_full_temporary_folder_ends_the_run_with_the_roll_back(self):
        # The list takes the folder's one page. The journal's first line finds no room,
        # and a replacement would fail later.
        inst = self.installation()
        self.small_temporary_folder(inst)
        done = inst.run(env={"QUORVEL_INSTALLER_TEST_FAIL_AFTER": "2"})
        self.assert_untouched(inst, done, "installer: error: cannot write the journal")

        # Names that fill the list's page exactly: the program's line has no room.
        names, room = [], 4096 - len(DESKTOP) - len(DATA) - 2
        while room > 0:
            line = room if room <= 240 else min(240, room - 20)
            names.append(f"share/x/{len(names):02d}".ljust(line - 1, "n"))
            room -= line
        inst = self.installation(extra=names)
        self.small_temporary_folder(inst)
        done = inst.run()
        self.assert_untouched(inst, done, "installer: error: cannot list the payload")

    def test_links_at_the_staging_names_are_never_followed(self):
        inst = self.installation()
        outside = os.path.join(inst.root, "outside")
        outside_folder = os.path.join(inst.root, "outside-folder")
        write(outside, b"keep\n")
        os.makedirs(outside_folder)
        bin_folder = os.path.join(inst.prefix, "bin")
        os.symlink(outside, os.path.join(bin_folder, ".quorvel-pro.quorvel-new"))
        os.symlink(outside_folder, os.path.join(bin_folder, ".quorvel-pro.quorvel-old"))
        data_folder = os.path.join(inst.prefix, "share/quorvel-pro")
        os.makedirs(data_folder)
        os.symlink(outside_folder, os.path.join(data_folder, ".data.txt.quorvel-new"))
        self.assert_installed(inst, inst.run())
        with open(outside, "rb") as f:
            self.assertEqual(f.read(), b"keep\n")
        self.assertEqual(os.listdir(outside_folder), [])

    def test_a_second_installer_on_the_prefix_waits_for_the_first(self):
        inst = self.installation()
        # The first stops after staging its first file, holding the prefix.
        first = inst.start("--no-start", env={"QUORVEL_INSTALLER_TEST_STOP_AFTER": "1"})
        second = None
        try:
            wait_for(lambda: process_state(first.pid) in ("T", None), 30, "the first to stop")
            self.assertEqual(process_state(first.pid), "T")
            second = inst.start("--no-start")
            wait_for(lambda: "waiting for another installer" in inst.log(), 30,
                     "the second to wait")
            time.sleep(0.5)
            self.assertIsNone(second.poll())
            self.assertEqual(inst.log().count("installer: staged "), 1, inst.log())
            first.send_signal(signal.SIGCONT)
            self.assertEqual(first.wait(60), 0, inst.log())
            self.assertEqual(second.wait(60), 0, inst.log())
        finally:
            for p in (first, second):
                if p and p.poll() is None:
                    p.kill()
                    p.wait()
        self.assertTrue(inst.installed(), digests(inst.prefix))
        self.assertEqual(inst.log().count("installer: installed into"), 2)
        self.assertEqual(inst.temporary_files(), [])

    def test_a_killed_installers_leftovers_go_with_the_next_run(self):
        inst = self.installation()
        killed = inst.start("--no-start", env={"QUORVEL_INSTALLER_TEST_STOP_AFTER": "2"})
        wait_for(lambda: process_state(killed.pid) in ("T", None), 30, "the installer to stop")
        killed.kill()
        killed.wait()
        lists = inst.temporary_files()
        self.assertEqual(len(lists), 1, lists)
        # As if killed while it replaced files, a while ago.
        left = os.path.join(inst.tmp, lists[0])
        write(left + ".journal", b"1 bin/quorvel-pro\n")
        # Another installer's list, of another prefix, as old but in use.
        busy = os.path.join(inst.tmp, "quorvel-installer-list.busy000")
        write(busy, b"bin/quorvel-pro\n")
        an_hour_ago = time.time() - 3600
        for path in (left, left + ".journal", busy):
            os.utime(path, (an_hour_ago, an_hour_ago))
        staged = [p for p in digests(inst.prefix) if p.endswith(".quorvel-new")]
        self.assertEqual(len(staged), 2, staged)

        with open(busy) as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            done = inst.run("--no-start", replacing_a_running_program=False)
        self.assertEqual(done.returncode, 0, inst.log())
        self.assertTrue(inst.installed(), digests(inst.prefix))
        self.assertEqual(inst.temporary_files(), ["quorvel-installer-list.busy000"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
