#!/bin/sh
# The sample camp fire burns over its stones and the sample farm smokes
# while the game clock runs, and both stand still (no flames, no smoke yet)
# while it is paused: the entity particle effects advance only with a
# running clock, in either face. The level is written twice from one saved
# camera over the village, once with its clock playing and once paused as
# the sample level is saved; campfire_view.py finds each effect's place from
# the level's own records and counts the effect's pixels in the column above
# it. The tower's archers shoot at the enemy troop outside the wall while
# the game clock runs in the game face: each arrow the program reports
# landed lies on one of the troop's units of the level's puppet entry
# (shots.py); nothing lands while it is paused.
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
    printf '%s\n' "$out" >"$work/$face-$level.txt"
    # The editor face keeps the game time still: its shots never land.
    shots=shooting
    [ "$level" = out ] && shots=quiet
    [ "$face$level" = WENDRELburning ] || check "$face: the tower's archers are $shots" \
      'python3 "$(dirname "$0")/shots.py" "$work/$level.zip" "$work/$face-$level.txt" $shots'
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
