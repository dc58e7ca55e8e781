"""Report packages through the real program: analyse and import a package with
window.quorvel.invoke, then the local store and the page show its months."""

import json
import os
import shutil
import zipfile

import page
from harness import App, Home, check, wait_for
from page import kept_periods, previous_period, shown_lines, wait_header

METHODS = [zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_STORED]


def write_package(path, entries):
    """A package of (year, month, member name, text, checksum, method) entries.

    The manifest leaves `signature` out and carries a key the reader skips."""
    manifest = {
        "format_version": "1.0",
        "app_name": "Quorvel Pro",
        "app_version": "4.3.1",
        "created_at": "2026-12-01T09:30:00Z",
        "year": entries[0][0],
        "reports": [{"year": y, "month": m, "month_name": page.MONTHS[m - 1].lower(),
                     "file": name, "size": len(text.encode()), "checksum": checksum,
                     "markets_count": 8, "vendors_count": 96, "commentaire": [1, {"x": None}]}
                    for y, m, name, text, checksum, _ in entries],
        "total_reports": len(entries),
        "total_size": sum(len(e[3].encode()) for e in entries),
        "éditeur": "Service des études",
    }
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("manifest.json", json.dumps(manifest, ensure_ascii=False, indent=2),
                   zipfile.ZIP_DEFLATED)
        for _, _, name, text, _, method in entries:
            z.writestr(name, text, method)
    return manifest


def test_a_package_is_analysed_imported_and_its_months_shown(ctx):
    server, home = ctx.server, Home()
    periods, period = [], previous_period()
    for _ in range(3):
        period = page.period_before(*period)
        periods.append(period)
    entries = [(y, m, f"rapports/{y}_{m:02d}.json", server.report_text(y, m), f"sha256:{i:064x}",
                method) for i, ((y, m), method) in enumerate(zip(periods, METHODS))]
    path = os.path.join(home.root, "rapports été.qvp")
    manifest = write_package(path, entries)
    app = App(ctx.binary, ctx.display, home, driven=True)
    try:
        app.attach()
        status, answer = app.invoke("analyze_package", {"filePath": path})
        expected = {k: manifest[k] for k in ("format_version", "app_name", "app_version",
                                             "created_at", "year", "reports", "total_reports",
                                             "total_size")}
        expected["signature"] = None
        expected["reports"] = [{k: v for k, v in r.items() if k != "commentaire"}
                               for r in manifest["reports"]]
        check(status == "ok" and answer == expected, f"analyze_package: {status} {answer!r}")
        check(list(answer) == list(expected) and list(answer["reports"][0]) ==
              list(expected["reports"][0]), "the manifest's keys are out of order")

        upper = os.path.join(home.root, "RAPPORTS.QVP")
        shutil.copy(path, upper)
        check(app.invoke("analyze_package", {"filePath": upper}) ==
              ("err", "Format de fichier non supporté. Utilisez un fichier .qvp"),
              "an upper-case extension was analysed")

        # The months of the first and the last entry; the middle one is skipped.
        chosen = [periods[0][1], periods[2][1]]
        status, result = app.invoke("import_package", {"filePath": path, "selectedMonths": chosen,
                                                       "overwrite": False})
        check((status, result) == ("ok", {"success": True, "imported_count": 2, "skipped_count": 1,
                                          "message": "2 rapport(s) importé(s), 1 ignoré(s)",
                                          "errors": []}), f"import_package: {status} {result!r}")
        kept = kept_periods(app)
        for y, m, _, text, checksum, _ in (entries[0], entries[2]):
            row = kept.get((y, m))
            check(row and (row["file_path"], row["file_size"], row["server_version"]) ==
                  (f"{y}_{m:02d}.json", len(text.encode()), checksum), f"{m}/{y}: row {row}")
            check(app.invoke("get_local_report", {"year": y, "month": m}) ==
                  ("ok", {"found": True, "data": text}), f"{m}/{y}: the kept text differs")
        check(periods[1] not in kept, "a month that was not chosen was imported")

        # Everything again, without overwriting: only the month not yet kept.
        status, result = app.invoke("import_package", {"filePath": upper, "selectedMonths": None,
                                                       "overwrite": False})
        check(status == "ok" and (result["imported_count"], result["skipped_count"]) == (1, 2),
              f"second import: {result!r}")
        check(all(p in kept_periods(app) for p in periods), "not every month is kept")
        wait_for(lambda: "⏭️ Rapport " f"{periods[0][1]}/{periods[0][0]} déjà existant, ignoré"
                 in app.out.texts(), 10, "the skipped line")

        # The page reads an imported month from the local store.
        y, m, _, text, _, _ = entries[2]
        page.choose_period(app.session, y, m)
        wait_header(app.session, shown_lines(text, y, m, offline=True))
        check(not any(r["url"].endswith(f"year={y}&month={m}") for r in server.page_requests()),
              "the page downloaded an imported month")
    finally:
        app.stop()
        home.remove()
