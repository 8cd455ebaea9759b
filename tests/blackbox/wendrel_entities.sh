#!/bin/sh
# The sample level's entities stand on the ground where the level puts them:
# the level written with its entities and the same level written without
# them (mklevel -noentities; the road is left out of both), both seen from
# one saved camera over the valley, give pictures that differ inside the
# footprint of every built entity in view, where entities_view.py projects
# it from the level's own entity records and design files, around most
# trees of the forests in view, and nowhere far from every entity and tree.
# The editor face and the game face both show them after loading the level.
# Seen from south of the village wall, the wall's elements, its gate and
# its tower each show inside their footprints along the run.
#   wendrel_entities.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/entities.XXXXXX")
# shellcheck disable=SC2086
bb_level with -camera $village -noroads
# shellcheck disable=SC2086
bb_level without -camera $village -noentities

for face in WENDREL WENDRELGAME; do
  for level in with without; do
    bb_shot "$face" "$level"
  done
  # shellcheck disable=SC2086
  check "$face: the entities show where the level places them, and only there" \
    'python3 "$(dirname "$0")/entities_view.py" "$work/with.zip" "$stage/Data/Design" $village \
      "$work/$face-with.png" "$work/$face-without.png"'
done
# The wall runs east to west at y = 32800, from x = 40000 to its tower at
# x = 44000.
wall="42000 24000 7800 42000 34000 4150"
# shellcheck disable=SC2086
bb_level wall-with -camera $wall -noroads
# shellcheck disable=SC2086
bb_level wall-without -camera $wall -noentities
bb_shot WENDREL wall-with
bb_shot WENDREL wall-without
# shellcheck disable=SC2086
check "the wall's elements, gate and tower show along the run" \
  'python3 "$(dirname "$0")/entities_view.py" "$work/wall-with.zip" "$stage/Data/Design" $wall \
    "$work/WENDREL-wall-with.png" "$work/WENDREL-wall-without.png" wall,gate,tower'
rm -rf "$work"
bb_finish
