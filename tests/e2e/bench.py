"""Benchmarks (not tests): the real program and its built page.

    python3 tests/e2e/bench.py BUILD_DIR [--only bridge|report|size|tabs|settings|memory]
                               [--markets N] [--vendors N]

bridge: through WebDriver, 1,000 sequential get_storage_info round trips
beside 1,000 bare evaluate-script round trips; get_local_report of a 10 MiB
report beside reading its file and beside a bare round trip; the time from
start to the ready line and to the page's first paint.

report: the time from the compatibility gate's pass to the header showing a
kept month, for the stand-in server's sample of N markets x N vendors
(default 50 x 400), after a page reload and after a restart of the program,
the check held by the server and its answer not kept (the month's read
starts at the pass, as no command runs before it);
and the cold start: from the program's start to the header showing the kept
month, with the check's answer kept (as on every start within a day), with
the moments in between that the page marks on its own clock.

tabs: with the sample of N markets x N vendors, the time from a click on each
tab to its view painted, and in the vendors tab (all markets) from a click on
a status button, a typed or erased search letter and a change of the sort
list to the next paint; with a click on a title, which changes nothing. Each
time runs on the page's own clock, from the action's first event to the
second animation frame after the DOM shows its outcome; the time to the DOM
and to the first frame are shown beside it, and for the chart tabs the time
until every chart has drawn something. Beside each, the engine's floor: the
same DOM, as the page made it, switched in without React by the same event in
the same engine and timed the same way (a tab's view parsed and put in place
of the old one; a filter's changes applied to the rows as attributes, texts
and nodes).

settings: with 240 kept months (20 years), from a click on the settings tab
to the tab painted with its summary of the 240 months, from a click on the
open local-data header to its 240 rows painted, and from "Confirmer" of the
deletion of every month to the emptied list painted; the months are kept
again between runs.

size: the Brotli-compressed size of the built page (BUILD_DIR/page/dist), JS and CSS,
fonts apart.

memory: the web process's memory (/proc/PID/smaps_rollup, and smaps summed by
kind of mapping) with no month, with the sample month shown, and after
visiting every tab.
"""

import argparse
import glob
import json
import os
import statistics
import subprocess
import time

import harness
import page

ROUND_TRIPS = 1000


def timed(fn, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return times


def report_of(size):
    """A report-like JSON text of about `size` bytes."""
    vendors = [{"id": i, "nom": f"Vendeur \"{i}\" d'Abobo", "note": i % 7 * 1.5,
                "periodes": {"1-10": i % 3, "11-20": i % 5, "21-fin": i % 2}}
               for i in range(200)]
    markets, text = [], ""
    while len(text) < size:
        markets.append({"nom": f"Marché {len(markets)}", "vendors": vendors})
        text = json.dumps({"_version": "2.0.0", "meta": {"generated_at": "2025-04-01"},
                           "markets": markets}, ensure_ascii=False)
    return text


def bench_bridge(binary, xserver):
    home = harness.Home()
    try:
        start_wall = time.time()
        app = harness.App(binary, xserver.display, home, driven=True)
        app.attach()
        ready = app.out.time_of(harness.READY_LINE) - app.started_at
        # WebKitGTK has no paint timing: the first frame after the page's
        # scripts ran (the load event's end) stands for the first render.
        paint = app.session.execute(
            "const n = performance.getEntriesByType('navigation')[0];"
            "return n && n.loadEventEnd ? performance.timeOrigin + n.loadEventEnd : null;")
        first_paint = (paint / 1000 - start_wall) if paint else None
        s = app.session

        bare = timed(lambda: s.execute("return 1;"), ROUND_TRIPS)
        bare_async = timed(lambda: s.execute_async("arguments[0](1);"), ROUND_TRIPS)
        invoke = timed(lambda: s.execute_async(
            "const done = arguments[0];"
            "window.quorvel.invoke('get_storage_info').then(done, done);"), ROUND_TRIPS)
        in_page = s.execute_async(
            "const done = arguments[0]; const t0 = performance.now();"
            f"(async () => {{ for (let i = 0; i < {ROUND_TRIPS}; i++)"
            "  await window.quorvel.invoke('get_storage_info');"
            "  done(performance.now() - t0); })();")

        text = report_of(10 * 1024 * 1024)
        status, _ = app.invoke("save_report_locally", {"year": 2025, "month": 3, "data": text})
        assert status == "ok"
        path = os.path.join(home.data, "quorvel-pro", "reports", "2025_03.json")

        def read_file():
            with open(path, "rb") as f:
                f.read()
        file_read = timed(read_file, 20)
        big = timed(lambda: s.execute_async(
            "const done = arguments[0];"
            "window.quorvel.invoke('get_local_report', {year: 2025, month: 3})"
            "  .then(r => done(r.data.length), done);"), 20)
        big_in_page = s.execute_async(
            "const done = arguments[0]; const times = [];"
            "(async () => { for (let i = 0; i < 20; i++) { const t0 = performance.now();"
            "  const r = await window.quorvel.invoke('get_local_report', {year: 2025, month: 3});"
            "  if (r.data.length < 1e6) throw 0; times.push(performance.now() - t0); }"
            "  times.sort((a, b) => a - b); done(times[10]); })();")
        app.close_window()
        app.wait_exit()
    finally:
        app.stop()
        home.remove()

    ms = lambda xs: statistics.median(xs) * 1000
    print(f"start to ready line:        {ready * 1000:8.1f} ms")
    print(f"start to page loaded:       {first_paint * 1000:8.1f} ms" if first_paint
          else "start to page loaded:       (no navigation timing)")
    print(f"bare execute round trip:    {ms(bare):8.3f} ms median "
          f"({sum(bare):.2f} s for {ROUND_TRIPS})")
    print(f"bare execute/async trip:    {ms(bare_async):8.3f} ms median "
          f"({sum(bare_async):.2f} s for {ROUND_TRIPS})")
    print(f"get_storage_info trip:      {ms(invoke):8.3f} ms median "
          f"({sum(invoke):.2f} s for {ROUND_TRIPS}); "
          f"{sum(invoke) / sum(bare_async):.2f}x the bare async trip, "
          f"{sum(invoke) / sum(bare):.2f}x the bare sync trip")
    print(f"  inside the page alone:    {in_page / ROUND_TRIPS:8.3f} ms per call "
          f"({in_page / 1000:.2f} s for {ROUND_TRIPS})")
    print(f"10 MiB report ({len(text)} bytes):")
    print(f"  read the file:            {ms(file_read):8.2f} ms median")
    print(f"  get_local_report trip:    {ms(big):8.2f} ms median (WebDriver, answer in page)")
    print(f"  inside the page alone:    {big_in_page:8.2f} ms median")
    print(f"  ratio trip / file read:   {ms(big) / ms(file_read):8.1f}x; "
          f"trip / bare trip: {ms(big) / ms(bare_async):.1f}x")



# Resolves with [gate passed, header shows the kept month, next frame], in
# ms on the page's clock, watching the DOM from the checking screen on.
WATCH_SCRIPT = """
const [title, done] = arguments;
if (document.querySelector('aside')) { done(null); return; }
let passed = null;
const header = () => document.querySelector('[data-testid=header-status]');
const observer = new MutationObserver(() => {
  const now = performance.now();
  if (passed === null && document.querySelector('aside')) passed = now;
  const h = header();
  if (passed !== null && h && h.innerText.includes(title) && h.innerText.includes('Hors ligne')) {
    observer.disconnect();
    requestAnimationFrame(() => done([passed, now, performance.now()]));
  }
});
observer.observe(document.body, {childList: true, subtree: true, characterData: true});
"""


def watch_gate_to_header(s, title):
    """Times one pass of the gate (held by the server's delay) to the kept month shown."""
    times = s.execute_async(WATCH_SCRIPT, title)
    harness.check(times is not None, "the gate had passed before the watch began: "
                                     "raise the server's delay")
    passed, shown, frame = times
    return shown - passed, frame - passed


def forget_compatibility(app):
    """Removes the gate's 24 h answer, so that the next pass asks the server."""
    app.session.execute("localStorage.removeItem('quorvel_compatibility'); return null;")


def bench_report(binary, xserver, server, markets, vendors, reloads=7, restarts=3):
    year, month = page.previous_period()
    title = page.title(year, month)
    server.control(markets=markets, vendors=vendors)
    size = len(server.report_text(year, month).encode())
    home = harness.Home()
    reload_times, restart_times = [], []
    try:
        # The first start downloads the month and keeps it.
        app = harness.App(binary, xserver.display, home, driven=True)
        try:
            app.attach()
            harness.wait_for(lambda: (year, month) in page.kept_periods(app), 120,
                             "the month kept")
            # Hold the gate on its checking screen long enough to start watching.
            server.control(delayMs=1500, delayEndpoints=["compatibility"])
            for _ in range(reloads):
                forget_compatibility(app)
                app.session.navigate("quorvel://localhost/index.html")
                reload_times.append(watch_gate_to_header(app.session, title))
            forget_compatibility(app)  # the next start asks the server again
            app.close_window()
            app.wait_exit(30)
        finally:
            app.stop()

        # A new process each time; the gate waits long enough for WebDriver to attach.
        server.control(delayMs=5000)
        for _ in range(restarts):
            app = harness.App(binary, xserver.display, home, driven=True)
            try:
                app.attach()
                restart_times.append(watch_gate_to_header(app.session, title))
                forget_compatibility(app)
                app.close_window()
                app.wait_exit(30)
            finally:
                app.stop()
    finally:
        home.remove()

    def line(name, times):
        shown = [t[0] for t in times]
        frame = [t[1] for t in times]
        return (f"  {name:<22}{statistics.median(shown):8.1f} ms median to the header "
                f"(min {min(shown):.1f}, max {max(shown):.1f}); "
                f"{statistics.median(frame):.1f} ms to the next frame ({len(times)} runs)")
    print(f"gate passed to the kept month shown, {markets} markets x {vendors} vendors "
          f"({size:,} bytes):")
    print(line("after a reload:", reload_times))
    print(line("after a restart:", restart_times))
    bench_cold_start(binary, xserver, server, markets, vendors)


START_MARKS = ["script", "gate-passed", "read-start", "read-answered", "report-parsed",
               "report-shown"]


def bench_cold_start(binary, xserver, server, markets, vendors, restarts=10):
    """Process start to the kept month in the header, the check's answer kept."""
    year, month = page.previous_period()
    server.reset()
    server.control(markets=markets, vendors=vendors)
    home = harness.Home()
    runs = []
    try:
        with harness.driven(binary, xserver.display, home) as app:
            page.wait_report(app.session, year, month, offline=False)
            harness.wait_for(lambda: (year, month) in page.kept_periods(app), 120,
                             "the month kept")
            app.close_window()
            app.wait_exit(30)
        for _ in range(restarts):
            started = time.time()
            app = harness.App(binary, xserver.display, home, driven=True)
            try:
                app.attach()
                has_marks = app.session.execute(
                    "return performance.getEntriesByName('quorvel:script').length > 0;")
                if not has_marks:
                    print("cold start: this build's page marks no moments of its start")
                    return
                marks = harness.wait_for(lambda: app.session.execute(
                    "const m = {}; for (const e of performance.getEntriesByType('mark'))"
                    "  if (e.name.startsWith('quorvel:')) m[e.name.slice(8)] = e.startTime;"
                    "return m['report-shown'] === undefined ? null :"
                    "  [performance.timeOrigin, m];"), 60, "the kept month shown")
                origin, moments = marks
                ready = app.out.time_of(harness.READY_LINE) - app.started_at
                since_start = lambda t: origin + t - started * 1000
                row = {"ready line": ready * 1000, "page's navigation": since_start(0)}
                row.update({name: since_start(moments[name]) for name in START_MARKS
                            if name in moments})
                runs.append(row)
                app.close_window()
                app.wait_exit(30)
            finally:
                app.stop()
    finally:
        home.remove()
    print(f"cold start with the month kept and the check's answer kept, ms from the "
          f"process start, median (range) of {restarts} runs:")
    for name in ["ready line", "page's navigation"] + START_MARKS:
        values = [r[name] for r in runs if name in r]
        if values:
            print(f"  {name:<22}{statistics.median(values):8.0f} ({min(values):.0f}-"
                  f"{max(values):.0f})")


# Times one user action in the page, on the page's own clock. Installed
# before the action; from the action's first event (a pointer or key event,
# or the input event of a drop-down list) it waits until `ready` holds (the
# DOM shows the outcome, checked on every change), then for two animation
# frames: the second begins once the frame that shows the outcome is painted.
# With `drawn`, it also waits until that holds (charts draw later). Resolves
# window.__measure with [to the DOM, to the next frame, to the paint after
# it, to drawn or null], in ms.
MEASURE_SCRIPT = """
const [readySource, drawnSource] = arguments;
const ready = new Function(readySource), drawn = drawnSource && new Function(drawnSource);
const events = ['pointerdown', 'mousedown', 'keydown', 'input', 'change', 'click'];
window.__measure = new Promise((resolve, reject) => {
  let t0 = null, shown = null, painted = null, drawnAt = drawn ? null : -1;
  const settle = () => {
    if (painted === null || drawnAt === null) return;
    observer.disconnect();
    clearTimeout(limit);
    resolve([...painted, drawnAt < 0 ? null : drawnAt]);
  };
  const look = () => {
    if (t0 === null) return;
    const now = performance.now() - t0;
    if (drawnAt === null && drawn()) drawnAt = now;
    if (shown === null && ready()) {
      shown = now;
      events.forEach(e => window.removeEventListener(e, begin, true));
      requestAnimationFrame(() => {
        const frame = performance.now() - t0;
        requestAnimationFrame(() => { painted = [shown, frame, performance.now() - t0]; settle(); });
      });
    }
    settle();
  };
  const begin = () => { if (t0 === null) { t0 = performance.now(); look(); } };
  events.forEach(e => window.addEventListener(e, begin, true));
  const observer = new MutationObserver(look);
  observer.observe(document.body, {subtree: true, childList: true, attributes: true,
                                   characterData: true});
  const limit = setTimeout(() => { observer.disconnect();
                                   reject(new Error('no outcome within 20 s')); }, 20000);
});
return null;
"""

AWAIT_MEASURE = ("const done = arguments[0];"
                 "window.__measure.then(done, e => done('failed: ' + e.message));")


def measure(s, action, ready, drawn=None):
    """[to the DOM, to the next frame, to the paint after it, to drawn] of one action."""
    s.execute(MEASURE_SCRIPT, ready, drawn)
    action()
    result = s.execute_async(AWAIT_MEASURE)
    harness.check(isinstance(result, list), f"measure: {result}")
    return result


def pressed_is(label):
    return ("const b = [...document.querySelectorAll('main button[aria-pressed=true]')];"
            f"return b.length === 1 && b[0].innerText.trim().startsWith({json.dumps(label)});")


def search_chip_is(text):
    chip = f'🔍 "{text}"'
    return ("const c = document.querySelector('[data-testid=active-filters]');"
            + (f"return !!c && c.innerText.includes({json.dumps(chip)});" if text else
               "return !c || !c.innerText.includes('🔍');"))


FIRST_ROWS = ("[...document.querySelectorAll('main tbody tr')].slice(0, 3)"
              ".map(r => r.innerText).join('|')")

VIEW_SHOWN = "return !!document.querySelector('main [data-view={}]');"
CHARTS_DRAWN = ("const w = [...document.querySelectorAll('main [data-view={}] [data-chart]')];"
                "return w.length > 0 && w.every(c => c.querySelector('[data-bar], [data-slice]'));")
CHART_VIEWS = ("DashboardView", "ProductsView", "AnalyticsView")


# The floor of one step: puts the DOM the page showed before it back in place
# (untimed), and arms a listener that, on the step's event, stops it from
# reaching the page and switches in the DOM the page showed after it. In
# "view" mode the old view is replaced by the new one, parsed from its text
# at the event (as a framework would create it); otherwise the changes
# between the two (attributes, texts, and nodes whose kind differs) are found
# beforehand and applied at the event.
FLOOR_SCRIPT = """
const [[before, values], [after], eventName, mode] = arguments;
const root = document.querySelector('#root');
root.innerHTML = before;
root.querySelectorAll('input, select').forEach((e, i) => { e.value = values[i]; });
const parse = html => { const t = document.createElement('template'); t.innerHTML = html;
                        return t.content; };
const ops = [];
const diffChildren = (a, bc) => {
  const ac = [...a.childNodes];
  if (ac.length !== bc.length) { ops.push(() => a.replaceChildren(...bc)); return; }
  ac.forEach((child, i) => diff(child, bc[i]));
};
const diff = (a, b) => {
  if (a.nodeType !== b.nodeType || a.nodeName !== b.nodeName) { ops.push(() => a.replaceWith(b)); return; }
  if (a.nodeType !== 1) { if (a.nodeValue !== b.nodeValue) ops.push(() => { a.nodeValue = b.nodeValue; }); return; }
  for (const { name, value } of b.attributes)
    if (a.getAttribute(name) !== value) ops.push(() => a.setAttribute(name, value));
  for (const { name } of [...a.attributes])
    if (!b.hasAttribute(name)) ops.push(() => a.removeAttribute(name));
  diffChildren(a, [...b.childNodes]);
};
const next = parse(after);
let apply;
if (mode === 'view') {
  const view = root.querySelector('main [data-view]');
  const viewText = next.querySelector('main [data-view]').outerHTML;
  diff(root.querySelector('nav'), next.querySelector('nav'));  // the sidebar's marks
  apply = () => {
    view.replaceWith(parse(viewText));
    for (const op of ops) op();
  };
} else {
  diffChildren(root, [...next.childNodes]);
  apply = () => { for (const op of ops) op(); };
}
window.addEventListener(eventName, e => { e.stopImmediatePropagation(); apply(); },
                        { capture: true, once: true });
return ops.length;
"""

# The page's DOM as text, with the values of its form fields, which the text
# does not hold.
ROOT_HTML = ("const r = document.querySelector('#root');"
             "return [r.innerHTML, [...r.querySelectorAll('input, select')].map(e => e.value)];")


def bench_tabs(binary, xserver, server, markets, vendors, rounds=10):
    year, month = page.previous_period()
    server.control(markets=markets, vendors=vendors)
    text = server.report_text(year, month)
    doc = json.loads(text)
    count = sum(len(m["vendors"]) for m in doc["markets"])
    results, floors = {}, {}
    # Per step and variant (the typed letter, for one): (root HTML before,
    # after, the event the page acts on, mode, the action, its outcome), kept
    # from the page's first run of it.
    steps = {}

    def note(name, times):
        results.setdefault(name, []).append(times)

    def step(name, action, ready, event, mode="changes", drawn=None, variant=None):
        key = (name, variant)
        before = s.execute(ROOT_HTML) if key not in steps else None
        note(name, measure(s, action, ready, drawn))
        page.wait_still(s, quiet_ms=300, timeout_ms=5000)
        if before is not None:
            steps[key] = (before, s.execute(ROOT_HTML), event, mode, action, ready)

    with harness.driven(binary, xserver.display) as app:
        s = app.session
        page.wait_report(s, year, month, offline=False)
        harness.wait_for(lambda: (year, month) in page.kept_periods(app), 120, "the month kept")
        page.wait_still(s, quiet_ms=500)

        # A click on a title, which changes nothing, to the paint.
        title = s.find_xpath("//header//*[@data-testid='header-status']//p")
        for _ in range(rounds):
            note("nothing (a title)", measure(s, lambda: s.click(title), "return true;"))
            page.wait_still(s, quiet_ms=200)

        # Switching tabs, round and round, from the last; each view waits until still.
        page.open_tab(s, page.TABS[-1][0])
        page.wait_still(s, quiet_ms=300, timeout_ms=5000)
        for _ in range(rounds):
            for label, view in page.TABS:
                drawn = CHARTS_DRAWN.format(view) if view in CHART_VIEWS else None
                xpath = page.tab_button(label)
                step(f"to {label}", lambda x=xpath: s.click(s.find_xpath(x)), VIEW_SHOWN.format(view),
                     "click", "view", drawn)

        page.open_tab(s, "Vendeurs")
        page.wait_still(s, quiet_ms=300)
        statuses = ["Complets", "Incomplets", "Sans note", "Tous"]
        for i in range(rounds * len(statuses)):
            label = statuses[i % len(statuses)]
            xpath = (f"//main//button[@aria-pressed][starts-with(normalize-space(), '{label}')]")
            step(f"status {label}", lambda x=xpath: s.click(s.find_xpath(x)), pressed_is(label),
                 "click")

        field = "main [data-view=VendorsView] input"
        for i in range(rounds):
            letter = "aekmo"[i % 5]
            step("search letter", lambda k=letter: s.send_keys(s.find_css(field), k),
                 search_chip_is(letter), "input", variant=letter)
            step("search erase", lambda: s.send_keys(s.find_css(field), "\ue003"),
                 search_chip_is(""), "input", variant=letter)

        sorts = ["Trier par nom", "Trier par ventes", "Trier par score"]
        for i in range(rounds * len(sorts)):
            option = f"//main//select/option[normalize-space()='{sorts[i % 3]}']"
            before = s.execute(f"return {FIRST_ROWS};")
            step(f"sort {sorts[i % 3]}", lambda x=option: s.click(s.find_xpath(x)),
                 f"return {FIRST_ROWS} !== {json.dumps(before)};", "change")

        # The floors, last: they take the DOM away from the page. A step with
        # variants shares its rounds among them.
        variants = {}
        for name, _ in steps:
            variants[name] = variants.get(name, 0) + 1
        for (name, _), (before, after, event, mode, action, ready) in steps.items():
            for _ in range(max(2, rounds // variants[name])):
                s.execute(FLOOR_SCRIPT, before, after, event, mode)
                page.wait_still(s, quiet_ms=300, timeout_ms=5000)
                try:
                    floors.setdefault(name, []).append(measure(s, action, ready))
                except harness.TestFailure as failure:
                    print(f"floor of {name}: {failure}")
                    break

    def figure(values):
        return f"{statistics.median(values):5.0f} ({min(values):.0f}-{max(values):.0f})"

    def line(name, runs, floor_runs):
        drawn = [r[3] for r in runs if r[3] is not None]
        paint = [r[2] for r in runs]
        floor = [r[2] for r in floor_runs]
        ratio = (f"{statistics.median(paint) / statistics.median(floor):6.2f}x" if floor
                 else f"{'':>7}")
        floor_dom = (f"{statistics.median([r[0] for r in floor_runs]):5.0f}" if floor_runs
                     else "")
        return (f"  {name:<22}{figure(paint):>16}{figure(floor) if floor else '':>16}{ratio:>8}"
                f"{figure([r[0] for r in runs]):>16}{floor_dom:>7}{figure([r[1] for r in runs]):>16}"
                + (f"{figure(drawn):>16}" if drawn else ""))

    print(f"tabs with {markets} markets x {vendors} vendors ({count:,} vendors, "
          f"{len(text.encode()):,} bytes), ms from the first event, median (range) "
          f"of {rounds} or more runs:")
    print(f"  {'':<22}{'next paint':>16}{'floor':>16}{'/floor':>8}{'DOM shows it':>16}"
          f"{'floor':>7}{'next frame':>16}{'charts drawn':>16}")
    for name, runs in results.items():
        print(line(name, runs, floors.get(name, [])))
    searches = results["search letter"] + results["search erase"]
    print(line("search, both", searches,
               floors.get("search letter", []) + floors.get("search erase", [])))


SETTINGS_YEARS = range(2005, 2025)


def bench_settings(binary, xserver, server, rounds=5):
    year, month = page.previous_period()
    text = server.report_text(year, month)
    results = {}
    with harness.driven(binary, xserver.display) as app:
        s = app.session
        page.wait_report(s, year, month, offline=False)
        harness.wait_for(lambda: (year, month) in page.kept_periods(app), 60, "the month kept")
        app.invoke("delete_all_local_reports")

        def keep_all():
            s.execute_async(
                "const [text, years, done] = arguments;"
                "(async () => { for (const year of years) for (let month = 1; month <= 12; month++)"
                "  await window.quorvel.invoke('save_report_locally', {year, month, data: text});"
                "})().then(() => done(null), e => done(String(e)));", text, list(SETTINGS_YEARS))
            harness.check(len(page.kept_periods(app)) == 240, "240 months are not kept")

        summary = ("const h = document.querySelector('[data-section=data] > button');"
                   "return !!h && h.innerText.includes('240 rapport(s)');")
        rows = "return document.querySelectorAll('[data-section=data] li[data-period]').length === 240;"
        emptied = "return !!document.querySelector('[data-testid=no-local-data]');"
        for _ in range(rounds):
            keep_all()
            page.open_tab(s, "Tableau de bord")
            page.wait_still(s, quiet_ms=300, timeout_ms=5000)
            tab = s.find_xpath(page.tab_button("Paramètres"))
            results.setdefault("tab click to summary", []).append(
                measure(s, lambda: s.click(tab), summary))
            page.wait_still(s, quiet_ms=300, timeout_ms=5000)
            header = s.find_css("[data-section=data] > button")
            results.setdefault("open the 240 rows", []).append(
                measure(s, lambda: s.click(header), rows))
            page.wait_still(s, quiet_ms=300, timeout_ms=5000)
            page.click(s, "//main//button[normalize-space()='Supprimer toutes les données locales']")
            confirm = s.find_xpath("//main//button[normalize-space()='Confirmer']")
            results.setdefault("Confirmer to emptied", []).append(
                measure(s, lambda: s.click(confirm), emptied))
            harness.check(page.kept_periods(app) == {}, "the months were not deleted")
            page.wait_still(s, quiet_ms=300, timeout_ms=5000)

    def figure(values):
        return f"{statistics.median(values):6.0f} ({min(values):.0f}-{max(values):.0f})"
    print(f"settings tab with 240 kept months, ms from the first event, median (range) of "
          f"{rounds} runs:")
    print(f"  {'':<24}{'next paint':>16}{'DOM shows it':>16}{'next frame':>16}")
    for name, runs in results.items():
        print(f"  {name:<24}{figure([r[2] for r in runs]):>16}{figure([r[0] for r in runs]):>16}"
              f"{figure([r[1] for r in runs]):>16}")


def web_process(app_pid):
    """The pid of the web process under the program's process."""
    parent_of, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        names[int(entry)] = stat[stat.index("(") + 1:stat.rindex(")")]
        parent_of[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
    for pid, name in names.items():
        ancestor = parent_of.get(pid)
        while ancestor and ancestor != app_pid:
            ancestor = parent_of.get(ancestor)
        if ancestor == app_pid and name.startswith("WebKitWebProces"):
            return pid
    return None


def memory_of(pid):
    """(smaps_rollup's Rss, Pss, Anonymous in MB, {kind of mapping: Rss MB})."""
    rollup = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            key, _, value = line.partition(":")
            if value.strip().endswith("kB"):
                rollup[key] = int(value.split()[0]) / 1024
    kinds = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5 and ":" not in fields[0]:
                path = " ".join(fields[5:])
                if not path:
                    name = "anonymous"
                elif path.startswith("/memfd:"):
                    name = "memfd " + path[len("/memfd:"):].split(" (deleted)")[0]
                elif path.startswith("["):
                    name = path
                elif ".so" in path:
                    name = "libraries"
                else:
                    name = "files " + os.path.basename(path)
            elif fields[0] == "Rss:":
                kinds[name] = kinds.get(name, 0) + int(fields[1]) / 1024
    return rollup.get("Rss", 0), rollup.get("Pss", 0), rollup.get("Anonymous", 0), kinds


def bench_memory(binary, xserver, server, markets, vendors, settle_ms=3000):
    year, month = page.previous_period()
    stages = []

    def sample(app, stage):
        page.wait_still(app.session, quiet_ms=settle_ms, timeout_ms=60000)
        pid = web_process(app.proc.pid)
        harness.check(pid is not None, "no web process")
        stages.append((stage, memory_of(pid)))

    server.control(markets=markets, vendors=vendors, missing=[f"{year}-{month:02d}"])
    with harness.driven(binary, xserver.display) as app:
        harness.wait_for(lambda: page.main_error(app.session), 60, "the missing month's error")
        sample(app, "no month")
    server.control(missing=[])
    with harness.driven(binary, xserver.display) as app:
        s = app.session
        page.wait_report(s, year, month, offline=False)
        harness.wait_for(lambda: (year, month) in page.kept_periods(app), 120, "the month kept")
        sample(app, "the month shown")
        for label, _ in page.TABS:
            page.open_tab(s, label)
            page.wait_still(s, quiet_ms=500, timeout_ms=10000)
        page.open_tab(s, page.TABS[0][0])
        sample(app, "after every tab")

    print(f"web process memory, {markets} markets x {vendors} vendors, MB:")
    print(f"  {'':<20}{'Rss':>8}{'Pss':>8}{'Anon':>8}   largest kinds of mapping (Rss)")
    for stage, (rss, pss, anon, kinds) in stages:
        largest = sorted(kinds.items(), key=lambda kv: -kv[1])[:6]
        print(f"  {stage:<20}{rss:8.1f}{pss:8.1f}{anon:8.1f}   "
              + ", ".join(f"{k} {v:.1f}" for k, v in largest))


def page_size(build_dir):
    """Brotli (quality 11, as the program embeds them) of the page's scripts and styles."""
    dist = os.path.join(build_dir, "page", "dist")
    files = sorted(glob.glob(os.path.join(dist, "**", "*"), recursive=True))
    files = [f for f in files if os.path.isfile(f)]
    sizes = json.loads(subprocess.run(
        ["node", "-e",
         "const fs = require('fs'), zlib = require('zlib');"
         "const q = {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11}};"
         "console.log(JSON.stringify(process.argv.slice(1).map(f => {"
         "  const b = fs.readFileSync(f); return [b.length, zlib.brotliCompressSync(b, q).length];"
         "})));", *files], check=True, capture_output=True, text=True).stdout)
    code = [0, 0]
    print(f"built page ({dist}, as last built), bytes:")
    for f, (raw, compressed) in zip(files, sizes):
        kind = os.path.splitext(f)[1]
        print(f"  {os.path.relpath(f, dist):<48}{raw:>10,}{compressed:>10,} brotli")
        if kind in (".js", ".css"):
            code[0] += raw
            code[1] += compressed
    print(f"  JS + CSS (fonts apart): {code[0]:,} bytes, {code[1]:,} bytes Brotli-compressed")


def main():
    parser = argparse.ArgumentParser(description="Benchmarks of the real program.")
    parser.add_argument("build_dir")
    parser.add_argument("--only", choices=["bridge", "report", "size", "tabs", "settings",
                                           "memory"])
    parser.add_argument("--markets", type=int, default=50)
    parser.add_argument("--vendors", type=int, default=400)
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    binary = os.path.join(build, "quorvel-pro")
    if args.only in (None, "size"):
        page_size(build)
    if args.only == "size":
        return
    server = harness.ReportServer(harness.built_in_server_url(build))
    xserver = None
    try:
        server.start()
        xserver = harness.XServer()
        if args.only in (None, "report"):
            bench_report(binary, xserver, server, args.markets, args.vendors)
        if args.only in (None, "tabs"):
            server.reset()
            bench_tabs(binary, xserver, server, args.markets, args.vendors)
        if args.only in (None, "settings"):
            server.reset()
            bench_settings(binary, xserver, server)
        if args.only in (None, "bridge"):
            server.reset()
            bench_bridge(binary, xserver)
        if args.only in (None, "memory"):
            server.reset()
            bench_memory(binary, xserver, server, args.markets, args.vendors)
    finally:
        if xserver:
            xserver.stop()
        server.close()

if __name__ == "__main__":
    main()
