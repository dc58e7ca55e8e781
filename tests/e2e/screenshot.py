"""Takes a picture of the window (1400x900) with a report, under a private Xvfb.

    python3 tests/e2e/screenshot.py BUILD_DIR OUT.png

A fresh profile and the stand-in report server at the build's built-in
address: the first start downloads the previous month; the picture is taken
once the header shows it.
"""

import os
import sys

import harness
import page


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    build, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    server = harness.ReportServer(harness.built_in_server_url(build))
    xserver = home = app = None
    try:
        server.start()
        xserver = harness.XServer()
        home = harness.Home()
        app = harness.App(f"{build}/quorvel-pro", xserver.display, home, driven=True)
        s = app.attach()
        year, month = page.previous_period()
        page.wait_header(s, page.shown_lines(server.report_text(year, month), year, month,
                                             offline=False))
        # The picture once the page has painted what it shows.
        s.execute_async("const done = arguments[0];"
                        "requestAnimationFrame(() => requestAnimationFrame(() => done(null)));")
        with open(out, "wb") as f:
            f.write(s.screenshot())
        print(f"wrote {out}")
    finally:
        if app:
            app.stop()
        if home:
            home.remove()
        if xserver:
            xserver.stop()
        server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
