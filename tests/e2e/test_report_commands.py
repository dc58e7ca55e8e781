"""The report-server commands through window.quorvel.invoke, against the stand-in server."""

import hashlib
import json

from harness import check, finish, start_driven

# A year the page leaves alone: it shows and keeps the last month only.
YEAR = 2025


def setup(ctx):
    ctx.server.reset()
    return start_driven(ctx.binary, ctx.display)


teardown = finish


def backend_requests(server, endpoint):
    """The API requests of the back end (they carry no Origin, unlike the page's)."""
    status, body = server._call("GET", "/__requests")
    check(status == 200, f"request log: {status}")
    return [r for r in json.loads(body) if r["origin"] is None and r["endpoint"] == endpoint]


def period(ctx, month, **extra):
    return dict({"apiUrl": ctx.server.url + "/", "year": YEAR, "month": month}, **extra)


def invoke_ok(app, command, args):
    status, value = app.invoke(command, args)
    check(status == "ok", f"{command} {args}: {status} {value!r}")
    return value


def test_load_report_downloads_keeps_then_reads_locally(ctx, app):
    expected = ctx.server.report_text(YEAR, 3)
    args = {"apiUrl": ctx.server.url, "year": YEAR, "month": 3, "preferLocal": False}
    check(invoke_ok(app, "load_report", dict(args, preferLocal=True)) is None,
          "nothing kept yet: local only answers null")
    before = len(backend_requests(ctx.server, "data"))
    text = invoke_ok(app, "load_report", args)
    check(text == expected, "the answer is the server's document, written compactly")
    check(len(backend_requests(ctx.server, "data")) == before + 1, "one download")
    check(invoke_ok(app, "load_report", args) == expected, "second load")
    check(len(backend_requests(ctx.server, "data")) == before + 1, "answered from the store")
    local = invoke_ok(app, "get_local_report", {"year": YEAR, "month": 3})
    check(local == {"found": True, "data": expected}, f"kept: {local!r}")


def test_check_report_status_and_available_reports(ctx, app):
    invoke_ok(app, "load_report", period(ctx, 6, apiUrl=ctx.server.url, preferLocal=False))
    document = json.loads(ctx.server.report_text(YEAR, 6))
    server_version = hashlib.md5(document["meta"]["generated_at"].encode()).hexdigest()

    status = invoke_ok(app, "check_report_status", period(ctx, 6))
    check((status["year"], status["month"], status["is_local"], status["server_available"],
           status["server_version"]) == (YEAR, 6, True, True, server_version), f"{status!r}")
    check(status["local_info"]["file_path"] == f"{YEAR}_06.json", f"{status!r}")
    # load_report keeps the document's own _version, which is not the server's.
    check(status["needs_update"] == (document.get("_version", "1.0.0") != server_version),
          f"{status!r}")

    # A month of another year, kept by hand, joins the list after the server's.
    invoke_ok(app, "save_report_locally", {"year": 1999, "month": 3, "data": "{}"})
    answer = invoke_ok(app, "get_available_reports", {"apiUrl": ctx.server.url, "year": YEAR})
    months = [(e["year"], e["month"]) for e in answer["available"]]
    # Newest first; the page may already keep a month of another year (its own first start).
    check([m for m in months if m[0] == YEAR] == [(YEAR, m) for m in range(12, 0, -1)],
          f"{months!r}")
    check(months == sorted(months, reverse=True) and months[-1] == (1999, 3), f"{months!r}")
    june = answer["available"][months.index((YEAR, 6))]
    check((june["is_local"], june["version"], june["markets_count"]) ==
          (True, server_version, 8), f"{june!r}")
    kept = answer["available"][months.index((1999, 3))]
    check((kept["is_local"], kept["version"], kept["local_version"], kept["needs_update"]) ==
          (True, "", None, False), f"{kept!r}")
    check(answer["requested_year"] == YEAR and YEAR in answer["years"], f"{answer!r}")
    invoke_ok(app, "delete_local_report", {"year": 1999, "month": 3})


def test_sync_report_downloads_then_finds_the_month_current(ctx, app):
    expected = ctx.server.report_text(YEAR, 9)
    size = len(expected.encode())
    versions = len(backend_requests(ctx.server, "version"))

    first = invoke_ok(app, "sync_report", period(ctx, 9, force=False))
    check(first == {"success": True,
                    "message": f"Rapport 9/{YEAR} téléchargé ({size // 1024} Ko)",
                    "year": YEAR, "month": 9, "file_size": size, "was_update": False},
          f"{first!r}")
    check(len(backend_requests(ctx.server, "version")) == versions, "not kept: no version asked")

    second = invoke_ok(app, "sync_report", period(ctx, 9, force=False))
    check(second["message"] == f"Le rapport 9/{YEAR} est déjà à jour" and
          second["file_size"] == 0 and second["was_update"] is False, f"{second!r}")
    check(len(backend_requests(ctx.server, "version")) == versions + 1, "version asked once")

    forced = invoke_ok(app, "sync_report", period(ctx, 9, force=True))
    check(forced["message"] == f"Rapport 9/{YEAR} mis à jour ({size // 1024} Ko)" and
          forced["was_update"] is True, f"{forced!r}")
    check(len(backend_requests(ctx.server, "version")) == versions + 1, "forced: no version asked")
    local = invoke_ok(app, "get_local_report", {"year": YEAR, "month": 9})
    check(local["data"] == expected, "the kept document is the server's")


def test_server_failures_reach_the_caller_as_texts(ctx, app):
    ctx.server.control(errorStatus=503, errorEndpoints=["data", "available"])
    try:
        status, value = app.invoke("load_report", period(ctx, 11, apiUrl=ctx.server.url,
                                                         preferLocal=False))
        check((status, value) == ("err", "Erreur serveur: 503 Service Unavailable"),
              f"{status} {value!r}")
        status, value = app.invoke("get_available_reports", {"apiUrl": ctx.server.url,
                                                             "year": YEAR})
        check((status, value) == ("err", "Erreur API: 503 Service Unavailable"),
              f"{status} {value!r}")
    finally:
        ctx.server.reset()
    status, value = app.invoke("sync_report", {"apiUrl": "http://127.0.0.1:9", "year": YEAR,
                                               "month": 11, "force": True})
    check(status == "err" and value.startswith(
        "Erreur réseau: error sending request for url (http://127.0.0.1:9/api/v2/markets/report/"
        f"data?year={YEAR}&month=11): "), f"{status} {value!r}")
