#!/bin/sh
# The terrain's sample texture set reaches the running editor: every layer
# of "TerrainSet0.ini" loads its two textures (the list of textures in use
# names them) and none falls back to the placeholder. Then a copy of the
# tree whose global INI chooses set 2 loads the winter textures instead.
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

sed -i 's/^DefaultSet = 0$/DefaultSet = 2/' "$tree/Data/DefaultGlobal.INI"
rm -f "$list"
bb_run "$tree/bin" ./WENDREL.EXE
check "exit code 0 with set 2 (got $rc)" '[ "$rc" -eq 0 ]'
check "set 2's textures are in use" 'grep -q "<poor2a@ 255 255 255 255>" "$list"'
check "set 0's are not" '! grep -q "<poor0a@" "$list"'
rm -rf "$tree"
bb_finish
