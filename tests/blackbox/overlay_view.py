#!/usr/bin/env python3
"""Where an influence map shows over the ground in a picture of a level: the
emitters of the map are the level's entities whose design emits into it
(their records read from the level's entity entry, the reach from their
design files), the map's colour comes from the map configuration, and the
camera from the level's camera as level_view.py settles it.

  overlay_view.py LEVEL.zip DATA_FOLDER MAP EYE_X EYE_Y EYE_Z TARGET_X TARGET_Y TARGET_Z WITH.png WITHOUT.png

Checks that the picture WITH the map shown differs from the one WITHOUT it
over most of the ground near every emitter in view, that the ground there
moved toward the map's colour, and that the picture did not change far
from every emitter.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from entities_view import design_files, ini_keys  # noqa: E402
from level_view import differing, entities, ground, level_camera, read_pair  # noqa: E402

# The impact key of each map the city fills from its emitters' discs.
IMPACTS = {"MAP_DEFENSIVE_FEELING": "Safety", "MAP_FAITH": "Faith", "MAP_WATER": "Water", "MAP_HEALTH": "Health"}
# Ground points are tried on RINGS rings between these shares of the reach,
# where the disc is strong; this share of those in view must have changed
# (roads, houses and trees on the disc keep their colours), and this share
# of the changed ones moved toward the map's colour.
INNER, RINGS, SHOWN, TOWARD = (0.35, 0.85), 6, 0.6, 0.8
# On a ring this many reaches out, on the same side, at most this share
# changed: the disc is centred on the emitter and ends at its reach.
BEYOND, BEYOND_SHARE = 1.25, 0.2
# Pixels whose ray meets the emitters' ground beyond this many reaches of
# every emitter are far from it: at most FAR_SHARE of them may change (the
# leaves of trees move from one run to the next).
FAR, FAR_SHARE = 1.6, 0.005


def map_colour(data, name):
    """The map's positive colour (r, g, b) from the map configuration, the
    defaults' when the map gives none."""
    colour, section = {}, ""
    for line in open(os.path.join(data, "Sim", "ZEVSimMap.ini"), encoding="latin-1"):
        line = line.split(";")[0].strip()
        if line.startswith("["):
            section = line.strip("[]").upper()
        elif "=" in line:
            k, v = line.split("=", 1)
            if k.strip().lower() == "color":
                colour[section] = tuple(int(x) for x in v.split(",")[:3])
    return colour.get(name.upper(), colour.get("MAP_DEFAULT"))


def emitters(level, design, impact):
    """(x, y, z, reach) of each entity whose design emits the impact."""
    files = design_files(design)
    out = []
    for name, m in entities(level):
        keys = ini_keys(files[name.lower() + ".ini"], files)
        if float(keys.get(("SIM", impact.lower() + "impact"), 0)) != 0:
            reach = float(keys.get(("SIM", impact.lower() + "impactrangemax"), 0))
            if reach > 0:
                out.append((m[12], m[13], m[14], reach))
    return out


def ground_distance(camera, x, y, z, w, h, sources):
    """The distance on the plane of height z from the point a pixel's ray
    meets it to the nearest source; None above the horizon."""
    f = camera.f
    # The ray through the pixel in the camera's frame, then in the world's.
    cx = (2 * (x + 0.5) / w - 1) * 4.0 / 3.0 / f
    cy = (1 - 2 * (y + 0.5) / h) / f
    d = [cx * camera.x[i] + cy * camera.y[i] - camera.z[i] for i in range(3)]
    if d[2] >= -1e-6:
        return None
    t = (z - camera.eye[2]) / d[2]
    px, py = camera.eye[0] + t * d[0], camera.eye[1] + t * d[1]
    return min(math.hypot(px - sx, py - sy) / reach for sx, sy, _, reach in sources)


def main(argv):
    level, data, name = argv[1], argv[2], argv[3]
    eye, target = [float(v) for v in argv[4:7]], [float(v) for v in argv[7:10]]
    w, h, a, b = read_pair(argv[10], argv[11])
    changed = differing(a, b, w, h)
    camera = level_camera(level, eye, target, w, h)
    height = ground(level)
    colour = map_colour(data, name)
    sources = emitters(level, os.path.join(data, "Design"), IMPACTS[name.upper()])
    if not sources:
        sys.exit("no emitter of %s in the level" % name)

    shown = 0
    for sx, sy, sz, reach in sources:
        tried = hits = toward = 0
        # The half of the disc on the camera's side of the emitter, beyond
        # the building itself, which would hide the ground behind it.
        ahead = math.atan2(camera.eye[1] - sy, camera.eye[0] - sx)
        outside = outside_changed = 0
        for ring in range(RINGS + 1):
            r = reach * (INNER[0] + (INNER[1] - INNER[0]) * ring / (RINGS - 1)) if ring < RINGS else reach * BEYOND
            for k in range(-8, 9):
                angle = ahead + k * math.pi / 18
                x, y = sx + r * math.cos(angle), sy + r * math.sin(angle)
                p = camera.project([x, y, height(x, y)])
                if p is None or not (0 <= p[0] < w and 0 <= p[1] < h):
                    continue
                x, y = int(p[0]), int(p[1])
                if ring == RINGS:
                    outside += 1
                    outside_changed += changed[y][x]
                    continue
                tried += 1
                if changed[y][x]:
                    hits += 1
                    moved = [a[y][x][c] - b[y][x][c] for c in range(3)]
                    wanted = [colour[c] - b[y][x][c] for c in range(3)]
                    toward += sum(moved[c] * wanted[c] for c in range(3)) > 0
        if tried == 0:
            continue
        print("emitter at (%.0f, %.0f), reach %.0f: %d of %d ground points changed, %d toward %s" %
              (sx, sy, reach, hits, tried, toward, colour))
        if hits < tried * SHOWN:
            sys.exit("the map does not show around the emitter at (%.0f, %.0f)" % (sx, sy))
        print("  beyond its reach: %d of %d ground points changed" % (outside_changed, outside))
        if outside_changed > outside * BEYOND_SHARE:
            sys.exit("the map shows beyond the reach of the emitter at (%.0f, %.0f)" % (sx, sy))
        if toward < hits * TOWARD:
            sys.exit("the ground around the emitter at (%.0f, %.0f) did not take the map's colour" % (sx, sy))
        shown += 1
    if shown == 0:
        sys.exit("no emitter of %s in view" % name)

    z = sum(s[2] for s in sources) / len(sources)
    far = moved = 0
    for y in range(h):
        for x in range(w):
            d = ground_distance(camera, x, y, z, w, h, sources)
            if d is None or d > FAR:
                far += 1
                moved += changed[y][x]
    print("far from the emitters: %d of %d pixels changed" % (moved, far))
    if moved > far * FAR_SHARE:
        sys.exit("the picture changed far from the emitters")


if __name__ == "__main__":
    main(sys.argv)
