#!/bin/sh
# The sample level's road and field survive a load and a save: the editor's
# real window (on an X server of its own, Xvfb) opens the sample level
# without its road and entities; its file is then replaced by the whole
# sample level, which Tools > Load Situation loads once its question is
# answered Yes (answered No, the world stays; then its houses show, and
# the keyboard is back in the main window once the menu has gone) and Tools
# > Save Situation writes back over the file; the program then still ends
# cleanly. The saved level holds the road and the field crops the whole
# level has (the program started without them), and seen headless from one
# saved camera over the valley it looks like the whole level where the road
# and the field lie, both differing there from the level without them
# (save_view.py). Each step waits for what the program shows or writes,
# with a generous deadline.
#   wendrel_save_reload.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
bb_display xdotool xwd python3 cmp stat
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
xwork=$work
work=$(mktemp -d "$stage/save.XXXXXX")
name=$(basename "$work")

# shellcheck disable=SC2086
bb_level given -camera $village
# shellcheck disable=SC2086
bb_level without -camera $village -noroads -noentities
cp "$work/without.zip" "$work/saved.zip"

deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
editor_run -situation "..\\$name\\saved.zip"
check "the main window appears" '[ -n "$main" ]'
tools=
if [ -n "$main" ]; then
  editor_bar
  tools=$(echo "$titles" | cut -d' ' -f4)
  check "the menu bar shows Tools (titles: $titles)" '[ -n "$tools" ]'
fi
# Tools > the command of that place in the menu (1 Save Situation, 2 Load
# Situation): the menu drops under its title (its grey covers most of the
# place under the title), and Down as many times and Return choose the command.
dropped() { shot; [ "$(ask menu "${tools%%:*}" $((my + 22)) 100 30)" -gt 1500 ]; }
tools_command() {
  xdotool mousemove $(((${tools%%:*} + ${tools##*:}) / 2)) $((my + 9)) click 1
  bb_wait "$deadline" dropped
  # The mouse rests in the view away from its borders, where it would
  # move the camera.
  xdotool mousemove $((mx + 400)) $((my + 400))
  downs=$(printf 'Down %.0s' $(seq "$1"))
  # shellcheck disable=SC2086
  xdotool key --window "$main" $downs Return
}
# orange_over X Y W H N: more than N pixels of the roofs' orange
# in that rectangle of a fresh picture of the screen.
orange_over() {
  shot
  [ "$(PYTHONPATH="$(dirname "$0")" python3 - "$work/screen.xwd" "$@" <<'PY'
import sys
from xwd import Picture
p = Picture(sys.argv[1])
x0, y0, w, h = (int(v) for v in sys.argv[2:6])
print(sum(1 for y in range(y0, y0 + h) for r, g, b in p.row(y, x0, x0 + w) if r > 200 and 120 < g < 220 and b < 90))
PY
)" -gt "$5" ]
}
# The save puts a new file in the level's place: the file's inode tells
# that it has ended.
inode_of() { stat -c %i "$1"; }
replaced_file() { [ "$(inode_of "$1")" != "$2" ]; }
inode() { inode_of "$work/saved.zip"; }
replaced() { replaced_file "$work/saved.zip" "$1"; }
if [ -n "$main" ] && [ -n "$tools" ]; then
  cp "$work/given.zip" "$work/next.zip" && mv "$work/next.zip" "$work/saved.zip"
  given=$(inode)
  # Load Situation asks before the world on screen goes: "No" keeps it (no
  # house shows), "Yes" (the box's first button, under Return) loads.
  tools_command 2
  box=$(find_window '^Load Situation$')
  check "Tools > Load Situation asks first" '[ -n "$box" ]'
  if [ -n "$box" ]; then
    focus "$box"
    xdotool key n
    bb_wait "$deadline" window_gone '^Load Situation$'
    check "No keeps the world on screen" '! orange_over "$mx" $((my + 60)) 720 620 800'
    tools_command 2
    box=$(find_window '^Load Situation$')
    [ -n "$box" ] && focus "$box" && xdotool key Return
  fi
  # The level shows once the houses' roofs colour the view (the level
  # without entities has none of their orange; the side panel, the menu
  # bar and the information bar are left out).
  bb_wait "$deadline" orange_over "$mx" $((my + 60)) 720 620 800
  check "Tools > Load Situation shows the level's houses" 'orange_over "$mx" $((my + 60)) 720 620 800'
  # The keyboard is back in the main window once the menu has gone.
  keyboard_in() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
  bb_wait "$deadline" keyboard_in "$main"
  check "the keyboard is back in the main window after the menu" 'keyboard_in "$main"'
  tools_command 1
  bb_wait "$deadline" replaced "$given"
  check "Tools > Load Situation then Save Situation write the level over its file" 'replaced "$given"'
  file_exit "$mx" "$my"
fi
program_rc
check "File > Exit ends the program after the load and the save: exit code 0 (got $rc)" '[ "$rc" = 0 ]'

# The sample level keeps no camera: saved as it came (Tools > Save
# Situation) and started again, it shows the view it first opened on: frame
# 30 of the level as it came and of the level saved, each under the fixed
# step, are the same picture, water, smoke and animals included.
cp "$stage/Data/Newlandscape.zip" "$work/plain.zip"
cp "$work/plain.zip" "$work/resaved.zip"
editor_run -situation "..\\$name\\resaved.zip"
check "the main window appears over the sample level" '[ -n "$main" ]'
if [ -n "$main" ]; then
  eval "$(xdotool getwindowgeometry --shell "$main")"
  mx=$X my=$Y
  bb_wait "$deadline" colour_is $((mx + WIDTH - 20)) $((my + 9)) f0f0f0
  bb_wait "$deadline" ink_above "$mx" "$my" 300 19 40
  given=$(inode_of "$work/resaved.zip")
  tools_command 1
  bb_wait "$deadline" replaced_file "$work/resaved.zip" "$given"
  check "Tools > Save Situation writes the sample level as it came" 'replaced_file "$work/resaved.zip" "$given"'
  file_exit "$mx" "$my"
fi
program_rc
check "the run that saves the sample level ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'

for level in given saved without plain resaved; do
  bb_shot WENDREL "$level"
done
same_view() {
  python3 - "$work/WENDREL-plain.png" "$work/WENDREL-resaved.png" "$(dirname "$0")" <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
from level_view import changes
w, h, changed = changes(sys.argv[1], sys.argv[2])
count = sum(1 for y in range(h) for x in range(w) if changed[y][x])
print("the sample level as it came and saved: %d of %d pixels differ" % (count, w * h))
sys.exit(0 if count == 0 else 1)
PY
}
check "the sample level saved and started again shows the view it first opened on" 'same_view'

# shellcheck disable=SC2086
check "the road and the field look the same after the save and the load" \
  'python3 "$(dirname "$0")/save_view.py" "$work/given.zip" "$work/saved.zip" $village \
    "$work/WENDREL-given.png" "$work/WENDREL-saved.png" "$work/WENDREL-without.png"'
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
[ "$fail" -eq 0 ] || bb_tell
rm -rf "$work" "$xwork"
bb_finish
