#!/usr/bin/env python3
"""Where an entity being placed shows on the screen of the editor's real
window: the level's camera (level_view.py) turns a pixel of the 3D view into
the point of the ground under it and back, and the design file gives the
entity's box.

  posing_view.py LEVEL.zip DESIGN EYE_X EYE_Y EYE_Z TARGET_X TARGET_Y TARGET_Z QUESTION ARGS...

The view is 1024 x 768 pixels. Questions:
  ground X Y            the point of the ground under the view's pixel
  box X Y NAME          the box (x0 y0 x1 y1, view pixels) that an entity
                        of the design NAME standing on the ground under the
                        pixel covers on the screen
  at NAME               the view pixels where the level's entities of the
                        design NAME stand, one "x y" line each
  count SAVED NAME      how many entities of the design NAME the level
                        SAVED holds
  stands SAVED NAME X Y whether (yes or no) the level SAVED holds an
                        entity of the design NAME within NEAR world units
                        of the ground under the view's pixel
  changed SHOT REF VX VY X0 Y0 X1 Y1
                        the share (0..1) of the view's box X0 Y0 X1 Y1
                        whose pixels differ between two X window dumps of
                        the screen, whose view starts at VX, VY
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from entities_view import design_files, footprint, ini_keys  # noqa: E402
from level_view import ASPECT, STEP, dot, entities, ground, level_camera, unit  # noqa: E402
from xwd import Picture  # noqa: E402

WIDTH, HEIGHT = 1024, 768
# The ray from the eye is walked in steps of this many world units, then
# halved down to a unit, to meet the ground.
MARCH, FAR = 200.0, 200000.0
# An entity placed under a pixel stands this near the point the camera gives
# for it (the camera's settling is not exact).
NEAR = 400.0


def ground_under(camera, height, x, y):
    """The point of the ground under the view's pixel, or None."""
    nx, ny = x / WIDTH * 2 - 1, 1 - y / HEIGHT * 2
    d = [nx * ASPECT / camera.f * camera.x[i] + ny / camera.f * camera.y[i] - camera.z[i] for i in range(3)]
    d = unit(d)
    at = lambda t: [camera.eye[i] + t * d[i] for i in range(3)]  # noqa: E731
    t = 0.0
    while t < FAR:
        p = at(t + MARCH)
        if p[2] <= height(p[0], p[1]):
            lo, hi = t, t + MARCH
            while hi - lo > 1.0:
                mid = (lo + hi) / 2
                q = at(mid)
                lo, hi = (lo, mid) if q[2] <= height(q[0], q[1]) else (mid, hi)
            return at(hi)
        t += MARCH
    return None


def entity_box(camera, files, name, where):
    keys = ini_keys(files[name.lower() + ".ini"], files)
    width = float(keys.get(("GRAPHIC", "gabaritwidth"), 2000))
    depth = float(keys.get(("GRAPHIC", "gabaritheight"), 2000))
    tall = max(width, depth)
    m = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, where[0], where[1], where[2], 1]
    points = [camera.project(p) for p in footprint(m, width, depth, 0.0) + footprint(m, width, depth, tall)]
    if None in points:
        return None
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return int(min(xs)), int(min(ys)), int(max(xs)) + 1, int(max(ys)) + 1


def changed(shot, ref, vx, vy, x0, y0, x1, y1):
    a, b = Picture(shot), Picture(ref)
    x0, y0 = max(0, x0), max(0, y0)
    x1, y1 = min(WIDTH, x1), min(HEIGHT, y1)
    if x1 <= x0 or y1 <= y0:
        return 0.0
    n = 0
    for y in range(y0, y1):
        for p, q in zip(a.row(vy + y, vx + x0, vx + x1), b.row(vy + y, vx + x0, vx + x1)):
            n += max(abs(p[c] - q[c]) for c in range(3)) > STEP
    return n / ((x1 - x0) * (y1 - y0))


def main(argv):
    level, design = argv[1], argv[2]
    eye, target = [float(v) for v in argv[3:6]], [float(v) for v in argv[6:9]]
    question, args = argv[9], argv[10:]
    camera = level_camera(level, eye, target, WIDTH, HEIGHT)
    if question == "ground":
        p = ground_under(camera, ground(level), float(args[0]), float(args[1]))
        print("none" if p is None else "%.0f %.0f %.0f" % tuple(p))
    elif question == "box":
        p = ground_under(camera, ground(level), float(args[0]), float(args[1]))
        box = p and entity_box(camera, design_files(design), args[2], p)
        print("none" if not box else "%d %d %d %d" % box)
    elif question == "at":
        for name, m in entities(level):
            if name.lower() == args[0].lower():
                p = camera.project([m[12], m[13], m[14]])
                if p:
                    print("%.0f %.0f" % p)
    elif question == "count":
        print(sum(1 for name, _ in entities(args[0]) if name.lower() == args[1].lower()))
    elif question == "stands":
        p = ground_under(camera, ground(level), float(args[2]), float(args[3]))
        near = p and any(name.lower() == args[1].lower() and (m[12] - p[0]) ** 2 + (m[13] - p[1]) ** 2 < NEAR ** 2
                         for name, m in entities(args[0]))
        print("yes" if near else "no")
    elif question == "changed":
        print("%.3f" % changed(args[0], args[1], *(int(v) for v in args[2:8])))
    else:
        sys.exit("unknown question %s" % question)


if __name__ == "__main__":
    main(sys.argv)
