"""Files dragged onto the window from another program (a stand-in file manager)."""

import os
import pathlib
import shutil
import subprocess
import tempfile

from harness import check, finish, start_driven, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
DRAG_EVENTS = ["drag://enter", "drag://over", "drag://drop", "drag://leave"]


class DragSource:
    """tests/e2e/drag_source.c, built for the run: a window at (0, 0), 200 x 200."""

    def __init__(self, app, folder, uris):
        binary = os.path.join(folder, "drag_source")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gtk+-3.0"],
                               capture_output=True, text=True, check=True).stdout.split()
        subprocess.run(["cc", "-o", binary, os.path.join(HERE, "drag_source.c"), *flags],
                       check=True, capture_output=True)
        self.proc = subprocess.Popen([binary, *uris], env=app.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        check(self.proc.stdout.readline().strip() == "ready", "the drag source did not start")

    def stop(self):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()


def setup(ctx):
    app = start_driven(ctx.binary, ctx.display)
    folder = tempfile.mkdtemp(prefix="quorvel-drop-")
    try:
        files = [os.path.join(folder, name) for name in ("mars 2025.qvp", "résumé.json")]
        for path in files:
            with open(path, "w") as f:
                f.write("{}")
        source = DragSource(app, folder, [pathlib.Path(p).as_uri() for p in files])
    except BaseException:
        finish(app)
        shutil.rmtree(folder, ignore_errors=True)
        raise
    return app, source, files, folder


def teardown(fixture):
    app, source, _, folder = fixture
    source.stop()
    finish(app)
    shutil.rmtree(folder, ignore_errors=True)


def pointer(app, *steps):
    """Moves the mouse through `steps`: (x, y) positions, "down" and "up" for its first button."""
    for step in steps:
        if step == "down":
            args = ["mousedown", "1"]
        elif step == "up":
            args = ["mouseup", "1"]
        else:
            args = ["mousemove", "--sync", str(step[0]), str(step[1])]
        subprocess.run(["xdotool", *args], env=app.env, check=True, capture_output=True)


def record_drag_events(app):
    """From now on the page keeps every drag event in window.__drags."""
    app.session.execute_async(
        "const [names, done] = arguments; window.__drags = [];"
        "Promise.all(names.map(n => window.quorvel.event.listen(n, e => window.__drags.push(e))))"
        "  .then(unlisten => { window.__stopDrags = () => unlisten.forEach(u => u()); done(); });",
        DRAG_EVENTS)


def drag_events(app):
    return app.session.execute("return window.__drags;")


def wait_for_event(app, name):
    return wait_for(lambda: [e for e in drag_events(app) if e["event"] == name], 15,
                    f"the page to hear {name}")[-1]


def window_origin(app):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(app.window_id())],
                         env=app.env, capture_output=True, text=True, check=True).stdout
    fields = dict(line.split("=", 1) for line in out.split())
    return int(fields["X"]), int(fields["Y"])


def start_drag(app):
    """Presses the button over the drag source and moves past GTK's drag threshold."""
    pointer(app, (100, 100), "down", (110, 110), (125, 125), (140, 140))


def test_a_dropped_file_reaches_the_page_as_events_and_the_view_stays(ctx, fixture):
    app, _, files, _ = fixture
    record_drag_events(app)
    errors_before = len(app.err.texts())
    left, top = window_origin(app)

    start_drag(app)
    pointer(app, (left + 300, top + 200))
    enter = wait_for_event(app, "drag://enter")
    pointer(app, (left + 500, top + 400))
    wait_for(lambda: any(e["event"] == "drag://over" and e["payload"]["position"] ==
                         {"x": 500, "y": 400} for e in drag_events(app)), 15,
             "a drag://over at the pointer")
    pointer(app, "up")
    drop = wait_for_event(app, "drag://drop")

    check(enter["payload"]["paths"] == files, f"drag://enter paths {enter['payload']!r}")
    check(drop["payload"] == {"paths": files, "position": {"x": 500, "y": 400}},
          f"drag://drop payload {drop['payload']!r}")
    check("drag://leave" not in [e["event"] for e in drag_events(app)],
          f"a leave was told with the drop: {drag_events(app)!r}")
    check(app.session.url() == "quorvel://localhost/index.html",
          f"the view left the page: {app.session.url()}")
    check(not [line for line in app.err.texts()[errors_before:] if "file:" in line],
          f"the drop went to the navigation: {app.err.texts()[errors_before:]!r}")
    check(app.invoke("test_async_echo", {"value": 7}) == ("ok", 7), "the bridge stopped working")


def test_a_drag_that_goes_back_out_is_told_as_enter_then_leave(ctx, fixture):
    app, _, files, _ = fixture
    record_drag_events(app)
    left, top = window_origin(app)

    start_drag(app)
    pointer(app, (left + 300, top + 200))
    wait_for_event(app, "drag://enter")
    pointer(app, (150, 150), "up")  # released over the drag source again
    wait_for_event(app, "drag://leave")

    names = [e["event"] for e in drag_events(app)]
    check(names[0] == "drag://enter" and names[-1] == "drag://leave" and
          "drag://drop" not in names, f"events {names!r}")
    check(app.session.url() == "quorvel://localhost/index.html",
          f"the view left the page: {app.session.url()}")
