#!/bin/sh
# The city's calendar and treasury in the game face: the sample level saved
# with its game clock playing at x5, in a copy of the staged tree whose
# months last one second and whose city starts with 4321 gold, runs
# headless for 90 frames. The log then shows months ending one after the
# other (the year turning after December), each with the treasury moved by
# exactly that month's taxes less its upkeep, the first from the city's
# starting money.
#   wendrel_city.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
tree=$(mktemp -d)
mkdir "$tree/bin" "$tree/level"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDRELGAME.EXE"
sed -i 's/^TimeMonth = .*/TimeMonth = 1/' "$tree/Data/Sim/city.ini"
sed -i 's/^StartMoney = .*/StartMoney = 4321/' "$tree/Data/Sim/city.ini"
"$mklevel" "$tree/level/city.zip" -data "$tree/Data" -speed 3
check "mklevel writes the level" '[ $? -eq 0 ]'

BB_FRAMES=90 BB_TIMEOUT=240 bb_run "$tree/bin" ./WENDRELGAME.EXE -ingame -situation '..\level\city.zip'
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
months=$(printf '%s\n' "$out" | grep '^\[simCity\] month ')
check "the calendar moves and the treasury follows its months" 'python3 - <<PY
import re, sys
lines = """$months""".strip().splitlines()
pattern = re.compile(r"\[simCity\] month (\d+) of (\d+): treasury (-?[\d.]+), taxes (\d+), upkeep (-?[\d.]+), treasury (-?[\d.]+)$")
rows = [pattern.match(l) for l in lines]
if len(rows) < 2 or not all(rows):
    sys.exit("month lines: %r" % lines)
rows = [(int(m[1]), int(m[2]), float(m[3]), int(m[4]), float(m[5]), float(m[6])) for m in rows]
print("months:", [(r[0], r[1], r[5]) for r in rows])
for a, b in zip(rows, rows[1:]):
    if (b[0], b[1]) != ((a[0] + 1) % 12, a[1] + (a[0] == 11)):
        sys.exit("month %d/%d follows %d/%d" % (b[0], b[1], a[0], a[1]))
    if abs(b[2] - a[5]) > 0.01:
        sys.exit("the treasury moved between two months")
for r in rows:
    if abs(r[5] - (r[2] + r[3] - r[4])) > 0.01:
        sys.exit("month %d: %.2f + %d - %.2f is not %.2f" % (r[0], r[2], r[3], r[4], r[5]))
if abs(rows[0][2] - 4321) > 0.01:
    sys.exit("the first month starts from %.2f" % rows[0][2])
PY'
rm -rf "$tree"
bb_finish
