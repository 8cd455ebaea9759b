#!/bin/sh
# A house built over time in the game face: the level holds one house whose
# construction has just started (no hit points, a construction site at 0 %),
# in a copy of the staged tree whose buildings have 250 hit points and whose
# months last one second. Run once with houses that take a day of game time
# to build, nobody settles in the house under construction; run again with
# houses built in one second, the homeless move in once it stands. The level
# is made without the sample's own entities; the house stands where the
# sample's first house does, in the saved camera over the village. The
# picture of the first run's last frame (the house hidden while it is built)
# differs from the second's (the house standing) over the house's box, and
# far less elsewhere (works_view.py). A run between them without the
# scaffolding's prototypes shows the bare site: the first run's scaffolding
# stands out against it over the house's box.
#   wendrel_works.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
tree=$(mktemp -d)
work=$tree/level
mkdir "$tree/bin" "$tree/level"
cp -R "$stage/Data" "$tree/Data"
rm -f "$tree/Data/Prototype.dat"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDRELGAME.EXE"
sed -i 's/^TimeMonth = .*/TimeMonth = 1/' "$tree/Data/Sim/city.ini"
sed -i 's/^DelayOfHomeLessGrowth = .*/DelayOfHomeLessGrowth = 100\nGrowthHomeLess = 3/' "$tree/Data/Sim/city.ini"
# No well nor granary stands on this level: its houses need no water nor
# food to grow.
sed -i 's/^SeuilWaterShortage = .*/SeuilWaterShortage = 0/' "$tree/Data/Sim/city.ini"
sed -i 's/^MinFoodWaterToEvoluate=.*/MinFoodWaterToEvoluate=0/' "$tree/Data/Design/Base/house_base.ini"
sed -i 's/^ConstructionDuration=.*/ConstructionDuration=86400\nDamagePoints=250/' "$tree/Data/Design/Base/building_base.ini"
# shellcheck disable=SC2086
"$mklevel" "$tree/level/works.zip" -data "$tree/Data" -speed 3 -noentities -camera $village
check "mklevel writes the level" '[ $? -eq 0 ]'
# The entities' entry: one house (the entity base's record of version 14
# with no hit points, the working building's of version 5, the house's of
# version 6 with no unit), no worker pool, and the construction block with
# one site under way for it.
python3 - "$tree/level/works.zip" "$(dirname "$0")" <<'PY'
import struct, sys, zipfile
sys.path.insert(0, sys.argv[2])
from level_view import ground
def text(s):
    b = s.encode() + b"\0"
    return struct.pack("<I", len(b)) + b
# The sample's first house stands on sample (52, 46).
cell = struct.unpack_from("<2I2f", zipfile.ZipFile(sys.argv[1]).read("TerrainController.situation"))[2]
x, y = 52 * cell, 46 * cell
z = ground(sys.argv[1])(x, y)
r = struct.pack("<II", 14, 100)
r += b"\0" + struct.pack("<I", 0)                 # combat flag, target
r += struct.pack("<I", 0) + b"\0"                 # territory cells, extra flag
r += struct.pack("<iQ", -1, 0)                    # repair queue
r += struct.pack("<III", 0, 0, 0)                 # extra value, block delay, occupants
r += b"\1" + struct.pack("<iQ", -1, 0) + text("")  # active, upgrade queue
r += struct.pack("<I", 0) + b"\0\1"               # linked resource, places, open
r += struct.pack("<f", 0.0) + b"\0"               # no hit points yet, no pool
r += struct.pack("<I", 0) + text("house") + struct.pack("<I", 0) + b"\1\0"
r += struct.pack("<16f", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1)
r += struct.pack("<IIiIIfB", 5, 0, 0, 0, 0, 0.0, 0) + struct.pack("<fBi", 1.0, 0, -1)
r += b"\0\0\1\0" + struct.pack("<Ii3fI", 0, 1, x, y, 0, 0) + struct.pack("<i", -1)
r += struct.pack("<I", 6) + struct.pack("<I12iii", 0, *([0] * 12), 1, 6)
r += struct.pack("<qqIqq", -1, -1, 0, 0, 0)
r += struct.pack("<III", 0, 0, 15) + b"\0" * 60
r += struct.pack("<ffII", 100000.0, 100000.0, 0, 0)
r += struct.pack("<II", 0, 200) + b"\0" + struct.pack("<IiiI", 1, 0, 0, 0)
house = struct.pack("<I", 11) + r + struct.pack("<iii", 0, 0, 0)
site = struct.pack("<IIfffBB", 0, 100, 0.0, 0.0, 0.0, 1, 0)
construction = struct.pack("<III", 0, 0, 1) + site + struct.pack("<I", 0)
entry = struct.pack("<I", 1) + house + struct.pack("<II", 0, 0) + construction
with zipfile.ZipFile(sys.argv[1], "a", zipfile.ZIP_DEFLATED) as z:
    z.writestr("entController.situation", entry)
PY
check "the house joins the level" '[ $? -eq 0 ]'

# One run, its last frame in $work/NAME.png; $months: the residents at the
# end of each of its months.
run() {
  rm -f "$tree/Data/Prototype.dat"
  WENDREL_SCREENSHOT="$work/$1.png" BB_FRAMES=120 BB_TIMEOUT=240 \
    bb_run "$tree/bin" ./WENDRELGAME.EXE -ingame -situation '..\level\works.zip'
  check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
  check "the entities load" '! printf "%s\n" "$out" | grep -q "entController.situation:\|construction site"'
  months=$(printf '%s\n' "$out" | sed -n 's/^\[simCity\] people at month .*: residents \([0-9]*\),.*/\1/p' | tr '\n' ' ')
}
run rising
check "nobody settles in the house under construction (residents: $months)" \
  '[ -n "$months" ] && [ -z "$(printf "%s" "$months" | tr -d " 0")" ]'
# The same without the scaffolding's prototypes: the site stands bare.
mkdir "$tree/stages"
mv "$tree"/Data/Design/Decor/BUILDING_STATE*.ini "$tree/stages/"
run bare
mv "$tree"/stages/*.ini "$tree/Data/Design/Decor/"
# shellcheck disable=SC2086
check "the scaffolding stands on the site while the house is built" \
  'python3 "$(dirname "$0")/works_view.py" "$work/works.zip" $village 1200 "$work/bare.png" "$work/rising.png" 0.05'
sed -i 's/^ConstructionDuration=.*/ConstructionDuration=1/' "$tree/Data/Design/Base/building_base.ini"
run standing
last=$(printf '%s' "$months" | awk '{print $NF}')
check "people move in once the house stands (residents: $months)" '[ "${last:-0}" -gt 0 ]'
# shellcheck disable=SC2086
check "the house shows once it stands, not while it is built" \
  'python3 "$(dirname "$0")/works_view.py" "$work/works.zip" $village 1200 "$work/rising.png" "$work/standing.png"'
rm -rf "$tree"
bb_finish
