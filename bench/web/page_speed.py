#!/usr/bin/env python3
"""page_speed.py [PAGES]: the web page in chromium-headless-shell.

Per frame over 240 frames of the running intro (served index.html at
1366x768, so the picture is fitted): the whole main thread's time (the
DevTools protocol's TaskDuration, which counts the page's main thread
alone), of that taking each frame's message from the program's worker
(which draws the frames itself), and the program's time in its worker
between its waits (the host's work, the painting and the sound's top-ups
included); and the time from navigation to the first frame drawn (the page's
performance mark quarn-first-frame), for the served page and for
zorvan1999.html from disk. Medians and ranges over 9 runs, each in a fresh
browser; once with the picture drawn by WebGL 2 (on SwiftShader, as a
machine without a GPU has it, whose software compositing reads every frame
back) and once by the 2D canvas. The first frame's
anchor is a plain page that draws one 640x480 frame with putImageData and
sets the same mark, served and from disk in the same order in a fresh
browser of its own: the second navigation of a browser (here the page
from disk) also waits for a new renderer process, some 20 ms on this
machine. Reported, never asserted. Skipped while no page is built (make
web).
"""

import os
import statistics
import sys
import tempfile
import shutil

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "web"))
from browser_test import Chromium, start_server, wait_until  # noqa: E402

RUNS = 9


def frames(page):
    return page.evaluate("window.quarnTest ? quarnTest.frames() : 0")


def counters(page):
    """Frames, the main thread's busy milliseconds, of them taking the
    frames, and the program's milliseconds in its worker."""
    metrics = page.call("Performance.getMetrics")["metrics"]
    task = next(m["value"] for m in metrics if m["name"] == "TaskDuration")
    busy, draw = page.evaluate("quarnTest.busy()")
    return frames(page), task * 1000, draw, busy


def frame_times_ms(page, url):
    """Per frame: the main thread's time, of it taking the frame's
    message, and the program's in its worker."""
    page.navigate(url)
    wait_until("30 frames", 30, lambda: frames(page) >= 30)
    before = counters(page)
    wait_until("240 more frames", 60, lambda: frames(page) >= before[0] + 240)
    after = counters(page)
    count = after[0] - before[0]
    return [(a - b) / count for a, b in zip(after[1:], before[1:])]


def first_frame_ms(page, url):
    # From a blank page, so that closing the last intro is not counted.
    page.navigate("about:blank")
    wait_until("a blank page", 30, lambda: page.evaluate("location.href") == "about:blank")
    page.navigate(url)
    return wait_until("the first frame", 30, lambda: page.evaluate(
        "performance.getEntriesByName('quarn-first-frame')[0]?.startTime"))


# The anchor: one frame drawn by a page with nothing else to do.
PLAIN_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>plain</title></head>
<body style="margin: 0; background: #000"><canvas id="c" width="640" height="480"></canvas>
<script>
const context = document.getElementById("c").getContext("2d");
const frame = context.createImageData(640, 480);
for (let i = 0; i < frame.data.length; i += 4) {
  frame.data[i] = i & 255;
  frame.data[i + 3] = 255;
}
context.putImageData(frame, 0, 0);
performance.mark("quarn-first-frame");
</script></body></html>
"""


def row(name, values):
    print(f"{name:<58} median {statistics.median(values):7.3f} ms  "
          f"range {min(values):7.3f} .. {max(values):7.3f} ms  ({len(values)} runs)")


def engine_rows(scratch, served, single, plain, webgl):
    results = {"task": [], "draw": [], "program": [], "served": [], "single": [],
               "plain served": [], "plain single": []}
    for run in range(RUNS):
        browser = Chromium(os.path.join(scratch, f"profile-{webgl}-{run}"), autoplay=True,
                           webgl=webgl)
        try:
            browser.viewport(1366, 768, 1)
            browser.call("Performance.enable")
            results["served"].append(first_frame_ms(browser, served))
            results["single"].append(first_frame_ms(browser, single))
            for name, value in zip(("task", "draw", "program"), frame_times_ms(browser, served)):
                results[name].append(value)
        finally:
            browser.close()
        browser = Chromium(os.path.join(scratch, f"plain-{webgl}-{run}"), autoplay=True,
                           webgl=webgl)
        try:
            browser.viewport(1366, 768, 1)
            for name, url in zip(("plain served", "plain single"), plain):
                results[name].append(first_frame_ms(browser, url))
        finally:
            browser.close()
    return results


def main():
    pages = sys.argv[1] if len(sys.argv) > 1 else "build/web"
    if not os.path.exists(os.path.join(pages, "zorvan1999.html")):
        print(f"web page speed: skipped, {pages} holds no built page (make web)")
        return 0
    scratch = tempfile.mkdtemp(prefix="quarn-web-bench-")
    plain_dir = os.path.join(scratch, "plain")
    os.mkdir(plain_dir)
    with open(os.path.join(plain_dir, "plain.html"), "w") as f:
        f.write(PLAIN_PAGE)
    server = start_server(pages)
    plain_server = start_server(plain_dir)
    served = f"http://127.0.0.1:{server.server_address[1]}/index.html?autostart"
    single = "file://" + os.path.abspath(os.path.join(pages, "zorvan1999.html")) + "?autostart"
    plain = (f"http://127.0.0.1:{plain_server.server_address[1]}/plain.html",
             "file://" + os.path.join(plain_dir, "plain.html"))
    try:
        for webgl, drawn in ((True, "WebGL 2"), (False, "2D canvas")):
            results = engine_rows(scratch, served, single, plain, webgl)
            print(f"web page in chromium-headless-shell, the picture drawn with {drawn}:")
            row("web page, main-thread time per frame (Chromium)", results["task"])
            row("  of it taking the worker's frame messages", results["draw"])
            row("web page, the program's worker, between its waits", results["program"])
            row("web page, navigation to first frame (served index.html)", results["served"])
            row("web page, navigation to first frame (zorvan1999.html, disk)",
                results["single"])
            row("  anchor: a plain page drawing one frame, served", results["plain served"])
            row("  anchor: the same from disk, a second navigation", results["plain single"])
    finally:
        for running in (server, plain_server):
            running.shutdown()
            running.server_close()
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
