#!/bin/sh
# Placing an item with the mouse in the editor's real window (on an X server
# of its own, Xvfb), over the sample level seen from a saved camera. Items >
# Decorative items > the first item (the granary of the design folder)
# follows the pointer over the ground: the screen changes inside the box
# that posing_view.py projects for a granary standing on the ground under
# the pointer, and not where the pointer was before. A left click places
# it: the granary stays there while the preview goes on with the pointer,
# and a right click ends the placement. A click over the level's stone asks
# whether the stone may be destroyed: No places nothing and leaves the
# stone, Yes places the granary and the stone goes (the interface's yes/no
# box asks, over the view). Tools > "Save
# Situation" writes each step into the level, which then holds the
# granaries where the pointer put them; the level started again shows them
# there. Every wait is for what the screen or the disk shows, with a
# generous deadline.
#   wendrel_posing.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
bb_display xdotool xwd python3 awk
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
# The editor runs while every step is driven and awaited: on a loaded
# machine the steps together take longer than five deadlines.
run_limit=$((deadline * 10))
. "$(dirname "$0")/screen.sh"
. "$(dirname "$0")/editor_panel.sh"

# West of the village, where the level's territories leave the land free
# or the player's: the stone stands there, and the open ground around it.
camera="39000 29000 9000 39000 42000 4000"
level="$stage/Data/Newlandscape.zip"
# shellcheck disable=SC2086
"$mklevel" "$level" -data "$stage/Data" -camera $camera
check "mklevel writes the level" '[ $? -eq 0 ]'
cp "$level" "$work/made.zip"
# The camera and the ground are the level's as made (posing_view.py).
# shellcheck disable=SC2086
view() { python3 "$(dirname "$0")/posing_view.py" "$work/made.zip" "$stage/Data/Design" $camera "$@"; }
# The spots, in the view's pixels: a granary is placed on open ground at B,
# the preview only passes over A, and S is where the stone stands.
a="300 180" b="430 380"
s=$(view at stone)
# shellcheck disable=SC2086
box_a=$(view box $a granary) box_b=$(view box $b granary) box_s=$(view box $s granary)
check "the spots are in view (A: $box_a, B: $box_b, S at $s: $box_s)" \
  '[ "$box_a" != none ] && [ "$box_b" != none ] && [ -n "$s" ] && [ "$box_s" != none ]'
granaries=$(view count "$level" granary)

# The share of a box whose pixels differ from the reference picture, in a
# fresh picture of the screen; shown/clear BOX: the preview (or a granary)
# covers the box, or leaves it as the reference shows it.
# shellcheck disable=SC2086
share() { shot; view changed "$work/screen.xwd" "$work/ref.xwd" "$vx" "$vy" $1; }
shown() { [ "$(awk -v v="$(share "$1")" 'BEGIN { print (v >= 0.2) }')" = 1 ]; }
clear_of() { [ "$(awk -v v="$(share "$1")" 'BEGIN { print (v <= 0.05) }')" = 1 ]; }
# The pointer glides onto the view pixel, so that the view sees it move.
point() {
  for d in 30 20 10 0; do step_to $(($1 + d)) "$2"; done
}
# The yes/no box's answer (1 yes, 2 no): the box of the interface shows
# over the view (its border's top left pixel, mkpanel's colour), its
# button is clicked, and the box goes.
answer() {
  set -- "$1" $(panel_centre MS_BOXYESNO_BACK)
  _box_x=$((vx + $2 - 150)) _box_y=$((vy + $3 - 70))
  bb_wait "$deadline" colour_is "$_box_x" "$_box_y" f0dca0 || return 1
  if [ "$1" = 1 ]; then set -- $(panel_centre MS_BOXYESNO_BUTTON_YES); else set -- $(panel_centre MS_BOXYESNO_BUTTON_NO); fi
  xdotool mousemove $((vx + $1)) $((vy + $2)) click 1
  _box_gone() { ! colour_is "$_box_x" "$_box_y" f0dca0; }
  bb_wait "$deadline" _box_gone
}
saved_granaries() { [ "$(view count "$level" granary)" = "$1" ]; }
# Tools > "Save Situation" until the saved level holds N granaries: a menu
# click the program missed is made again, three times at most.
save_with() {
  for _try in 1 2 3; do
    tools_item 0
    bb_wait $((deadline / 3)) saved_granaries "$1" && return 0
  done
  return 1
}
# Items > the first item, then the pointer onto X Y until the granary shows
# there. A press that the program took before the pointer's move reached it
# lands where the pointer was: the press is made again, three times at most.
choose_granary() {
  for _try in 1 2 3; do
    panel_press LEFT_EDIT_BUTTON_ITEM_ITEM1
    point "$1" "$2"
    bb_wait $((deadline / 3)) shown "$3" && return 0
  done
  return 1
}

# need "what" 'test': check's test, whose failure also ends the steps that
# depend on it (each wait would otherwise run out its deadline in turn).
need() {
  eval "$2" && return 0
  check "$1" false
  return 1
}
# Each placement step, from the item chosen to the level saved.
follow_and_place() {
  # shellcheck disable=SC2086
  need "the granary follows the pointer to A" 'choose_granary $a "$box_a"' || return 1
  check "and shows nowhere near B ($(share "$box_b"))" 'clear_of "$box_b"'
  # shellcheck disable=SC2086
  point $b
  need "the granary follows the pointer to B" 'bb_wait "$deadline" shown "$box_b"' || return 1
  check "and has left A ($(share "$box_a"))" 'clear_of "$box_a"'
  xdotool click 1
  # shellcheck disable=SC2086
  point $a
  need "after the click the preview goes on to A" 'bb_wait "$deadline" shown "$box_a"' || return 1
  check "and a granary stands at B ($(share "$box_b"))" 'shown "$box_b"'
  xdotool click 3
  need "a right click ends the placement: the preview leaves A" 'bb_wait "$deadline" clear_of "$box_a"' || return 1
  need "the saved level holds one granary more ($granaries before)" 'save_with $((granaries + 1))' || return 1
  # shellcheck disable=SC2086
  check "the saved granary stands under B" '[ "$(view stands "$level" granary $b)" = yes ]'
}
# Over the stone: No places nothing, Yes replaces the stone.
ask_over_stone() {
  # shellcheck disable=SC2086
  need "the granary follows the pointer over the stone" 'choose_granary $s "$box_s"' || return 1
  xdotool click 1
  need "a click over the stone asks, and No answers" 'answer 2' || return 1
  # shellcheck disable=SC2086
  point $a
  need "after No the preview goes on to A" 'bb_wait "$deadline" shown "$box_a"' || return 1
  check "and the stone stands alone: nothing was placed ($(share "$box_s"))" 'clear_of "$box_s"'
  # shellcheck disable=SC2086
  point $s
  need "the granary comes back over the stone" 'bb_wait "$deadline" shown "$box_s"' || return 1
  xdotool click 1
  need "a click over the stone asks again, and Yes answers" 'answer 1' || return 1
  # shellcheck disable=SC2086
  point $a
  need "after Yes the preview goes on to A" 'bb_wait "$deadline" shown "$box_a"' || return 1
  check "and a granary stands over the stone ($(share "$box_s"))" 'shown "$box_s"'
  xdotool click 3
  need "the saved level holds two granaries more" 'save_with $((granaries + 2))' || return 1
  # shellcheck disable=SC2086
  check "the second stands where the stone stood" '[ "$(view stands "$level" granary $s)" = yes ]'
  check "and the stone has gone" '[ "$(view count "$level" stone)" = 0 ]'
}

if editor_start '..\Data\Newlandscape.zip'; then
  panel_press LEFT_EDIT_BUTTON_ITEMDECOR
  panel_press LEFT_EDIT_BUTTON_ITEM_ITEMS
  shot
  cp "$work/screen.xwd" "$work/ref.xwd"
  follow_and_place && ask_over_stone
  placed=$?
  editor_quit
  check "the first run ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
else
  placed=1
  check "the editor's window and its panel appear" 'false'
fi

# The level started again shows both granaries where they were placed.
if [ "$placed" = 0 ] && editor_start '..\Data\Newlandscape.zip'; then
  both() { shown "$box_b" && shown "$box_s"; }
  bb_wait "$deadline" both
  check "the level started again shows the granaries at B ($(share "$box_b")) and over the stone ($(share "$box_s"))" \
    'both'
  editor_quit
  check "the second run ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
elif [ "$placed" = 0 ]; then
  check "the editor's window and its panel appear again" 'false'
fi
window_finish
