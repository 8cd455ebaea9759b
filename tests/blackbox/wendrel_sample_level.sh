#!/bin/sh
# The default level opens on its village: in the editor face, after 30
# frames, the upper half of the view shows at least three of the level's
# soils (grass, sand, rock, the lake's bed), each recognised by the mean
# colour of its own layer texture, and the level's forests show their floor
# there; the lake ahead shows water, its shore a line of foam, where the
# level's saved camera sees the level's ground below its water; the top
# rows show the far hills, drawn to the view's edge; the game face at
# 1024 x 768 shows the same picture. Against the same level written without
# its entities and seen from the camera read from the level, the picture
# shows the forests' trees as dark silhouettes, each building and the camp
# fire's hearth inside their footprints, the field's crops, and nothing
# far from them (entities_view.py projects each from the level's own
# records). The level is saved with its clock paused: the fire shows no
# flames yet.
#   wendrel_sample_level.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/sample.XXXXXX")
level='..\Data\Newlandscape.zip'
made="$stage/Data/Newlandscape.zip"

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
# The lake lies ahead of the first view, where the level's camera sees the
# level's ground below its water: its deep middle is water (blue well above
# red, not below green), and foam (near white) lines its shore where the
# turning light falls on it, as it does at the 30th frame of the fixed step.
check "the lake ahead shows water lined with foam" 'python3 - "$work/editor.png" "$made" "$(dirname "$0")" <<PY
import sys
sys.path.insert(0, sys.argv[3])
import level_view as lv
import png
w, h, rows = png.read(sys.argv[1])
rows = list(rows)
level = sys.argv[2]
if lv.saved_camera(level) is None:
    sys.exit("the level keeps no camera")
eye, target = lv.saved_camera(level)
camera = lv.level_camera(level, eye, target, w, h)
height, water = lv.ground(level), lv.water_height(level)
def seen(x, y):
    p = camera.project([x, y, water])
    if p is None or not (0 <= p[0] < w and 0 <= p[1] < h) or lv.interface(int(p[0]), int(p[1]), w, h):
        return None
    return int(p[0]), int(p[1])
width, _, cell, _ = lv.terrain_size(level)
# Deep water: the ground a fifth of the depth of the lake bed below the water.
deep = [seen(i * cell, j * cell) for j in range(width) for i in range(width) if height(i * cell, j * cell) < water - 200]
shore = [seen(edge[0], edge[1]) for edge, _ in lv.shore(level)]
deep, shore = [p for p in deep if p], [p for p in shore if p]
water_px = sum(1 for x, y in deep if rows[y][x][2] > rows[y][x][0] + 30 and rows[y][x][2] >= rows[y][x][1])
print("deep water: %d of %d points in view are water" % (water_px, len(deep)))
if len(deep) < 50 or water_px < len(deep) * 0.8:
    sys.exit("no water where the level keeps its lake")
def foamy(x, y):
    return any(min(rows[b][a][:3]) > 200 for b in range(max(0, y - 4), min(h, y + 5))
               for a in range(max(0, x - 4), min(w, x + 5)))
foam = sum(1 for x, y in shore if foamy(x, y))
print("shore: %d of %d points in view have foam" % (foam, len(shore)))
if len(shore) < 20 or foam < len(shore) * 0.25:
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
import level_view as lv
import png
a, b = png.read(sys.argv[1]), png.read(sys.argv[2])
if b[:2] != (1024, 768):
    sys.exit("game face %dx%d" % b[:2])
if a[:2] != b[:2]:
    sys.exit("sizes differ")
# Under the fixed step both faces draw frame 30 alike: every pixel outside
# the interface is the same.
differ = sum(1 for y, (ra, rb) in enumerate(zip(a[2], b[2])) for x, (pa, pb) in enumerate(zip(ra, rb))
             if pa != pb and not lv.interface(x, y, 1024))
if differ:
    sys.exit("%d pixels differ outside the interface" % differ)
PY'
# The entities against the same level without them, both seen from the
# camera the level keeps.
camera=$(python3 "$(dirname "$0")/level_view.py" camera "$made")
check "the sample level keeps a camera (${camera:-none})" '[ -n "$camera" ]'
# shellcheck disable=SC2086
bb_level bare -noentities -camera $camera
bb_shot WENDREL bare
# shellcheck disable=SC2086
check "the trees, buildings and field show where the level puts them, and only there" \
  'python3 "$(dirname "$0")/entities_view.py" "$made" "$stage/Data/Design" $camera "$work/editor.png" \
    "$work/WENDREL-bare.png"'
# shellcheck disable=SC2086
check "the keep, houses, granary, farm, well, wall, gate, tower and camp fire are all in view" \
  'python3 "$(dirname "$0")/entities_view.py" "$made" "$stage/Data/Design" $camera "$work/editor.png" \
    "$work/WENDREL-bare.png" keep,house,house2,house3,granary,farm,well,wall,gate,tower,campfire'
rm -rf "$work"
bb_finish
