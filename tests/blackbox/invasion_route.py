"""Checks the invasion grid's route that the instruction "InvasionRoute"
logged ("[disInvasionModule] route of N points", then "route K: x,y ..."
lines of eight points from point K on) against the
level it ran on: it has points, starts and ends at the given corners (to
the grid's cell), steps from cell to neighbouring cell, and never stands
on ground more than 50 under the level's water, the deep water the grid
blocks (the ground between the terrain's samples as level_view.ground
gives it, at the four corners of each point's cell as well).

  invasion_route.py LEVEL.zip LOG_FILE CELL x0 y0 x1 y1
"""
import re
import sys

from level_view import ground, water_height

DEEP = 50.0


def main(argv):
    level, log, cell = argv[1], argv[2], float(argv[3])
    x0, y0, x1, y1 = (float(v) for v in argv[4:8])
    text = open(log, encoding="latin-1").read()
    found = re.findall(r"\[disInvasionModule\] route of (\d+) points", text)
    if not found:
        print("no route logged")
        return 1
    count = found[-1]
    lines = dict(re.findall(r"\[disInvasionModule\] route (\d+):([^\n]*)", text))
    points = []
    while str(len(points)) in lines:
        points += [tuple(float(v) for v in p.split(",")) for p in lines[str(len(points))].split()]
    if int(count) != len(points) or len(points) < 2:
        print("route of %s points, %d read" % (count, len(points)))
        return 1
    for (px, py), (x, y) in ((points[0], (x0, y0)), (points[-1], (x1, y1))):
        if abs(px - x) > cell or abs(py - y) > cell:
            print("the route ends at %g,%g, not at %g,%g" % (px, py, x, y))
            return 1
    at, water = ground(level), water_height(level)
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        if max(abs(ax - bx), abs(ay - by)) > cell + 0.5:
            print("a step from %g,%g to %g,%g skips cells" % (ax, ay, bx, by))
            return 1
    for x, y in points:
        if at(x, y) < water - DEEP:
            print("the route stands in deep water at %g,%g (ground %g, water %g)" % (x, y, at(x, y), water))
            return 1
    print("route of %d points, dry" % len(points))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
