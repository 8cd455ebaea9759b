#!/usr/bin/env python3
"""Whether a level's particle effect shows in a picture of it: the camp
fire's flames, or the smoke over the working building whose design names
the smoke. The effect's place is read from the level's entity records (the
entity of the design that names the effect's file), and projected with the
level's camera (level_view.py).

  campfire_view.py LEVEL.zip DESIGN_FOLDER EYE_X EYE_Y EYE_Z TARGET_X TARGET_Y TARGET_Z PICTURE.png burning|out [flames|smoke]

Counts the effect's pixels (flames: bright yellow to white; smoke: a plain
grey) in a column rising from the entity: "burning" asks for the effect,
"out" for none. Flames are the default.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import entities_view as ev  # noqa: E402
import png  # noqa: E402
from level_view import entities, level_camera  # noqa: E402

def flame(px):
    r, g, b = px[0], px[1], px[2]
    return r >= 230 and g >= 200 and b <= r


def smoke(px):
    """A grey with no tint: neither the ground, the trees, the sheaves nor
    the walls and roofs of the sample buildings are one."""
    lo, hi = min(px[:3]), max(px[:3])
    return hi - lo <= 10 and 70 <= lo and hi <= 215


# Per effect: the file its design names, its pixels, the column it rises in
# (world units: from its entity, height and half width) and the least
# pixels it shows there at the sample camera's distance.
EFFECTS = {
    "flames": ("campfire.sspray", flame, 1000.0, 300.0, 40),
    "smoke": ("smoke.sspray", smoke, 3000.0, 500.0, 60),
}


def main(argv):
    level, design = argv[1], argv[2]
    eye, target = [float(v) for v in argv[3:6]], [float(v) for v in argv[6:9]]
    w, h, rows = png.read(argv[9])
    want = argv[10]
    name = argv[11] if len(argv) > 11 else "flames"
    effect, is_effect, rise, half_width, least = EFFECTS[name]
    pixels = list(rows)
    files = ev.design_files(design)
    placed = entities(level)
    holders = [m for kind, m in placed
               if ev.ini_keys(files[kind.lower() + ".ini"], files).get(("PARTICLE", "name"), "").lower() == effect]
    if len(holders) != 1:
        sys.exit("the level holds %d entities with %s" % (len(holders), effect))
    m = holders[0]
    camera = level_camera(level, eye, target, w, h)
    x, y, z = m[12], m[13], m[14]
    corners = [camera.project([x + dx, y, z + dz]) for dx in (-half_width, half_width) for dz in (0.0, rise)]
    if None in corners:
        sys.exit("the %s is behind the camera" % name)
    x0, x1 = int(min(p[0] for p in corners)), int(max(p[0] for p in corners)) + 1
    y0, y1 = int(min(p[1] for p in corners)), int(max(p[1] for p in corners)) + 1
    if x0 < 0 or y0 < 0 or x1 > w or y1 > h:
        sys.exit("the %s's column (%d..%d, %d..%d) leaves the picture" % (name, x0, x1, y0, y1))
    count = sum(is_effect(pixels[j][i]) for j in range(y0, y1) for i in range(x0, x1))
    print("%s at (%.0f, %.0f, %.0f): %d pixels in (%d..%d, %d..%d)" % (name, x, y, z, count, x0, x1, y0, y1))
    if want == "burning" and count < least:
        sys.exit("no %s shows where the level puts it" % name)
    if want == "out" and count > 0:
        sys.exit("%s shows over an entity whose clock stands still" % name)


if __name__ == "__main__":
    main(sys.argv)
