#!/bin/sh
# The selection window in the game face's real window (on an X server of
# its own, Xvfb, of the screen's size), on the sample level seen from a
# saved camera that shows its first house; the level's script saves the
# game every few frames, and its clock runs (the demolition takes game
# time). Before the click no window shows at the top right
# of the screen; a click on the house opens it there: its title bar on the
# house's colour (construction category 0, a purple drawn at 180 of 255
# over the view) with its name written in it, in the rectangle the staged
# definitions and the window's shift from the right edge give. The first
# action button (destroy, the first action a house offers) is found in the
# window's column by its own colour; a click on it removes the house: the
# level saved afterwards holds one house less than it was made with. Every
# wait is for what the screen shows or the program writes, with a generous
# deadline.
#   wendrel_selection_window.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
BB_SCREEN=1024x768 bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"

tree=$(mktemp -d)
mkdir "$tree/bin" "$tree/level"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDRELGAME.EXE"
# Its clock running.
house_level "$tree/Data" "$tree/level/window.zip" -speed 3
python3 "$(dirname "$0")/level_script.py" "$level" "$tree/Data" WindowSaved "Save_Situation" 20
check "the level gets its saving script" '[ $? -eq 0 ]'
cp "$level" "$work/made.zip"
house=$(house_view house) ring=$(house_view ring)
check "the house ($house) is in view" '[ -n "$house" ] && [ -n "$ring" ]'
houses() {
  python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
from level_view import entities
print(sum(1 for name, _ in entities(sys.argv[2]) if name.lower() == "house"))
' "$(dirname "$0")" "$1" 2>/dev/null
}
made=$(houses "$work/made.zip")
check "the level is made with houses ($made)" '[ "${made:-0}" -gt 0 ]'

# The window's place from the staged definitions: its width is its boxes'
# (the title's), its right edge XShift (20) from the screen's, its top
# YShift (20) down; the title bar is its first 22 rows.
set -- $(python3 -c '
import re, sys
text = open(sys.argv[1], encoding="latin-1").read()
found = re.search(r"\[BOX_ENT_INFO_BACK\]\n(?:.*\n)*?SIZE = ([\d ]+)", text)
width = int(found.group(1).split()[2])
left = 1024 - 20 - width
print(left + 5, left + width)
' "$tree/Data/Overlay/overlay.ini")
x0=$1 x1=$2
check "the window's column from the staged definitions ($x0 to $x1)" '[ -n "$x1" ]'
title_y0=22 title_y1=40
bbdir=$(cd "$(dirname "$0")" && pwd)
export bbdir
# Purple pixels of the title bar (blue and red well above green) and light
# text pixels inside it.
title_pixels() {
  shot || return 1
  set -- $(python3 - "$work/screen.xwd" "$x0" "$title_y0" "$x1" "$title_y1" <<'PY'
import os, sys
sys.path.insert(0, os.path.join(os.environ["bbdir"]))
from xwd import Picture
p = Picture(sys.argv[1])
x0, y0, x1, y1 = (int(v) for v in sys.argv[2:6])
purple = light = 0
for y in range(y0, y1):
    for r, g, b in p.row(y, x0, x1):
        if b - g > 60 and r - g > 40:
            purple += 1
        elif r > 190 and g > 185 and b > 195:
            light += 1
print(purple, light)
PY
)
  _purple=$1 _light=$2
  bb_seen="$_purple purple and $_light light pixels in the title bar"
}
window_shown() { title_pixels && [ "${_purple:-0}" -ge 1000 ] && [ "${_light:-0}" -ge 15 ]; }
window_hidden() { title_pixels && [ "${_purple:-0}" -lt 50 ]; }
# The first row of the window's column (below the title) in the action
# buttons' colour (90, 80, 100): the destroy button's top.
destroy_row() {
  shot || return 1
  _row=$(python3 - "$work/screen.xwd" "$((x0 + 8))" "$title_y1" <<'PY'
import os, sys
sys.path.insert(0, os.environ["bbdir"])
from xwd import Picture
p = Picture(sys.argv[1])
x, top = int(sys.argv[2]), int(sys.argv[3])
for y in range(top, 740):
    r, g, b = next(iter(p.row(y, x, x + 1)))
    if abs(r - 90) <= 6 and abs(g - 80) <= 6 and abs(b - 100) <= 6:
        print(y)
        break
PY
)
  bb_seen="the destroy button's top at row ${_row:-none}"
  [ -n "$_row" ]
}
drawn() {
  shot && [ "$(house_view lit "$work/screen.xwd" $ring)" -gt 400 ] 2>/dev/null
}
one_house_less() {
  _now=$(houses "$level")
  bb_seen="$_now houses saved"
  [ -n "$_now" ] && [ "$_now" -eq $((made - 1)) ]
}

game_start '..\level\window.zip' "$tree/bin"
window=$(find_window '^Tarnholt$')
check "the game's window appears" '[ -n "$window" ]'
# shellcheck disable=SC2086
if [ -n "$window" ] && bb_wait "$deadline" drawn; then
  check "before the click no selection window shows" 'window_hidden'
  # shellcheck disable=SC2086
  check "a click on the house opens the window: its title bar and name at the top right" \
    'click_until window_shown $house'
  check "the window shows the house's action buttons" 'bb_wait "$deadline" destroy_row'
  if [ -n "$_row" ]; then
    click_at $(((x0 + x1) / 2)) $((_row + 10))
    check "the destroy button removes the house: the saved level holds one house less (made with $made)" \
      'bb_wait "$deadline" one_house_less'
  fi
else
  check "the game draws the level around the house" false
fi
game_stop "the game" "$tree/bin"
rm -rf "$tree"
window_finish
