"""Start-up and shut-down of the real program: console lines, window, exit codes, and
the page's start: nothing but the compatibility check before the gate lets it through."""

import contextlib
import os
import sqlite3
import subprocess
import time

import page
from harness import App, Home, READY_LINE, check, driven, wait_for
from page import START_DOWNLOAD_FAILED, kept_periods, previous_period, wait_header

STARTUP_LINES = [
    '📦 Database initialisée: "{data}/quorvel-pro/index.db"',
    '📁 Reports directory: "{data}/quorvel-pro/reports"',
    "🚀 Quorvel Pro v4.3.0 - Démarrage",
    "📦 Architecture hybride : Index SQLite + Fichiers JSON",
    READY_LINE,
]


def xprop_min_size(app, wid):
    out = subprocess.run(["xprop", "-id", str(wid), "WM_NORMAL_HINTS"], env=app.env,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "minimum size" in line:
            return line.split(":")[1].strip()
    return None


def xwininfo_geometry(app, wid):
    out = subprocess.run(["xwininfo", "-id", str(wid)], env=app.env, capture_output=True,
                         text=True).stdout
    fields = dict(line.strip().split(": ", 1) for line in out.splitlines() if ": " in line)
    return {k: int(fields[k]) for k in ("Width", "Height", "Absolute upper-left X",
                                        "Absolute upper-left Y")}


def test_a_normal_start_writes_five_lines_and_closing_exits_0(ctx):
    home = Home()
    app = App(ctx.binary, ctx.display, home)
    try:
        app.wait_ready()
        # The ready line comes once the window exists.
        wid = app.window_id()
        check(wid is not None, "no window when the ready line was written")
        geometry = xwininfo_geometry(app, wid)
        check((geometry["Width"], geometry["Height"]) == (1400, 900), f"window size {geometry}")
        check((geometry["Absolute upper-left X"], geometry["Absolute upper-left Y"]) ==
              ((1920 - 1400) // 2, (1080 - 900) // 2), f"window not centred: {geometry}")
        check(xprop_min_size(app, wid) == "1024 by 700", "minimum size is not 1024 by 700")
        title = subprocess.run(["xdotool", "getwindowname", str(wid)], env=app.env,
                               capture_output=True, text=True).stdout.strip()
        check(title == "Quorvel Pro", f"title {title!r}")

        app.close_window()
        code = app.wait_exit(10)
        check(code == 0, f"exit code {code}, stderr {app.err.texts()}")
        # The page may act after start (keep a month it downloaded): its lines come later.
        expected = [line.format(data=home.data) for line in STARTUP_LINES]
        lines = app.out.texts()
        check(lines[:5] == expected and lines.count(READY_LINE) == 1, f"console lines {lines}")
    finally:
        app.stop()
        home.remove()


def test_closing_does_not_wait_for_a_running_task(ctx):
    with driven(ctx.binary, ctx.display) as app:
        app.session.execute("window.quorvel.invoke('test_async_echo', "
                            "{value: 1, delayMs: 60000}); return null;")
        time.sleep(0.3)  # the task is on a worker now
        closed_at = time.monotonic()
        app.close_window()
        # A wait for the task would take its whole 60 s; a loaded machine may
        # still need a few seconds to tear the window and the web engine down.
        code = app.wait_exit(45)
        check(code == 0, f"exit code {code}")
        check(time.monotonic() - closed_at < 30, "the exit waited for the task")


def test_a_closed_standard_output_ends_nothing(ctx):
    """Every console line fails on a pipe whose reader has gone: start-up and a save go on."""
    home = Home()
    app = App(ctx.binary, ctx.display, home, driven=True, closed_stdout=True)
    try:
        # The store's lines come before the window: the window shows only if they ended nothing.
        app.attach()
        text = '{"_version":"1.0.0","meta":{"generated_at":"x"}}'
        status, value = app.invoke("save_report_locally", {"year": 2024, "month": 2, "data": text})
        check((status, value) == ("ok", True), f"the save answered {status} {value!r}")
        with open(os.path.join(home.data, "quorvel-pro", "reports", "2024_02.json")) as f:
            check(f.read() == text, "the report file does not hold the saved text")
        status, rows = app.invoke("list_local_reports")
        check(status == "ok" and any((r["year"], r["month"]) == (2024, 2) for r in rows),
              f"no index row for the save: {status} {rows!r}")
        app.close_window()
        code = app.wait_exit(10)
        check(code == 0, f"exit code {code}, stderr {app.err.texts()}")
    finally:
        app.stop()
        home.remove()


def run_failing(ctx, env, timeout=20):
    """Runs the program to its end; gives (code, stdout, stderr, elapsed)."""
    start = time.monotonic()
    proc = subprocess.run([ctx.binary], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=timeout)
    return (proc.returncode, proc.stdout.decode(), proc.stderr.decode(),
            time.monotonic() - start)


def test_start_up_failures_exit_101_without_a_window(ctx):
    home = Home()
    try:
        env = home.env(ctx.display)
        app_dir = os.path.join(home.data, "quorvel-pro")
        garbage = b"this is not an SQLite database, it is a text file\n" * 100

        def write_garbage_index():
            os.makedirs(os.path.join(app_dir, "reports"), exist_ok=True)
            with open(os.path.join(app_dir, "index.db"), "wb") as f:
                f.write(garbage)

        db_prefix = "Erreur lors de l'initialisation de la base de données: "
        cases = [  # name, environment, preparation, expected text on the error stream
            ("no data folder",
             {k: v for k, v in env.items() if k not in ("HOME", "XDG_DATA_HOME")}, None,
             db_prefix + 'Message("Impossible de trouver le répertoire de données")'),
            ("no display", {k: v for k, v in env.items() if k != "DISPLAY"}, None,
             "Erreur lors du lancement de l'application: cannot open display"),
            ("index.db is not SQLite", env, write_garbage_index, db_prefix + "Sqlite("),
        ]
        for name, case_env, prepare, message in cases:
            if prepare:
                prepare()
            code, out, err, _ = run_failing(ctx, case_env)
            check(code == 101, f"{name}: exit code {code}, stderr {err!r}")
            check(message in err, f"{name}: stderr {err!r}")
            check("✅" not in out, f"{name}: the program got ready: {out!r}")
        check(not os.path.exists(os.path.join(home.root, ".local")),
              "a data folder was created without a data folder setting")
        with open(os.path.join(app_dir, "index.db"), "rb") as f:
            check(f.read() == garbage, "the unreadable index.db was changed")
    finally:
        home.remove()


def test_page_storage_lives_in_the_profile_folder_and_persists(ctx):
    home = Home()
    try:
        with driven(ctx.binary, ctx.display, home) as first:
            first.session.execute("localStorage.setItem('e2e-probe', 'gardé'); return null;")
            first.close_window()
            check(first.wait_exit(10) == 0, "first run did not exit 0")
        profile = os.path.join(home.data, "com.halvorn.quorvel")
        check(os.path.isdir(profile), "no profile folder under XDG_DATA_HOME")
        check(any("localstorage" in d.lower() for _, dirs, _ in os.walk(profile) for d in dirs),
              f"no local storage in {profile}")

        with driven(ctx.binary, ctx.display, home) as second:
            value = second.session.execute("return localStorage.getItem('e2e-probe');")
            check(value == "gardé", f"local storage after restart: {value!r}")
    finally:
        home.remove()


def row_validity(home, year, month):
    """The is_valid column of the period's index row as index.db holds it now (None: no row)."""
    path = os.path.join(home.data, "quorvel-pro", "index.db")
    with contextlib.closing(sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=10)) as db:
        row = db.execute("SELECT is_valid FROM reports_index WHERE year = ? AND month = ?",
                         (year, month)).fetchone()
    return None if row is None else row[0]


def home_with_a_lost_month(ctx):
    """A profile whose saved period is kept in a valid row whose file has been moved away,
    and which keeps no answer of the check: the next start asks the server."""
    home = Home()
    year, month = previous_period()
    try:
        with driven(ctx.binary, ctx.display, home) as app:
            wait_for(lambda: (year, month) in kept_periods(app), 60, "the month kept")
            app.session.execute("localStorage.removeItem('quorvel_compatibility'); return null;")
            app.close_window()
            check(app.wait_exit(10) == 0, "the first run did not exit 0")
        reports = os.path.join(home.data, "quorvel-pro", "reports")
        os.rename(os.path.join(reports, f"{year}_{month:02d}.json"),
                  os.path.join(home.root, "moved-away.json"))
        check(row_validity(home, year, month) == 1, "the kept month's row is not valid")
    except BaseException:
        home.remove()
        raise
    return home, year, month


def test_behind_a_refused_version_no_command_runs_and_the_lost_month_stays_valid(ctx):
    server = ctx.server
    home, year, month = home_with_a_lost_month(ctx)
    try:
        server.reset()
        server.control(refuseVersion=True)
        with driven(ctx.binary, ctx.display, home) as app:
            s = app.session
            wait_for(lambda: page.gate_title(s) == "Mise à jour requise", 30, "the update screen")
            time.sleep(1)  # a command started behind the screen has run by now
            check(row_validity(home, year, month) == 1,
                  "the month's row was marked invalid behind the refusal")
            asked = [r["endpoint"] for r in server.page_requests()]
            check(asked == ["compatibility"], f"requests behind the refusal: {asked}")
    finally:
        home.remove()


def test_the_lost_month_is_read_only_once_a_held_check_lets_the_page_through(ctx):
    server = ctx.server
    home, year, month = home_with_a_lost_month(ctx)
    try:
        server.reset()
        # The check's answer is held; the month cannot be downloaded again, so
        # its row stays as the start's read leaves it.
        server.control(delayMs=5000, delayEndpoints=["compatibility"], errorStatus=503,
                       errorEndpoints=["data"])
        app = App(ctx.binary, ctx.display, home, driven=True)
        try:
            wait_for(lambda: server.page_requests("compatibility"), 60, "the check's request")
            time.sleep(0.5)  # well before the answer, 5 s after the question
            check(row_validity(home, year, month) == 1,
                  "the month's row changed while the check was held")
            asked = [r["endpoint"] for r in server.page_requests()]
            check(asked == ["compatibility"], f"requests while the check was held: {asked}")

            app.attach()
            wait_header(app.session, [START_DOWNLOAD_FAILED], timeout=60)
            check(row_validity(home, year, month) == 0,
                  "the read of a month whose file is missing left its row valid")
            asked = [r["endpoint"] for r in server.page_requests()]
            check(asked == ["compatibility", "data"], f"requests of the start: {asked}")
        finally:
            app.stop()
    finally:
        home.remove()
