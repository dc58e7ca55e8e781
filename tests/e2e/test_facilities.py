"""The shell's page-side facilities through window.quorvel: dialogs, the file
system within its folders, HTTP, path helpers, opening with the system, and
the facilities that are refused or absent."""

import json
import os
import subprocess
import time

from harness import check, finish, start_driven, wait_for

APP_ID = "com.halvorn.quorvel"


def setup(ctx):
    return start_driven(ctx.binary, ctx.display)


teardown = finish


def run(app, body):
    """Runs `body`, the body of an async function, in the page: ("ok", value) or ("err", text)."""
    status, text = app.session.execute_async(
        "const done = arguments[arguments.length - 1];"
        "(async () => {" + body + "})().then("
        "  v => done(['ok', JSON.stringify(v === undefined ? null : v)]),"
        "  e => done(['err', JSON.stringify(typeof e === 'string' ? e : String(e))]));")
    return status, json.loads(text)


def ok(app, body):
    status, value = run(app, body)
    check(status == "ok", f"{body}: rejected with {value!r}")
    return value


def refused(app, body):
    status, value = run(app, body)
    check(status == "err", f"{body}: resolved with {value!r}")
    return value


def test_files_are_read_and_written_only_inside_their_folders(ctx, app):
    home = app.home.root
    docs = os.path.join(home, "Documents")  # no user-dirs.dirs: the default folder
    outside = os.path.join(home, "outside.txt")
    with open(outside, "w") as f:
        f.write("secret")
    os.makedirs(docs, exist_ok=True)
    os.symlink(outside, os.path.join(docs, "lien"))

    got = ok(app, """
        const fs = window.quorvel.fs, path = window.quorvel.path;
        const docs = await path.documentDir();
        const dir = await path.join(docs, 'exports', 'mars');
        await fs.mkdir(dir, {recursive: true});
        const csv = await path.join(dir, 'rapport.csv');
        await fs.writeTextFile(csv, 'marché;score\\n');
        await fs.writeFile(csv + '.bin', new Uint8Array([0, 1, 254, 255]));
        const bytes = Array.from(await fs.readFile(csv + '.bin'));
        const text = await fs.readTextFile(csv);
        const before = await fs.readDir(dir);
        await fs.rename(csv, csv + '.old');
        const moved = [await fs.exists(csv), await fs.exists(csv + '.old')];
        await fs.remove(await path.join(docs, 'exports'), {recursive: true});
        return {docs, text, bytes, before, moved, gone: await fs.exists(dir)};""")
    check(got["docs"] == docs, f"document folder {got['docs']!r}")
    check(got["text"] == "marché;score\n" and got["bytes"] == [0, 1, 254, 255],
          f"contents {got!r}")
    check([e["name"] for e in got["before"]] == ["rapport.csv", "rapport.csv.bin"]
          and got["before"][0]["isFile"], f"listing {got['before']!r}")
    check(got["moved"] == [False, True] and got["gone"] is False, f"rename/remove {got!r}")

    attempts = {
        "outside": f"window.quorvel.fs.readTextFile({json.dumps(outside)})",
        "dotdot": f"window.quorvel.fs.writeTextFile({json.dumps(docs + '/../outside.txt')}, 'x')",
        "link": f"window.quorvel.fs.writeTextFile({json.dumps(docs + '/lien')}, 'x')",
        "nul": f"window.quorvel.fs.exists({json.dumps(docs)} + '/a\\u0000b')",
        "root": f"window.quorvel.fs.remove({json.dumps(docs)}, {{recursive: true}})",
    }
    for name, call in attempts.items():
        error = refused(app, "return await " + call + ";")
        check(error.startswith("path not allowed: "), f"{name}: {error!r}")
    with open(outside) as f:
        check(f.read() == "secret", "a refused write changed the file outside")
    check(os.path.isdir(docs) and os.path.islink(os.path.join(docs, "lien")),
          "a refused remove touched the folder")


def test_path_helpers_give_the_folders_and_the_parts_of_a_path(ctx, app):
    got = ok(app, """
        const p = window.quorvel.path;
        return [await p.appDataDir(), await p.downloadDir(),
                await p.join('/a/b', '../c', 'd.tar.gz'), await p.dirname('/a/b/c'),
                await p.basename('/a/b/rapport.csv', '.csv'), await p.extname('x.tar.gz'),
                await p.normalize('/a//b/./c/')];""")
    check(got == [os.path.join(app.home.data, APP_ID), os.path.join(app.home.root, "Downloads"),
                  "/a/c/d.tar.gz", "/a/b", "rapport", "gz", "/a/b/c"], f"helpers {got!r}")


def test_http_goes_through_the_shell_for_http_urls_only(ctx, app):
    ctx.server.reset()
    url = ctx.server.url + "/api/app/compatibility?version=4.3.1"
    got = ok(app, f"""
        const r = await window.quorvel.http.fetch({json.dumps(url)},
            {{method: 'GET', headers: {{'X-App-Version': '4.3.1'}}}});
        return {{status: r.status, type: r.headers['content-type'], body: JSON.parse(r.body)}};""")
    check(got["status"] == 200 and got["type"].startswith("application/json")
          and got["body"]["result"] == 0, f"answer {got!r}")
    # The page checks the same endpoint with its own fetch, which sends its origin.
    logged = [r for r in ctx.server.requests() if r["endpoint"] == "compatibility"
              and r["origin"] is None]
    check(len(logged) == 1 and logged[0]["appVersion"] == "4.3.1", f"the server saw {logged!r}")
    error = refused(app, "return await window.quorvel.http.fetch('file:///etc/passwd');")
    check(error == "HTTP request refused: the scheme file is not allowed (http, https)", error)
    error = refused(app, "return await window.quorvel.http.fetch('ftp://127.0.0.1/x');")
    check(error == "HTTP request refused: the scheme ftp is not allowed (http, https)", error)


def test_only_web_mail_and_phone_addresses_open_with_the_system(ctx, app):
    ok(app, "return await window.quorvel.shell.open('mailto:support@example.com');")
    error = refused(app, "return await window.quorvel.shell.open('file:///etc/passwd');")
    check(error == "opening with the system is not allowed: file:///etc/passwd", error)
    wait_for(lambda: app.home.opened_links(), 10, "the default mail handler")
    time.sleep(0.5)
    check(app.home.opened_links() == ["mailto:support@example.com"],
          f"opened {app.home.opened_links()!r}")


def test_refused_facilities_answer_an_error_and_absent_ones_do_not_exist(ctx, app):
    q = "window.quorvel"
    cases = {
        f"{q}.notification.send({{title: 'x'}})": "notifications are not allowed",
        f"{q}.shell.execute('/bin/touch', ['/tmp/x'])": "starting programs is not allowed",
        f"{q}.process.exit(3)": "ending the program is not allowed",
        f"{q}.window.create('second', {{}})": "changing or creating windows is not allowed",
        f"{q}.window.setTitle('autre')": "changing or creating windows is not allowed",
    }
    for call, why in cases.items():
        error = refused(app, "return await " + call + ";")
        check(error.startswith(why), f"{call}: {error!r}")
    check(app.proc.poll() is None, "the program ended")
    check(len(app.session.window_handles()) == 1, "a window was created")
    absent = ok(app, f"return [typeof {q}.clipboard, typeof {q}.globalShortcut, typeof {q}.os];")
    check(absent == ["undefined"] * 3, f"absent modules {absent!r}")
    error = refused(app, f"return await {q}.invoke('plugin:clipboard|read_text');")
    check(error == "plugin command plugin:clipboard|read_text not found", error)


def dialog(app, title, start):
    """Starts a dialog call in the page; gives the dialog's window once it takes keys."""
    app.session.execute("window.__dialog = undefined;" + start +
                        ".then(v => window.__dialog = ['ok', v === undefined ? null : v],"
                        "      e => window.__dialog = ['err', String(e)]); return null;")

    def find():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                             env=app.env, capture_output=True, text=True).stdout.split()
        return out[0] if out else None
    wid = wait_for(find, 10, f"the dialog {title!r}")
    time.sleep(1)  # mapped is not yet ready for keys
    return wid


def keys(app, wid, *keys_):
    subprocess.run(["xdotool", "windowfocus", "--sync", wid, "key", *keys_], env=app.env,
                   check=True, capture_output=True)


def dialog_answer(app):
    return wait_for(lambda: app.session.execute("return window.__dialog || null;"), 10,
                    "the dialog's answer")


def test_message_question_and_save_dialogs_answer_the_users_choice(ctx, app):
    d = "window.quorvel.dialog"
    wid = dialog(app, "Information", f"{d}.message('Export terminé', {{title: 'Information'}})")
    keys(app, wid, "Return")
    check(dialog_answer(app) == ["ok", None], "the message box")

    wid = dialog(app, "Question", f"{d}.ask('Supprimer ?', {{title: 'Question', kind: 'warning'}})")
    keys(app, wid, "Return")
    check(dialog_answer(app) == ["ok", True], "yes on the question box")

    wid = dialog(app, "Confirmation", f"{d}.confirm('Continuer ?', {{title: 'Confirmation'}})")
    keys(app, wid, "Escape")
    check(dialog_answer(app) == ["ok", False], "cancel on the ok/cancel box")

    target = os.path.join(app.home.root, "export-mars.csv")
    wid = dialog(app, "Enregistrer", f"{d}.save({{title: 'Enregistrer', defaultPath: "
                                    f"{json.dumps(os.path.join(app.home.root, 'rapport.csv'))}}})")
    keys(app, wid, "ctrl+a")
    subprocess.run(["xdotool", "type", "--delay", "5", target], env=app.env, check=True)
    time.sleep(0.5)
    keys(app, wid, "Return")
    check(dialog_answer(app) == ["ok", target], f"save answered {dialog_answer(app)!r}")
    check(not os.path.exists(target), "the save dialog wrote the file itself")

    bad = refused(app, f"return await {d}.ask(3);")
    check(bad.startswith("invalid args `message` for command `plugin:dialog|ask`"), bad)
