#!/bin/sh
# The terrain's sample texture set reaches the running editor: every layer
# of "TerrainSet0.ini" loads its two textures (the list of textures in use
# names them), none falls back to the placeholder, and in play the ground
# shows them. Then a copy of the tree whose global INI chooses set 2 loads
# the winter textures instead.
#   wendrel_terrain.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"

tree=$(mktemp -d)
mkdir "$tree/bin"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDREL.EXE"
bb_run "$tree/bin" ./WENDREL.EXE
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
list="$tree/bin/ListTexture.txt"
for t in dry0a dry0b poor0a poor0b rich0a rock0a river0a swamp0a humus0b; do
  check "layer texture $t is in use" 'grep -q "<$t@ 255 255 255 255>" "$list"'
done
check "no layer fell back to the placeholder" '! grep -qi "noimage" "$list"'

# In play the world is shown: the sample level's flat poor soil fills the
# lower half of the view with its texture, lit by the sun (flat ground takes
# the full colour), so the mean there, above the information bar, is the
# texture's own mean.
shot="$tree/shot.png"
WENDREL_SCREENSHOT="$shot" BB_FRAMES=5 bb_run "$tree/bin" ./WENDREL.EXE -ingame
check "exit code 0 in play (got $rc)" '[ "$rc" -eq 0 ]'
check "the ground shows the poor soil's texture" 'python3 - "$shot" "$tree/Data/Terrain/poor0a.tga" "$(dirname "$0")" <<PY
import sys
sys.path.insert(0, sys.argv[3])
import png
w, h, rows = png.read(sys.argv[1])
# Above the information bar at the bottom (56 rows of the interface).
lower = list(rows)[h // 2:h - 56]
mean = [sum(px[c] for r in lower for px in r) / (w * len(lower)) for c in range(3)]
tga = open(sys.argv[2], "rb").read()
n = tga[12] | tga[13] << 8
texels = tga[18:18 + n * (tga[14] | tga[15] << 8) * 3]
want = [sum(texels[2 - c::3]) / (len(texels) // 3) for c in range(3)]
if any(abs(a - b) > 8 for a, b in zip(mean, want)):
    sys.exit("ground mean %r, texture mean %r" % (mean, want))
PY'

sed -i 's/^DefaultSet = 0$/DefaultSet = 2/' "$tree/Data/DefaultGlobal.INI"
rm -f "$list"
bb_run "$tree/bin" ./WENDREL.EXE
check "exit code 0 with set 2 (got $rc)" '[ "$rc" -eq 0 ]'
check "set 2's textures are in use" 'grep -q "<poor2a@ 255 255 255 255>" "$list"'
check "set 0's are not" '! grep -q "<poor0a@" "$list"'
rm -rf "$tree"
bb_finish
