"""Picture questions of the minimap check, on the widget rectangles that
hud_view.py works out from the staged definitions.

  minimap_view.py drawn WITH.png WITHOUT.png X Y W H
      the minimap drawn in the widget at X Y W H: a diamond whose corners
      touch the middles of the widget's edges. Against the same frame
      drawn without the minimap widget, most of the diamond differs and
      the widget's corners outside it do not; the camera footprint's
      default colour (R 128, G 128, B 255) and its white outline show in
      the diamond. Exit 0, or 1 with the reason.
  minimap_view.py moved BEFORE.xwd AFTER.xwd X Y W H
      whether the two screen dumps differ over most of the rectangle
      (exit 0), else 1 with the share that differs
  minimap_view.py footprint SHOT.xwd X Y W H
      whether the screen dump shows the camera footprint's colour in the
      rectangle (the minimap is drawn)
  minimap_view.py world SHOT.xwd X Y W H
      whether the rectangle shows a 3D view: many colours, and not the
      colour of its frame's back (R 30, G 25, B 20) over most of it
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png  # noqa: E402  the blackbox folder's own reader
import xwd  # noqa: E402

FOOTPRINT = (128, 128, 255)
OUTLINE = (255, 255, 255)
FRAME_BACK = (30, 25, 20)


def near(a, b, tolerance=10):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def diamond_side(x, y, rect, margin):
    """1 inside the diamond (margin pixels in), -1 outside (margin out), 0 near its edge."""
    rx, ry, w, h = rect
    u = abs(x + 0.5 - (rx + w / 2.0)) / (w / 2.0)
    v = abs(y + 0.5 - (ry + h / 2.0)) / (h / 2.0)
    d = (u + v - 1.0) * min(w, h) / 2.0
    return 1 if d < -margin else -1 if d > margin else 0


def drawn(with_path, without_path, rect):
    _, _, rows = png.read(with_path)
    on = list(rows)
    _, _, rows = png.read(without_path)
    off = list(rows)
    rx, ry, w, h = rect
    inside = inside_differs = outside = outside_differs = footprint = outline = 0
    for y in range(ry, ry + h):
        for x in range(rx, rx + w):
            a = tuple(on[y][x])
            b = tuple(off[y][x])
            side = diamond_side(x, y, rect, 3)
            if side > 0:
                inside += 1
                inside_differs += not near(a, b, 6)
                footprint += near(a, FOOTPRINT, 12)
                outline += near(a, OUTLINE, 12)
            elif side < 0:
                outside += 1
                outside_differs += not near(a, b, 6)
    if not inside or not outside:
        return "the widget rectangle %s holds no diamond" % (rect,)
    if inside_differs < 0.6 * inside:
        return "only %d of %d pixels of the diamond differ from the frame without it" % (inside_differs, inside)
    if outside_differs > 0.05 * outside:
        return "%d of %d pixels of the widget's corners outside the diamond changed" % (outside_differs, outside)
    if footprint < 0.01 * inside:
        return "the camera footprint's colour shows on %d pixels of the diamond only" % footprint
    if outline < 10:
        return "the footprint's white outline shows on %d pixels only" % outline
    return None


def moved(before_path, after_path, rect):
    before, after = xwd.Picture(before_path), xwd.Picture(after_path)
    rx, ry, w, h = rect
    total = differs = 0
    for y in range(ry, ry + h, 2):
        for a, b in zip(before.row(y, rx, rx + w), after.row(y, rx, rx + w)):
            total += 1
            differs += not near(a, b, 8)
    if differs <= total // 2:
        return "%d of %d pixels differ" % (differs, total)
    return None


def world(path, rect):
    picture = xwd.Picture(path)
    rx, ry, w, h = rect
    colours, back, total = set(), 0, 0
    for y in range(ry, ry + h):
        for p in picture.row(y, rx, rx + w):
            total += 1
            back += near(p, FRAME_BACK, 6)
            colours.add((p[0] // 8, p[1] // 8, p[2] // 8))
    if back > total // 4:
        return "%d of %d pixels are the frame's back" % (back, total)
    if len(colours) < 40:
        return "only %d colours in the rectangle" % len(colours)
    return None


def footprint(path, rect):
    picture = xwd.Picture(path)
    rx, ry, w, h = rect
    count = sum(near(p, FOOTPRINT, 12) for y in range(ry, ry + h) for p in picture.row(y, rx, rx + w))
    return None if count > 50 else "the footprint's colour shows on %d pixels" % count


def main(argv):
    what = argv[1]
    if what == "drawn":
        reason = drawn(argv[2], argv[3], [int(float(v)) for v in argv[4:8]])
    elif what == "moved":
        reason = moved(argv[2], argv[3], [int(float(v)) for v in argv[4:8]])
    elif what == "footprint":
        reason = footprint(argv[2], [int(float(v)) for v in argv[3:7]])
    elif what == "world":
        reason = world(argv[2], [int(float(v)) for v in argv[3:7]])
    else:
        sys.exit("unknown question %s" % what)
    if reason:
        print(reason)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
