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

import concurrent.futures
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
LONG_NAMES = [f"share/x/{i:02d}".ljust(200, "n") for i in range(40)]
PAGE = os.sysconf("SC_PAGE_SIZE")


def program(name, version_line=VERSION_LINE):
    """A stand-in program: prints `version_line` for --version, else records `name`."""
    return (f'#!/bin/sh\nif [ "${{1:-}}" = --version ]; then echo "{version_line}"; exit 0; fi\n'
            f'echo {name} >>"$QUORVEL_TEST_RECORD"\n').encode()


# The program of an update that the installer refuses: another version.
REFUSED = program("newer", "quorvel-pro 4.3.3 linux-test")


def program_without_an_end_of_line(version_line=VERSION_LINE):
    return (f'#!/bin/sh\nif [ "${{1:-}}" = --version ]; then printf "{version_line}"; exit 0; fi\n'
            'echo new >>"$QUORVEL_TEST_RECORD"\n').encode()


def program_leaving_a_child():
    """Prints its version line and ends, leaving a process of another session that holds
    its output for ten minutes (its id in $QUORVEL_TEST_RECORD.child)."""
    return (f'#!/bin/sh\nif [ "${{1:-}}" = --version ]; then\n'
            f'  setsid sleep 600 & echo $! >"$QUORVEL_TEST_RECORD.child"\n'
            f'  echo "{VERSION_LINE}"; exit 0\nfi\necho new >>"$QUORVEL_TEST_RECORD"\n').encode()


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


# The tools of the installer that change files or run a program: each call of one is a
# step of its work.
STEP_TOOLS = ("mkdir", "mktemp", "rm", "cp", "ln", "mv", "chmod", "sync", "find", "flock",
              "timeout", "setsid")


def step_counting_tools(folder):
    """Wrappers of STEP_TOOLS in `folder`/tools that number each call in `folder`/steps (a
    line "PID tool arguments" a call, in the order of the calls) and, at the call
    $QUORVEL_TEST_KILL_AT, end their caller's process group (the installer and all it
    runs) with SIGKILL before the tool runs. Gives the folder to put first on PATH."""
    tools = os.path.join(folder, "tools")
    os.makedirs(tools)
    steps = os.path.join(folder, "steps")
    for name in STEP_TOOLS:
        # The call's number is the place of its line, the last one of its process: lines
        # are appended whole, and no other process has its id while it runs.
        write(os.path.join(tools, name), f"""#!/bin/sh
printf '%s %s\\n' $$ "{name} $*" >>'{steps}'
n=0 k=0
while read -r pid _; do k=$((k + 1)); [ "$pid" = $$ ] && n=$k; done <'{steps}'
[ "$n" = "${{QUORVEL_TEST_KILL_AT:-}}" ] && kill -KILL 0
exec '{shutil.which(name)}' "$@"
""".encode(), 0o755)
    return tools


def kill_recorded(path):
    with open(path) as f:
        try:
            os.kill(int(f.read()), signal.SIGKILL)
        except (ValueError, ProcessLookupError):
            pass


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
        self.installer = self.archive("archive")
        self.before = digests(self.prefix)

    def archive(self, name, new_program=None):
        """The installer of ROOT/`name` (its payload there, when `new_program` is given:
        that program and the payload's other files); gives the installer's path."""
        if new_program is not None:
            shutil.copytree(self.payload, os.path.join(self.root, name, "payload"))
            write(os.path.join(self.root, name, "payload/bin/quorvel-pro"), new_program, 0o755)
        with open(os.path.join(HERE, "installer.run")) as f:
            script = f.read().replace("@QUORVEL_PROGRAM_VERSION@", VERSION_LINE)
        installer = os.path.join(self.root, name, "quorvel-pro-installer.run")
        write(installer, script.encode(), 0o755)
        return installer

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUORVEL_")}
        env.update(HOME=self.root, XDG_STATE_HOME=self.state, TMPDIR=self.tmp,
                   QUORVEL_TEST_RECORD=self.record)
        env.update(extra)
        return {k: v for k, v in env.items() if v is not None}

    def args(self, *options, replacing_a_running_program=True, installer=None):
        """The installer's command line; by default as the program gives it: --passive and
        --wait-pid of a process that has ended (the old program then starts again on a
        failure)."""
        args = [SHELL, installer or self.installer, "--prefix", self.prefix, *options]
        if replacing_a_running_program:
            # Not reaped until the installation is removed: its id names no other process.
            ended = subprocess.Popen(["true"])
            self.ended.append(ended)
            wait_for(lambda: process_state(ended.pid) == "Z", 10, "the program to end")
            args += ["--wait-pid", str(ended.pid)]
        return args

    def run(self, *options, env=None, replacing_a_running_program=True, installer=None,
            **popen):
        return subprocess.run(self.args("--passive", *options, replacing_a_running_program=
                                        replacing_a_running_program, installer=installer),
                              env=self.env(**(env or {})), stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120, **popen)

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

    def contents(self):
        """What the prefix holds: "old", "new" or "mixed (N of M new)", then what else is
        there (staged and set-aside files, a journal)."""
        files = digests(self.prefix)
        core = {p: d for p, d in files.items() if not os.path.basename(p).startswith(".")}
        new = digests(self.payload)
        if core == self.before:
            what = "old"
        elif core == new:
            what = "new"
        else:
            what = f"mixed ({sum(core.get(p) == d for p, d in new.items())} of {len(new)} new)"
        extra = sorted(os.path.basename(p) for p in files if p not in core)
        return what + (" + " + " ".join(extra) if extra else "")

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
            ("another version without an end of line",
             program_without_an_end_of_line("quorvel-pro 4.3.0 linux-test"),
             [f'the new program printed "quorvel-pro 4.3.0 linux-test", not "{VERSION_LINE}"']),
            ("another version, then its errors", program("new", "quorvel-pro 4.3.0 x\\033[2J")
             .replace(b"exit 0", b"echo 'bad news' >&2; exit 0"),
             [f'the new program printed "quorvel-pro 4.3.0 x?[2J", not "{VERSION_LINE}"']),
            ("nothing printed", b"#!/bin/sh\nexit 0\n",
             [f'the new program printed nothing, not "{VERSION_LINE}"']),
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

    def test_the_check_reads_what_the_program_printed_once_it_has_ended(self):
        # Only the standard output counts, read as soon as the program has ended.
        cases = [
            ("a loader warning on the error stream", program("new"),
             {"LD_PRELOAD": "/nonexistent/libquorvel-missing.so"}),
            ("a child left holding the output", program_leaving_a_child(), {}),
            ("a version line without an end of line", program_without_an_end_of_line(), {}),
        ]
        for name, new_program, env in cases:
            with self.subTest(name):
                inst = self.installation(new_program=new_program)
                child = inst.record + ".child"
                self.addCleanup(lambda: os.path.exists(child) and kill_recorded(child))
                started = time.monotonic()
                done = inst.run(env={"QUORVEL_INSTALLER_TEST_CHECK_SECONDS": "2", **env})
                self.assertLess(time.monotonic() - started, 30)
                self.assert_installed(inst, done)
                self.assertIn(f"installer: the new program runs here: {VERSION_LINE}\n",
                              inst.log())

    def test_a_payload_name_with_a_control_character_replaces_nothing(self):
        # Named as far as the first name that holds one.
        for name, shown in [("share/x/a\nb", "share/x/a?b"),
                            ("share/x\tfolder/c", "share/x?folder"),
                            ("share/\033[2Jd", "share/?[2Jd")]:
            with self.subTest(shown):
                inst = self.installation(extra=[name])
                self.assert_untouched(inst, inst.run(), "installer: error: the payload holds a "
                                      f"name with a control character: {shown}\n")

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

    def small_file_system(self, folder, pages):
        """Makes `folder` a tmpfs of `pages` pages holding what it held, where the machine
        lets the test mount one."""
        kept = folder + ".kept"
        shutil.copytree(folder, kept, symlinks=True)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={pages * PAGE}", "tmpfs", folder],
                          capture_output=True).returncode != 0:
            self.skipTest("mounting a small tmpfs needs root")
        self.addCleanup(subprocess.run, ["umount", "-l", folder], capture_output=True)
        shutil.copytree(kept, folder, symlinks=True, dirs_exist_ok=True)
        shutil.rmtree(kept)

    def test_a_full_temporary_folder_replaces_nothing_or_everything(self):
        # Names that fill the list's page exactly: the program's line has no room.
        filling, room = [], PAGE - len(DESKTOP) - len(DATA) - 2
        while room > 0:
            line = room if room <= 240 else min(240, room - 20)
            filling.append(f"share/x/{len(filling):02d}".ljust(line - 1, "n"))
            room -= line
        cases = [
            # The list takes the folder's one page.
            ("no room for the program's output", [], 0,
             "installer: error: there is no room in "),
            ("no room for the whole list", filling, 0, "installer: error: cannot list the payload"),
            # The journal found no room there when it was kept there.
            ("room for the list and one page", LONG_NAMES, 1, None),
        ]
        for name, extra, more_pages, reason in cases:
            with self.subTest(name):
                inst = self.installation(extra=extra)
                listed = sum(len(rel) + 1 for rel in digests(inst.payload)
                             if rel != "bin/quorvel-pro")
                self.small_file_system(inst.tmp, -(-listed // PAGE) + more_pages)
                done = inst.run()
                if reason:
                    self.assert_untouched(inst, done, reason)
                else:
                    self.assert_installed(inst, done)

    def test_a_journal_line_cut_by_a_full_disk_is_no_record(self):
        # Files new to the prefix, whose file system has one free page once they are
        # staged: the journal's write that finds no more room is cut part-way.
        inst = self.installation(extra=LONG_NAMES)
        self.small_file_system(inst.prefix, 4 * len(LONG_NAMES) + 16)
        installer = inst.start("--no-start", env={
            "QUORVEL_INSTALLER_TEST_STOP_AFTER": str(len(digests(inst.payload)))})
        try:
            wait_for(lambda: process_state(installer.pid) in ("T", None), 60, "the staging")
            free = os.statvfs(inst.prefix)
            write(os.path.join(inst.prefix, "filler"),
                  b"f" * ((free.f_bavail - 1) * free.f_frsize))
            installer.send_signal(signal.SIGCONT)
            self.assertEqual(installer.wait(60), 1, inst.log())
        finally:
            if installer.poll() is None:
                installer.kill()
                installer.wait()
        os.remove(os.path.join(inst.prefix, "filler"))
        log = inst.log()
        self.assertIn("installer: error: cannot write the journal", log)
        self.assertIn(f"installer: removed {LONG_NAMES[0]}\n", log)
        self.assertIn(f"installer: restored {DESKTOP}\n", log)
        self.assertNotIn("could not", log)
        self.assertEqual(digests(inst.prefix), inst.before)
        self.assertEqual(inst.temporary_files(), [])

    def run_killed(self, inst, kill_at):
        """Runs the installer, killed at its step `kill_at` (0: never); a program it may
        have started just before its end records itself elsewhere."""
        return inst.run(env={
            "PATH": step_counting_tools(inst.root) + os.pathsep + os.environ["PATH"],
            "QUORVEL_TEST_KILL_AT": str(kill_at),
            "QUORVEL_TEST_RECORD": os.path.join(inst.root, "started-by-the-killed.txt")},
            start_new_session=True)

    def steps_of_a_whole_run(self):
        inst = self.installation()
        self.assertEqual(self.run_killed(inst, 0).returncode, 0, inst.log())
        with open(os.path.join(inst.root, "steps")) as f:
            return [line.split(" ", 1)[1].replace(inst.root, "ROOT")
                    for line in f.read().splitlines()]

    def test_a_run_killed_at_any_step_is_undone_or_finished_by_the_next(self):
        # A run is killed (its whole process group, SIGKILL) at each of its steps in turn;
        # the next run is of an update whose program is refused. Four kills run at a time,
        # each in an installation of its own.
        steps = self.steps_of_a_whole_run()

        def kill_at(k):
            inst = self.installation()
            killed = self.run_killed(inst, k)
            after_kill = inst.contents()
            # The killed run's private folder is an hour old by the next run.
            an_hour_ago = time.time() - 3600
            for name in inst.temporary_files():
                os.utime(os.path.join(inst.tmp, name), (an_hour_ago, an_hour_ago))
            done = inst.run(installer=inst.archive("refused", REFUSED))
            after_next = inst.contents()
            row = f"{k:3} {steps[k - 1][:60]:60} | {after_kill:50} | {after_next}"
            version = subprocess.run([os.path.join(inst.prefix, "bin/quorvel-pro"), "--version"],
                                     capture_output=True, text=True)
            expected = {"old": (["old"], "quorvel-pro 4.3.1\n"),
                        "new": (["new"], VERSION_LINE + "\n")}.get(after_next)
            try:
                started = inst.started()
            except AssertionError:
                started = None
            # (A kill at the last steps, which run beside the run's end, may come after it.)
            sound = (killed.returncode in (0, -signal.SIGKILL) and done.returncode == 1
                     and (started, version.stdout) == expected and not inst.temporary_files())
            return row, after_kill, None if sound else f"{k}: {inst.log()}"

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            results = list(pool.map(kill_at, range(1, len(steps) + 1)))
        table = "\n".join(row for row, _, _ in results)
        self.assertEqual([wrong for _, _, wrong in results if wrong], [], table)
        # The kills met the renames.
        self.assertTrue(any(after.startswith("mixed") for _, after, _ in results), table)

    def test_an_interrupted_run_that_cannot_be_undone_keeps_its_journal_and_old_copies(self):
        # Killed at its second rename, once the desktop entry is replaced; then a folder
        # takes the entry's place, and its old copy cannot be put back.
        second_rename = [k for k, step in enumerate(self.steps_of_a_whole_run(), 1)
                         if step.startswith("mv ")][1]
        inst = self.installation()
        self.run_killed(inst, second_rename)
        desktop = os.path.join(inst.prefix, DESKTOP)
        old_copy = os.path.join(os.path.dirname(desktop), "." + os.path.basename(DESKTOP)
                                + ".quorvel-old")
        journal = os.path.join(inst.prefix, "bin/.quorvel-installer.journal")
        os.remove(desktop)
        os.makedirs(os.path.join(desktop, "in-the-way"))
        refused = inst.archive("refused", REFUSED)
        done = inst.run(installer=refused)
        self.assertEqual(done.returncode, 1, inst.log())
        self.assertIn(f"installer: could not restore {DESKTOP}: its old copy stays at {old_copy}",
                      inst.log())
        self.assertIn("installer: error: the interrupted update could not be undone", inst.log())
        self.assertNotIn("the new program printed", inst.log())
        with open(old_copy, "rb") as f:
            self.assertEqual(hashlib.sha256(f.read()).hexdigest(), inst.before[DESKTOP])
        self.assertTrue(os.path.exists(journal))

        # With the way clear, the next run undoes it.
        shutil.rmtree(desktop)
        done = inst.run(installer=refused)
        self.assertEqual(done.returncode, 1, inst.log())
        self.assertIn("installer: the interrupted update is undone", inst.log())
        self.assertEqual(digests(inst.prefix), inst.before)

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
        folders = inst.temporary_files()
        self.assertEqual(len(folders), 1, folders)
        # The file list and journal of an older installer that was killed, and another
        # installer's list, of another prefix, in use; all of them a while ago.
        older = os.path.join(inst.tmp, "quorvel-installer-list.old000")
        write(older, b"bin/quorvel-pro\n")
        write(older + ".journal", b"1 bin/quorvel-pro\n")
        busy = os.path.join(inst.tmp, "quorvel-installer-list.busy000")
        write(busy, b"bin/quorvel-pro\n")
        an_hour_ago = time.time() - 3600
        for name in os.listdir(inst.tmp):
            os.utime(os.path.join(inst.tmp, name), (an_hour_ago, an_hour_ago))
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
