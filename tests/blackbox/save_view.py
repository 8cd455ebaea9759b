#!/usr/bin/env python3
"""Whether the sample level's road and field survived a save and a load: the
level the program saved holds the same road and the same field crops as the
level it was given, and its picture agrees with the given level's picture
where they lie, while both differ there from a picture of the level without
them. The road is read from the road entry (roads_view.py), the crops from
the field's group record (entities_view.py), the camera from the level's
camera as level_view.py settles it.

  save_view.py GIVEN.zip SAVED.zip EYE_X EYE_Y EYE_Z TARGET_X TARGET_Y TARGET_Z \
      BEFORE.png AFTER.png WITHOUT.png
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from entities_view import group_members, inside  # noqa: E402
from level_view import differing, level_camera, read_pair  # noqa: E402
from roads_view import road  # noqa: E402

# Samples along each link; a sample shows the road when a pixel within
# SEARCH of it changed against the picture without it.
SAMPLES, SEARCH = 24, 3
# Of what the road and the field cover in view: at least SHOWN of it differs
# from the picture without them, and at most MOVED differs between the
# pictures before and after the save.
SHOWN, MOVED = 0.6, 0.05
# World units within which two saved positions are the same.
SAME = 0.5


def road_lines(level):
    """The road's links as pairs of end points, in a set that ignores the
    keys the save gives the points."""
    points, links = road(level)
    out = set()
    for ka, kb in links:
        a, b = (tuple(round(v / SAME) for v in points[k]) for k in (ka, kb))
        out.add((min(a, b), max(a, b)))
    return out


def crops(level):
    """The members of every group that is not a forest, as (name, x, y)."""
    out = set()
    for group in group_members(level):
        for name, m in group:
            out.add((name, round(m[12] / SAME), round(m[13] / SAME)))
    return out


def field_groups(level):
    """The crop groups: groups whose members are not trees (the forests'
    members are named after the tree designs)."""
    trees = ("oak", "pine", "bush")
    return [g for g in group_members(level) if not all(n.lower() in trees for n, _ in g)]


def main(argv):
    given, saved = argv[1], argv[2]
    eye, target = [float(v) for v in argv[3:6]], [float(v) for v in argv[6:9]]
    failures = []
    lines_before, lines_after = road_lines(given), road_lines(saved)
    print("road: %d links given, %d saved" % (len(lines_before), len(lines_after)))
    if not lines_before or lines_before != lines_after:
        failures.append("the saved road is not the road the level was given")
    crops_before, crops_after = crops(given), crops(saved)
    print("groups: %d members given, %d saved" % (len(crops_before), len(crops_after)))
    if not crops_before or crops_before != crops_after:
        failures.append("the saved crops and trees are not those the level was given")

    w, h, before, after = read_pair(argv[9], argv[10])
    _, _, _, without = read_pair(argv[9], argv[11])
    shown = differing(before, without, w, h)
    moved = differing(before, after, w, h)
    camera = level_camera(given, eye, target, w, h)

    # The pixels the road covers: a few around each sample of each link's
    # projected line.
    points, links = road(given)
    road_pixels = set()
    for ka, kb in links:
        pa, pb = camera.project(points[ka]), camera.project(points[kb])
        if pa is None or pb is None:
            continue
        for s in range(1, SAMPLES):
            x = int(pa[0] + (pb[0] - pa[0]) * s / SAMPLES)
            y = int(pa[1] + (pb[1] - pa[1]) * s / SAMPLES)
            if SEARCH <= x < w - SEARCH and SEARCH <= y < h - SEARCH:
                near = [(x + dx, y + dy) for dy in range(-SEARCH, SEARCH + 1) for dx in range(-SEARCH, SEARCH + 1)]
                # The road's own pixel near the sample: one that changed
                # against the level without it, else the sample itself.
                road_pixels.add(next(((px, py) for px, py in near if shown[py][px]), (x, y)))
    # The pixels the field covers: inside the projected box of its crops.
    field_pixels = set()
    for group in field_groups(given):
        xs, ys = [m[12] for _, m in group], [m[13] for _, m in group]
        z = sum(m[14] for _, m in group) / len(group)
        corners = [camera.project([x, y, z]) for x, y in
                   ((min(xs), min(ys)), (max(xs), min(ys)), (max(xs), max(ys)), (min(xs), max(ys)))]
        if None in corners or any(not (0 <= p[0] < w and 0 <= p[1] < h) for p in corners):
            continue
        px, py = [p[0] for p in corners], [p[1] for p in corners]
        field_pixels |= {(x, y) for y in range(int(min(py)), int(max(py)) + 1)
                         for x in range(int(min(px)), int(max(px)) + 1) if inside(corners, x + 0.5, y + 0.5)}

    for what, pixels in (("road", road_pixels), ("field", field_pixels)):
        if not pixels:
            failures.append("no %s in view" % what)
            continue
        n = len(pixels)
        seen = sum(shown[y][x] for x, y in pixels)
        changed = sum(moved[y][x] for x, y in pixels)
        print("%s: %d pixels, %d show it, %d changed by the save and load" % (what, n, seen, changed))
        if seen < n * SHOWN:
            failures.append("the %s does not show in the level given" % what)
        if changed > n * MOVED:
            failures.append("the %s looks different after the save and load" % what)
    if failures:
        sys.exit("; ".join(failures))


if __name__ == "__main__":
    main(sys.argv)
