"""Pictures of the window with a report, under a private Xvfb.

    python3 tests/e2e/screenshot.py BUILD_DIR OUT.png
    python3 tests/e2e/screenshot.py BUILD_DIR --tabs DIR [--markets N] [--vendors N]

A fresh profile and the stand-in report server at the build's built-in
address: the first start downloads the previous month. The first form takes
the window (1400x900) once the header shows the month. With --tabs, one
picture of each report tab at 1400x900 and at the smallest window, 1024x700,
as DIR/<view>-<width>x<height>.png; a long tab also a window height further
down (-2.png) and at its end (-end.png). The leaders tab has its first card
open. Each picture is taken once the page has stopped changing
(charts animate).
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


def main():
    parser = argparse.ArgumentParser(description="Pictures of the window with a report.")
    parser.add_argument("build_dir")
    parser.add_argument("out", nargs="?", help="the picture of the window as it starts")
    parser.add_argument("--tabs", metavar="DIR", help="one picture per tab and window size")
    parser.add_argument("--markets", type=int, help="markets in the sample month")
    parser.add_argument("--vendors", type=int, help="vendors per market in the sample month")
    args = parser.parse_args()
    if (args.out is None) == (args.tabs is None):
        parser.error("give either OUT.png or --tabs DIR")
    build = os.path.abspath(args.build_dir)
    server = harness.ReportServer(harness.built_in_server_url(build))
    xserver = app = None
    try:
        server.start()
        size = {k: v for k, v in (("markets", args.markets), ("vendors", args.vendors)) if v}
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
