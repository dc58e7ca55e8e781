"""The shell's page-side modules: events, links, the file dialog."""

import os
import subprocess
import time

from harness import READY_LINE, check, driven, finish, send_delete_window, start_driven, wait_for


def setup(ctx):
    return start_driven(ctx.binary, ctx.display)


teardown = finish


def test_events_reach_page_listeners_and_updater_events_are_accepted(ctx, app):
    got = app.session.execute_async(
        "const done = arguments[arguments.length - 1]; const seen = [];"
        "const e = window.quorvel.event;"
        "e.listen('demo://ping', ev => seen.push(ev)).then(async unlisten => {"
        "  await e.emit('demo://ping', {n: 1});"
        "  await e.emit('demo://other', {n: 2});"
        "  unlisten();"
        "  await e.emit('demo://ping', {n: 3});"
        "  const check = await e.emit('updater://check');"
        "  const install = await e.emit('updater://install');"
        "  done([seen, check === undefined, install === undefined]);"
        "}, err => done(['listen failed', String(err)]));")
    check(got == [[{"event": "demo://ping", "payload": {"n": 1}}], True, True],
          f"events: {got!r}")


def test_links_open_in_the_default_browser_never_in_the_view(ctx, app):
    s = app.session
    before = len(app.err.texts())
    # A user's clicks: a link to a new window, a button that calls window.open,
    # a refused scheme, and a plain link that navigates away.
    s.execute(
        "const add = (html) => { const d = document.createElement('div');"
        "  d.innerHTML = html; document.body.appendChild(d.firstChild); };"
        "add('<a id=\"e2e-blank\" href=\"https://example.invalid/lien\" target=\"_blank\">a</a>');"
        "add('<button id=\"e2e-open\">b</button>');"
        "add('<button id=\"e2e-file\">c</button>');"
        "add('<a id=\"e2e-away\" href=\"https://example.invalid/navigation\">d</a>');"
        "window.__opened = [];"
        "document.getElementById('e2e-open').onclick = () =>"
        "  window.__opened.push(window.open('https://example.invalid/nouvelle-fenetre'));"
        "document.getElementById('e2e-file').onclick = () =>"
        "  window.__opened.push(window.open('file:///etc/passwd'));"
        "return null;")
    for element in ("e2e-blank", "e2e-open", "e2e-file", "e2e-away"):
        s.click(s.find_css("#" + element))
    wait_for(lambda: len(app.home.opened_links()) >= 3, 10, "the default browser")
    time.sleep(0.5)
    check(sorted(app.home.opened_links()) == sorted([
        "https://example.invalid/nouvelle-fenetre", "https://example.invalid/lien",
        "https://example.invalid/navigation"]), f"opened {app.home.opened_links()!r}")
    check("link refused: file:///etc/passwd" in app.err.texts()[before:],
          "a file: link was not refused")
    check(s.execute("return window.__opened;") == [None, None], "window.open gave a window")
    check(s.url().startswith("quorvel://localhost/"), f"the view left the page: {s.url()}")
    check(len(s.window_handles()) == 1, "a second view was opened")
    check(app.invoke("test_async_echo", {"value": 5}) == ("ok", 5), "the bridge stopped working")

    # Links of any length are answered: the opening rule once ended the
    # program past about 30,000 characters, on each of the three roads.
    long = "https://example.invalid/" + "a" * 60000
    before = len(app.home.opened_links())
    s.execute(
        "const a = document.createElement('a'); a.id = 'e2e-long'; a.textContent = 'x';"
        "a.href = arguments[0]; a.target = '_blank'; document.body.appendChild(a);"
        "const b = document.createElement('button'); b.id = 'e2e-long-open';"
        "b.textContent = 'y'; b.onclick = () => window.open(arguments[0]);"
        "document.body.appendChild(b); return null;", long)
    s.click(s.find_css("#e2e-long"))
    s.click(s.find_css("#e2e-long-open"))
    check(s.execute_async("window.quorvel.shell.open(arguments[0]).then(() => arguments[1]('ok'),"
                          " e => arguments[1](String(e)));", long) == "ok", "shell.open refused")
    wait_for(lambda: len(app.home.opened_links()) >= before + 3, 10, "the three long links")
    check(app.home.opened_links()[before:] == [long] * 3, "a long link changed on its way")
    check(app.proc.poll() is None, "the program ended")


def dialog_window(app):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Importer un paquet$"],
                         env=app.env, capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def open_dialog(app):
    app.session.execute(
        "window.__dialogResult = undefined;"
        "window.quorvel.dialog.open({title: 'Importer un paquet', filters: "
        "  [{name: 'Paquet de rapports', extensions: ['qvp', 'zip']}]})"
        "  .then(p => window.__dialogResult = ['ok', p], e => window.__dialogResult = ['err', e]);"
        "return null;")
    wid = wait_for(lambda: dialog_window(app), 10, "the file dialog")
    time.sleep(1)  # mapped is not yet ready for keys
    return wid


def dialog_result(app):
    return wait_for(lambda: app.session.execute("return window.__dialogResult || null;"), 10,
                    "the dialog's answer")


def xdotool(app, *args):
    subprocess.run(["xdotool", *args], env=app.env, check=True, capture_output=True)


def test_the_file_dialog_answers_the_chosen_path_or_null(ctx, app):
    wid = open_dialog(app)
    xdotool(app, "windowfocus", "--sync", wid, "key", "Escape")
    check(dialog_result(app) == ["ok", None], "cancelling did not answer null")

    package = os.path.join(app.home.root, "mars 2025.qvp")
    with open(package, "wb") as f:
        f.write(b"PK\x05\x06" + b"\0" * 18)
    wid = open_dialog(app)
    xdotool(app, "windowfocus", "--sync", wid, "key", "ctrl+l")
    time.sleep(0.5)  # the location entry opens
    xdotool(app, "type", "--delay", "5", package)
    time.sleep(0.5)
    xdotool(app, "key", "Return")
    check(dialog_result(app) == ["ok", package], f"chosen path: {dialog_result(app)!r}")

    bad = app.session.execute_async(
        "const done = arguments[arguments.length - 1];"
        "window.quorvel.dialog.open({filters: [{name: 'x', extensions: 'qvp'}]})"
        "  .then(v => done(['ok', v]), e => done(['err', e]));")
    check(bad == ["err", "invalid args `options` for command `plugin:dialog|open`: "
                         "filters.extensions: invalid type: string \"qvp\", expected a sequence"],
          f"bad options: {bad!r}")


def process_ended(pid):
    """True once `pid` is gone or a zombie (nobody may reap a double-forked child)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except FileNotFoundError:
        return True


def test_relaunch_starts_a_new_instance_and_ends_this_one(ctx, _):
    new_pid = None
    with driven(ctx.binary, ctx.display) as app:
        try:
            old_pid = app.proc.pid
            app.session.execute("window.quorvel.process.relaunch(); return null;")
            # The new instance keeps the output pipes open: do not wait for their end.
            check(app.wait_exit(10, drain=False) == 0, "the old instance did not exit 0")
            # It writes to the same output: a second full start, with its own window.
            wait_for(lambda: app.out.texts().count(READY_LINE) == 2, 20, "a second ready line")
            wid = wait_for(lambda: app.window_id(own=False), 10, "the new instance's window")
            new_pid = int(subprocess.run(["xdotool", "getwindowpid", str(wid)], env=app.env,
                                         capture_output=True, text=True).stdout.strip())
            check(new_pid != old_pid, "the window is the old instance's")
            send_delete_window(ctx.display, wid)
            wait_for(lambda: process_ended(new_pid), 10, "the new instance to end")
            new_pid = None
        finally:
            if new_pid and not process_ended(new_pid):
                os.kill(new_pid, 9)
