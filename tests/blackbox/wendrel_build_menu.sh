#!/bin/sh
# Building a house from the construction menu, in the game face's real
# window (an X server of its own, Xvfb, of the screen's size), on the sample
# level seen from the camera that shows its first house; the level's script
# stops the clock and saves the game every few frames. The pointer resting
# on the menu's house button (the first of the main column) brings up its
# hint beside the pointer; a click on the button starts the placement, and
# a click on open ground (selection_view.py finds it from the level's data
# and camera) places a house there: the level saved afterwards holds one
# house more than the first save, and its treasury is lower by at least the
# house's [SIM] ConstructionCost (the placement also pays the access road it
# lays and the trees it clears). Every wait is for what the screen shows or
# the program writes, with a generous deadline.
#   wendrel_build_menu.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
BB_SCREEN=1024x768 bb_display xdotool xwd python3 awk
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"

house_level "$stage/Data" "$stage/Data/menu.zip"
python3 "$(dirname "$0")/level_script.py" "$level" "$stage/Data" MenuSaved "Save_Situation" 20 paused
check "the level gets its saving script" '[ $? -eq 0 ]'
open=$(house_view ground) ring=$(house_view ring)
check "open ground ($open) is in view" '[ -n "$open" ] && [ -n "$ring" ]'
cost=$(awk -F= '/^ConstructionCost *=/ { gsub(/ /, "", $2); print $2 }' "$stage/Data/Design/Base/house_base.ini")
check "the house's cost is in its design file ($cost)" '[ -n "$cost" ]'

# The main column's first button (10, 85), 42 pixels square.
button_x=31 button_y=106
# The hint box opens at the pointer's height, to its right: the pixels of
# that band (clear of the pointer's own picture) that changed against the
# picture taken before the pointer came.
hint_shown() {
  shot || return 1
  _hint=$(python3 "$(dirname "$0")/panel_view.py" change "$work/rest.xwd" "$work/screen.xwd" \
    $((button_x + 24)) $((button_y - 60)) $((button_x + 260)) $((button_y + 4)) | cut -d' ' -f1)
  bb_seen="$_hint pixels changed beside the pointer"
  [ "${_hint:-0}" -ge 300 ]
}
saved() {
  _gold=$(house_view treasury "$level")
  bb_seen="the saved treasury ${_gold:-none}"
  [ -n "$_gold" ]
}
one_house_more() {
  _houses=$(house_view houses "$level") _gold=$(house_view treasury "$level")
  bb_seen="$_houses houses and a treasury of $_gold saved"
  [ "${_houses:-0}" -eq $((houses + 1)) ]
}
# shellcheck disable=SC2086
drawn() { shot && [ "$(house_view lit "$work/screen.xwd" $ring)" -gt 400 ] 2>/dev/null; }

game_start '..\Data\menu.zip'
window=$(find_window '^Tarnholt$')
check "the game's window appears" '[ -n "$window" ]'
if [ -n "$window" ] && bb_wait "$deadline" drawn && bb_wait "$deadline" saved; then
  houses=$(house_view houses "$level") gold=$(house_view treasury "$level")
  shot && cp "$work/screen.xwd" "$work/rest.xwd"
  for d in 30 20 10 0; do xdotool mousemove $((button_x + d)) "$button_y"; done
  check "the pointer on the house button shows its hint" 'bb_wait "$deadline" hint_shown'
  xdotool click 1
  # shellcheck disable=SC2086
  check "a click on open ground places a house: the saved level holds one more (first $houses)" \
    'click_until one_house_more $open'
  check "the treasury drops by at least the house's cost ($gold, then $_gold, cost $cost)" \
    '[ "$(awk -v a="$gold" -v b="$_gold" -v c="$cost" "BEGIN { print (a - b >= c) }")" = 1 ]'
else
  check "the game draws the level and saves it" false
fi
game_finish
