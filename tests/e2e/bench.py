"""Benchmark (not a test): the bridge's speed in the real program.

    python3 tests/e2e/bench.py BUILD_DIR

Through WebDriver: 1,000 sequential get_storage_info round trips beside
1,000 bare evaluate-script round trips; get_local_report of a 10 MiB report
beside reading its file and beside a bare round trip; the time from start to
the ready line and to the page's first paint.
"""

import json
import os
import statistics
import sys
import time

import harness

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


def main():
    binary = os.path.join(os.path.abspath(sys.argv[1]), "quorvel-pro")
    xserver = harness.XServer()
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
        xserver.stop()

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


if __name__ == "__main__":
    main()
