#!/bin/sh
# The sample level's townsmen walk between its houses, seen from a camera
# over the houses in the game face (puppets_view.py projects them from the
# level's own puppet entry):
#   - the level paused, against the same with the puppet shadows switched off
#     ([PUPPET_VISU] ShadowOn=0): a blob shadow darkens the ground under
#     every townsman in view;
#   - shadows off, against a copy whose "puppet.ini" names no kind: every
#     townsman in view shows;
#   - the level paused, against the level playing (-speed 1): the townsmen's
#     bodies differ as they walk.
#   wendrel_puppets.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/puppets.XXXXXX")
houses="43000 34000 2500 42500 38500 300"
# shellcheck disable=SC2086
bb_level paused -camera $houses -noroads
# shellcheck disable=SC2086
bb_level walking -camera $houses -noroads -speed 1
view() {
  # shellcheck disable=SC2086
  python3 "$(dirname "$0")/puppets_view.py" "$1" "$work/paused.zip" $houses "$work/$2.png" "$work/$3.png"
}

bb_shot WENDRELGAME paused
bb_shot WENDRELGAME walking
check "two frames differ where the townsmen walk" 'view walking WENDRELGAME-paused WENDRELGAME-walking'

mv "$work/WENDRELGAME-paused.png" "$work/shadows.png"
printf '\n[PUPPET_VISU]\nShadowOn=0\n' >>"$stage/Data/DefaultGlobal.INI"
bb_shot WENDRELGAME paused
check "a blob shadow lies under every townsman" 'view shadows shadows WENDRELGAME-paused'

mv "$work/WENDRELGAME-paused.png" "$work/unshadowed.png"
printf '[MANAGER]\nscale=2.0\n' >"$stage/Data/puppet.ini"
rm -f "$bin/virtual.vit"
bb_shot WENDRELGAME paused
check "the townsmen show where the level puts them" 'view shown unshadowed WENDRELGAME-paused'
rm -rf "$work"
bb_finish
