#!/usr/bin/python3
"""The customer panel on the second of two monitors: the real posclient on an X display
with two 1024x768 monitors side by side (scripts/two-screens, Xorg's dummy driver).
  panel.py --build BUILD [--gallery DIR] [--keep]
The start menu shows on the first monitor and the customer panel fills the second,
reading "TERMINAL IS CLOSED" while no sale runs; each monitor's picture goes into the
gallery (customer-panel-screen1.png, customer-panel-screen2.png)."""
import argparse
import os
import signal
import sys
import tempfile
import time
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from walkrig import Rig, StepFailed  # noqa: E402

START = "Welcome to Orvane POS"
PANEL = "Customer panel"
FIRST, SECOND = (0, 0, 1024, 768), (1024, 0, 1024, 768)


def inside(window, monitor):
    x, y, w, h = window[2:6]
    mx, my, mw, mh = monitor
    return mx <= x and my <= y and x + w <= mx + mw and y + h <= my + mh


def check(rig):
    menu = rig.window(START, 60)
    panel = rig.window(PANEL, 30)
    if not inside(menu, FIRST):
        raise StepFailed("the start menu is not on the first monitor: %s" % (menu,))
    if tuple(panel[2:6]) != SECOND:
        raise StepFailed("the customer panel does not fill the second monitor: %s" % (panel,))
    rig.settle()
    first = rig.picture("customer-panel-screen1", area=FIRST)
    second = rig.picture("customer-panel-screen2", area=SECOND)
    return first, second


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--build", required=True)
    a.add_argument("--gallery")
    a.add_argument("--keep", action="store_true", help="keep the run's folder")
    o = a.parse_args()
    gallery = o.gallery or os.path.join(os.path.abspath(o.build), "gallery")
    work = tempfile.mkdtemp(prefix="pospanel-")
    rig = Rig(o.build, work, gallery, two_screens=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    started = time.monotonic()
    ok = False
    try:
        rig.start_servers()
        rig.start_display()
        rig.start_client()
        for path in check(rig):
            print("panel: " + path)
        ok = True
    except (StepFailed, AssertionError) as e:
        print("panel: FAILED: %s" % e, file=sys.stderr)
        try:
            print("panel: windows: %s" % rig.windows(), file=sys.stderr)
        except Exception:
            pass
        print("panel: " + rig.failure_report(), file=sys.stderr)
    finally:
        code = rig.finish("panel", ok, o.keep, started)
    return code


if __name__ == "__main__":
    sys.exit(main())
