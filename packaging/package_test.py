"""scripts/package and scripts/lib/build-target on build folders: the update target is
the architecture the build's compiler builds for and the program's own, and builds that
must never be signed are refused before anything is packaged, and so are options whose
archive or answer could never be installed.

    python3 packaging/package_test.py BUILD_DIR PROGRAM
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD_TARGET = os.path.join(ROOT, "scripts", "lib", "build-target")
PACKAGE = os.path.join(ROOT, "scripts", "package")
BUILD = PROGRAM = None  # from the command line


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key.split(":")[0] == name:
                return value
    return None


class PackageTest(unittest.TestCase):
    def fake_build(self, **settings):
        """A build folder of only a CMakeCache.txt: this build's compiler and version, and
        `settings` (CMake names) in place of its others."""
        folder = tempfile.mkdtemp(prefix="quorvel-package-test-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        values = {"CMAKE_CXX_COMPILER": cache_value(BUILD, "CMAKE_CXX_COMPILER"),
                  "CMAKE_CXX_FLAGS": "", "CMAKE_PROJECT_VERSION": "4.3.1",
                  "QUORVEL_AUTOMATION": "OFF", "QUORVEL_DEV_SERVER": "OFF", **settings}
        with open(os.path.join(folder, "CMakeCache.txt"), "w") as f:
            for name, value in values.items():
                f.write(f"{name}:STRING={value}\n")
        return folder

    def build_target(self, build):
        done = subprocess.run([BUILD_TARGET, build], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.strip()

    def test_the_packages_target_is_the_programs_own(self):
        printed = subprocess.run([PROGRAM, "--version"], capture_output=True, text=True,
                                 timeout=30)
        self.assertEqual(printed.returncode, 0, printed.stderr)
        target = self.build_target(BUILD)
        self.assertEqual(printed.stdout,
                         f"quorvel-pro {cache_value(BUILD, 'CMAKE_PROJECT_VERSION')} {target}\n")

    def test_a_32_bit_build_is_named_for_its_own_machine_whatever_the_kernel(self):
        # What a 32-bit system on a 64-bit kernel builds: uname names the kernel's machine.
        compiler = cache_value(BUILD, "CMAKE_CXX_COMPILER")
        probe = subprocess.run([compiler, "-m32", "-dM", "-E", "-x", "c++", "/dev/null"],
                               capture_output=True, text=True)
        if probe.returncode != 0 or "__i386__" not in probe.stdout:
            self.skipTest(f"{compiler} does not build for i386 here")
        self.assertEqual(self.build_target(self.fake_build(CMAKE_CXX_FLAGS="-O2 -m32")),
                         "linux-i686")

    def test_builds_that_are_never_signed_are_refused(self):
        cases = [
            ("the development server", dict(QUORVEL_DEV_SERVER="ON"), ["--test-build"],
             "loads its page from the development server"),
            ("automation", dict(QUORVEL_AUTOMATION="ON"), [], "allows automation"),
            ("another version", {}, ["--version", "4.3.2"],
             "--version 4.3.2 is not the build's own version 4.3.1"),
        ]
        for name, settings, options, refusal in cases:
            with self.subTest(name):
                build = self.fake_build(**settings)
                out = os.path.join(build, "out")
                done = subprocess.run([PACKAGE, "--build", build, "--out", out, *options],
                                      capture_output=True, text=True, stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertIn(refusal, done.stderr)
                self.assertFalse(os.path.exists(out))

    def test_an_answer_url_that_is_not_https_is_refused_before_anything_is_built(self):
        # The updater downloads over https only: an update.json that offers any other
        # address names an archive no program can ever install.
        build = self.fake_build()
        for url in ["http://updates.example/quorvel", "HTTPS://updates.example/quorvel",
                    "ftp://updates.example/quorvel", "updates.example/quorvel", "https://",
                    "https:///quorvel", "https://updates.example/quorvel files"]:
            with self.subTest(url):
                out = os.path.join(build, "out")
                done = subprocess.run([PACKAGE, "--build", build, "--out", out, "--key",
                                       os.path.join(build, "minisign.key"), "--url", url],
                                      capture_output=True, text=True, stdin=subprocess.DEVNULL)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertIn("is not an https:// address", done.stderr)
                self.assertIn("the updater downloads over https only", done.stderr)
                self.assertFalse(os.path.exists(out))

    def test_help_prints_the_comment_block_as_text(self):
        done = subprocess.run([PACKAGE, "--help"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[0], "Builds the release program, stages its install tree and "
                                   "writes the update")
        self.assertEqual([line for line in lines if line.startswith("#")], [])
        self.assertIn("  scripts/package [--build DIR] [--out DIR] [--key SECRET_KEY] "
                      "[--url BASE_URL]", lines)
        # The whole block, up to its last line, and nothing of the code after it.
        self.assertEqual(lines[-1], "OUT/update.json.")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    BUILD, PROGRAM = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[3:]])
