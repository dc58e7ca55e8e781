"""The report tabs end to end: the real program shows the stand-in server's
sample month in every tab, at the usual and at the smallest window, and its
shortcuts lead into the vendors tab with the right market and status filter.

One run of the program serves the module: its first start downloads and keeps
the month; each test loads the page again, so that it starts from a fresh
store on the dashboard. The paging test starts a run of its own on a larger
month. Expected values come from the document the server gives.
"""

import json

import page
from harness import check, driven, finish, start_driven, wait_for
from page import grid_columns, main_lines, open_tab, vendor_rows, vendors_state

STATUSES = ("complete", "incomplete", "no_note")
LARGE = {"markets": 4, "vendors": 40}  # 160 vendors: four pages of at most 50


class Month:
    """The sample month as the server gives it, and what the tabs derive from it."""

    def __init__(self, server):
        self.year, self.month = page.previous_period()
        self.doc = json.loads(server.report_text(self.year, self.month))
        self.markets = self.doc["markets"]
        self.vendors = [(m["market_name"], v) for m in self.markets for v in m["vendors"]]

    def counts(self, market=None):
        """The status buttons' texts for the vendors of one market or of all."""
        vendors = [v for name, v in self.vendors if market is None or name == market]
        n = {s: sum(v.get("status") == s for v in vendors) for s in STATUSES}
        return [f"Tous ({len(vendors)})", f"Complets ({n['complete']})",
                f"Incomplets ({n['incomplete']})", f"Sans note ({n['no_note']})"]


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


def fresh_page(app, month, size=(1400, 900)):
    s = app.session
    s.set_window_rect(*size)
    wait_for(lambda: s.execute("return [innerWidth, innerHeight];") == list(size), 10,
             f"a window of {size}")
    page.reload(s, month.year, month.month)
    check(page.shown_view(s) == "DashboardView", f"the page opened on {page.shown_view(s)}")
    return s


def pressed(state):
    return [text for text, on in state["buttons"] if on]


def wait_vendors(s, what, predicate):
    """Waits until the vendors tab shows a state (vendors_state) that satisfies `predicate`."""
    def shown():
        state = vendors_state(s)
        return state if state and predicate(state) else None
    try:
        return wait_for(shown, 10, what)
    except AssertionError as e:
        raise AssertionError(f"{e}; the tab shows {vendors_state(s)}") from None


def xpath_text(text):
    """An XPath string literal for any text (names hold apostrophes)."""
    if "'" not in text:
        return f"'{text}'"
    return "concat(" + ", \"'\", ".join(f"'{part}'" for part in text.split("'")) + ")"


def button(text):
    return f"//main//button[normalize-space()={xpath_text(text)}]"


def card_of(kind, market):
    """A market card in the markets tab, or in an open leader card, by the market's name."""
    has = "contains(., 'Score moy:')" if kind == "markets" else ".//div[@data-period]"
    return f"//main//button[{has}][.//p[normalize-space()={xpath_text(market)}]]"


STATUS_BUTTON = "//main//button[@aria-pressed][starts-with(normalize-space(), '{}')]"
KPI = "//main//button[starts-with(normalize-space(), '{}')]"


# The grids whose columns the window width decides (all from 1024 pixels on,
# the smallest window): an element of each, the column count.
GRIDS = {
    "Tableau de bord": [
        (KPI.format("Total Vendeurs"), 5),
        ("//main//section[.//h3[normalize-space()='Taux de Complétion']]", 3),
        ("//main//section[.//h3[normalize-space()='Top Marchés']]"
         "//button[contains(., ' vendeurs')]", 4),
        ("//main//section[.//h3[starts-with(normalize-space(), 'Chefs de Marché')]]", 2),
        ("//main//section[.//h3[starts-with(normalize-space(), 'Chefs de Marché')]]"
         "//p[contains(., ' marchés')]", 3),
    ],
    "Marchés": [("//main//button[contains(., 'Score moy:')]", 3)],
    "Chefs de marché": [("//main//button[.//div[@data-period]]", 3)],
    "Produits": [("//main//section[.//h3[normalize-space()='Ventes par produit']]", 2),
                 ("//main//div[./div/span[normalize-space()='Moy./vendeur']]", 3)],
    "Analytics": [("//main//*[normalize-space()='Ventes ce mois']", 4),
                  ("//main//section[.//h3[normalize-space()='Distribution des scores']]", 2),
                  ("//main//section[.//h3[normalize-space()='Top 15 par Score Combiné']]", 2)],
}


def check_tab_content(s, month, label, charts_drawn):
    """The tab's own content for the sample month, and the grids' column counts."""
    doc, lines = month.doc, main_lines(s)
    summary = doc["global_summary"]
    if label == "Tableau de bord":
        for text in ("Total Vendeurs", f"{summary['total_markets']} marchés", "Sans Note",
                     "Taux de Complétion", "Distribution Scores", "Top Produits", "Top Marchés",
                     f"Chefs de Marché ({summary['total_market_leaders']})", "Top Vendeurs"):
            check(text in lines, f"dashboard: no {text!r} in {lines}")
        for kpi, key in (("Total Vendeurs", "managed_vendors_count"),
                         ("Sans Note", "no_note_vendors_count")):
            check(lines[lines.index(kpi) + 1] == str(summary[key]), f"dashboard: {kpi}")
    elif label == "Marchés":
        cards = s.find_all_xpath("//main//button[contains(., 'Score moy:')]")
        check(f"{len(month.markets)} marchés" in lines and len(cards) == len(month.markets),
              f"markets: {len(cards)} cards")
    elif label == "Vendeurs":
        state = vendors_state(s)
        check(state["count"] == f"{len(month.vendors)} vendeurs affichés" and
              [text for text, _ in state["buttons"]] == month.counts() and
              pressed(state) == [f"Tous ({len(month.vendors)})"] and state["chips"] == [],
              f"vendors: {state}")
        check(len(vendor_rows(s)) == min(50, len(month.vendors)), "vendors: not a page of rows")
    elif label == "Chefs de marché":
        heads = s.find_all_xpath("//main//button[@aria-expanded]")
        leaders = doc["market_leaders"]
        check(f"{len(leaders)} responsables" in lines and len(heads) == len(leaders),
              f"leaders: {len(heads)} cards")
        page.click(s, "//main//button[@aria-expanded='false']")  # its markets, for the grid
        wait_for(lambda: s.find_all_xpath("//main//button[.//div[@data-period]]"), 10,
                 "the leader's markets")
    elif label == "Produits":
        cards = s.find_all_xpath("//main//span[normalize-space()='Moy./vendeur']")
        check(f"{len(doc['products'])} produits" in lines and
              len(cards) == len(doc["products"]), f"products: {len(cards)} cards")
    elif label == "Analytics":
        for text in ("Ventes ce mois", "Distribution des scores",
                     "Top 10 Vendeurs (Score Combiné)", "Performance Produits",
                     "Top 15 par Quantité Vendue"):
            check(text in lines, f"analytics: no {text!r}")

    for xpath, columns in GRIDS.get(label, []):
        got = grid_columns(s, xpath)
        check(got == columns, f"{label}: {got} columns instead of {columns} for {xpath}")
    # Nothing makes the whole main area scroll sideways (the table scrolls in its box).
    check(s.execute("const m = document.querySelector('main');"
                    "return m.scrollWidth <= m.clientWidth;"),
          f"{label}: the main area is too wide")

    if charts_drawn:
        # Charts draw once they know their width, in the real view only: the
        # bars and slices each chart ends with (the products' charts take the
        # first eleven products).
        rankings = doc["rankings"]
        slices = sum(v > 0 for v in doc["analytics"]["score_distribution"].values())
        top = len(rankings["top_products"])
        products = min(11, len(doc["products"]))
        expected = {"Tableau de bord": [[0, slices], [min(5, top), 0]],
                    "Produits": [[products, 0], [3 * products, 0]],
                    "Analytics": [[0, slices], [min(10, len(rankings["top_vendors_combined"])), 0],
                                  [2 * top, 0]]}.get(label, [])
        try:
            wait_for(lambda: page.drawn_bars(s) == expected, 15, f"{label}: the charts drawn")
        except AssertionError as e:
            raise AssertionError(f"{e}: {page.drawn_bars(s)} instead of {expected}") from None


def test_every_tab_shows_the_month_at_both_window_sizes(ctx, fixture):
    app, month = fixture
    for size in ((1400, 900), (1024, 700)):
        s = fresh_page(app, month, size)
        for label, view in page.TABS:
            open_tab(s, label)
            check(s.find_all_xpath(page.tab_button(label) + "[@aria-current='page']"),
                  f"{label} is not highlighted")
            check_tab_content(s, month, label, charts_drawn=size == (1400, 900))


# For every chart of the main area: the boxes (left, top, right, bottom) of
# its value-axis labels by axis, of its straight category labels (all their
# lines) and of its slanted ones, of its legend, and of the chart's own box;
# for each line of a label that reads right to left (its first letter is of
# such a script), the direction it is laid out in, the text a user's copy of
# it gets (the line selected whole) and the label's whole name; and for each
# such line cut with an ellipsis, the boxes of its ellipsis and of its first
# letter.
CHART_BOXES = r"""
const box = (r) => [r.left, r.top, r.right, r.bottom];
// Where a character is drawn: the engine's glyph extents follow the characters' order, a
// range's box follows the drawing.
const extent = (t, i) => { const r = document.createRange(); r.setStart(t.firstChild, i); r.setEnd(t.firstChild, i + 1);
  return box(r.getBoundingClientRect()); };
const copied = (t) => { const r = document.createRange(); r.selectNodeContents(t);
  const selection = getSelection(); selection.removeAllRanges(); selection.addRange(r);
  const text = selection.toString(); selection.removeAllRanges(); return text; };
const rtl = /^[^\p{L}]*[\p{Script=Hebrew}\p{Script=Arabic}]/u;
return [...document.querySelectorAll('main [data-chart]')].map(chart => {
  const axes = {};
  for (const t of chart.querySelectorAll('[data-tick]')) {
    (axes[t.getAttribute('text-anchor')] ??= []).push([t.textContent, box(t.getBoundingClientRect())]);
  }
  const labels = [], slanted = [], rightToLeft = [], cutRightToLeft = [];
  for (const g of chart.querySelectorAll('[data-label]')) {
    const lines = [...g.querySelectorAll('text')];
    const named = [lines.map(t => t.textContent).join(' '), box(g.getBoundingClientRect())];
    (lines[0].hasAttribute('transform') ? slanted : labels).push(named);
    const name = g.querySelector('title').textContent;
    if (!rtl.test(name)) continue;
    for (const t of lines) {
      rightToLeft.push([t.textContent, getComputedStyle(t).direction, copied(t), name]);
      const end = t.textContent.indexOf('\u2026');
      if (end > 0) cutRightToLeft.push([t.textContent, extent(t, end), extent(t, 0)]);
    }
  }
  const legend = chart.querySelector('[data-legend]');
  return {axes, labels, slanted, rightToLeft, cutRightToLeft,
          legend: legend && box(legend.getBoundingClientRect()), frame: box(chart.getBoundingClientRect())};
});
"""

# The marks that set a direction (U+200E, U+200F, U+061C, U+202A to U+202E, U+2066 to U+2069).
DIRECTION_MARKS = set("\u200e\u200f\u061c\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069")

# The advances, in ems, of an ideograph and of an emoji as the engine draws them.
WIDE_ADVANCES = r"""
const c = document.createElement('canvas').getContext('2d');
c.font = '100px ' + getComputedStyle(document.body).fontFamily;
return ['\u6709', '\u{1f468}\u200d\u{1f469}\u200d\u{1f467}'].map(t => c.measureText(t).width / 100);
"""


# The names cut by the page's style (an ellipsis where the box ends) that
# start with a letter of a right-to-left script, with the direction each is
# laid out in: the ellipsis shows at the end of the line in that direction.
CUT_NAMES_RIGHT_TO_LEFT = r"""
const rtl = /^[^\p{L}]*[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]/u;
return [...document.querySelectorAll('main .truncate')]
  .filter(e => rtl.test(e.textContent))
  .map(e => [e.textContent, getComputedStyle(e).direction]);
"""


def overlapping(named_boxes):
    """The pairs of named boxes that share any area."""
    pairs = []
    for i, (a, (l1, t1, r1, b1)) in enumerate(named_boxes):
        for b, (l2, t2, r2, b2) in named_boxes[i + 1:]:
            if l1 < r2 and l2 < r1 and t1 < b2 and t2 < b1:
                pairs.append((a, b))
    return pairs


def outside(named_boxes, frame):
    """The names of the boxes that leave `frame` (half a pixel allowed)."""
    l, t, r, b = frame
    return [name for name, (l1, t1, r1, b1) in named_boxes
            if l1 < l - 0.5 or t1 < t - 0.5 or r1 > r + 0.5 or b1 > b + 0.5]


def check_chart_boxes(s, show, fewest_labels=2):
    """Opens each charted tab at both window sizes (`show` sets the size and
    loads the page); checks every chart's boxes, and that a value axis shows
    at least `fewest_labels` labels; answers the cut right-to-left lines seen
    and the value labels drawn."""
    expected = {"Tableau de bord": 2, "Produits": 2, "Analytics": 3}
    right_to_left, tick_labels = [], set()
    for size in ((1400, 900), (1024, 700)):
        show(size)
        for label, charts in expected.items():
            open_tab(s, label)
            wait_for(lambda: len(page.drawn_bars(s)) == charts and
                     all(sum(drawn) for drawn in page.drawn_bars(s)), 15, f"{label}: the charts")
            page.wait_still(s, quiet_ms=300)
            for i, chart in enumerate(s.execute(CHART_BOXES)):
                where = f"{size[0]}x{size[1]}, {label}, chart {i + 1}"
                drawn = page.drawn_bars(s)[i]
                check(bool(chart["axes"]) == (drawn[0] > 0), f"{where}: axes {chart['axes']}")
                for anchor, ticks in chart["axes"].items():
                    check(len(ticks) >= fewest_labels, f"{where}: too few labels on the {anchor} axis: {ticks}")
                    check(not overlapping(ticks), f"{where}: {overlapping(ticks)} overlap")
                    # Value labels, the widest too, stay inside the chart's box.
                    out = outside(ticks, chart["frame"])
                    check(not out, f"{where}: value labels {out} run out of the chart's box {chart['frame']}")
                    tick_labels.update(text for text, _ in ticks)
                check(not overlapping(chart["labels"]),
                      f"{where}: {overlapping(chart['labels'])} overlap")
                # Category labels, straight or slanted, stay inside the chart's box.
                out = outside(chart["labels"] + chart["slanted"], chart["frame"])
                check(not out, f"{where}: {out} run out of the chart's box {chart['frame']}")
                if chart["legend"]:
                    check(chart["legend"][3] <= chart["frame"][3] + 0.5,
                          f"{where}: the legend ends at {chart['legend'][3]}, "
                          f"below its box's {chart['frame'][3]}")
                # A line of a name read right to left is laid out right to left; a copy of it holds
                # the name's own characters in their order, with no mark that sets a direction.
                for text, direction, copy, name in chart["rightToLeft"]:
                    marks = sorted(f"U+{ord(c):04X}" for c in set(copy) & DIRECTION_MARKS)
                    check(not marks, f"{where}: the copy of {copy!r} holds {marks}")
                    check(direction == "rtl", f"{where}: {text!r} laid out {direction}")
                    check(copy == text and copy.removesuffix("\u2026") in name,
                          f"{where}: the copy {copy!r} of {text!r} is not part of {name!r} as written")
                # A cut name read right to left ends on the left: its ellipsis there, left of its first letter.
                for text, ellipsis, first in chart["cutRightToLeft"]:
                    check(ellipsis[2] <= first[0] + 0.5,
                          f"{where}: the ellipsis of {text!r} at {ellipsis} is not left of its "
                          f"first letter at {first}")
                right_to_left += [text for text, _, _ in chart["cutRightToLeft"]]
    return right_to_left, tick_labels


def test_chart_labels_and_legends_keep_apart_at_both_window_sizes(ctx, fixture):
    # Measured in the engine, with the page's typeface: no two value labels of
    # an axis overlap, nor two category labels beside horizontal bars; labels
    # stay inside their chart's box, and so does a legend. Then the same with
    # the month's names in many scripts (Chinese, Japanese, Korean, emoji,
    # combining marks, Arabic, Hebrew), drawn with the machine's own fonts.
    app, month = fixture
    check_chart_boxes(app.session, lambda size: fresh_page(app, month, size))

    ctx.server.control(names="world")
    world = Month(ctx.server)
    with driven(ctx.binary, ctx.display) as app:
        s = app.session
        wait_for(lambda: (world.year, world.month) in page.kept_periods(app), 20, "the month kept")
        ideograph, emoji = s.execute(WIDE_ADVANCES)
        check(ideograph >= 0.95 and emoji >= 1.1,
              f"an ideograph draws {ideograph:.2f} em and an emoji {emoji:.2f} em: without a CJK "
              "and an emoji font (fonts-wqy-zenhei, fonts-noto-color-emoji) the engine draws "
              "narrow boxes, and this check would not see labels that run out")
        right_to_left, _ = check_chart_boxes(s, lambda size: fresh_page(app, world, size))
        # A name read right to left that the page's style cuts is laid out right to
        # left, so that its ellipsis ends it as read, not beside its first word.
        cut = []
        for label in ("Tableau de bord", "Marchés", "Chefs de marché"):
            open_tab(s, label)
            page.wait_still(s, quiet_ms=300)
            cut += s.execute(CUT_NAMES_RIGHT_TO_LEFT)
        check(cut, "no name read right to left in the tabs' cards")
        wrong = [name for name, direction in cut if direction != "rtl"]
        check(not wrong, f"names read right to left laid out left to right: {wrong}")
    check(right_to_left, "no cut name read right to left was drawn")


def test_value_labels_stay_inside_their_charts_at_any_magnitude(ctx, fixture):
    # Products' quantities near a trillion, every other one negative (returns),
    # under the names in many scripts: every value label, the widest of every
    # axis too, lies inside its chart's box at both window sizes, as measured
    # in the engine. A narrow chart's axis of trillions has room for its far
    # label alone.
    ctx.server.control(names="world", productQuantities=[2e8, -2e8])
    large = Month(ctx.server)
    quantities = [p["global_stats"]["total_quantity_sold"] for p in large.doc["products"]]
    check(max(quantities) > 5e11 and min(quantities) < -5e11, f"the sample's quantities {quantities}")
    with driven(ctx.binary, ctx.display) as app:
        s = app.session
        wait_for(lambda: (large.year, large.month) in page.kept_periods(app), 20, "the month kept")
        _, tick_labels = check_chart_boxes(s, lambda size: fresh_page(app, large, size), fewest_labels=1)
    for text in ("1000000000000", "-1000000000000"):
        check(text in tick_labels, f"no value label {text}: {sorted(tick_labels)}")


def test_the_scroll_bar_keeps_its_length_as_cards_first_show(ctx, fixture):
    # Cards out of sight are not laid out; they stand in at the height of the
    # cards shown, so the main area's scroll height stays as the user scrolls.
    ctx.server.control(markets=60)
    month = Month(ctx.server)
    with driven(ctx.binary, ctx.display) as app:
        s = app.session
        page.wait_report(s, month.year, month.month, offline=False)
        for size in ((1400, 900), (1024, 700)):
            s.set_window_rect(*size)
            wait_for(lambda: s.execute("return [innerWidth, innerHeight];") == list(size), 10,
                     f"a window of {size}")
            for label in ("Marchés", "Produits"):
                page.reload(s, month.year, month.month)
                open_tab(s, label)
                page.wait_still(s, quiet_ms=300)
                heights = [s.execute("return document.querySelector('main').scrollHeight;")]
                while s.execute("const m = document.querySelector('main');"
                                "if (m.scrollTop + m.clientHeight >= m.scrollHeight - 1) return false;"
                                "m.scrollTop += m.clientHeight; return true;"):
                    page.wait_still(s, quiet_ms=100)
                    heights.append(s.execute("return document.querySelector('main').scrollHeight;"))
                check(len(set(heights)) == 1,
                      f"{size[0]}x{size[1]}, {label}: the scroll height went {heights}")


def check_market_vendors(s, month, market):
    """The vendors tab shows every vendor of `market`, whatever the filter was."""
    count = sum(name == market for name, _ in month.vendors)
    state = wait_vendors(s, f"the vendors of {market}",
                         lambda st: st["chips"] == [f"📍 {market}"])
    check([text for text, _ in state["buttons"]] == month.counts(market) and
          pressed(state) == [f"Tous ({count})"] and state["search"] == "" and
          state["count"] == f"{count} vendeurs affichés", f"{market}: {state}")
    rows = vendor_rows(s)
    check(len(rows) == min(50, count) and {r["market"] for r in rows} == {market},
          f"{market}: rows of {sorted({r['market'] for r in rows})}")


def test_sans_note_opens_the_vendors_without_a_note_of_every_market(ctx, fixture):
    app, month = fixture
    s = fresh_page(app, month)
    # A market chosen before is dropped by the shortcut.
    market = month.markets[1]["market_name"]
    open_tab(s, "Marchés")
    page.click(s, card_of("markets", market))
    wait_vendors(s, "a market chosen", lambda st: st["chips"] == [f"📍 {market}"])

    open_tab(s, "Tableau de bord")
    page.click(s, KPI.format("Sans Note"))
    no_note = sum(v.get("status") == "no_note" for _, v in month.vendors)
    check(no_note > 0, "the sample has no vendor without a note")
    state = wait_vendors(s, "the vendors without a note",
                         lambda st: st["chips"] == ["○ Sans note"])
    check(page.shown_view(s) == "VendorsView" and
          [text for text, _ in state["buttons"]] == month.counts() and
          pressed(state) == [f"Sans note ({no_note})"] and
          state["count"] == f"{no_note} vendeurs affichés" and state["search"] == "",
          f"after Sans Note: {state}")
    rows = vendor_rows(s)
    check(len(rows) == no_note and all(r["status"] == "no_note" for r in rows),
          f"rows {rows}")
    check(s.find_all_xpath(page.tab_button("Vendeurs") + "[@aria-current='page']"),
          "the vendors tab is not highlighted")


def test_a_market_card_opens_its_vendors_with_every_status_and_no_search(ctx, fixture):
    app, month = fixture
    s = fresh_page(app, month)
    # A filter and a typed search, both dropped by the market cards.
    open_tab(s, "Vendeurs")
    page.click(s, STATUS_BUTTON.format("Incomplets"))
    s.send_keys(s.find_css("main [data-view=VendorsView] input"), "a")
    wait_vendors(s, "the filter and the search",
                 lambda st: st["chips"] == ["⚠ Incomplets", '🔍 "a"'])

    market = month.markets[2]["market_name"]
    open_tab(s, "Marchés")
    page.click(s, card_of("markets", market))
    check_market_vendors(s, month, market)

    # The dashboard's best market by completion rate does the same.
    page.click(s, STATUS_BUTTON.format("Complets"))
    best = max((m for m in month.markets if m["statistics"]["managed_vendors_count"] > 0),
               key=lambda m: m["statistics"]["completion_rate"])["market_name"]  # first of ties
    open_tab(s, "Tableau de bord")
    page.click(s, "//main//section[.//h3[normalize-space()='Top Marchés']]"
                  "//button[contains(., ' vendeurs')]")
    check_market_vendors(s, month, best)


def test_a_leader_market_opens_that_market_s_vendors(ctx, fixture):
    app, month = fixture
    s = fresh_page(app, month)
    page.click(s, KPI.format("Complets"))
    wait_vendors(s, "the complete vendors", lambda st: st["chips"] == ["✓ Complets"])

    leader = month.doc["market_leaders"][1]  # found by name: the tab sorts the leaders
    market = leader["markets"][1]["market_name"]
    open_tab(s, "Chefs de marché")
    head = f"//main//button[@aria-expanded][.//p[normalize-space()={xpath_text(leader['name'])}]]"
    page.click(s, head)
    wait_for(lambda: s.find_all_xpath(head + "[@aria-expanded='true']"), 10, "the card open")
    page.click(s, card_of("leaders", market))
    check_market_vendors(s, month, market)


def rows_of(vendors, key):
    """The table's rows (name, market, score) of vendors sorted as the tab sorts them."""
    ordered = sorted(vendors, key=lambda mv: -mv[1]["scores"][key])  # stable
    return [(v["name"], m, f"{v['scores']['combined_score']:.1f}") for m, v in ordered]


def test_paging_forward_and_back_through_a_large_month(ctx, fixture):
    ctx.server.control(**LARGE)
    month = Month(ctx.server)
    total = len(month.vendors)
    pages = -(-total // 50)
    check(pages >= 4 and total % 50, f"{total} vendors do not end on a short fourth page")
    by_score = rows_of(month.vendors, "combined_score")
    by_sales = rows_of(month.vendors, "total_quantity_sold")
    with driven(ctx.binary, ctx.display) as app:
        s = app.session
        page.wait_report(s, month.year, month.month, offline=False)
        open_tab(s, "Vendeurs")

        def expect(number, rows, enabled):
            first, last = (number - 1) * 50 + 1, min(number * 50, total)
            bar = {"range": f"{first} - {last} sur {total}", "page": f"Page {number} / {pages}",
                   "enabled": enabled}
            try:
                wait_for(lambda: page.paging_bar(s) == bar, 10, f"page {number}")
            except AssertionError as e:
                raise AssertionError(f"{e}: the bar reads {page.paging_bar(s)}") from None
            shown = [(r["name"], r["market"], r["score"]) for r in vendor_rows(s)]
            check(shown == rows[first - 1:last], f"page {number}: other rows")

        every = ["««", "Précédent", "Suivant", "»»"]
        expect(1, by_score, ["Suivant", "»»"])
        page.click(s, button("Suivant"))
        expect(2, by_score, every)
        page.click(s, button("»»"))
        expect(pages, by_score, ["««", "Précédent"])
        page.click(s, button("Précédent"))
        expect(pages - 1, by_score, every)
        # Another sort keeps the page; the first page then holds the new order's first rows.
        page.choose_option(s, "Trier par ventes")
        expect(pages - 1, by_sales, every)
        page.click(s, button("««"))
        expect(1, by_sales, ["Suivant", "»»"])

        # A status filter starts again at its own first page.
        page.click(s, button("Suivant"))
        expect(2, by_sales, every)
        complete = [mv for mv in month.vendors if mv[1].get("status") == "complete"]
        page.click(s, STATUS_BUTTON.format("Complets"))
        wait_vendors(s, "the complete vendors",
                     lambda st: st["count"] == f"{len(complete)} vendeurs affichés")
        shown = [(r["name"], r["market"], r["score"]) for r in vendor_rows(s)]
        check(shown == rows_of(complete, "total_quantity_sold")[:50],
              "the filter did not start on its first page")
