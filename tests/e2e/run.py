"""Runs the end-to-end tests against a built program.

    python3 tests/e2e/run.py BUILD_DIR

Every test_*.py module beside this script runs, in name order; each holds
functions named test_*, run in the order they are written. A module may define
setup(ctx) -> fixture and teardown(fixture), run once around its tests,
which then receive (ctx, fixture). Prints one line per test and the counts.

The stand-in report server runs for the whole suite at the address built
into the program (the build's QUORVEL_REPORT_SERVER_URL); before each module
and each test it is running, with its default switches and an empty request
log.
"""

import glob
import importlib
import inspect
import os
import sys
import time
import traceback

import harness


def discover_modules():
    """The names of the test_*.py modules beside this script, sorted."""
    here = os.path.dirname(os.path.abspath(__file__))
    return sorted(os.path.splitext(os.path.basename(path))[0]
                  for path in glob.glob(os.path.join(here, "test_*.py")))


class Context:
    def __init__(self, binary, display, server):
        self.binary = binary
        self.display = display
        self.server = server  # harness.ReportServer


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    binary = os.path.join(build, "quorvel-pro")
    if not os.access(binary, os.X_OK):
        print(f"e2e: no program at {binary}")
        return 2
    only = os.environ.get("E2E_ONLY")  # a substring of the test names to run
    server = harness.ReportServer(harness.built_in_server_url(build))
    try:
        server.start()
    except Exception:
        server.close()
        raise
    xserver = harness.XServer()
    ctx = Context(binary, xserver.display, server)
    passed = failed = 0
    started = time.monotonic()
    try:
        for name in discover_modules():
            module = importlib.import_module(name)
            tests = [(n, f) for n, f in inspect.getmembers(module, inspect.isfunction)
                     if n.startswith("test_") and f.__module__ == name
                     and (not only or only in n)]
            tests.sort(key=lambda t: t[1].__code__.co_firstlineno)
            if not tests:
                continue
            fixture = None
            try:
                server.start()
                server.reset()
                if hasattr(module, "setup"):
                    fixture = module.setup(ctx)
            except Exception:
                for test_name, _ in tests:
                    print(f"  FAIL {name}.{test_name} (setup)")
                    failed += 1
                traceback.print_exc()
                continue
            for test_name, test in tests:
                test_started = time.monotonic()
                try:
                    server.start()
                    server.reset()
                    if fixture is None:
                        test(ctx)
                    else:
                        test(ctx, fixture)
                    print(f"  ok   {name}.{test_name} ({time.monotonic() - test_started:.1f}s)")
                    passed += 1
                except Exception as e:
                    print(f"  FAIL {name}.{test_name}: {e}")
                    if not isinstance(e, harness.TestFailure):
                        traceback.print_exc()
                    failed += 1
            if hasattr(module, "teardown"):
                module.teardown(fixture)
    finally:
        xserver.stop()
        server.close()
    print(f"e2e took {time.monotonic() - started:.1f}s")
    print(f"e2e: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
