"""The command bridge through window.quorvel.invoke in the real web view."""

import json
import time

from harness import check, finish, start_driven, wait_for


def setup(ctx):
    return start_driven(ctx.binary, ctx.display)


teardown = finish


def expect(app, command, args, outcome, value):
    got = app.invoke(command, args)
    check(got == (outcome, value), f"{command} {args}: {got!r}, expected {(outcome, value)!r}")


def test_local_store_and_settings_round_trip(ctx, app):
    # A period the page never asks for: the page may keep months of its own
    # meanwhile, so only this one row is checked.
    year, month = 1999, 3
    period = {"year": year, "month": month}
    report = json.dumps({"_version": "2.1.0", "meta": {"generated_at": "2025-04-01T08:00:00Z"},
                         "markets": [{"name": "Marché d'Adjamé", "vendors": []}]},
                        ensure_ascii=False)

    def our_rows(rows):
        return [r for r in rows if (r["year"], r["month"]) == (year, month)]

    expect(app, "get_local_report", period, "ok", {"found": False, "data": None})
    expect(app, "save_report_locally", dict(period, data=report), "ok", True)
    expect(app, "get_local_report", period, "ok", {"found": True, "data": report})
    expect(app, "get_report_data", period, "ok", report)

    status, rows = app.invoke("list_local_reports")
    check(status == "ok" and len(our_rows(rows)) == 1, f"list_local_reports: {rows!r}")
    row = our_rows(rows)[0]
    check((row["month_name"], row["file_path"], row["file_size"], row["server_version"],
           row["is_valid"]) == ("mars", "1999_03.json", len(report.encode()), None, True),
          f"row {row!r}")
    status, same = app.invoke("get_local_reports")
    check(status == "ok" and our_rows(same) == [row], f"get_local_reports: {same!r}")
    status, info = app.invoke("get_storage_info")
    check(status == "ok" and our_rows(info["reports"]) == [row] and
          info["total_reports"] == len(info["reports"]), f"get_storage_info: {info!r}")

    settings = {"api_url": "https://rapports.example", "auto_sync": True, "theme": "dark",
                "language": "fr"}
    expect(app, "save_app_settings", {"settings": settings}, "ok", None)
    expect(app, "get_app_settings", {}, "ok", settings)

    expect(app, "delete_local_report", period, "ok", True)
    expect(app, "delete_local_report", period, "ok", False)
    expect(app, "get_local_report", period, "ok", {"found": False, "data": None})

    # Rejections arrive as the bare texts.
    expect(app, "get_local_report", {"year": "2025", "month": 3}, "err",
           'invalid args `year` for command `get_local_report`: invalid type: string "2025", '
           "expected i32")
    expect(app, "Get_local_report", {}, "err", "command Get_local_report not found")


def post_raw_script(text_expression):
    """A script that posts a raw message with two recorded callbacks."""
    return (
        "const done = arguments[arguments.length - 1];"
        "const calls = [];"
        "const r = window.__quorvelCallbacks;"
        "r[11] = v => calls.push(['ok', v]); r[12] = v => calls.push(['err', v]);"
        "const errors = []; const original = console.error;"
        "console.error = (...a) => { errors.push(a.join(' ')); original.apply(console, a); };"
        "const msg = {cmd: 'get_storage_info', callback: 11, error: 12};"
        f"window.webkit.messageHandlers.quorvel.postMessage({text_expression});"
        # A correct call made after it is answered; the raw one must still be unanswered.
        "window.quorvel.invoke('get_storage_info').then(() => setTimeout(() => {"
        "  console.error = original; delete r[11]; delete r[12]; done([calls, errors]);"
        "}, 300));")


def test_a_message_without_the_right_key_gets_no_answer(ctx, app):
    for name, message in [
            ("wrong key", "JSON.stringify(Object.assign(msg, {__invokeKey: '0'.repeat(32)}))"),
            ("no key", "JSON.stringify(msg)")]:
        before = len(app.err.texts())
        calls, errors = app.session.execute_async(post_raw_script(message))
        check(calls == [], f"{name}: answered {calls!r}")
        check(errors == [], f"{name}: console errors {errors!r}")
        wait_for(lambda: any("dropped a message without the right invoke key" in line
                             for line in app.err.texts()[before:]), 5, f"{name}: the error line")


def test_a_message_that_is_not_json_only_logs_to_the_console(ctx, app):
    calls, errors = app.session.execute_async(post_raw_script("'{not json'"))
    check(calls == [], f"answered {calls!r}")
    check(any("bridge message is not JSON" in e for e in errors), f"console errors {errors!r}")


def test_a_call_the_host_cannot_read_is_rejected_at_once(ctx, app):
    # JSON.stringify writes a lone surrogate as an escape that the host's JSON
    # reader refuses; a text of many empty arrays passes its memory budget.
    for name, value, reason in [
            ("a lone surrogate", "'a\\ud800b'", "surrogate U+D800..U+DBFF"),
            ("a lone surrogate in 300 KB", "'x'.repeat(300000) + '\\ud800'",
             "surrogate U+D800..U+DBFF"),
            ("many empty arrays", "Array.from({length: 200000}, () => [])",
             "would take more than")]:
        outcome = app.session.execute_async(
            "const done = arguments[arguments.length - 1];"
            "const late = setTimeout(() => done(['pending']), 1000);"
            f"window.quorvel.invoke('test_async_echo', {{value: {value}}})"
            "  .then(v => ['ok', typeof v], e => ['err', e])"
            "  .then(r => { clearTimeout(late); done(r); });")
        check(outcome[0] == "err", f"{name}: {outcome!r} within a second")
        text = outcome[1]
        check(isinstance(text, str) and text.startswith("bridge message") and reason in text
              and len(text.encode()) <= 1024, f"{name}: rejected with {text!r}")
    check(app.invoke("test_async_echo", {"value": "a"}) == ("ok", "a"), "the bridge afterwards")


def test_an_unknown_path_gets_index_html(ctx, app):
    fetched = app.session.execute_async(
        "const done = arguments[arguments.length - 1];"
        "const get = p => fetch(p).then(r => r.text().then(t => [t, r.headers.get('content-type')]));"
        "const script = document.querySelector('script[src]');"
        "Promise.all([get('/index.html'), get('/no/such/page'), get('/icon.svg'),"
        "             script ? get(script.getAttribute('src')) : Promise.resolve(null)])"
        "  .then(done, e => done(String(e)));")
    index, unknown, icon, script = fetched
    check(index[1] == "text/html", f"index.html served as {index[1]}")
    check(unknown == index and icon == index, "an unknown path did not get index.html")
    check(script is None or script[1] == "text/javascript", f"script served as {script}")
    wait_for(lambda: "page file not found: /no/such/page" in app.err.texts(), 5,
             "the error line naming the path")

    app.session.navigate("quorvel://localhost/reports/2025/03")
    wait_for(lambda: app.session.execute(
        "return document.readyState === 'complete' && !!document.getElementById('root')"
        " && !!window.quorvel"), 10, "the start page at an unknown path")
    expect(app, "test_async_echo", {"value": "là"}, "ok", "là")  # the bridge works there too
    app.session.navigate("quorvel://localhost/index.html")


def big_object(min_bytes):
    """What test_big_object answers, built the same way."""
    items, size, i = [], 0, 0
    while size < min_bytes:
        item = {"i": i, "text": f"l'été \"déjà\" \\ n°{i}"}
        size += len(json.dumps(item, ensure_ascii=False, separators=(",", ":")).encode()) + 1
        items.append(item)
        i += 1
    return {"items": items}


def test_object_answers_above_10240_bytes_arrive_intact(ctx, app):
    for size in (100, 10300, 2_000_000):
        expected = big_object(size)
        text = json.dumps(expected, ensure_ascii=False, separators=(",", ":"))
        status, value = app.invoke("test_big_object", {"bytes": size})
        check(status == "ok" and value == expected,
              f"{size} bytes: {status}, {len(json.dumps(value))} bytes back for {len(text)}")


def test_large_answers_arrive_intact_and_in_order(ctx, app):
    # Answers above 256 KiB go over as the argument of a function call, the
    # others as scripts: the page still gets them in the order the host sent them.
    results = app.session.execute_async(
        "const done = arguments[arguments.length - 1]; const order = [];"
        "const call = (name, cmd, args) => window.quorvel.invoke(cmd, args)"
        "  .then(v => { order.push(name); return v; });"
        "Promise.all([call('big 1', 'test_big_object', {bytes: 600000}),"
        "             call('small 1', 'get_app_settings'),"
        "             call('big 2', 'test_big_object', {bytes: 300000}),"
        "             call('small 2', 'test_big_object', {bytes: 100})])"
        "  .then(v => done(JSON.stringify([order, v])), e => done(JSON.stringify(String(e))));")
    order, values = json.loads(results)
    check(order == ["big 1", "small 1", "big 2", "small 2"], f"answer order {order!r}")
    check(values[0] == big_object(600000) and values[2] == big_object(300000)
          and values[3] == big_object(100), "a large answer did not arrive intact")
    check(isinstance(values[1], dict), f"get_app_settings answered {values[1]!r}")


def test_a_command_answered_from_a_worker_reaches_the_page(ctx, app):
    value = {"nested": [1, "deux", None, True, {"x": 3.5}], "texte": "l'été"}
    expect(app, "test_async_echo", {"value": value}, "ok", value)
    expect(app, "test_async_echo", {"value": 1, "delayMs": "10"}, "err",
           'invalid args `delayMs` for command `test_async_echo`: invalid type: string "10", '
           "expected i32")

    # Calls overlap and answer in the order their bodies finish.
    order = app.session.execute_async(
        "const done = arguments[arguments.length - 1]; const order = [];"
        "const call = (v, ms) => window.quorvel.invoke('test_async_echo', {value: v, delayMs: ms})"
        "  .then(x => order.push(x));"
        "Promise.all([call('lent', 600), call('rapide', 10)]).then(() => done(order));")
    check(order == ["rapide", "lent"], f"answer order {order!r}")

    # A fatal error inside a body rejects in French; the workers go on.
    expect(app, "test_async_echo", {"value": 1, "fail": "disque plein"}, "err",
           "Erreur interne: disque plein")
    expect(app, "test_async_echo", {"value": 2}, "ok", 2)


def test_many_calls_at_once_each_settle_once(ctx, app):
    results = app.session.execute_async(
        "const done = arguments[arguments.length - 1]; const calls = [];"
        "for (let i = 0; i < 200; i++) {"
        "  calls.push(window.quorvel.invoke(i % 2 ? 'test_async_echo' : 'get_app_settings',"
        "                                   {value: i}).then(v => i % 2 ? v : i));"
        "}"
        "Promise.all(calls).then(v => done([v, Object.keys(window.__quorvelCallbacks).length]));")
    values, left = results
    check(values == list(range(200)), "some calls got another call's answer")
    check(left == 0, f"{left} callbacks left registered")


def test_an_answer_after_a_reload_warns_on_the_console(ctx, app):
    s = app.session
    s.execute("window.quorvel.invoke('test_async_echo', {value: 1, delayMs: 1500});"
              "window.quorvel.invoke('test_async_echo', {value: 'x'.repeat(300000), delayMs: 1500});"
              "return null;")  # a small answer and a large one
    s.navigate("quorvel://localhost/index.html")  # the callbacks go with the old page
    s.execute("window.__warnings = []; const w = console.warn;"
              "console.warn = (...a) => { window.__warnings.push(a.join(' ')); w.apply(console, a); };"
              "return null;")
    warnings = wait_for(lambda: s.execute("return window.__warnings.length >= 2 ?"
                                          " window.__warnings : null;"), 10, "both warnings")
    check(len(warnings) == 2 and all("no callback" in w for w in warnings),
          f"warnings {warnings!r}")
    check(app.invoke("test_async_echo", {"value": 3}) == ("ok", 3), "the bridge after a reload")
