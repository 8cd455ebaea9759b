#!/bin/sh
# The sample camp fire burns over its stones while the game clock runs, and
# stands still (no flames yet) while it is paused: the entity particle
# effects advance only with a running clock, in either face. The level is
# written twice from one saved camera over the village, once with its clock
# playing and once paused as the sample level is saved; campfire_view.py
# finds the fire's place from the level's own records and counts the flame
# pixels in the column above it.
#   wendrel_campfire.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/campfire.XXXXXX")
name=$(basename "$work")
camera="44000 27000 9000 44000 42000 4000"
# shellcheck disable=SC2086
"$mklevel" "$work/burning.zip" -data "$stage/Data" -camera $camera -noroads -speed 1
check "mklevel writes the level with a running clock" '[ $? -eq 0 ]'
# shellcheck disable=SC2086
"$mklevel" "$work/out.zip" -data "$stage/Data" -camera $camera -noroads
check "mklevel writes the level with a paused clock" '[ $? -eq 0 ]'

for face in WENDREL WENDRELGAME; do
  for level in burning out; do
    WENDREL_SCREENSHOT="$work/$face-$level.png" BB_FRAMES=30 BB_TIMEOUT=120 \
      bb_run "$bin" "./$face.EXE" -situation "..\\$name\\$level.zip"
    check "$face, clock of level $level: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
    # shellcheck disable=SC2086
    check "$face: the camp fire is $level" \
      'python3 "$(dirname "$0")/campfire_view.py" "$work/$level.zip" "$stage/Data/Design" $camera \
        "$work/$face-$level.png" $level'
  done
done
rm -rf "$work"
bb_finish
