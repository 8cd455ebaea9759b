#!/bin/sh
# The default level opens on a landscape: in the editor face, after 30
# frames, the upper half of the view shows at least three of the level's
# soils (grass, sand, rock, the lake's bed), each recognised by the mean
# colour of its own layer texture, and the level's forests show their floor
# there; the lake ahead shows water, its shore a line of foam; the top rows
# show the far hills, drawn to the view's edge (the level keeps no camera:
# the camera stands over the ground and looks down on the lake, and no sky
# shows above the hills); the game face at 1024 x 768 shows the same picture.
#   wendrel_sample_level.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
work=$(mktemp -d)
level='..\Data\Newlandscape.zip'

WENDREL_SCREENSHOT="$work/editor.png" BB_FRAMES=30 BB_TIMEOUT=120 bb_run "$bin" ./WENDREL.EXE -situation "$level"
check "editor face: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
WENDREL_SCREENSHOT="$work/game.png" BB_FRAMES=30 BB_TIMEOUT=120 bb_run "$bin" ./WENDRELGAME.EXE -situation "$level"
check "game face: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'

check "the view's upper half shows several soils of the level" 'python3 - "$work/editor.png" "$stage/Data/Terrain" "$(dirname "$0")" <<PY
import sys
sys.path.insert(0, sys.argv[3])
import png
def mean_of(name):
    tga = open(sys.argv[2] + "/" + name, "rb").read()
    w, h = tga[12] | tga[13] << 8, tga[14] | tga[15] << 8
    bpp = tga[16] // 8
    t = tga[18 + tga[0]:18 + tga[0] + w * h * bpp]
    return [sum(t[2 - c::bpp]) / (w * h) for c in range(3)]
soils = {"grass": "rich0a.tga", "sand": "dry0a.tga", "rock": "rock0a.tga", "lake bed": "river0a.tga",
         "forest floor": "humus0a.tga"}
means = {k: mean_of(v) for k, v in soils.items()}
w, h, rows = png.read(sys.argv[1])
middle = list(rows)[:h // 2]
counts = dict.fromkeys(means, 0)
total = 0
for row in middle:
    for px in row[::4]:
        total += 1
        best, d = None, 1e9
        for k, m in means.items():
            e = sum((px[c] - m[c]) ** 2 for c in range(3))
            if e < d:
                best, d = k, e
        if d < 30 ** 2:
            counts[best] += 1
shown = [k for k, n in counts.items() if n >= total * 0.02]
print("soils in the upper half:", {k: round(100 * n / total, 1) for k, n in counts.items()})
if len(shown) < 3:
    sys.exit("only %s" % shown)
if "forest floor" not in shown:
    sys.exit("no forest floor")
PY'
# The lake lies ahead of the first view, between a twentieth and a quarter
# of the picture's height: its middle is water (blue well above red, not
# below green), and foam (near white) lines its shore wherever the turning
# light falls on it.
check "the lake ahead shows water lined with foam" 'python3 - "$work/editor.png" "$(dirname "$0")" <<PY
import sys
sys.path.insert(0, sys.argv[2])
import png
w, h, rows = png.read(sys.argv[1])
rows = list(rows)
def box(x0, x1, y0, y1):
    return [rows[y][x] for y in range(int(y0 * h), int(y1 * h)) for x in range(int(x0 * w), int(x1 * w))]
middle = box(0.40, 0.60, 0.12, 0.20)
water = sum(1 for p in middle if p[2] > p[0] + 30 and p[2] >= p[1])
print("water in the lake middle: %.1f%%" % (100.0 * water / len(middle)))
if water < len(middle) * 0.8:
    sys.exit("no water in the lake")
lake = box(0.20, 0.80, 0.05, 0.28)
foam = sum(1 for p in lake if min(p[:3]) > 200)
print("foam around the lake: %.2f%%" % (100.0 * foam / len(lake)))
if foam < len(lake) * 0.002:
    sys.exit("no foam on the shore")
PY'
check "the top rows show the far hills, not the background grey" 'python3 - "$work/editor.png" "$(dirname "$0")" <<PY
import sys
sys.path.insert(0, sys.argv[2])
import png
w, h, rows = png.read(sys.argv[1])
top = [tuple(px[:3]) for row in list(rows)[:16] for px in row]
# The background is one grey; the hills, lit and textured, are many colours.
grey = sum(1 for px in top if max(abs(c - 128) for c in px) <= 2)
print("top rows: %d colours, %.1f%% background grey" % (len(set(top)), 100.0 * grey / len(top)))
if grey > len(top) * 0.01 or len(set(top)) < 1000:
    sys.exit("the view is not drawn to its top")
PY'
check "the game face shows the same picture at 1024 x 768" 'python3 - "$work/editor.png" "$work/game.png" "$(dirname "$0")" <<PY
import sys
sys.path.insert(0, sys.argv[3])
import png
a, b = png.read(sys.argv[1]), png.read(sys.argv[2])
if b[:2] != (1024, 768):
    sys.exit("game face %dx%d" % b[:2])
if a[:2] != b[:2]:
    sys.exit("sizes differ")
# The camera settles with the real duration of each frame, so runs differ by
# a fraction of a pixel along edges: nearly every pixel must agree, outside
# the interface (the editor tool panel at the top left, the information
# bar at the bottom, the navigation buttons at the top right).
def interface(x, y):
    return (x < 240 and 40 <= y < 390) or y >= 768 - 56 or (x >= 1024 - 244 and y < 30)
near = total = 0
for y, (ra, rb) in enumerate(zip(a[2], b[2])):
    for x, (pa, pb) in enumerate(zip(ra, rb)):
        if interface(x, y):
            continue
        total += 1
        near += max(abs(pa[c] - pb[c]) for c in range(3)) <= 12
if near < total * 0.99:
    sys.exit("only %.1f%% of the pixels agree" % (100.0 * near / total))
PY'
rm -rf "$work"
bb_finish
