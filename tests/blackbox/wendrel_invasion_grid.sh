#!/bin/sh
# The invasion grid's route across the sample level: the level's script
# asks, at the start of the game, for the route between two far corners of
# the map ("InvasionRoute", which builds the grid for a troop of the AI and
# logs the route). The route leads from one corner to the other, cell by
# cell, and never through the lake's deep water, checked against the
# level's own heights and water level (invasion_route.py).
#   wendrel_invasion_grid.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/invasion.XXXXXX")
bb_level route
corners=$(python3 -c "
import sys
sys.path.insert(0, '$(dirname "$0")')
from level_view import terrain_size
w, h, cell, _ = terrain_size('$work/route.zip')
print('%d %d %d %d' % (3000, 3000, w * cell - 3000, h * cell - 3000))")
python3 "$(dirname "$0")/level_script.py" "$work/route.zip" "$stage/Data" InvasionRoute "InvasionRoute $corners"
check "the level gets its script" '[ $? -eq 0 ]'
BB_FRAMES=10 BB_TIMEOUT=120 bb_run "$bin" ./WENDRELGAME.EXE -ingame -situation "..\\$(basename "$work")\\route.zip"
check "the game on the level: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
printf "%s\n" "$out" >"$work/out.txt"
# shellcheck disable=SC2086
check "the route runs corner to corner over dry ground" \
  'python3 "$(dirname "$0")/invasion_route.py" "$work/route.zip" "$work/out.txt" 400 $corners'
rm -rf "$work"
bb_finish
