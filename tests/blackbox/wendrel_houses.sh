#!/bin/sh
# Houses in the game face: the sample level with three houses of one unit
# each, in a copy of the staged tree whose months last one second and whose
# homeless arrive quickly, runs headless with its game clock at x5. People
# settle in the houses (the residents the log gives at each month's end
# pass the three units the level holds, up to the houses' room), and the
# houses pay taxes: a month's taxes are the residents at its start, one gold
# a unit. The level is made without the sample's own entities.
#   wendrel_houses.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
tree=$(mktemp -d)
mkdir "$tree/bin" "$tree/level"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDRELGAME.EXE"
sed -i 's/^TimeMonth = .*/TimeMonth = 1/' "$tree/Data/Sim/city.ini"
sed -i 's/^DelayOfHomeLessGrowth = .*/DelayOfHomeLessGrowth = 100\nGrowthHomeLess = 3/' "$tree/Data/Sim/city.ini"
# No well nor granary stands on this level: its houses need no water nor
# food to grow.
sed -i 's/^SeuilWaterShortage = .*/SeuilWaterShortage = 0/' "$tree/Data/Sim/city.ini"
sed -i 's/^MinFoodWaterToEvoluate=.*/MinFoodWaterToEvoluate=0/' "$tree/Data/Design/Base/house_base.ini"
"$mklevel" "$tree/level/houses.zip" -data "$tree/Data" -speed 3 -noentities
check "mklevel writes the level" '[ $? -eq 0 ]'
# The entities' entry: three house records (the entity base's record of
# version 14, the working building's of version 5, then the house's of
# version 6), no worker pools, no construction records.
python3 - "$tree/level/houses.zip" <<'PY'
import struct, sys, zipfile
def text(s):
    b = s.encode() + b"\0"
    return struct.pack("<I", len(b)) + b
def house(i):
    x, y = 30000.0 + 3000.0 * i, 30000.0
    r = struct.pack("<II", 14, 100 + i)
    r += b"\0" + struct.pack("<I", 0)                 # combat flag, target
    r += struct.pack("<I", 0) + b"\0"                 # territory cells, extra flag
    r += struct.pack("<iQ", -1, 0)                    # repair queue
    r += struct.pack("<III", 0, 0, 0)                 # extra value, block delay, occupants
    r += b"\1" + struct.pack("<iQ", -1, 0) + text("")  # active, upgrade queue
    r += struct.pack("<I", 0) + b"\0\1"               # linked resource, people spots, open
    r += struct.pack("<f", 250.0) + b"\0"             # hit points, no pool of its own
    r += struct.pack("<I", 0) + text("house") + struct.pack("<I", 0) + b"\1\0"
    r += struct.pack("<16f", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1)
    # The working building's record of version 5: no recruits, no
    # restoration, good ground, no granary link, no carpet, the spare
    # bytes, no road connection.
    r += struct.pack("<IIiIIfB", 5, 0, 0, 0, 0, 0.0, 0) + struct.pack("<fBi", 1.0, 0, -1)
    r += b"\0\0\1\0" + struct.pack("<Ii3fI", 0, 1, x, y, 0, 0) + struct.pack("<i", -1)
    r += struct.pack("<I", 6) + struct.pack("<I12iii", 0, *([0] * 12), 1, 6)
    r += struct.pack("<qqIqq", -1, -1, 0, 0, 0)       # food timers, linked, spare, emigration
    r += struct.pack("<III", 0, 0, 15) + b"\0" * 60   # granaries, residents, values
    r += struct.pack("<ffII", 100000.0, 100000.0, 0, 0)
    r += struct.pack("<II", 0, 200 + i) + b"\0" + struct.pack("<IiiI", 1, 0, 1, 0)  # own pool
    return struct.pack("<I", 11) + r + struct.pack("<iii", 1, 0, 0)
entry = struct.pack("<I", 3) + b"".join(house(i) for i in range(3)) + struct.pack("<III", 0, 0, 0)
with zipfile.ZipFile(sys.argv[1], "a", zipfile.ZIP_DEFLATED) as z:
    z.writestr("entController.situation", entry)
PY
check "the houses join the level" '[ $? -eq 0 ]'

BB_FRAMES=120 BB_TIMEOUT=240 bb_run "$tree/bin" ./WENDRELGAME.EXE -ingame -situation '..\level\houses.zip'
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "the entities load" '! printf "%s\n" "$out" | grep -q "entController.situation:"'
check_months "people settle and pay taxes" '
residents = [p[2] for p in people]
taxes = [m[3] for m in money]
print("taxes:", taxes, "residents:", residents)
# The level holds three units; each house has room for four.
if not 3 < residents[-1] <= 12:
    sys.exit("the residents do not grow: %r" % residents)
if min(taxes) < 3 or taxes[-1] != residents[-2]:
    sys.exit("the taxes do not follow the residents: %r" % taxes)
for p in people:
    if p[4] != 10 * p[2]:
        sys.exit("population %s is not ten times %s residents" % (p[4], p[2]))
'
rm -rf "$tree"
bb_finish
