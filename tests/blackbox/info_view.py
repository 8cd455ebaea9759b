#!/usr/bin/env python3
"""Colour counts in an X window dump for the information panels' check:
  info_view.py FILE count X Y W H RRGGBB TOL
      the pixels of the rectangle within TOL of the colour on every channel
  info_view.py FILE differ X Y W H RRGGBB TOL
      the pixels of the rectangle farther than TOL from the colour"""
import sys

from xwd import Picture


def near(p, c, tol):
    return all(abs(a - b) <= tol for a, b in zip(p, c))


def main(argv):
    picture = Picture(argv[1])
    what = argv[2]
    x0, y0, w, h = (int(v) for v in argv[3:7])
    colour = tuple(int(argv[7][i:i + 2], 16) for i in (0, 2, 4))
    tol = int(argv[8])
    x1, y1 = min(x0 + w, picture.width), min(y0 + h, picture.height)
    count = 0
    for y in range(max(y0, 0), y1):
        for p in picture.row(y, max(x0, 0), x1):
            if near(p, colour, tol) == (what == "count"):
                count += 1
    print(count)


if __name__ == "__main__":
    main(sys.argv)
