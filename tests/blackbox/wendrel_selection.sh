#!/bin/sh
# Selecting a house with the mouse, in the game face's real window (on an X
# server of its own, Xvfb, of the screen's size), on the sample level seen
# from a saved camera that shows its first house. selection_view.py works
# out, from the level's own data and that camera, where the house shows and
# the screen box around its footprint. No yellow lies in that box before
# the click; a click on the house selects it, and the yellow band shows
# around its footprint; a click on open ground clears the selection, and the
# yellow goes. Every wait is for what the screen shows, with a generous
# deadline.
#   wendrel_selection.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
BB_SCREEN=1024x768 bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"

house_level "$stage/Data" "$stage/Data/selection.zip"
house=$(house_view house) open=$(house_view ground) ring=$(house_view ring)
check "the house ($house), open ground ($open) and the band's box ($ring) are in view" \
  '[ -n "$house" ] && [ -n "$open" ] && [ -n "$ring" ]'

# Yellow pixels in the band's box of a fresh picture of the screen, at
# least 30 (band_shown) or none (band_gone).
yellow_count() {
  shot || return 1
  # shellcheck disable=SC2086
  _yellow=$(house_view yellow "$work/screen.xwd" $ring)
  bb_seen="$_yellow yellow pixels"
}
band_shown() { yellow_count && [ "$_yellow" -ge 30 ]; }
band_gone() { yellow_count && [ "$_yellow" -eq 0 ]; }
# The level drawn: most of the box is not black.
# shellcheck disable=SC2086
drawn() { shot && [ "$(house_view lit "$work/screen.xwd" $ring)" -gt 400 ] 2>/dev/null; }

game_start '..\Data\selection.zip'
window=$(find_window '^Tarnholt$')
check "the game's window appears" '[ -n "$window" ]'
# shellcheck disable=SC2086
if [ -n "$window" ] && [ -n "$ring" ] && bb_wait "$deadline" drawn; then
  check "before the click no yellow lies around the house" 'band_gone'
  # shellcheck disable=SC2086
  check "a click on the house selects it: the yellow band shows around its footprint" \
    'click_until band_shown $house'
  # shellcheck disable=SC2086
  check "a click on open ground clears the selection: the band goes" 'click_until band_gone $open'
else
  check "the game draws the level around the house" false
fi
game_finish
