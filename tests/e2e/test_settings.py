"""The settings tab in the real program: a package chosen in the GTK file chooser
and imported, the alert of a refused analysis, deleting kept months, saving the
settings with the same and with another report-server URL, and the update check
against a server in maintenance, no server, and a server that refuses the version.

Each test starts a run of its own on a fresh profile; its first start keeps
the previous month, downloaded from the stand-in server."""

import os
import subprocess
import time

import page
from harness import WINDOW_TITLE, check, driven, wait_for
from test_packages import write_package

PICKER_YEAR = "{}//button[not(@data-month)][normalize-space()='{}']"


def section(id_):
    return f"//main//section[@data-section='{id_}']"


def button(id_, text):
    return f"{section(id_)}//button[normalize-space()=\"{text}\"]"


def open_settings(app):
    """Opens the settings tab once the start-up month is kept, and waits for its form."""
    s = app.session
    year, month = page.previous_period()
    wait_for(lambda: (year, month) in page.kept_periods(app), 30, "the start-up month kept")
    page.click(s, page.tab_button("Paramètres"))
    wait_for(lambda: s.find_all_xpath("//main[.//h2[normalize-space()='Paramètres']]"
                                      "//*[@data-view='SettingsView']"), 20, "the settings form")
    return s


def open_section(s, id_):
    if not s.find_all_xpath(f"{section(id_)}/button[@aria-expanded='true']"):
        page.click(s, f"{section(id_)}/button")
    wait_for(lambda: s.find_all_xpath(f"{section(id_)}/button[@aria-expanded='true']"), 10,
             f"the section {id_} open")


def section_lines(s, id_):
    return s.execute(
        "const e = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
        "return e ? e.innerText.split('\\n').map(l => l.trim()).filter(Boolean) : null;",
        section(id_))


def listed_periods(s):
    """The kept months the data section lists, in display order, as (year, month)."""
    return [tuple(int(n) for n in p.split("_")) for p in s.execute(
        "return [...document.querySelectorAll('[data-section=data] li[data-period]')]"
        ".map(li => li.dataset.period);")]


def picker_dots(s, year):
    """The months of `year` that carry the picker's offline dot."""
    page.open_picker(s)
    page.click(s, PICKER_YEAR.format(page.PICKER, year))
    wait_for(lambda: s.find_all_xpath(PICKER_YEAR.format(page.PICKER, year) + "[@aria-pressed='true']"),
             10, f"the year {year}")
    dots = page.picker_months(s)[1]
    page.close_picker(s)
    return dots


def xdotool(app, *args):
    subprocess.run(["xdotool", *args], env=app.env, check=True, capture_output=True)


def dialog_window(app):
    """The program's visible window that is not its main window: the file chooser."""
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.proc.pid),
                          "--name", "."], env=app.env, capture_output=True, text=True).stdout.split()
    main = app.window_id()
    for wid in ids:
        name = subprocess.run(["xdotool", "getwindowname", wid], env=app.env, capture_output=True,
                              text=True).stdout.strip()
        if int(wid) != main and name != WINDOW_TITLE:
            return wid
    return None


def browse(app, path):
    """Clicks "Parcourir..." and types `path` into the file chooser's location field."""
    page.click(app.session, button("import", "Parcourir..."))
    wid = wait_for(lambda: dialog_window(app), 20, "the file chooser")
    time.sleep(1)  # mapped is not yet ready for keys
    xdotool(app, "windowfocus", "--sync", wid, "key", "ctrl+l")
    time.sleep(0.5)  # the location entry opens
    xdotool(app, "type", "--delay", "5", path)
    time.sleep(0.5)
    xdotool(app, "key", "Return")
    wait_for(lambda: not dialog_window(app), 20, "the file chooser to close")


def wait_alert(s, timeout=20):
    """The text of the page's alert once it shows."""
    def text():
        try:
            return s.alert_text()
        except Exception:
            return None
    return wait_for(text, timeout, "an alert")


def format_bytes(size):
    if size >= 1048576:
        return f"{size / 1048576:.2f} Mo"
    return f"{size / 1024:.2f} Ko" if size >= 1024 else f"{size} octets"


def keep(app, server, periods):
    for y, m in periods:
        status, _ = app.invoke("save_report_locally",
                               {"year": y, "month": m, "data": server.report_text(y, m)})
        check(status == "ok", f"save {m}/{y}")


def test_a_package_chosen_in_the_file_chooser_is_imported_without_a_deselected_month(ctx):
    server = ctx.server
    with driven(ctx.binary, ctx.display) as app:
        months = [3, 4, 5]
        path = os.path.join(app.home.root, "cle usb", "rapports 2025.qvp")
        os.makedirs(os.path.dirname(path))
        manifest = write_package(path, [(2025, m, f"2025/{m:02d}.json",
                                         server.report_text(2025, m), f"sum-{m}", 8)
                                        for m in months])
        keep(app, server, [(2025, 4)])  # already kept: its month carries the dot
        s = open_settings(app)
        open_section(s, "import")
        browse(app, path)

        wait_for(lambda: s.find_all_xpath("//*[@data-testid='manifest-box']"), 20, "the manifest")
        lines = section_lines(s, "import")
        check(lines[2:5] == ["Quorvel Pro - 2025",
                             f"3 rapport(s) • {format_bytes(manifest['total_size'])}",
                             "Créé le 01/12/2026 " + lines[4][-5:]], f"manifest box: {lines}")
        dotted = s.execute("return [...document.querySelectorAll('[data-section=import] "
                           "button[data-month]')].filter(b => b.querySelector("
                           "'[title=\"Existe déjà\"]')).map(b => b.innerText.trim());")
        check(dotted == ["Avril"], f"the months marked as kept: {dotted}")
        check(page.grid_columns(s, f"{section('import')}//button[@data-month='3']") == 4,
              "the month grid has not four columns")
        page.click(s, f"{section('import')}//button[@data-month='4']")
        page.click(s, button("import", "Importer 2 rapport(s)"))

        wait_for(lambda: s.find_all_xpath("//*[@data-testid='import-result']"), 20, "the result")
        lines = section_lines(s, "import")
        check(lines[2:5] == ["2 rapport(s) importé(s), 1 ignoré(s)", "✓ 2 rapport(s) importé(s)",
                             "→ 1 ignoré(s)"], f"result box: {lines}")
        kept = page.kept_periods(app)
        check({(2025, 3), (2025, 4), (2025, 5)} <= set(kept), f"kept: {sorted(kept)}")
        check(kept[(2025, 3)]["server_version"] == "sum-3" and
              kept[(2025, 4)]["server_version"] is None, "the deselected month was imported")

        open_section(s, "data")
        year, month = page.previous_period()
        expected = sorted(kept, reverse=True)
        wait_for(lambda: listed_periods(s) == expected, 10, f"the list {expected}")
        check(section_lines(s, "data")[1].startswith(f"{len(kept)} rapport(s) • "),
              f"the data header: {section_lines(s, 'data')[1]}")
        check(picker_dots(s, 2025) == [3, 4, 5] + ([month] if year == 2025 else []),
              "the picker's dots")

        page.click(s, f"{section('import')}/button")
        page.click(s, button("import", "← Importer un autre package"))
        wait_for(lambda: s.find_all_xpath(button("import", "Parcourir...")), 10, "the first phase")


def test_a_file_of_another_type_gives_the_alert_and_the_first_phase(ctx):
    with driven(ctx.binary, ctx.display) as app:
        s = open_settings(app)
        path = os.path.join(app.home.root, "rapports.txt")
        with open(path, "w") as f:
            f.write("pas un paquet")
        open_section(s, "import")
        browse(app, path)
        text = wait_alert(s)
        check(text == "Erreur lors de l'analyse du package: "
                      "Format de fichier non supporté. Utilisez un fichier .qvp", f"alert: {text!r}")
        s.accept_alert()
        wait_for(lambda: s.find_all_xpath(button("import", "Parcourir...") + "[not(@disabled)]"),
                 10, "the first phase again")
        check(not s.find_all_xpath("//*[@data-testid='manifest-box']"), "a manifest shows")


def test_deleting_one_month_then_all_updates_the_list_and_the_picker(ctx):
    with driven(ctx.binary, ctx.display) as app:
        year, month = page.previous_period()
        keep(app, ctx.server, [(2025, 1), (2025, 2), (2025, 6)])
        s = open_settings(app)
        open_section(s, "data")
        expected = sorted([(2025, 1), (2025, 2), (2025, 6), (year, month)], reverse=True)
        wait_for(lambda: listed_periods(s) == expected, 10, f"the list {expected}")

        page.click(s, f"{section('data')}//li[@data-period='2025_2']//button[@title='Supprimer']")
        expected.remove((2025, 2))
        wait_for(lambda: listed_periods(s) == expected, 10, "the month gone from the list")
        check(set(page.kept_periods(app)) == set(expected), "the store still holds it")
        check(picker_dots(s, 2025) == [1, 6] + ([month] if year == 2025 else []),
              "the picker's dots after one deletion")

        page.click(s, button("data", "Supprimer toutes les données locales"))
        page.click(s, button("data", "Annuler"))
        page.click(s, button("data", "Supprimer toutes les données locales"))
        page.click(s, button("data", "Confirmer"))
        wait_for(lambda: "Aucune donnée locale" in (section_lines(s, "data") or []), 10,
                 "the empty list")
        check(section_lines(s, "data")[1] == "0 rapport(s) • 0 octets", "the data header")
        check(page.kept_periods(app) == {}, "the store is not empty")
        check(picker_dots(s, 2025) == [] and picker_dots(s, year) == [], "dots remain")
        # The shown report stays on screen.
        page.wait_report(s, year, month, offline=False)


def settings_form(s):
    return s.execute(
        "const v = document.querySelector('main [data-view=SettingsView]');"
        "if (!v || !v.querySelector('h2')) return null;"
        "return [v.querySelector('#settings-api-url').value,"
        "        v.querySelector('[role=switch]').getAttribute('aria-checked')];")


def test_saving_keeps_the_frame_with_the_same_url_and_mounts_it_anew_with_another(ctx):
    with driven(ctx.binary, ctx.display) as app:
        s = open_settings(app)
        url = ctx.server.url
        check(settings_form(s) == [url, "false"], f"the form on a fresh store: {settings_form(s)}")
        s.execute("document.querySelector('main [data-view=SettingsView]').dataset.mark = '1';"
                  "return null;")
        page.click(s, f"{section('api')}//button[@role='switch']")
        page.click(s, button("api", "Enregistrer"))
        wait_for(lambda: s.find_all_xpath(button("api", "Sauvegardé")), 10, "Sauvegardé")
        wait_for(lambda: s.find_all_xpath(button("api", "Enregistrer")), 10, "Enregistrer again")
        check(s.find_all_xpath("//main//*[@data-view='SettingsView'][@data-mark='1']"),
              "the tab was mounted anew for the same URL")
        check(app.invoke("get_app_settings") == ("ok", {"api_url": url, "auto_sync": True,
                                                         "theme": "light", "language": "fr"}),
              f"saved: {app.invoke('get_app_settings')}")

        # Another text for the same server: the gate checks again (from its cache).
        asked = len(ctx.server.page_requests("compatibility"))
        other = url.replace("127.0.0.1", "localhost")
        field = s.find_css("#settings-api-url")
        s.send_keys(field, "\ue003" * len(url) + other)  # erased from its end, then typed
        wait_for(lambda: settings_form(s) == [other, "true"], 10, f"the field reads {other}")
        page.click(s, f"{section('api')}//button[@role='switch']")
        page.click(s, button("api", "Enregistrer"))
        try:
            wait_for(lambda: not s.find_all_xpath("//*[@data-view='SettingsView'][@data-mark='1']")
                     and settings_form(s) == [other, "false"], 20, "the tab mounted anew")
        except AssertionError as e:
            raise AssertionError(f"{e}; the form reads {settings_form(s)}") from None
        check(app.invoke("get_app_settings")[1]["api_url"] == other, "the URL was not saved")
        check(f'"apiUrl":"{other}"' in page.storage_item(s, "quorvel-storage"),
              "the page's URL was not kept")
        check(len(ctx.server.page_requests("compatibility")) == asked,
              "the gate's check again was not answered from its cache")


def check_now(s, lines, what):
    """Clicks "Vérifier maintenant" and waits until the result box reads `lines`."""
    page.click(s, button("updates", "Vérifier maintenant"))
    try:
        wait_for(lambda: s.find_all_xpath("//*[@data-testid='update-result']") and
                 section_lines(s, "updates")[-2:] == lines, 20, what)
    except AssertionError as e:
        raise AssertionError(f"{e}; the updates section: {section_lines(s, 'updates')}") from None


def test_checking_now_says_what_the_server_answered_and_leaves_the_application_usable(ctx):
    with driven(ctx.binary, ctx.display) as app:
        s = open_settings(app)
        open_section(s, "updates")
        # A server that answered is named with its answer; the connection only when none came.
        ctx.server.control(errorStatus=503, errorMessage="Maintenance du serveur",
                           errorEndpoints=["compatibility"])
        check_now(s, ["Vérification impossible", "Le serveur a répondu 503 : Maintenance du serveur"],
                  "the server's message")
        ctx.server.stop()
        check_now(s, ["Vérification impossible",
                      "Impossible de charger les données. Vérifiez votre connexion."], "no answer")
        ctx.server.start()
        ctx.server.control(refuseVersion=True, latestVersion="5.0.0")
        check_now(s, ["Mise à jour disponible", "Version 5.0.0 disponible"], "the refusal")
        check(page.storage_item(s, "quorvel_compatibility") is None, "a refusal was cached")
        page.open_tab(s, "Tableau de bord")
        year, month = page.previous_period()
        page.wait_report(s, year, month, offline=False)
        check(page.gate_title(s) is None, "the gate blocks the application")
