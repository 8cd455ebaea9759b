#!/usr/bin/env python3
"""What changed between two screen dumps (xwd) in a rectangle, for the tool
panel's window check.

  panel_view.py change A B X0 Y0 X1 Y1
      the pixels of [X0, X1) x [Y0, Y1) whose colour moved by more than a
      texture's noise: "count left right top bottom cx cy" (the extent of
      the changed pixels and their centre; "0 0 0 0 0 0 0" when none)
  panel_view.py roof A X0 Y0 X1 Y1
      the pixels of the rectangle in the yellow of the granary's roof
"""
import sys

from xwd import Picture

# Summed over red, green and blue: above what a frame of the same scene
# moves by (dithering of filtered textures, the water's shimmer far away).
THRESHOLD = 60


def change(a, b, x0, y0, x1, y1):
    xs, ys = [], []
    for y in range(y0, y1):
        for x, (p, q) in enumerate(zip(a.row(y, x0, x1), b.row(y, x0, x1)), x0):
            if abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2]) > THRESHOLD:
                xs.append(x)
                ys.append(y)
    if not xs:
        return "0 0 0 0 0 0 0"
    return "%d %d %d %d %d %d %d" % (len(xs), min(xs), max(xs), min(ys), max(ys),
                                     sum(xs) // len(xs), sum(ys) // len(ys))


def roof(a, x0, y0, x1, y1):
    # Lit or shaded, the roof's yellow: strong red, green well above blue.
    return sum(1 for y in range(y0, y1) for r, g, b in a.row(y, x0, x1) if r > 180 and g > 110 and b < 70)


def main(argv):
    if len(argv) == 8 and argv[1] == "change":
        a, b = Picture(argv[2]), Picture(argv[3])
        x0, y0, x1, y1 = (int(v) for v in argv[4:8])
        x1, y1 = min(x1, a.width, b.width), min(y1, a.height, b.height)
        print(change(a, b, max(x0, 0), max(y0, 0), x1, y1))
    elif len(argv) == 7 and argv[1] == "roof":
        a = Picture(argv[2])
        x0, y0, x1, y1 = (int(v) for v in argv[3:7])
        print(roof(a, max(x0, 0), max(y0, 0), min(x1, a.width), min(y1, a.height)))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
