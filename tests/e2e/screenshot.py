"""Takes a picture of the window (1400x900) with a report, under a private Xvfb.

    python3 tests/e2e/screenshot.py BUILD_DIR OUT.png

A fresh profile and the stand-in report server at the build's built-in
address: the first start downloads the previous month; the picture is taken
once the header shows it and the page has stopped changing (charts animate).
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
        # The picture once the page is still: charts animate in by changing
        # their DOM after a pause, so wait for two seconds without a change.
        s.execute_async(
            "const done = arguments[0]; let timer;"
            "const settle = () => { clearTimeout(timer); timer = setTimeout(() => {"
            "  observer.disconnect();"
            "  requestAnimationFrame(() => requestAnimationFrame(() => done(null))); }, 2000); };"
            "const observer = new MutationObserver(settle);"
            "observer.observe(document.body, {subtree: true, childList: true, attributes: true,"
            "                                 characterData: true});"
            "settle();")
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
