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
# shellcheck disable=SC2086
bb_level with -camera $village
# shellcheck disable=SC2086
bb_level without -camera $village -noroads

for level in with without; do
  bb_shot WENDREL "$level"
done
# shellcheck disable=SC2086
check "the road shows where the level lays it, and only there" \
  'python3 "$(dirname "$0")/roads_view.py" "$work/with.zip" $village "$work/WENDREL-with.png" \
    "$work/WENDREL-without.png"'
rm -rf "$work"
bb_finish
