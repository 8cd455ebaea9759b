#!/bin/sh
# A script's compile error reaches the script editor, in the editor face's
# real window (on an X server of its own, Xvfb): View > Script Editor opens
# it, File > Open script opens an empty script file of the level's data, a
# broken function is typed into it and Ctrl+F7 compiles it. The output list
# then shows the error's row under the "Compiled" one, and the standard
# output the error as "file(line):message" with the line of the broken
# statement. Each step waits for what the screen or the output shows, with
# a generous deadline.
#   wendrel_script_errors.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
: >"$stage/Data/General/Typed.scp"
editor_run
check "the main window appears" '[ -n "$main" ]'
dropped() { shot; [ "$(ask menu "$1" $(($2 + 22)) 100 30)" -gt 1500 ]; }
view= editor=
if [ -n "$main" ]; then
  editor_bar
  view=$(echo "$titles" | cut -d' ' -f2)
fi
if [ -n "$view" ]; then
  xdotool mousemove $(((${view%%:*} + ${view##*:}) / 2)) $((my + 9)) click 1
  bb_wait "$deadline" dropped "${view%%:*}" "$my"
  xdotool mousemove $((${view%%:*} + 30)) $((my + 19 + 11)) click 1
  editor=$(find_window '^Script Editor$')
fi
check "View > Script Editor opens the script editor" '[ -n "$editor" ]'
box=
if [ -n "$editor" ]; then
  eval "$(xdotool getwindowgeometry --shell "$editor")"
  ex=$X ey=$Y ew=$WIDTH eh=$HEIGHT
  bb_wait "$deadline" colour_is $((ex + ew - 20)) $((ey + 9)) f0f0f0
  # File > Open script, the second item of its File menu.
  xdotool mousemove $((ex + 14)) $((ey + 9)) click 1
  bb_wait "$deadline" dropped "$ex" "$ey"
  xdotool mousemove $((ex + 30)) $((ey + 19 + 2 + 20 + 9)) click 1
  box=$(find_window '^Open File$')
  check "File > Open script opens its dialog" '[ -n "$box" ]'
fi
if [ -n "$box" ]; then
  # The dialog's file name field: the white field above its buttons.
  eval "$(xdotool getwindowgeometry --shell "$box")"
  xdotool mousemove $((X + WIDTH * 2 / 3)) $((Y + HEIGHT - 52)) click 1
  xdotool type --delay 20 '..\Data\General\Typed.scp'
  xdotool key Return
  bb_wait "$deadline" window_gone '^Open File$'
  # The source view: right of the panels and the gutter, upper part.
  sx=$((ex + ew / 3 + 30)) sy=$((ey + 24)) sw=$((ew * 2 / 3 - 50)) sh=$((eh / 2))
  xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) click 1
  xdotool type --delay 30 'void Broken()'
  xdotool key Return
  xdotool type --delay 30 '{'
  xdotool key Return
  xdotool type --delay 30 's32 a = ;'
  xdotool key Return
  xdotool type --delay 30 '}'
  bb_wait "$deadline" ink_above "$sx" "$sy" "$sw" "$sh" 100
  xdotool key ctrl+F7
  # The error on the standard output, with the line of the broken statement.
  said() { grep -qi 'typed\.scp(3):.*parse error' "$work/out.txt"; }
  bb_wait "$deadline" said
  check "the standard output says the error with its line: $(grep -i 'typed\.scp(' "$work/out.txt")" said
  # The output list, below the source view: its title, the "Compiled"
  # row and the error's row are three lines of text.
  rows() {
    shot
    PYTHONPATH="$(dirname "$0")" python3 - "$work/screen.xwd" $((ex + ew / 3 + 5)) $((ey + eh * 3 / 4)) \
      $((ew * 2 / 3 - 15)) $((eh / 4 - 30)) <<'PY'
import sys
from xwd import Picture
p = Picture(sys.argv[1])
x0, y0, w, h = (int(v) for v in sys.argv[2:6])
dark = [y for y in range(y0, y0 + h) if any(sum(c) < 3 * 96 for c in p.row(y, x0, x0 + w))]
lines = sum(1 for i, y in enumerate(dark) if i == 0 or y - dark[i - 1] > 2)
print(lines)
PY
  }
  shown() { [ "$(rows)" -ge 3 ]; }
  bb_wait "$deadline" shown
  check "the output list shows the error's row under the Compiled one ($(rows) lines of text)" shown
fi
if [ -n "$main" ]; then
  file_exit "$mx" "$my"
fi
program_rc
check "File > Exit ends the program: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
window_finish
