"""Pictures of the window with a report, under a private Xvfb.

    python3 tests/e2e/screenshot.py BUILD_DIR OUT.png
    python3 tests/e2e/screenshot.py BUILD_DIR --tabs DIR [--markets N] [--vendors N] [--names world]
                                    [--product-quantities F,F]
    python3 tests/e2e/screenshot.py BUILD_DIR --settings DIR

A fresh profile and the stand-in report server at the build's built-in
address: the first start downloads the previous month. The first form takes
the window (1400x900) once the header shows the month. With --tabs, one
picture of each report tab at 1400x900 and at the smallest window, 1024x700,
as DIR/<view>-<width>x<height>.png; a long tab also a window height further
down (-2.png) and at its end (-end.png). The leaders tab has its first card
open. Each picture is taken once the page has stopped changing. With
--names world the month's names are in many scripts (Chinese, Japanese,
Korean, emoji, combining marks, Arabic, Hebrew: the stand-in server's world
names); --product-quantities scales the products' quantities by the factors
in turn (2e8,-6e7: near a trillion, with returns).

With --settings, the settings tab at both sizes with each section open, as
DIR/settings-<section>-<width>x<height>.png, over 14 kept months of two years;
the import section in its three phases (a package of six months chosen in
the file chooser, then its result).
"""

import argparse
import os
import sys

import harness
import page

SIZES = [(1400, 900), (1024, 700)]

# Scroll the main area down by most of its height, or to its end; false at its end.
SCROLL_ON = """
const main = document.querySelector('main');
if (main.scrollTop + main.clientHeight >= main.scrollHeight - 1) return false;
main.scrollTop += main.clientHeight - 80;
return true;
"""
SCROLL_END = SCROLL_ON.replace("main.scrollTop += main.clientHeight - 80;",
                               "main.scrollTop = main.scrollHeight;")


def settings_pictures(app, server, out_dir):
    import test_settings as ts  # the settings tab's helpers
    os.makedirs(out_dir, exist_ok=True)
    s = app.session
    ts.keep(app, server, [(2025, m) for m in range(1, 13)] + [(2026, 1), (2026, 2)])
    package = os.path.join(app.home.root, "rapports 2025.qvp")
    ts.write_package(package, [(2025, m, f"{m}.json", server.report_text(2025, m), "", 8)
                               for m in range(7, 13)])

    def shoot(name, width, height):
        page.wait_still(s, quiet_ms=300)
        out = os.path.join(out_dir, f"settings-{name}-{width}x{height}.png")
        with open(out, "wb") as f:
            f.write(s.screenshot())
        print(f"wrote {out}")

    for width, height in SIZES:
        s.set_window_rect(width, height)
        harness.wait_for(lambda: s.execute("return [innerWidth, innerHeight];") ==
                         [width, height], 10, f"a window of {width}x{height}")
        page.open_tab(s, "Tableau de bord")
        ts.open_settings(app)
        for id_ in ("api", "updates", "data", "import", "appearance"):
            ts.open_section(s, id_)
            if id_ == "updates":
                page.click(s, ts.button("updates", "Vérifier maintenant"))
                harness.wait_for(lambda: s.find_all_xpath("//*[@data-testid='update-result']"),
                                 20, "the check's result")
            s.execute("document.querySelector(`[data-section=${arguments[0]}]`)"
                      ".scrollIntoView({block: 'start'}); return null;", id_)
            shoot(id_, width, height)
            if id_ == "data":
                page.click(s, ts.button("data", "Supprimer toutes les données locales"))
                s.execute("document.querySelector('main').scrollTop = 1e9; return null;")
                shoot("data-confirm", width, height)
                page.click(s, ts.button("data", "Annuler"))
            if id_ == "import":
                ts.browse(app, package)
                harness.wait_for(lambda: s.find_all_xpath("//*[@data-testid='manifest-box']"),
                                 20, "the manifest")
                page.click(s, f"{ts.section('import')}//button[@data-month='8']")
                shoot("import-manifest", width, height)
                page.click(s, ts.button("import", "Importer 5 rapport(s)"))
                harness.wait_for(lambda: s.find_all_xpath("//*[@data-testid='import-result']"),
                                 20, "the result")
                shoot("import-result", width, height)
                page.click(s, ts.button("import", "← Importer un autre package"))


def main():
    parser = argparse.ArgumentParser(description="Pictures of the window with a report.")
    parser.add_argument("build_dir")
    parser.add_argument("out", nargs="?", help="the picture of the window as it starts")
    parser.add_argument("--tabs", metavar="DIR", help="one picture per tab and window size")
    parser.add_argument("--settings", metavar="DIR", help="the settings tab, each section open")
    parser.add_argument("--markets", type=int, help="markets in the sample month")
    parser.add_argument("--vendors", type=int, help="vendors per market in the sample month")
    parser.add_argument("--names", choices=("french", "world"),
                        help="the sample month's names: French (the default) or in many scripts")
    parser.add_argument("--product-quantities", metavar="F,F",
                        type=lambda text: [float(f) for f in text.split(",")],
                        help="factors of the products' quantities sold, in turn")
    args = parser.parse_args()
    if sum(x is not None for x in (args.out, args.tabs, args.settings)) != 1:
        parser.error("give one of OUT.png, --tabs DIR and --settings DIR")
    build = os.path.abspath(args.build_dir)
    server = harness.ReportServer(harness.built_in_server_url(build))
    xserver = app = None
    try:
        server.start()
        size = {k: v for k, v in (("markets", args.markets), ("vendors", args.vendors),
                                  ("names", args.names),
                                  ("productQuantities", args.product_quantities)) if v}
        if size:
            server.control(**size)
        xserver = harness.XServer()
        app = harness.start_driven(f"{build}/quorvel-pro", xserver.display)
        s = app.session
        year, month = page.previous_period()
        page.wait_report(s, year, month, offline=False)
        if args.out:
            page.wait_still(s)
            with open(args.out, "wb") as f:
                f.write(s.screenshot())
            print(f"wrote {args.out}")
            return 0
        if args.settings:
            settings_pictures(app, server, args.settings)
            return 0
        os.makedirs(args.tabs, exist_ok=True)
        for width, height in SIZES:
            s.set_window_rect(width, height)
            harness.wait_for(lambda: s.execute("return [innerWidth, innerHeight];") ==
                             [width, height], 10, f"a window of {width}x{height}")
            for label, view in page.TABS:
                page.open_tab(s, label)
                s.execute("document.querySelector('main').scrollTop = 0; return null;")
                if view == "MarketLeadersView":  # the first card open, to show its markets
                    page.click(s, "//main//button[@aria-expanded='false']")
                page.wait_still(s)
                # Then the main area a window height further down, and at its end.
                for suffix, scroll in (("", None), ("-2", SCROLL_ON), ("-end", SCROLL_END)):
                    if scroll:
                        if not s.execute(scroll):
                            break
                        page.wait_still(s, quiet_ms=300)
                    out = os.path.join(args.tabs, f"{view}-{width}x{height}{suffix}.png")
                    with open(out, "wb") as f:
                        f.write(s.screenshot())
                    print(f"wrote {out}")
    finally:
        if app:
            harness.finish(app)
        if xserver:
            xserver.stop()
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
