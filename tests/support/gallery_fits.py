#!/usr/bin/env python3
"""Every gallery picture a test run writes fits the till's 1024 x 768 screen.

  gallery_fits.py start DIR   marks the start of a run
  gallery_fits.py check DIR   checks the pictures written since the mark (all without one)

Report and A4 page pictures are pages, not screens, and are left out."""
import os
import struct
import sys

WIDTH, HEIGHT = 1024, 768
STAMP = ".run-start"


def is_page(name):
    return name.startswith("a4-") or "report" in name


def size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError("not a PNG picture")
    return struct.unpack(">II", head[16:24])


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "check"):
        sys.exit(__doc__)
    mode, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    stamp = os.path.join(folder, STAMP)
    if mode == "start":
        with open(stamp, "w"):
            pass
        return
    since = os.path.getmtime(stamp) if os.path.exists(stamp) else 0
    checked, bad = 0, []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not name.endswith(".png") or is_page(name) or os.path.getmtime(path) < since:
            continue
        checked += 1
        try:
            w, h = size(path)
        except (OSError, ValueError) as e:
            bad.append("%s: %s" % (name, e))
            continue
        if w > WIDTH or h > HEIGHT:
            bad.append("%s is %dx%d" % (name, w, h))
    print("%d pictures checked against %dx%d" % (checked, WIDTH, HEIGHT))
    for b in bad:
        print("does not fit: " + b)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
