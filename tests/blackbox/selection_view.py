#!/usr/bin/env python3
"""Where the sample level's first house and the yellow band around it show
on the game face's 1024 x 768 screen, from the level's own data: its entity
entry (level_view.py), the house's footprint in the design folder
(entities_view.py) and the camera the level keeps.

  selection_view.py LEVEL DESIGN QUESTION ARGS...

Questions:
  where            "X Y": the world position of the level's first house
  camera           "X Y Z TX TY TZ": a camera (as mklevel -camera takes it)
                   that shows the first house near the screen's middle
  house            "X Y": the pixel of the house's middle, half its height
                   above the ground
  ground           "X Y": a pixel of open ground (the first of a few spots
                   in view that lies far from every entity of the level)
  ring             "X0 Y0 X1 Y1": the screen box of the house's footprint
                   grown by the band and a margin
  yellow SHOT X0 Y0 X1 Y1
                   how many pixels of the box in the X window dump SHOT
                   are the band's yellow
  lit SHOT X0 Y0 X1 Y1
                   how many pixels of the box are not black (the level is
                   drawn there)
  houses SAVED     how many houses ("house", "house2", ...) the level SAVED
                   holds
  treasury SAVED   the treasury of the city the game SAVED (the city's
                   record ends with the treasury and one more f32); nothing
                   when SAVED holds no city
"""
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from entities_view import design_files, footprint, ini_keys  # noqa: E402
from level_view import entities, ground, level_camera, saved_camera  # noqa: E402
from xwd import Picture  # noqa: E402

WIDTH, HEIGHT = 1024, 768
HOUSE = "house"
# The band: 50 units wide, drawn 30 above the ground; the box around it
# keeps this margin more for the model box, which need not be the design's.
MARGIN = 600.0
# The game's entry that holds the city's record.
CITY_ENTRY = "gmoInGameScreenModule.situation.auto"
# An entity this near a ground spot could take its click.
CLEAR = 3500.0
# The band's yellow (texture factor 0xC8FFFF00 over the ground).
def is_yellow(p):
    return 185 <= p[0] <= 245 and 185 <= p[1] <= 245 and p[2] <= 70


def first_house(level):
    for name, m in entities(level):
        if name.lower() == HOUSE:
            return m
    sys.exit("the level holds no %s" % HOUSE)


def house_size(design):
    files = design_files(design)
    keys = ini_keys(files[HOUSE + ".ini"], files)
    return float(keys.get(("GRAPHIC", "gabaritwidth"), 1200)), float(keys.get(("GRAPHIC", "gabaritheight"), 1200))


def main(argv):
    level, design, question, args = argv[1], argv[2], argv[3], argv[4:]
    if question == "houses":
        print(sum(1 for name, _ in entities(args[0]) if name.lower().startswith(HOUSE)))
        return
    if question == "treasury":
        try:
            record = zipfile.ZipFile(args[0]).read(CITY_ENTRY)
        except (KeyError, OSError, zipfile.BadZipFile):
            return
        print("%.2f" % struct.unpack_from("<f", record, len(record) - 8)[0])
        return
    m = first_house(level)
    if question == "where":
        print("%.0f %.0f" % (m[12], m[13]))
        return
    if question == "camera":
        # South of the house, looking north at it: the eye backs away until
        # the house shows near the middle of the screen.
        height = ground(level)
        best = None
        for back in range(2000, 40000, 500):
            eye, target = [m[12], m[13] - back, 9000.0], [m[12], m[13], 0.0]
            p = level_camera(level, eye, target, WIDTH, HEIGHT).project([m[12], m[13], height(m[12], m[13])])
            if p and (best is None or abs(p[1] - HEIGHT / 2) < best[0]):
                best = (abs(p[1] - HEIGHT / 2), eye, target)
        print("%.0f %.0f %.0f %.0f %.0f %.0f" % tuple(best[1] + best[2]))
        return
    kept = saved_camera(level)
    if not kept:
        sys.exit("the level keeps no camera")
    camera = level_camera(level, kept[0], kept[1], WIDTH, HEIGHT)
    width, depth = house_size(design)
    if question == "house":
        p = camera.project([m[12], m[13], m[14] + 0.25 * max(width, depth)])
        print("%.0f %.0f" % p)
    elif question == "ground":
        height = ground(level)
        others = [(e[12], e[13]) for _, e in entities(level)]
        for dx, dy in ((-6000, 0), (6000, 0), (0, -5000), (-6000, -4000), (6000, -4000)):
            x, y = m[12] + dx, m[13] + dy
            if all((x - ox) ** 2 + (y - oy) ** 2 > CLEAR ** 2 for ox, oy in others):
                p = camera.project([x, y, height(x, y)])
                if p and 0 <= p[0] < WIDTH and 0 <= p[1] < HEIGHT * 0.8:
                    print("%.0f %.0f" % p)
                    return
        sys.exit("no open ground in view")
    elif question == "ring":
        corners = footprint(m, width + 2 * MARGIN, depth + 2 * MARGIN, 0.0)
        points = [camera.project(c) for c in corners]
        if None in points:
            sys.exit("the house is behind the camera")
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        print("%d %d %d %d" % (max(0, min(xs)), max(0, min(ys)), min(WIDTH, max(xs) + 1), min(HEIGHT, max(ys) + 1)))
    elif question in ("yellow", "lit"):
        picture = Picture(args[0])
        x0, y0, x1, y1 = (int(v) for v in args[1:5])
        wanted = is_yellow if question == "yellow" else (lambda p: sum(p) > 48)
        print(sum(1 for y in range(y0, y1) for p in picture.row(y, x0, x1) if wanted(p)))
    else:
        sys.exit("unknown question %s" % question)


if __name__ == "__main__":
    main(sys.argv)
