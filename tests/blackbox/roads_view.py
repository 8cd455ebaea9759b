#!/usr/bin/env python3
"""Where the sample level's road shows in a picture of the level: its points
and links are read from the level's road entry, and the camera from the
level's camera as level_view.py settles it.

  roads_view.py LEVEL.zip EYE_X EYE_Y EYE_Z TARGET_X TARGET_Y TARGET_Z WITH.png WITHOUT.png

Checks that the picture WITH the road differs from the one WITHOUT it along
the projected line of every link in view, and nowhere far from the road.
"""
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from level_view import changes, level_camera  # noqa: E402

# Changes farther than this (pixels) from every link's line are not the road.
NEAR = 40
# Samples along each link, and the share of them that must have changed
# within SEARCH pixels.
SAMPLES, SHARE, SEARCH = 24, 0.6, 3


def road(level):
    """The road points by key, and the (a, b) keys of each link."""
    data = zipfile.ZipFile(level).read("simModuleRoad.situation.auto")
    # The situation version, the module's and the graph's versions.
    i = 12
    count = struct.unpack_from("<I", data, i)[0]
    i += 4
    points = {}
    for _ in range(count):
        _, key, _ = struct.unpack_from("<3I", data, i)
        points[key] = struct.unpack_from("<3f", data, i + 12)
        n = struct.unpack_from("<I", data, i + 32)[0]
        i += 36 + 4 * n
    count = struct.unpack_from("<I", data, i)[0]
    i += 4
    links = []
    for _ in range(count):
        # Version, key, width, traffic, flags, the two ends, the owner,
        # length, type, strip key, then whether an entity list follows.
        a, b = struct.unpack_from("<2I", data, i + 20)
        has_list = data[i + 44]
        i += 45
        if has_list:
            i += 4 + 4 * struct.unpack_from("<I", data, i)[0]
        links.append((a, b))
    return points, links


def mark_near(camera, points, links, near):
    """Marks in NEAR[y][x] the pixels within NEAR of the line of every link
    in view."""
    h, w = len(near), len(near[0])
    for ka, kb in links:
        pa, pb = camera.project(points[ka]), camera.project(points[kb])
        if pa is None or pb is None:
            continue
        steps = max(SAMPLES, int(abs(pb[0] - pa[0]) + abs(pb[1] - pa[1])))
        for s in range(steps + 1):
            x = pa[0] + (pb[0] - pa[0]) * s / steps
            y = pa[1] + (pb[1] - pa[1]) * s / steps
            for yy in range(max(0, int(y) - NEAR), min(h, int(y) + NEAR + 1)):
                for xx in range(max(0, int(x) - NEAR), min(w, int(x) + NEAR + 1)):
                    near[yy][xx] = True


def main(argv):
    level = argv[1]
    eye, target = [float(v) for v in argv[2:5]], [float(v) for v in argv[5:8]]
    w, h, changed = changes(argv[8], argv[9])
    camera = level_camera(level, eye, target, w, h)
    points, links = road(level)
    if not links:
        sys.exit("the level holds no road")

    near = [[False] * w for _ in range(h)]
    mark_near(camera, points, links, near)
    shown = 0
    for ka, kb in links:
        pa, pb = camera.project(points[ka]), camera.project(points[kb])
        if pa is None or pb is None:
            continue
        hits = tried = 0
        for s in range(1, SAMPLES):
            x = int(pa[0] + (pb[0] - pa[0]) * s / SAMPLES)
            y = int(pa[1] + (pb[1] - pa[1]) * s / SAMPLES)
            if not (SEARCH <= x < w - SEARCH and SEARCH <= y < h - SEARCH):
                continue
            tried += 1
            hits += any(changed[y + dy][x + dx] for dy in range(-SEARCH, SEARCH + 1)
                        for dx in range(-SEARCH, SEARCH + 1))
        if tried == 0:
            continue
        print("link %d-%d: %d of %d points of its line changed" % (ka, kb, hits, tried))
        if hits < tried * SHARE:
            sys.exit("the link %d-%d is not drawn where the level lays it" % (ka, kb))
        shown += 1
    if shown == 0:
        sys.exit("no road link in view")
    far = [changed[y][x] for y in range(h) for x in range(w) if not near[y][x]]
    moved = sum(far)
    print("far from the road: %d of %d pixels changed" % (moved, len(far)))
    if moved > len(far) * 0.002:
        sys.exit("the picture changed far from the road")


if __name__ == "__main__":
    main(sys.argv)
