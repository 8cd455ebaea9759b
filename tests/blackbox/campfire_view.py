#!/usr/bin/env python3
"""Whether the camp fire burns in a picture of a level: the fire's place is
read from the level's entity records (the entity of the design that names
the camp fire's flames), and projected with the level's camera (level_view.py).

  campfire_view.py LEVEL.zip DESIGN_FOLDER EYE_X EYE_Y EYE_Z TARGET_X TARGET_Y TARGET_Z PICTURE.png burning|out

Counts the flame pixels (bright yellow to white) in a column rising from the
fire's stones: "burning" asks for a fire, "out" for none.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import entities_view as ev  # noqa: E402
import png  # noqa: E402
from level_view import entities, level_camera  # noqa: E402

FLAMES = "campfire.sspray"
# The column the flames rise in, in world units, and the least flame pixels
# a burning fire shows in it at the sample camera's distance.
RISE, HALF_WIDTH, MIN_FLAME_PIXELS = 1000.0, 300.0, 40


def flame(px):
    r, g, b = px[0], px[1], px[2]
    return r >= 230 and g >= 200 and b <= r


def main(argv):
    level, design = argv[1], argv[2]
    eye, target = [float(v) for v in argv[3:6]], [float(v) for v in argv[6:9]]
    w, h, rows = png.read(argv[9])
    want = argv[10]
    pixels = list(rows)
    files = ev.design_files(design)
    placed = entities(level)
    fires = [m for name, m in placed
             if ev.ini_keys(files[name.lower() + ".ini"], files).get(("PARTICLE", "name"), "").lower() == FLAMES]
    if len(fires) != 1:
        sys.exit("the level holds %d camp fires" % len(fires))
    m = fires[0]
    camera = level_camera(level, eye, target, w, h)
    x, y, z = m[12], m[13], m[14]
    corners = [camera.project([x + dx, y, z + dz]) for dx in (-HALF_WIDTH, HALF_WIDTH) for dz in (0.0, RISE)]
    if None in corners:
        sys.exit("the camp fire is behind the camera")
    x0, x1 = int(min(p[0] for p in corners)), int(max(p[0] for p in corners)) + 1
    y0, y1 = int(min(p[1] for p in corners)), int(max(p[1] for p in corners)) + 1
    if x0 < 0 or y0 < 0 or x1 > w or y1 > h:
        sys.exit("the camp fire's column (%d..%d, %d..%d) leaves the picture" % (x0, x1, y0, y1))
    count = sum(flame(pixels[j][i]) for j in range(y0, y1) for i in range(x0, x1))
    print("camp fire at (%.0f, %.0f, %.0f): %d flame pixels in (%d..%d, %d..%d)" % (x, y, z, count, x0, x1, y0, y1))
    if want == "burning" and count < MIN_FLAME_PIXELS:
        sys.exit("the camp fire does not burn where the level puts it")
    if want == "out" and count > 0:
        sys.exit("flames show over a camp fire whose clock stands still")


if __name__ == "__main__":
    main(sys.argv)
