"""What the end-to-end tests read and click in the page: the gate, the header,
the period picker. Elements are found by their visible French texts, their
roles, or the few data-testid hooks of the frame."""

import datetime
import json

from harness import check, wait_for

MONTHS = ["Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet", "Août", "Septembre",
          "Octobre", "Novembre", "Décembre"]
FIRST_PICKER_YEAR = 2025

NOT_KEPT = "Données non disponibles en local. Cliquez sur Actualiser pour télécharger."
START_DOWNLOAD_FAILED = "Impossible de charger les données. Vérifiez votre connexion."

PERIOD_BUTTON = "//header//button[@aria-expanded]"
REFRESH_BUTTON = "//header//button[normalize-space()='Actualiser']"
PICKER = "//div[@role='dialog'][@aria-label='Sélectionner une période']"


def previous_period(today=None):
    """The month before the one that holds `today` (local date): the first start's period."""
    today = today or datetime.date.today()
    return (today.year - 1, 12) if today.month == 1 else (today.year, today.month - 1)


def period_before(year, month):
    return (year - 1, 12) if month == 1 else (year, month - 1)


def title(year, month):
    return f"{MONTHS[month - 1]} {year}"


def header_lines(s):
    """The visible lines of the header's left part, or None before the frame shows."""
    return s.execute(
        "const e = document.querySelector('[data-testid=header-status]');"
        "return e ? e.innerText.split('\\n').map(l => l.trim()).filter(Boolean) : null;")


def shown_lines(report_text, year, month, offline):
    """The header's lines for a shown report: period, offline pill, counts."""
    summary = json.loads(report_text).get("global_summary", {})
    vendors, markets = summary["managed_vendors_count"], summary["total_markets"]
    check(vendors < 1000, "a count the locale would group")  # the locale's grouping is not ours
    return [title(year, month)] + (["Hors ligne"] if offline else []) + [
        f"{vendors} vendeurs • {markets} marchés"]


def wait_header(s, lines, timeout=20, what=None):
    """Waits until the header's left part reads exactly `lines`."""
    try:
        return wait_for(lambda: header_lines(s) == lines, timeout, what or f"the header {lines}")
    except AssertionError as e:
        raise AssertionError(f"{e}; it reads {header_lines(s)}") from None


def wait_report(s, year, month, offline, timeout=120):
    """Waits until the header shows a report of the period, whatever its counts."""
    head = [title(year, month)] + (["Hors ligne"] if offline else [])

    def shown():
        lines = header_lines(s)
        return lines and lines[:-1] == head and lines[-1].endswith(" marchés")
    try:
        return wait_for(shown, timeout, f"the report of {title(year, month)}")
    except AssertionError as e:
        raise AssertionError(f"{e}; the header reads {header_lines(s)}") from None


def main_error(s):
    return s.execute("const e = document.querySelector('[data-testid=main-error]');"
                     "return e ? e.innerText.trim() : null;")


def header_alert(s):
    """The text of the header's error row (without its "Fermer" button), or None."""
    return s.execute("const e = document.querySelector('header [role=alert] span');"
                     "return e ? e.innerText.trim() : null;")


def gate_title(s):
    """The title of the gate's screen, or None while the frame shows."""
    return s.execute("const h = document.querySelector('h2');"
                     "return h && !document.querySelector('aside') ? h.innerText.trim() : null;")


def frame_shown(s):
    return s.execute("return !!document.querySelector('aside') && "
                     "!!document.querySelector('[data-testid=header-status]');")


def storage_item(s, key):
    return s.execute("return localStorage.getItem(arguments[0]);", key)


def click(s, xpath, timeout=20):
    """Clicks the first match of `xpath` (a path of steps) once it is enabled, as a user would.

    The test is in the path itself: this driver passes no element into a script."""
    def ready():
        found = s.find_all_xpath(f"({xpath})[1][not(@disabled)]")
        return found[0] if found else None
    s.click(wait_for(ready, timeout, f"an enabled {xpath}"))


def open_picker(s):
    if not s.find_all_xpath(PICKER):
        click(s, PERIOD_BUTTON)
    wait_for(lambda: s.find_all_xpath(PICKER), 10, "the period picker")


def close_picker(s):
    s.click(s.find_css("[data-testid=picker-backdrop]"))
    wait_for(lambda: not s.find_all_xpath(PICKER), 10, "the picker to close")


def picker_months(s):
    """For the shown year: (enabled months, months with the offline dot, selected month)."""
    return tuple(s.execute(
        "const buttons = [...document.querySelectorAll('[role=dialog] button[data-month]')];"
        "const months = f => buttons.filter(f).map(b => Number(b.dataset.month));"
        "return [months(b => !b.disabled),"
        "        months(b => !!b.querySelector('[data-testid=offline-dot]')),"
        "        months(b => b.getAttribute('aria-pressed') === 'true')[0] ?? null];"))


def choose_period(s, year, month):
    """Picks a period in the picker as a user does: its year when another, then its month."""
    check(year >= FIRST_PICKER_YEAR, f"the picker offers no year {year}")
    open_picker(s)
    click(s, f"{PICKER}//button[not(@data-month)][normalize-space()='{year}']")
    wait_for(lambda: s.find_all_xpath(
        f"{PICKER}//button[not(@data-month)][normalize-space()='{year}'][@aria-pressed='true']"),
        10, f"the year {year} selected")
    click(s, f"{PICKER}//button[@data-month='{month}']")
    wait_for(lambda: not s.find_all_xpath(PICKER), 10, "the picker to close")


def kept_periods(app):
    """The periods the local store holds, as list_local_reports answers them."""
    status, rows = app.invoke("list_local_reports")
    check(status == "ok", f"list_local_reports: {rows!r}")
    return {(r["year"], r["month"]): r for r in rows}


# The report tabs: (label in the sidebar, the view's data-view hook).
TABS = [("Tableau de bord", "DashboardView"), ("Marchés", "MarketsView"),
        ("Vendeurs", "VendorsView"), ("Chefs de marché", "MarketLeadersView"),
        ("Produits", "ProductsView"), ("Analytics", "AnalyticsView")]
VIEW_OF = dict(TABS)


def tab_button(label):
    return f"//nav//button[normalize-space()='{label}']"


def shown_view(s):
    """The data-view hook of the view in the main area, or None."""
    return s.execute("const v = document.querySelector('main [data-view]');"
                     "return v ? v.dataset.view : null;")


def open_tab(s, label):
    """Clicks a tab in the sidebar and waits for its view."""
    click(s, tab_button(label))
    wait_for(lambda: shown_view(s) == VIEW_OF[label], 10, f"the view of {label!r}")


def wait_still(s, quiet_ms=2000, timeout_ms=20000):
    """Waits until the page has not changed for `quiet_ms` and is painted."""
    s.execute_async(
        "const [quiet, limit, done] = arguments; let timer, over = false;"
        "const finish = () => { if (over) return; over = true;"
        "  observer.disconnect(); clearTimeout(timer); clearTimeout(cap);"
        "  requestAnimationFrame(() => requestAnimationFrame(() => done(null))); };"
        "const settle = () => { clearTimeout(timer); timer = setTimeout(finish, quiet); };"
        "const cap = setTimeout(finish, limit);"
        "const observer = new MutationObserver(settle);"
        "observer.observe(document.body, {subtree: true, childList: true, attributes: true,"
        "                                 characterData: true});"
        "settle();", quiet_ms, timeout_ms)


INDEX = "quorvel://localhost/index.html"


def reload(s, year, month):
    """Loads the page again (a fresh store, the dashboard) and waits for the kept month."""
    s.navigate(INDEX)
    wait_report(s, year, month, offline=True, timeout=30)


def main_lines(s):
    """The visible lines of the main area."""
    return s.execute("return document.querySelector('main').innerText.split('\\n')"
                     ".map(l => l.trim()).filter(Boolean);")


def vendors_state(s):
    """What the vendors tab shows above its table: the count line, the status buttons
    (text, pressed) in order, the filter chips and the search text."""
    return s.execute("""
const main = document.querySelector('main [data-view=VendorsView]');
if (!main) return null;
const count = [...main.querySelectorAll('p')].map(p => p.innerText.trim())
  .find(t => t.endsWith(' vendeurs affichés')) ?? null;
const buttons = [...main.querySelectorAll('button[aria-pressed]')]
  .map(b => [b.innerText.trim(), b.getAttribute('aria-pressed') === 'true']);
const chips = main.querySelector('[data-testid=active-filters]');
return {count, buttons,
        chips: chips ? [...chips.querySelectorAll(':scope > span')].map(c => c.innerText.trim())
                     : [],
        search: main.querySelector('input').value};""")


def vendor_rows(s):
    """The shown table rows: name, market, status hook, received squares, score."""
    return s.execute("""
return [...document.querySelectorAll('main [data-view=VendorsView] tbody tr')].map(tr => {
  const cells = tr.querySelectorAll('td');
  return {name: cells[0].querySelector('p').innerText.trim(),
          market: cells[1].innerText.trim(),
          status: cells[2].querySelector('[data-status]')?.dataset.status ?? null,
          received: [...cells[3].querySelectorAll('[data-received]')]
                      .map(e => e.dataset.received === 'true'),
          score: cells[6].innerText.trim()};
});""")


def paging_bar(s):
    """The paging bar: its two texts and which of its four buttons are enabled, or None."""
    return s.execute("""
const view = document.querySelector('main [data-view=VendorsView]');
const page = [...view.querySelectorAll('span')]
  .find(e => /^Page \\d+ \\/ \\d+$/.test(e.innerText.trim()));
if (!page) return null;
const bar = page.parentElement.parentElement;
return {range: bar.firstElementChild.innerText.trim(), page: page.innerText.trim(),
        enabled: [...bar.querySelectorAll('button')].filter(b => !b.disabled)
                   .map(b => b.innerText.trim())};""")


def grid_columns(s, xpath):
    """The column count of the nearest grid around the first match of `xpath`, or None."""
    return s.execute(
        "let e = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
        "while (e && (e = e.parentElement) && getComputedStyle(e).display !== 'grid');"
        "return e ? getComputedStyle(e).gridTemplateColumns.split(' ').length : null;", xpath)


def drawn_bars(s):
    """For each chart in the main area, how many of its bars are drawn, and its pie slices."""
    return s.execute(
        "return [...document.querySelectorAll('main [data-chart]')].map(w => ["
        "  w.querySelectorAll('[data-bar]').length,"
        "  w.querySelectorAll('[data-slice]').length]);")


def choose_option(s, text, select="//main//select"):
    """Picks an option of a drop-down list by its text, as a user does."""
    option = f"{select}/option[normalize-space()='{text}']"
    s.execute("document.evaluate(arguments[0], document, null, 9, null).singleNodeValue"
              "  .parentElement.scrollIntoView({block: 'center'}); return null;", option)
    s.click(s.find_xpath(option))
