#!/usr/bin/env python3
"""A field drawn with the mouse, as the screen and the saved level show it.

  field_view.py straw SCREEN.xwd X0 Y0 X1 Y1 ...
      the straw pixels of the screen inside the polygon of the points given
      (screen pixels) and shrunk by a quarter towards its centre, where the
      crops stand whatever the ground's slope does to the outline, and the
      pixels of that polygon: "STRAW ALL"
  field_view.py marks SCREEN.xwd X Y
      the pixels of the drawing tool's pale blue marks within 16 pixels of
      the point (the cube at a drawn point, the line between points)
  field_view.py digest SCREEN.xwd X0 Y0 X1 Y1 ...
      a digest of the screen over the box around the points and the
      number of its colours: the same digest twice is a picture that has
      settled there, and a level drawn there has many colours
  field_view.py fields LEVEL.zip
      the crop groups of the level's fields (groups of sheaves), one line
      each: "CROPS"

Straw is told from the ground by its colour alone: bright, red over green
over blue, with little blue, where the valley's grass is green over red and
its bare soil darker.
"""
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from entities_view import group_members, inside  # noqa: E402
from xwd import Picture  # noqa: E402


def is_straw(p):
    r, g, b = p
    return r >= 150 and r > g > b and r - b >= 90 and g - b >= 50


def shrunk(points, share):
    cx = sum(x for x, _ in points) / len(points)
    cy = sum(y for _, y in points) / len(points)
    return [(cx + (x - cx) * (1 - share), cy + (y - cy) * (1 - share)) for x, y in points]


def straw(path, coords):
    picture = Picture(path)
    points = shrunk(list(zip(coords[0::2], coords[1::2])), 0.25)
    xs, ys = [x for x, _ in points], [y for _, y in points]
    found = total = 0
    for y in range(max(0, int(min(ys))), min(picture.height, int(max(ys)) + 1)):
        x0, x1 = max(0, int(min(xs))), min(picture.width, int(max(xs)) + 1)
        for x, p in zip(range(x0, x1), picture.row(y, x0, x1)):
            if inside(points, x + 0.5, y + 0.5):
                total += 1
                found += is_straw(p)
    print(found, total)


def is_mark(p):
    r, g, b = p
    return b - max(r, g) >= 60 and r >= 60 and g >= 60


def marks(path, x, y):
    picture = Picture(path)
    x0, x1 = max(0, x - 16), min(picture.width, x + 17)
    print(sum(is_mark(p) for row in range(max(0, y - 16), min(picture.height, y + 17))
              for p in picture.row(row, x0, x1)))


def digest(path, coords):
    picture = Picture(path)
    xs, ys = coords[0::2], coords[1::2]
    h, colours = hashlib.sha1(), set()
    for y in range(max(0, min(ys)), min(picture.height, max(ys) + 1)):
        row = list(picture.row(y, max(0, min(xs)), min(picture.width, max(xs) + 1)))
        colours.update(row)
        h.update(bytes(c for p in row for c in p))
    print(h.hexdigest(), len(colours))


def fields(level):
    for group in group_members(level):
        if all(name.lower() == "sheaf" for name, _ in group):
            print(len(group))


if __name__ == "__main__":
    if sys.argv[1] == "straw":
        straw(sys.argv[2], [int(v) for v in sys.argv[3:]])
    elif sys.argv[1] == "marks":
        marks(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1] == "digest":
        digest(sys.argv[2], [int(v) for v in sys.argv[3:]])
    elif sys.argv[1] == "fields":
        fields(sys.argv[2])
    else:
        sys.exit("unknown question: " + sys.argv[1])
