"""Reports end to end: the real program and the stand-in report server.

The first start downloads and keeps the previous month, a restart reads it
from the local store, the picker loads only kept months and "Actualiser"
downloads; the compatibility gate blocks, retries and lets a failed check
through. Each test starts from a fresh profile: the gate's 24 h answer
("quorvel_compatibility") and the page's saved period live there. Periods
are taken relative to today's date, as the page takes them.
"""

import datetime

import page
from harness import Home, check, driven, wait_for
from page import (NOT_KEPT, REFRESH_BUTTON, START_DOWNLOAD_FAILED, header_alert, kept_periods,
                  main_error, previous_period, shown_lines, wait_header)

CACHE_ITEM = "quorvel_compatibility"


def test_first_start_downloads_and_keeps_the_previous_month_a_restart_reads_it_offline(ctx):
    server, home = ctx.server, Home()
    year, month = previous_period()
    report = server.report_text(year, month)
    try:
        with driven(ctx.binary, ctx.display, home) as app:
            s = app.session
            wait_header(s, shown_lines(report, year, month, offline=False))
            kept = wait_for(lambda: kept_periods(app).get((year, month)), 20, "the month kept")
            check(kept["file_path"] == f"{year}_{month:02d}.json" and kept["server_version"] is None,
                  f"kept row {kept}")
            # The page keeps the document it showed, exactly as the server wrote it.
            status, local = app.invoke("get_local_report", {"year": year, "month": month})
            check(status == "ok" and local == {"found": True, "data": report},
                  "the kept text differs from the downloaded document")
            check(len(server.page_requests("data")) == 1, "the month was downloaded twice")
            wait_for(lambda: "Sync: " in s.execute("return document.querySelector('aside')"
                                                   ".innerText;"), 10, "the sidebar's sync time")
            page.open_picker(s)
            enabled, dots, selected = page.picker_months(s)
            today = datetime.date.today()  # only past months can be chosen
            check(enabled == list(range(1, 13 if year < today.year else today.month)),
                  f"picker: enabled months {enabled}")
            check(selected == month and dots == [month], f"picker: dots {dots}, selected {selected}")
            page.close_picker(s)
            check(s.execute("return JSON.parse(localStorage.getItem(arguments[0])).result"
                            ".compatible;", CACHE_ITEM) is True, "no cached compatible answer")
            app.close_window()
            check(app.wait_exit(10) == 0, "the first run did not exit 0")

        # The cached answer serves for 24 h: even a server that now refuses
        # the version is not asked, and the kept month needs no download.
        server.control(refuseVersion=True)
        before = len(server.page_requests())
        with driven(ctx.binary, ctx.display, home) as app:
            s = app.session
            wait_header(s, shown_lines(report, year, month, offline=True))
            check(s.execute("return document.querySelector('[data-testid=connection-box]')"
                            ".className.includes('fef3c7');"), "the connection box is not amber")
            check(len(server.page_requests()) == before,
                  f"the restart asked the server: {server.page_requests()[before:]}")
    finally:
        home.remove()


def test_the_picker_loads_only_kept_months_actualiser_downloads_and_the_choice_is_kept(ctx):
    server, home = ctx.server, Home()
    year, month = previous_period()
    other = page.period_before(year, month)
    other_report = server.report_text(*other)
    try:
        with driven(ctx.binary, ctx.display, home) as app:
            s = app.session
            wait_for(lambda: (year, month) in kept_periods(app), 20, "the first month kept")
            downloads = len(server.page_requests("data"))

            page.choose_period(s, *other)
            wait_header(s, [NOT_KEPT])
            check(main_error(s) == NOT_KEPT and header_alert(s) == NOT_KEPT,
                  f"error displays: {main_error(s)!r}, {header_alert(s)!r}")
            check(page.title(*other) in s.execute(
                "return document.evaluate(arguments[0], document, null, 9, null)"
                ".singleNodeValue.innerText;", page.PERIOD_BUTTON), "the period button")
            check(len(server.page_requests("data")) == downloads, "the picker asked the server")

            # A refused download keeps the picker's message away and shows its own.
            server.control(errorStatus=503, errorEndpoints=["data"])
            page.click(s, REFRESH_BUTTON)
            wait_header(s, ["HTTP 503"])
            check(main_error(s) == "HTTP 503", f"main area: {main_error(s)!r}")
            check(other not in kept_periods(app), "a refused download was kept")

            server.control(errorStatus=0)
            page.click(s, REFRESH_BUTTON)
            wait_header(s, shown_lines(other_report, *other, offline=False))
            check(main_error(s) is None and header_alert(s) is None, "an error is still shown")
            wait_for(lambda: other in kept_periods(app), 20, "the downloaded month kept")
            status, local = app.invoke("get_local_report", dict(zip(("year", "month"), other)))
            check(local == {"found": True, "data": other_report}, "the kept text differs")

            page.open_picker(s)
            enabled, dots, selected = page.picker_months(s)
            expected = sorted(m for y, m in [(year, month), other] if y == other[0])
            check(selected == other[1] and dots == expected,
                  f"picker: dots {dots}, selected {selected}")
            app.close_window()
            check(app.wait_exit(10) == 0, "the run did not exit 0")

        # The next start shows the period chosen last, from the local store.
        with driven(ctx.binary, ctx.display, home) as app:
            wait_header(app.session, shown_lines(other_report, *other, offline=True))
    finally:
        home.remove()


def test_a_refused_version_blocks_until_a_retry_is_accepted(ctx):
    server, home = ctx.server, Home()
    year, month = previous_period()
    server.control(minVersion="4.4.0", latestVersion="4.5.0")
    try:
        with driven(ctx.binary, ctx.display, home) as app:
            s = app.session
            wait_for(lambda: page.gate_title(s) == "Mise à jour requise", 20, "the update screen")
            card = s.execute("return document.querySelector('h2').parentElement.innerText;")
            for text in ("La version 4.3.1 n'est plus prise en charge. Version minimum : 4.4.0.",
                         "Version actuelle\n4.3.1", "Version minimum\n4.4.0",
                         "Dernière version\n4.5.0", "Télécharger la mise à jour"):
                check(text in card, f"{text!r} not on the update screen: {card!r}")
            check(not page.frame_shown(s), "the frame shows behind the update screen")
            check(page.storage_item(s, CACHE_ITEM) is None, "a refusal was cached")
            check(server.page_requests("data") == [], "a report was requested while blocked")

            server.control(minVersion="4.0.0")
            page.click(s, "//button[normalize-space()='Réessayer']")
            report = server.report_text(year, month)
            wait_header(s, shown_lines(report, year, month, offline=False))
            check(len(server.page_requests("compatibility")) == 2, "the retry did not ask again")
            check(page.storage_item(s, CACHE_ITEM) is not None, "the accepted answer not cached")
            # The newer version is announced at the bottom left; the frame stays usable.
            notice = s.execute(
                "return [...document.querySelectorAll('[role=status]')].map(n => n.innerText)"
                "  .find(t => t.includes('Vous pouvez continuer')) ?? null;")
            check(notice and "Version 4.5.0 disponible" in notice, f"notice {notice!r}")
    finally:
        home.remove()


def test_a_server_that_is_down_lets_the_page_through(ctx):
    server, home = ctx.server, Home()
    server.stop()
    try:
        with driven(ctx.binary, ctx.display, home) as app:
            s = app.session
            wait_header(s, [START_DOWNLOAD_FAILED])
            check(page.frame_shown(s), "no frame")
            check(main_error(s) == START_DOWNLOAD_FAILED, f"main area: {main_error(s)!r}")
            check(page.storage_item(s, CACHE_ITEM) is None, "the fallback was cached")
            check(kept_periods(app) == {}, "something was kept")
    finally:
        server.start()
        home.remove()
