#!/usr/bin/env python3
"""Where a forest stroke's trees went, read from the saved level.

  forest_stroke.py LEVEL REFERENCE DESIGN X0 Y0 X1 Y1 RADIUS
      prints "planted on_built outside": how many trees LEVEL holds that
      REFERENCE does not, how many of those stand inside the footprint of
      an entity of the level (its GabaritWidth x GabaritHeight turned and
      placed by its matrix), and how many lie farther than RADIUS from the
      stroke's line (X0, Y0) - (X1, Y1), world units
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from entities_view import design_files, footprint, ini_keys, inside  # noqa: E402
from level_view import entities  # noqa: E402
from planted_trees import trees  # noqa: E402


def footprints(level, design):
    files = design_files(design)
    out = []
    for name, m in entities(level):
        path = files.get(name.lower() + ".ini")
        keys = ini_keys(path, files) if path else {}
        w, d = keys.get(("GRAPHIC", "gabaritwidth")), keys.get(("GRAPHIC", "gabaritheight"))
        if w and d and float(w) > 0 and float(d) > 0:
            out.append([(x, y) for x, y, _ in footprint(m, float(w), float(d), 0.0)])
    return out


def from_line(x, y, a, b):
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = max(0.0, min(1.0, ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - a[0] - t * dx, y - a[1] - t * dy)


def main(argv):
    level, reference, design = argv[1:4]
    x0, y0, x1, y1, radius = (float(v) for v in argv[4:9])
    old = set(trees(reference))
    new = [t for t in trees(level) if t not in old]
    built = footprints(level, design)
    on_built = [t for t in new if any(inside(p, t[0], t[1]) for p in built)]
    outside = [t for t in new if from_line(t[0], t[1], (x0, y0), (x1, y1)) > radius]
    print(len(new), len(on_built), len(outside))


if __name__ == "__main__":
    main(sys.argv)
