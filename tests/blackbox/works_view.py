#!/usr/bin/env python3
"""Where a house under construction shows in two pictures of one level: the
house's record is read from the level's entity entry and its footprint
(GabaritWidth by GabaritHeight, as tall as it is wide) projected with the
level's camera.

  works_view.py LEVEL.zip EYE_X EYE_Y EYE_Z TARGET_X TARGET_Y TARGET_Z WIDTH BEFORE.png AFTER.png [SHARE]

Checks that two pictures of the house (while it is still being built and
once it stands, or its bare site and the site with its scaffolding) differ
over at least SHARE of the house's box (a quarter unless given), and far
more there than in the rest of the view (the sky, the ground and the
seasons of the runs agree within their time).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from level_view import changes, entities, level_camera  # noqa: E402

# The share of the house's box that must change unless the call names
# another, and how many times more than the rest of the view it must change.
BOX_SHARE, CONTRAST = 0.25, 4.0


def main(argv):
    level = argv[1]
    eye, target = [float(v) for v in argv[2:5]], [float(v) for v in argv[5:8]]
    size = float(argv[8])
    least = float(argv[11]) if len(argv) > 11 else BOX_SHARE
    w, h, changed = changes(argv[9], argv[10])
    placed = [m for name, m in entities(level) if name.lower().startswith("house")]
    if len(placed) != 1:
        sys.exit("the level holds %d houses, not one" % len(placed))
    m = placed[0]
    camera = level_camera(level, eye, target, w, h)
    corners = [camera.project([m[12] + dx, m[13] + dy, m[14] + dz])
               for dx in (-size / 2, size / 2) for dy in (-size / 2, size / 2) for dz in (0.0, size)]
    if None in corners:
        sys.exit("the house is behind the camera")
    x0, x1 = max(0, int(min(p[0] for p in corners))), min(w, int(max(p[0] for p in corners)) + 1)
    y0, y1 = max(0, int(min(p[1] for p in corners))), min(h, int(max(p[1] for p in corners)) + 1)
    if x1 - x0 < 4 or y1 - y0 < 4:
        sys.exit("the house is out of view")
    inside = sum(changed[y][x] for y in range(y0, y1) for x in range(x0, x1))
    box = (x1 - x0) * (y1 - y0)
    total = sum(sum(row) for row in changed)
    rest = w * h - box
    box_share, rest_share = inside / box, (total - inside) / rest
    print("house box (%d..%d, %d..%d): %.2f of its pixels changed, %.4f of the rest" %
          (x0, x1, y0, y1, box_share, rest_share))
    if box_share < least:
        sys.exit("the house's box looks the same in both pictures")
    if box_share < CONTRAST * rest_share:
        sys.exit("the whole view changed, not the house")


if __name__ == "__main__":
    main(sys.argv)
