"""The page for a keyboard and screen-reader user, in the real program, over
the stand-in server's sample month: axe-core finds nothing critical or
serious on any tab, in the open period picker or in any settings section
(colour contrast aside where the colour is one the page's design fixes), and
the keyboard alone reaches every control, acts on it, shows where it is, and
never leaves the focus on the body.

One run of the program serves the module; its first start downloads and
keeps the month. Each test loads the page again, so that it starts from a
fresh store on the dashboard."""

import os

import a11y
import page
import test_settings as ts
from a11y import DOWN, END, ENTER, ESCAPE, SHIFT, SPACE, TAB, check_ring, focused
from harness import check, finish, start_driven, wait_for
from test_packages import write_package
from test_tabs import Month

SIZES = ((1400, 900), (1024, 700))


def blend(colour, ground, alpha):
    """`colour` drawn at `alpha` opacity over `ground`, as #rrggbb."""
    return "#" + "".join(f"{round(int(colour[i:i + 2], 16) * alpha + int(ground[i:i + 2], 16) * (1 - alpha)):02x}"
                         for i in (1, 3, 5))


WHITE, HOVER = "#ffffff", "#f9fafb"  # a panel, and a line or a card head under the pointer
PALE = {"emerald": "#d1fae5", "orange": "#ffedd5", "rose": "#ffe4e6", "gray": "#f3f4f6"}

# The colours of text the page's design fixes (its palette, `rateColor`,
# `qualitativeColor`, `medalColor`, the frame's blue) that read below 4.5:1:
# (text colour, backgrounds, where, why). axe's colour-contrast findings of
# exactly these pairs in these places are the design's own; every other text
# must pass.
MAIN, VENDORS, LEADERS = "main", "[data-view=VendorsView]", "[data-view=MarketLeadersView]"
DESIGN_COLOURS = [
    ("#ffffff", {"#3b82f6"}, "header", "the frame's blue: the refresh button and the picker's "
                                       "selected year and month, white on #3b82f6"),
    ("#ffffff", {"#059669", "#ea580c"}, VENDORS, "the active status filter, white on its colour "
                                                 "(emerald #059669, orange #ea580c)"),
    ("#ffffff", {"#eab308", "#9ca3af", "#fb923c", "#d1d5db"}, MAIN,
     "a ranking medal: white figures on its medalColor"),
    ("#059669", {WHITE, HOVER, PALE["emerald"]}, MAIN,
     "emerald deep: the complete counts of the top markets, the market tiles (on their light "
     "emerald) and the leader cards; a Quali % from 75 (qualitativeColor); a rising change of "
     "the analytics counters; a product's availability line"),
    ("#ea580c", {WHITE, HOVER, PALE["orange"]}, MAIN,
     "orange deep: the incomplete counts of the market tiles and the leader cards; a Quali % "
     "from 50 to 75 (qualitativeColor); a product's conformity line"),
    ("#f97316", {WHITE, HOVER}, MAIN, "orange mid: the incomplete counts of the top markets and "
                                      "of a leader's markets"),
    ("#d1d5db", {WHITE, HOVER}, VENDORS, "light gray: a rank '-' when it is 0 or missing"),
    ("#9ca3af", {PALE["gray"]}, VENDORS, "gray mid on pale gray: a period not received"),
    ("#c2410c", {PALE["orange"]}, MAIN, "a rateColor badge: orange dark on orange pale"),
] + [
    (blend(text, PALE[family], 0.75), {PALE[family]}, LEADERS,
     f"a leader market's period key in 10-pixel text at 75 % opacity on its {family} badge")
    for family, text in (("emerald", "#047857"), ("orange", "#c2410c"), ("rose", "#be123c"),
                         ("gray", "#6b7280"))
]
PLACES = sorted({place for _, _, place, _ in DESIGN_COLOURS})


def same_colour(a, b):
    """Two #rrggbb colours alike but for the rounding of a blend."""
    return all(abs(int(a[i:i + 2], 16) - int(b[i:i + 2], 16)) <= 2 for i in (1, 3, 5))


def is_design_colour(node):
    text, ground, _ = node["contrast"]
    return any(same_colour(text, colour) and any(same_colour(ground, g) for g in grounds)
               and place in node["within"] for colour, grounds, place, _ in DESIGN_COLOURS)


# Rules whose every finding counts, whatever its impact: the headings' order
# is how a screen-reader user finds their way about a tab.
ALWAYS = {"heading-order"}


def faults(violations):
    """The violations of impact critical or serious (and of the rules in
    ALWAYS), less the design's own colours."""
    found = []
    for v in violations:
        nodes = [n for n in v["nodes"]
                 if (v["rule"] in ALWAYS or (n["impact"] or v["impact"]) in ("critical", "serious"))
                 and not (v["rule"] == "color-contrast" and n["contrast"] and is_design_colour(n))]
        found += [(v["rule"], n["target"], n["contrast"], n["html"]) for n in nodes]
    return found


def setup(ctx):
    app = start_driven(ctx.binary, ctx.display)
    try:
        month = Month(ctx.server)
        wait_for(lambda: (month.year, month.month) in page.kept_periods(app), 20,
                 "the month kept")
    except BaseException:
        finish(app)
        raise
    return app, month


def teardown(fixture):
    finish(fixture[0])


def fresh_page(app, month, size=SIZES[0]):
    s = app.session
    s.set_window_rect(*size)
    wait_for(lambda: s.execute("return [innerWidth, innerHeight];") == list(size), 10,
             f"a window of {size}")
    page.reload(s, month.year, month.month)
    return s


def test_axe_finds_nothing_critical_or_serious_in_any_tab_picker_or_settings_section(ctx, fixture):
    app, month = fixture
    found = {}

    def audit(where):
        page.wait_still(s, quiet_ms=300)
        bad = faults(a11y.audit(s, PLACES))
        if bad:
            found[where] = bad

    for size in SIZES:
        s = fresh_page(app, month, size)
        at = f"{size[0]}x{size[1]}"
        for label, _ in page.TABS:
            page.open_tab(s, label)
            audit(f"{at} {label}")
        page.open_tab(s, "Chefs de marché")
        page.click(s, "//main//button[@aria-expanded='false']")  # a leader card open
        audit(f"{at} Chefs de marché, a card open")
        page.open_tab(s, "Vendeurs")
        page.click(s, "//main//button[normalize-space()='Suivant']")
        audit(f"{at} Vendeurs, page 2")
        page.open_picker(s)
        audit(f"{at} the period picker")
        page.close_picker(s)

    s = ts.open_settings(app)
    for section in ("api", "updates", "data", "import", "appearance"):
        ts.open_section(s, section)
        audit(f"settings, {section}")
    # The import's second phase: a package's months to choose.
    path = os.path.join(app.home.root, "rapports.qvp")
    write_package(path, [(2025, m, f"{m}.json", ctx.server.report_text(2025, m), "", 8)
                         for m in (3, 4)])
    ts.open_section(s, "import")
    ts.browse(app, path)
    wait_for(lambda: s.find_all_xpath("//*[@data-testid='manifest-box']"), 20, "the manifest")
    audit("settings, import, months to choose")
    check(not found, "axe: " + "; ".join(f"{where}: {bad}" for where, bad in found.items()))


FOCUSED_IS = ("return document.activeElement === "
              "document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;")


def has_focus(s, xpath):
    return s.execute(FOCUSED_IS, xpath)


def tab_to(s, xpath, where, back=False, limit=150):
    """Presses Tab (Shift+Tab when `back`) until the first match of `xpath` has
    the focus; every control on the way shows its ring."""
    for _ in range(limit):
        if has_focus(s, xpath):
            return
        s.press(TAB, *([SHIFT] if back else []))
        check_ring(where, focused(s))
    raise AssertionError(f"{where}: {limit} presses of Tab never reached {xpath}")


def press(s, key, where, done, what):
    """Presses `key` on the focused control; waits for `done`; the focus is then
    on a control that shows its ring, never on the body."""
    s.press(key)
    wait_for(done, 10, f"{where}: {what}")
    check_ring(f"{where}, after {what}", focused(s))


def sidebar_tab(s, label):
    """Opens a tab as a keyboard user does: Tab from the page's top to its button, Enter."""
    a11y.blur(s)
    tab_to(s, page.tab_button(label), label)
    press(s, ENTER, label, lambda: page.shown_view(s) == dict(
        page.TABS + [("Paramètres", "SettingsView")])[label], "the tab shown")
    page.wait_still(s, quiet_ms=300)


def test_tab_reaches_every_control_of_every_tab_in_order_and_shows_its_ring(ctx, fixture):
    app, month = fixture
    for size in SIZES:
        s = fresh_page(app, month, size)
        for label in [label for label, _ in page.TABS] + ["Paramètres"]:
            sidebar_tab(s, label)
            reached = a11y.walk(s, f"{size[0]}x{size[1]} {label}")
            check(len(reached) >= 12, f"{label}: only {reached} reached")
        # The open cards' heads and the folding sections' headers, whose
        # rings their card's edge would clip.
        sidebar_tab(s, "Chefs de marché")
        head = "(//main//button[@aria-expanded])[1]"
        tab_to(s, head, "a leader card's head")
        press(s, ENTER, "a leader card", lambda: s.find_all_xpath(head + "[@aria-expanded='true']"),
              "the card open")
        a11y.walk(s, f"{size[0]}x{size[1]} Chefs de marché, a card open")


def test_the_frame_works_by_keyboard(ctx, fixture):
    app, month = fixture
    s = fresh_page(app, month)
    aside_width = lambda: s.execute("return document.querySelector('aside').offsetWidth;")
    toggle = "//aside/button[@aria-label]"
    tab_to(s, toggle, "the sidebar's toggle")
    press(s, SPACE, "the sidebar", lambda: aside_width() == 80, "the sidebar folded")
    press(s, ENTER, "the sidebar", lambda: aside_width() == 256, "the sidebar unfolded")

    # The picker takes the focus, on the selected month; Escape gives it back.
    picker_open = lambda: bool(s.find_all_xpath(page.PICKER))
    tab_to(s, page.PERIOD_BUTTON, "the period button")
    press(s, ENTER, "the period button", picker_open, "the picker open")
    check(has_focus(s, f"{page.PICKER}//button[@data-month='{month.month}']"),
          f"the picker opened with the focus on {focused(s)['name']!r}")
    years = s.find_all_xpath(f"{page.PICKER}//button[not(@data-month)]")
    months = s.find_all_xpath(f"{page.PICKER}//button[@data-month][not(@disabled)]")
    for i in range(len(years) + len(months)):  # the picker's controls, each with its ring
        s.press(TAB, SHIFT)
        check(s.execute("return !!document.activeElement.closest('[role=dialog]');") or
              has_focus(s, page.PERIOD_BUTTON), f"Shift+Tab left the picker: {focused(s)}")
        check_ring("the picker", focused(s))
    press(s, ESCAPE, "the picker", lambda: not picker_open(), "the picker closed")
    check(has_focus(s, page.PERIOD_BUTTON), f"Escape left the focus on {focused(s)['name']!r}")

    # A year pressed in the picker, then a month chosen: back on the period button.
    other = month.year - 1 if month.year > page.FIRST_PICKER_YEAR else month.year
    press(s, SPACE, "the period button", picker_open, "the picker open again")
    year_button = f"{page.PICKER}//button[not(@data-month)][normalize-space()='{other}']"
    tab_to(s, year_button, "a year of the picker", back=True)
    press(s, SPACE, "a year", lambda: s.find_all_xpath(year_button + "[@aria-pressed='true']"),
          f"the year {other} selected")
    tab_to(s, f"{page.PICKER}//button[@data-month='1']", "January")
    press(s, ENTER, "January", lambda: not picker_open(), "the picker closed")
    check(has_focus(s, page.PERIOD_BUTTON), f"a month chosen left the focus on {focused(s)}")
    period_text = lambda: s.execute("return document.evaluate(arguments[0], document, null, 9, null)"
                                    ".singleNodeValue.innerText.trim();", page.PERIOD_BUTTON)
    wait_for(lambda: period_text() == page.title(other, 1), 10, "the chosen period")

    # "Actualiser" disables itself while it downloads: the focus stays in the header.
    tab_to(s, "//header//button[normalize-space()='Actualiser']", "Actualiser")
    press(s, ENTER, "Actualiser", lambda: ctx.server.page_requests("data"), "the download")
    page.wait_report(s, other, 1, offline=False)
    check_ring("after the download", focused(s))
    page.choose_period(s, month.year, month.month)  # the period the next tests start on
    page.wait_report(s, month.year, month.month, offline=True)


def test_the_report_tabs_work_by_keyboard_and_keep_the_focus(ctx, fixture):
    app, month = fixture
    s = fresh_page(app, month)
    where = "the dashboard"
    tab_to(s, "//main//button[starts-with(normalize-space(), 'Sans Note')]", where)
    # The shortcut leaves the dashboard: the focus stays in the main area.
    press(s, ENTER, where, lambda: page.shown_view(s) == "VendorsView", "the vendors shown")
    check(focused(s)["tag"] == "main", f"after a shortcut the focus is on {focused(s)}")

    where = "the vendors"
    chips = lambda: (page.vendors_state(s) or {}).get("chips")
    tab_to(s, "//main//button[@aria-label='Retirer']", where)
    press(s, ENTER, where, lambda: chips() == [], "the chip removed")
    tab_to(s, "//main//input", where)
    for key in "ab":
        s.press(key)
    wait_for(lambda: chips() == ['🔍 "ab"'], 10, "the search typed")
    tab_to(s, "//main//button[normalize-space()='Effacer tout']", where, back=True)
    press(s, ENTER, where, lambda: chips() == [], "the filters cleared")

    # A paging button disabled by its own press hands the focus to its neighbour.
    pager = "//main//button[normalize-space()='{}']"
    bar = lambda: page.paging_bar(s) or {}
    tab_to(s, pager.format("Suivant"), where)
    press(s, ENTER, where, lambda: bar().get("page") == "Page 2 / 2", "the last page")
    check(has_focus(s, pager.format("Précédent")), f"after Suivant: {focused(s)}")
    press(s, ENTER, where, lambda: bar().get("page") == "Page 1 / 2", "the first page")
    check(has_focus(s, pager.format("Suivant")), f"after Précédent: {focused(s)}")
    tab_to(s, pager.format("»»"), where)
    press(s, SPACE, where, lambda: bar().get("page") == "Page 2 / 2", "the last page")
    check(has_focus(s, pager.format("Précédent")), f"after »»: {focused(s)}")
    tab_to(s, pager.format("««"), where, back=True)
    press(s, SPACE, where, lambda: bar().get("page") == "Page 1 / 2", "the first page")
    check(has_focus(s, pager.format("Suivant")), f"after ««: {focused(s)}")
    # A status filter.
    tab_to(s, "//main//button[@aria-pressed][starts-with(normalize-space(), 'Complets')]", where,
           back=True)
    press(s, SPACE, where, lambda: [t for t, on in page.vendors_state(s)["buttons"] if on]
          [0].startswith("Complets"), "the filter pressed")

    # A sort list moves with the arrow keys; a card opens on Enter.
    for label, card in (("Marchés", "//main//button[contains(., 'Score moy:')]"),
                        ("Produits", None)):
        sidebar_tab(s, label)
        select = "//main//select"
        tab_to(s, select, label)
        before = s.execute("return document.querySelector('main select').value;")
        press(s, DOWN, label,
              lambda: s.execute("return document.querySelector('main select').value;") != before,
              "another sort")
        if card:
            tab_to(s, card, label)
            press(s, ENTER, label, lambda: page.shown_view(s) == "VendorsView", "the market's vendors")
            check(focused(s)["tag"] == "main", f"after a market card: {focused(s)}")

    where = "the leaders"
    sidebar_tab(s, "Chefs de marché")
    head = "(//main//button[@aria-expanded])[1]"
    tab_to(s, head, where)
    press(s, ENTER, where, lambda: s.find_all_xpath(head + "[@aria-expanded='true']"), "a card open")
    tab_to(s, "//main//button[.//div[@data-period]]", where)
    press(s, ENTER, where, lambda: page.shown_view(s) == "VendorsView", "the market's vendors")

    # The scrolling main area and the two top-15 lists scroll by keys.
    where = "analytics"
    sidebar_tab(s, "Analytics")
    tab_to(s, "//main", where)
    press(s, END, where, lambda: s.execute("return document.querySelector('main').scrollTop > 0;"),
          "the main area scrolled")
    for title in ("Top 15 par Score Combiné", "Top 15 par Quantité Vendue"):
        ranking = f"//main//ol[@aria-label='{title}']"
        tab_to(s, ranking, where)
        count = len(s.find_all_xpath(ranking + "/li"))
        check(count == 15, f"{title}: {count} entries")
        press(s, END, where, lambda: s.execute(
            "const l = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
            "const last = l.lastElementChild.getBoundingClientRect(), box = l.getBoundingClientRect();"
            "return l.scrollTop > 0 && last.bottom <= box.bottom + 0.5;", ranking),
            f"{title}: its last entry scrolled into view")


def test_the_settings_work_by_keyboard_and_keep_the_focus(ctx, fixture):
    app, month = fixture
    s = fresh_page(app, month)
    ts.keep(app, ctx.server, [(2025, 3)])
    try:
        sidebar_tab(s, "Paramètres")
        header = lambda section: f"{ts.section(section)}/button[@aria-expanded]"
        is_open = lambda section: bool(s.find_all_xpath(header(section) + "[@aria-expanded='true']"))

        where = "the API section"
        switch = f"{ts.section('api')}//button[@role='switch']"
        tab_to(s, switch, where)
        checked = s.execute("return document.querySelector('[data-section=api] [role=switch]')"
                            ".getAttribute('aria-checked');")
        press(s, SPACE, where, lambda: s.execute(
            "return document.querySelector('[data-section=api] [role=switch]')"
            ".getAttribute('aria-checked');") != checked, "the switch turned")
        # "Enregistrer" disables itself while it saves: the focus stays in its section.
        tab_to(s, ts.button("api", "Enregistrer"), where)
        press(s, ENTER, where, lambda: s.find_all_xpath(ts.button("api", "Sauvegardé")), "saved")
        check(s.execute("return !!document.activeElement.closest('[data-section=api]');"),
              f"after the save the focus is on {focused(s)}")

        where = "the appearance section"
        tab_to(s, header("appearance"), where)
        press(s, SPACE, where, lambda: is_open("appearance") and not is_open("api"), "it opens")
        dark = f"{ts.section('appearance')}//button[normalize-space()='Sombre']"
        tab_to(s, dark, where)
        press(s, SPACE, where, lambda: s.find_all_xpath(dark + "[@aria-pressed='true']"),
              "the dark theme chosen")

        where = "the local data section"
        tab_to(s, header("data"), where, back=True)
        press(s, ENTER, where, lambda: is_open("data") and len(ts.listed_periods(s)) >= 2,
              "it opens on the kept months")
        kept = len(ts.listed_periods(s))
        link = ts.button("data", "Supprimer toutes les données locales")
        cancel = ts.button("data", "Annuler")
        tab_to(s, link, where)
        press(s, ENTER, where, lambda: s.find_all_xpath(cancel), "the confirmation")
        check(has_focus(s, cancel), f"the confirmation shows with the focus on {focused(s)}")
        press(s, ENTER, where, lambda: s.find_all_xpath(link), "the link back")
        check(has_focus(s, link), f"Annuler leaves the focus on {focused(s)}")
        # One month deleted by its button: its row goes, the focus stays in the section.
        in_section = "return !!document.activeElement.closest('[data-section=data]');"
        tab_to(s, f"({ts.section('data')}//button[@aria-label='Supprimer'])[last()]", where,
               back=True)
        press(s, ENTER, where, lambda: len(ts.listed_periods(s)) == kept - 1, "a month deleted")
        check(s.execute(in_section), f"after a deletion the focus is on {focused(s)}")
        tab_to(s, link, where)
        press(s, ENTER, where, lambda: s.find_all_xpath(cancel), "the confirmation")
        tab_to(s, ts.button("data", "Confirmer"), where)
        press(s, ENTER, where, lambda: s.find_all_xpath("//*[@data-testid='no-local-data']"),
              "every month deleted")
        check(s.execute(in_section), f"after deleting all the focus is on {focused(s)}")
    finally:
        ts.keep(app, ctx.server, [(month.year, month.month)])
