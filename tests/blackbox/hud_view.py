"""Where the staged interface puts its widgets on a screen, worked out here
from the definitions alone (not from the program): the layout is made for
800 x 600, and each panel of the main frame keeps its distance to the
bottom when it lies below the middle and to the right edge when it lies in
the right part of the screen (more than 0.65 of its width), except the left
panels ("LEFT_"); a panel as large as the screen takes the screen's size;
the pause box is centred 65 pixels below the top. The children of a box
that takes the screen keep the relative place of their centres; other
children keep their places in their parents.

  hud_view.py OVERLAY_INI W H rect NAME
      the widget's screen rectangle: x y w h
  hud_view.py OVERLAY_INI W H centre NAME
      its centre: x y
  hud_view.py OVERLAY_INI W H check PNG
      the interface drawn over the 3D view in a screenshot (PNG) at W x H:
      the information bar's back shows across its anchored rectangle and
      not above it, nor right of it; exit 0, or 1 with the reason
"""
import os
import sys

REF_W, REF_H = 800.0, 600.0


def read_definitions(path):
    boxes, parents, defaults = {}, {}, {}
    name = None
    for line in open(path, encoding="latin-1"):
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("["):
            name = line[1:-1].upper()
            continue
        if "=" not in line or not name:
            continue
        key, value = [p.strip() for p in line.split("=", 1)]
        key = key.upper()
        if name == "#DEFAULT":
            defaults[key] = value
        elif key == "SIZE":
            boxes[name] = [float(v) for v in value.split()]
        elif key == "PARENT":
            parents[name] = value.upper()
    default_parent = defaults.get("PARENT", "ROOT").upper()
    for widget in boxes:
        parents.setdefault(widget, default_parent)
    return boxes, parents


def screen_rect(boxes, parents, name, width, height):
    """x, y, w, h on a screen of width x height."""
    x, y, w, h = boxes[name]
    parent = parents.get(name, "ROOT")
    if name in ("MAINFRAME", "VIEWPORT", "INGAMESCREEN"):
        return 0.0, 0.0, float(width), float(height)
    if parent in ("MAINFRAME", "VIEWPORT"):
        if name == "BOX_PAUSE":
            x, y = (width - w) / 2.0, 65.0
        elif w >= REF_W and h >= REF_H:
            return 0.0, 0.0, float(width), float(height)
        elif not name.startswith("LEFT_"):
            if y > REF_H / 2.0:
                y += height - REF_H
            if x > 0.65 * REF_W:
                x += width - REF_W
    if parent in boxes:
        px, py, pw, ph = screen_rect(boxes, parents, parent, width, height)
        if parents.get(parent) in ("MAINFRAME", "VIEWPORT") and (pw, ph) == (width, height):
            x = (x + w / 2.0) / REF_W * width - w / 2.0
            y = (y + h / 2.0) / REF_H * height - h / 2.0
        x, y = x + px, y + py
    return x, y, w, h


def read_png(path):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import png  # noqa: E402  the blackbox folder's own reader

    _, _, rows = png.read(path)
    return list(rows)


def dark(pixel):
    return max(pixel[:3]) < 90


def check(boxes, parents, width, height, picture_path):
    picture = read_png(picture_path)

    def pixel(px, py):
        return picture[py][px]

    x, y, w, h = [int(round(v)) for v in screen_rect(boxes, parents, "LOW_INFO_DATE", width, height)]
    if y + h != height:
        return "the bar does not end at the bottom: %d + %d" % (y, h)
    row = [pixel(px, y + 2) for px in range(x + 10, x + w - 10)]
    if not all(dark(p) for p in row):
        return "the bar's back does not show across row %d (%s)" % (y + 2, [p for p in row if not dark(p)][:3])
    above = [pixel(px, y - 4) for px in range(x + 10, x + w - 10)]
    if all(dark(p) for p in above):
        return "the bar's back shows above its place, at row %d" % (y - 4)
    right = [pixel(px, y + 20) for px in range(x + w + 4, min(width, x + w + 60))]
    if right and all(dark(p) for p in right):
        return "the bar's back shows right of its place (it was stretched)"
    return None


def main():
    overlay, width, height, what = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    boxes, parents = read_definitions(overlay)
    if what == "rect":
        print("%d %d %d %d" % tuple(int(round(v)) for v in screen_rect(boxes, parents, sys.argv[5].upper(), width, height)))
    elif what == "centre":
        x, y, w, h = screen_rect(boxes, parents, sys.argv[5].upper(), width, height)
        print("%d %d" % (int(x + w / 2), int(y + h / 2)))
    elif what == "check":
        reason = check(boxes, parents, width, height, sys.argv[5])
        if reason:
            print(reason)
            sys.exit(1)
    else:
        sys.exit("unknown question " + what)


if __name__ == "__main__":
    main()
