#!/bin/sh
# An influence map shown over the ground: the sample level played in the
# game face, whose level script shows the defensive-feeling map at the
# start of the game (ExecInstruction "MapSim ..."), and the same level
# whose script shows none, both seen from one saved camera over the valley.
# With the map, the ground round the keep, the map's emitter, takes the
# map's colour out to the reach the keep's design gives; far from it the
# picture stays the same (overlay_view.py).
#   wendrel_overlay.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/overlay.XXXXXX")
map=MAP_DEFENSIVE_FEELING

for level in with without; do
  # shellcheck disable=SC2086
  bb_level "$level" -camera $village
done
python3 "$(dirname "$0")/level_script.py" "$work/with.zip" "$stage/Data" OverlayShown "MapSim $map"
check "the level with the map gets its script" '[ $? -eq 0 ]'
python3 "$(dirname "$0")/level_script.py" "$work/without.zip" "$stage/Data" OverlayNone "krPrint no map"
check "the level without it gets its script" '[ $? -eq 0 ]'

for level in with without; do
  WENDREL_SCREENSHOT="$work/$level.png" BB_FRAMES=30 BB_TIMEOUT=120 \
    bb_run "$bin" ./WENDRELGAME.EXE -ingame -situation "..\\$(basename "$work")\\$level.zip"
  check "the game on the level $level: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
  check "the game on the level $level: its script compiles" '! printf "%s\n" "$out" | grep -q "ERROR SCRIPT"'
done
# shellcheck disable=SC2086
check "the map shows round its emitter, and only there" \
  'python3 "$(dirname "$0")/overlay_view.py" "$work/with.zip" "$stage/Data" $map $village \
    "$work/with.png" "$work/without.png"'
rm -rf "$work"
bb_finish
