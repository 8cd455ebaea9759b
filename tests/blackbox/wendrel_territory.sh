#!/bin/sh
# The territory borders over the ground: the sample level seen from the
# south, high over the border line that runs north east of the lake, with its
# two territories and without them (mklevel -noterritories), the camera
# the same. With them, ribbons lie on the ground along the line: the
# player's green one on its west side (the player holds the south-west
# cell) and the brigands' red one on its east side; without them, neither.
# Neither level reports a damaged border mesh.
#   wendrel_territory.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/territory.XXXXXX")
name=$(basename "$work")
camera="39200 20000 11000 39200 30000 4200"
"$mklevel" "$work/with.zip" -data "$stage/Data" -noentities -camera $camera
check "mklevel writes the level with its territories" '[ $? -eq 0 ]'
"$mklevel" "$work/without.zip" -data "$stage/Data" -noentities -noterritories -camera $camera
check "mklevel writes the level without them" '[ $? -eq 0 ]'
for level in with without; do
  WENDREL_SCREENSHOT="$work/$level.png" BB_FRAMES=20 BB_TIMEOUT=180 bb_run "$bin" ./WENDREL.EXE -situation "..\\$name\\$level.zip"
  check "exit code 0 for the level $level territories (got $rc)" '[ "$rc" -eq 0 ]'
  check "the level $level territories loads without a damaged border mesh" \
    '! printf "%s\n" "$out" | grep -q "border mesh is damaged"'
done

check "green ribbon west of red ribbon, both over the ground" 'python3 - "$work/with.png" "$work/without.png" "$(dirname "$0")" <<PY
import sys
sys.path.insert(0, sys.argv[3])
import png
w, h, rows = png.read(sys.argv[1])
w0, h0, base = png.read(sys.argv[2])
rows, base = list(rows), list(base)
if (w, h) != (w0, h0):
    sys.exit("the two pictures differ in size")
green, red = [], []
for y in range(h):
    for x in range(w):
        p, q = rows[y][x], base[y][x]
        if p[1] - q[1] > 25 and p[1] > p[0] + 10:
            green.append(x)
        elif p[0] - q[0] > 25 and p[0] > p[1] + 10:
            red.append(x)
print("green pixels %d, red pixels %d" % (len(green), len(red)))
if len(green) < 200 or len(red) < 200:
    sys.exit("no ribbon to see")
gx, rx = sum(green) / len(green), sum(red) / len(red)
print("mean column: green %.1f, red %.1f" % (gx, rx))
if not gx < rx:
    sys.exit("the player ribbon is not west of the brigand ribbon")
PY'
rm -rf "$work"
bb_finish
