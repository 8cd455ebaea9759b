#!/bin/sh
# The sample level's road is drawn on the ground where the level lays it:
# the level written with its road and the same level written without it
# (mklevel -noroads), both seen from one saved camera over the valley, give
# pictures that differ along the projected line of every link of the road,
# which roads_view.py reads from the level's road entry, and nowhere far
# from the road. The level's road carries no strips (mklevel has no carpet
# layers): the program lays them as it loads the level.
#   wendrel_roads.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/roads.XXXXXX")
name=$(basename "$work")
camera="44000 27000 9000 44000 42000 4000"
# shellcheck disable=SC2086
"$mklevel" "$work/with.zip" -data "$stage/Data" -camera $camera
check "mklevel writes the level with its road" '[ $? -eq 0 ]'
# shellcheck disable=SC2086
"$mklevel" "$work/without.zip" -data "$stage/Data" -camera $camera -noroads
check "mklevel writes the level without its road" '[ $? -eq 0 ]'

for level in with without; do
  WENDREL_SCREENSHOT="$work/$level.png" BB_FRAMES=30 BB_TIMEOUT=120 \
    bb_run "$bin" "./WENDREL.EXE" -situation "..\\$name\\$level.zip"
  check "level $level road: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
done
# shellcheck disable=SC2086
check "the road shows where the level lays it, and only there" \
  'python3 "$(dirname "$0")/roads_view.py" "$work/with.zip" $camera "$work/with.png" "$work/without.png"'
rm -rf "$work"
bb_finish
