#!/bin/sh
# The sample camp fire burns over its stones and the sample farm smokes
# while the game clock runs, and both stand still (no flames, no smoke yet)
# while it is paused: the entity particle effects advance only with a
# running clock, in either face. The level is written twice from one saved
# camera over the village, once with its clock playing and once paused as
# the sample level is saved; campfire_view.py finds each effect's place from
# the level's own records and counts the effect's pixels in the column above
# it.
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
    for effect in flames smoke; do
      # shellcheck disable=SC2086
      check "$face: the $effect are $level" \
        'python3 "$(dirname "$0")/campfire_view.py" "$work/$level.zip" "$stage/Data/Design" $village \
          "$work/$face-$level.png" $level $effect'
    done
  done
done
rm -rf "$work"
bb_finish
