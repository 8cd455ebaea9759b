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
# shellcheck disable=SC2086
bb_level burning -camera $village -noroads -speed 1
# shellcheck disable=SC2086
bb_level out -camera $village -noroads

for face in WENDREL WENDRELGAME; do
  for level in burning out; do
    bb_shot "$face" "$level"
    # shellcheck disable=SC2086
    check "$face: the camp fire is $level" \
      'python3 "$(dirname "$0")/campfire_view.py" "$work/$level.zip" "$stage/Data/Design" $village \
        "$work/$face-$level.png" $level'
  done
done
rm -rf "$work"
bb_finish
