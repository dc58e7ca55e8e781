"""scripts/lib/page-node: the page's node and npm are those on PATH when they are as new as
web/package.json asks, else the pinned versions fetched once from the npm registry into the
checkout's build/node, which use_page_node (scripts/lib/page-node.sh) puts first on PATH.

Offline and away from the machine's own Node: each test runs a copy of the two scripts and
web/package.json in a temporary checkout, with a PATH that holds every program of this
one but node, npm and npx, behind a folder of stand-ins; the registry is a folder of
records and tarballs (file:// addresses) whose "official binaries" are stand-ins too.

    python3 scripts/lib/page_node_test.py
"""

import base64
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGE_NODE = os.path.join(ROOT, "scripts", "lib", "page-node")
HIDDEN = {"node", "nodejs", "npm", "npx", "corepack"}


def pinned(name):
    with open(PAGE_NODE) as f:
        return re.search(rf"^{name}=(\S+)$", f.read(), re.M).group(1)


NODE, NPM = pinned("node_version"), pinned("npm_version")
COPY = re.compile(rf"node-{re.escape(NODE)}-npm-{re.escape(NPM)}-linux-(x64|arm64)")


def script(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)


def tarball(files):
    """A gzipped npm tarball: `files` (name -> text) under package/."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz") as tar:
        for name, text in files.items():
            body = text.encode()
            info = tarfile.TarInfo("package/" + name)
            info.size, info.mode = len(body), 0o644  # as the registry keeps them
            tar.addfile(info, io.BytesIO(body))
    return data.getvalue()


class PageNodeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="quorvel-page-node-")
        # Every program of this PATH but the machine's node and npm.
        cls.system = os.path.join(cls.shared, "system")
        os.mkdir(cls.system)
        for folder in os.environ["PATH"].split(os.pathsep):
            if not os.path.isdir(folder):
                continue
            for name in os.listdir(folder):
                link, target = os.path.join(cls.system, name), os.path.join(folder, name)
                if name not in HIDDEN and not os.path.lexists(link) and os.access(target, os.X_OK):
                    os.symlink(target, link)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.shared, ignore_errors=True)

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="quorvel-page-node-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.checkout = os.path.join(self.tmp, "checkout")
        os.makedirs(os.path.join(self.checkout, "scripts", "lib"))
        os.makedirs(os.path.join(self.checkout, "web"))
        for name in ["page-node", "page-node.sh"]:
            shutil.copy2(os.path.join(ROOT, "scripts", "lib", name),
                         os.path.join(self.checkout, "scripts", "lib", name))
        shutil.copy2(os.path.join(ROOT, "web", "package.json"),
                     os.path.join(self.checkout, "web", "package.json"))
        self.cache = os.path.join(self.checkout, "build", "node")
        self.registry = os.path.join(self.tmp, "registry")
        self.packed = os.path.join(self.tmp, "packed.log")  # what a stand-in npm packed

    def make_registry(self, tamper=False):
        """The records and tarballs of the pinned node (both architectures) and npm. The
        node is a stand-in that prints its version and runs a script with sh; npm's
        command-line script prints its version. With `tamper`, each tarball differs from
        the integrity its record gives."""
        node = f'[ "$1" = --version ] && {{ echo v{NODE}; exit 0; }}\nexec /bin/sh "$@"\n'
        packages = {f"node-linux-{arch}": (NODE, {"bin/node": "#!/bin/sh\n" + node})
                    for arch in ["x64", "arm64"]}
        packages["npm"] = (NPM, {f"bin/{tool}-cli.js": f"echo {NPM}\n" for tool in ["npm", "npx"]})
        for package, (version, files) in packages.items():
            data = tarball({"package.json": json.dumps({"name": package, "version": version}),
                            **files})
            integrity = "sha512-" + base64.b64encode(hashlib.sha512(data).digest()).decode()
            if tamper:
                data = tarball({"package.json": "{}", **files})
            archive = os.path.join(self.registry, "-", f"{package}-{version}.tgz")
            os.makedirs(os.path.dirname(archive), exist_ok=True)
            with open(archive, "wb") as f:
                f.write(data)
            os.makedirs(os.path.join(self.registry, package), exist_ok=True)
            with open(os.path.join(self.registry, package, version), "w") as f:
                json.dump({"name": package, "version": version,
                           "dist": {"tarball": "file://" + archive, "integrity": integrity}}, f)

    def stand_ins(self, node=None, npm=None):
        """A folder of the machine's node and npm: a version each prints, "fails" for one
        that ends in error, None for none. The npm packs from the registry folder."""
        folder = os.path.join(self.tmp, "stand-ins")
        os.makedirs(folder, exist_ok=True)
        for name, version in [("node", node), ("npm", npm)]:
            if version == "fails":
                script(os.path.join(folder, name), "exit 1\n")
            elif version is not None:
                prefix = "v" if name == "node" else ""
                script(os.path.join(folder, name),
                       f'[ "$1" = --version ] && {{ echo {prefix}{version}; exit 0; }}\n'
                       # npm pack NAME@VERSION --pack-destination DIR …
                       f'[ "$1" = pack ] || exit 1\necho "$2" >>{self.packed}\n'
                       'name=${2%@*} version=${2##*@}\n'
                       f'cp "{self.registry}/-/$name-$version.tgz" "$4" && '
                       'echo "$name-$version.tgz"\n')
        return folder

    def run_page_node(self, stand_ins, *dirs, command=None):
        env = {k: v for k, v in os.environ.items() if not k.lower().startswith("npm_config_")}
        env["PATH"] = stand_ins + os.pathsep + self.system
        env["npm_config_registry"] = "file://" + self.registry
        command = command or [os.path.join(self.checkout, "scripts", "lib", "page-node"), *dirs]
        return subprocess.run(command, env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=120)

    def assert_copy(self, done, folder=None):
        """The run chose a fetched copy in `folder` (default: the checkout's build/node)."""
        self.assertEqual(done.returncode, 0, done.stderr)
        bin_folder = done.stdout.strip()
        self.assertEqual(os.path.dirname(os.path.dirname(bin_folder)), folder or self.cache)
        self.assertRegex(os.path.basename(os.path.dirname(bin_folder)), COPY)
        self.assertEqual(os.path.basename(bin_folder), "bin")
        return bin_folder

    def test_an_old_node_without_npm_gets_a_copy_fetched_once_which_then_serves(self):
        self.make_registry()
        stand_ins = self.stand_ins(node="18.20.4")
        # Two at once (a script and the page's build): one fetch.
        command = [os.path.join(self.checkout, "scripts", "lib", "page-node")]
        env = {k: v for k, v in os.environ.items() if not k.lower().startswith("npm_config_")}
        env.update(PATH=stand_ins + os.pathsep + self.system,
                   npm_config_registry="file://" + self.registry)
        runs = [subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True) for _ in range(2)]
        results = [(run.wait(timeout=120), *run.communicate()) for run in runs]
        for status, _, stderr in results:
            self.assertEqual(status, 0, stderr)
        self.assertEqual(results[0][1], results[1][1])
        bin_folder = results[0][1].strip()
        self.assertRegex(bin_folder, "^" + re.escape(self.cache + "/") + COPY.pattern + "/bin$")
        errors = (results[0][2] + results[1][2]).splitlines()
        self.assertEqual(sum(line.startswith("-- fetching ") for line in errors), 1, errors)
        copy = os.path.relpath(os.path.dirname(bin_folder), self.checkout)
        choice = (f"Using Node {NODE} and npm {NPM} from {copy} for the page (on PATH: node "
                  "v18.20.4, no npm; the page needs Node 20.19 and npm 11 or later)")
        self.assertEqual([line for line in errors if not line.startswith("-- fetching ")],
                         [choice, choice])
        self.assertEqual(sorted(os.listdir(self.cache)), [".lock", os.path.basename(copy)])

        # Without the registry: the copy serves, first on PATH, and the machine's node stays.
        shutil.rmtree(self.registry)
        done = self.run_page_node(stand_ins, command=[
            "bash", "-c", f"source {self.checkout}/scripts/lib/page-node.sh && use_page_node && "
            "command -v node && node --version && npm --version && npx --version"])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines(),
                         [bin_folder + "/node", "v" + NODE, NPM, NPM])
        self.assertEqual(done.stderr.splitlines(), [choice])
        with open(os.path.join(stand_ins, "node")) as f:
            self.assertIn("v18.20.4", f.read())

        # The page's build names its own folder first, and finds the checkout's copy.
        own = os.path.join(self.tmp, "build-folder", "node")
        done = self.run_page_node(stand_ins, own, self.cache)
        self.assertEqual(self.assert_copy(done), bin_folder)
        self.assertFalse(os.path.exists(own))

    def test_the_machines_node_and_npm_serve_only_when_both_are_new_enough(self):
        # (node, npm, the machine's or a copy, what the line says is on PATH)
        cases = [
            ("20.19.0", "11.0.0", "machine", None),
            ("22.12.0", "11.6.2", "machine", None),
            ("20.18.3", "11.6.2", "copy", "node v20.18.3, npm 11.6.2"),
            ("18.20.4", "9.2.0", "copy", "node v18.20.4, npm 9.2.0"),  # Debian's npm
            ("20.19.0", "10.8.2", "copy", "node v20.19.0, npm 10.8.2"),
            ("20.19.0", "fails", "copy", "node v20.19.0, an npm that does not run"),
            ("fails", None, "copy", "a node that does not run, no npm"),
            (None, None, "copy", "no node, no npm"),
        ]
        for node, npm, chosen, on_path in cases:
            with self.subTest(node=node, npm=npm):
                shutil.rmtree(self.tmp + "/stand-ins", ignore_errors=True)
                shutil.rmtree(self.cache, ignore_errors=True)
                shutil.rmtree(self.registry, ignore_errors=True)
                if os.path.exists(self.packed):
                    os.remove(self.packed)
                if chosen == "copy":
                    self.make_registry()
                stand_ins = self.stand_ins(node, npm)
                done = self.run_page_node(stand_ins)
                if chosen == "machine":
                    self.assertEqual((done.returncode, done.stdout, done.stderr),
                                     (0, stand_ins + "\n", ""))
                    self.assertFalse(os.path.exists(self.cache))
                    continue
                self.assert_copy(done)
                self.assertIn(f"(on PATH: {on_path}; the page needs", done.stderr)
                # A machine's npm that runs fetches the packages (its own checks and
                # settings); without one, curl does.
                packed = []
                if os.path.exists(self.packed):
                    with open(self.packed) as f:
                        packed = f.read().split()
                arch = re.search(COPY, done.stdout).group(1)
                self.assertEqual(packed, [f"node-linux-{arch}@{NODE}", f"npm@{NPM}"]
                                 if npm not in (None, "fails") else [])

    def test_a_tarball_that_is_not_what_the_registry_says_is_refused(self):
        self.make_registry(tamper=True)
        stand_ins = self.stand_ins(node="18.20.4")
        done = self.run_page_node(stand_ins)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("is not what the registry's record says", done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertEqual(os.listdir(self.cache), [".lock"])  # no copy, no work folder left

        shutil.rmtree(self.registry)
        self.make_registry()
        self.assert_copy(self.run_page_node(stand_ins))


if __name__ == "__main__":
    unittest.main(verbosity=2)
