#!/usr/bin/env python3
"""The sample level's townsmen (its puppet entry) in pictures of the program,
seen from the level's camera as level_view.py models it.

  puppets_view.py MODE LEVEL EYE(3) TARGET(3) A.png B.png
    shown    A has the townsmen, B the same view without them: each one in
             view changes the picture around his body
    shadows  A has the blob shadows, B the same view without them: around
             each one in view the picture changed, and only got darker
    walking  two frames of the same view: the body of at least one
             townsman changed
"""
import struct
import sys
import zipfile

import level_view

# A record of version 3: version, owner, owner type, own key, owner again,
# troop package, then the position.
RECORD_BYTES = 94
POSITION_AT = 24
# The sample townsman's sprite: 160 units high and 40 each side; his shadow
# a square of 80 units each side of his feet.
HEIGHT = 160.0
BODY = 40.0
SHADOW = 80.0
# Pixels around the projected box: the camera model is a little off.
MARGIN = 4
# Of the townsmen in view, this share must show (some may stand behind a
# house).
SHOWN = 0.75


def puppets(level):
    data = zipfile.ZipFile(level).read("proPuppetManager.situation")
    count = struct.unpack_from("<I", data, 0)[0]
    out = []
    for i in range(count):
        at = 4 + i * RECORD_BYTES
        if struct.unpack_from("<I", data, at)[0] != 3:
            sys.exit("puppet %d is not a version 3 record" % i)
        out.append(struct.unpack_from("<3f", data, at + POSITION_AT))
    return out


def box(camera, p, w, h, half=SHADOW):
    """The pixels around a townsman, his body and the square of the half
    side around his feet (by default his shadow's), seen from the camera;
    None when part of it leaves the picture."""
    corners = [[p[0] + dx, p[1] + dy, p[2] + dz] for dx in (-half, half) for dy in (-half, half)
               for dz in (0.0, HEIGHT)]
    seen = [camera.project(c) for c in corners]
    if None in seen:
        return None
    x0, x1 = int(min(s[0] for s in seen)) - MARGIN, int(max(s[0] for s in seen)) + MARGIN + 1
    y0, y1 = int(min(s[1] for s in seen)) - MARGIN, int(max(s[1] for s in seen)) + MARGIN + 1
    if x0 < 0 or y0 < 0 or x1 > w or y1 > h:
        return None
    return x0, y0, x1, y1


def luminance(p):
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]


def main(argv):
    mode, level = argv[1], argv[2]
    eye, target = [float(v) for v in argv[3:6]], [float(v) for v in argv[6:9]]
    w, h, a, b = level_view.read_pair(argv[9], argv[10])
    changed = level_view.differing(a, b, w, h)
    camera = level_view.level_camera(level, eye, target, w, h)
    placed = [p for p in puppets(level) if box(camera, p, w, h)]
    if len(placed) < 3:
        sys.exit("only %d townsmen in view" % len(placed))
    # The body, or the body and the shadow around the feet.
    boxes = [box(camera, p, w, h, SHADOW if mode == "shadows" else BODY) for p in placed]
    cells = [[(x, y) for y in range(q[1], q[3]) for x in range(q[0], q[2]) if changed[y][x]] for q in boxes]
    hit = sum(1 for c in cells if c)
    print("%s: townsmen in view %d, changed around %d" % (mode, len(boxes), hit))
    if mode == "walking":
        if hit == 0:
            sys.exit("no townsman moved between the two frames")
        return
    if hit < len(boxes) * SHOWN:
        sys.exit("the townsmen do not show where the level puts them")
    if mode == "shadows":
        darker = sum(1 for c in cells if c and all(luminance(a[y][x]) < luminance(b[y][x]) for x, y in c))
        print("shadows: %d only darker" % darker)
        if darker < len(boxes) * SHOWN:
            sys.exit("the townsmen have no blob shadow under them")


if __name__ == "__main__":
    main(sys.argv)
