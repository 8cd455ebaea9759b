#!/bin/sh
# The map border seen from outside the map: the sample level with its
# camera saved 30000 units beyond the west edge, high up and looking east
# across it. The edge is closed by the border's curtain in the border
# colour of the level's weather (its first season, summer), unlit and
# unfogged: in every column one unbroken run of exactly that colour, from
# the terrain's edge, whose heights it follows, down to its foot, which lies
# at one height all along the straight edge and so on one row; the terrain
# shows above it and nothing of the border below.
#   wendrel_map_border.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/border.XXXXXX")
name=$(basename "$work")
"$mklevel" "$work/edge.zip" -data "$stage/Data" -camera -30000 76000 30000 0 76000 0
check "mklevel writes the level seen from beyond the edge" '[ $? -eq 0 ]'
WENDREL_SCREENSHOT="$work/edge.png" BB_FRAMES=30 BB_TIMEOUT=120 bb_run "$bin" ./WENDREL.EXE -situation "..\\$name\\edge.zip"
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'

check "the curtain closes the edge in the weather's border colour" 'python3 - "$work/edge.png" "$stage/Data/Weather/Summer.ini" "$(dirname "$0")" <<PY
import sys
sys.path.insert(0, sys.argv[3])
import png
keys = {}
for line in open(sys.argv[2], encoding="latin-1"):
    if "=" in line:
        k, v = line.split("=", 1)
        keys[k.strip()] = [int(x) for x in v.split()] if k.strip().endswith("Color") else v
border, fog = keys["BorderColor"], keys["FogColor"]
if max(abs(a - b) for a, b in zip(border, fog)) < 30:
    sys.exit("border and fog colours too close to tell apart")
w, h, rows = png.read(sys.argv[1])
rows = list(rows)
def is_border(px):
    return max(abs(px[c] - border[c]) for c in range(3)) <= 2
tops, feet = [], []
for x in range(0, w, 8):
    run = [y for y in range(h) if is_border(rows[y][x])]
    if not run:
        sys.exit("column %d shows no border" % x)
    top, foot = run[0], run[-1] + 1
    if len(run) != foot - top:
        sys.exit("column %d: the border is broken between rows %d and %d" % (x, top, foot))
    if top < 3 or foot > h - 3:
        sys.exit("column %d: the border runs off the picture (rows %d to %d)" % (x, top, foot))
    # The terrain above: no border colour, and not the plain grey of nothing.
    above = rows[top - 3][x]
    if max(abs(above[c] - border[c]) for c in range(3)) < 30 or above[:3] == bytes((128, 128, 128)):
        sys.exit("column %d: no terrain above the border (%s)" % (x, tuple(above[:3])))
    tops.append(top)
    feet.append(foot)
print("border rows: top %d..%d, foot %d..%d" % (min(tops), max(tops), min(feet), max(feet)))
if max(feet) - min(feet) > 2:
    sys.exit("the foot of the curtain is not one straight line")
if max(tops) - min(tops) < 3:
    sys.exit("the top of the curtain does not follow the edge heights")
if min(feet) - max(tops) < h // 10:
    sys.exit("the curtain is too low to tell")
PY'
rm -rf "$work"
bb_finish
