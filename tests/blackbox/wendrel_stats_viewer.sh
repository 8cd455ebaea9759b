#!/bin/sh
# The statistics viewer in the editor's real window (on an X server of its
# own, Xvfb): Ctrl+W opens it, a second Ctrl+W puts a new one in its place,
# Escape closes it, and File > Exit still ends the program. Each step waits
# for the windows the X server lists, with a generous deadline.
#   wendrel_stats_viewer.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
(cd "$bin" && timeout -k 5 $((deadline * 5)) ./WENDREL.EXE >"$work/out.txt" 2>&1; echo "$?" >"$work/rc") &
main=$(find_window '^Tarnholt$')
check "the main window appears" '[ -n "$main" ]'
viewers() { xdotool search --onlyvisible --name '^Dialog$' 2>/dev/null | wc -l; }
one_viewer() { [ "$(viewers)" -eq 1 ]; }
if [ -n "$main" ]; then
  focus "$main"
  xdotool key --window "$main" ctrl+w
  bb_wait "$deadline" one_viewer
  check "Ctrl+W opens the statistics viewer" one_viewer
  viewer=$(xdotool search --onlyvisible --name '^Dialog$' 2>/dev/null | head -n1)
  # A second Ctrl+W puts a new viewer in the place of the first.
  focus "$main"
  xdotool key --window "$main" ctrl+w
  replaced() { one_viewer && [ "$(xdotool search --onlyvisible --name '^Dialog$' 2>/dev/null)" != "$viewer" ]; }
  bb_wait "$deadline" replaced
  check "a second Ctrl+W replaces the viewer (viewers: $(viewers))" replaced
  viewer=$(xdotool search --onlyvisible --name '^Dialog$' 2>/dev/null | head -n1)
  no_viewer() { [ "$(viewers)" -eq 0 ]; }
  if [ -n "$viewer" ]; then
    focus "$viewer"
    xdotool key --window "$viewer" Escape
    bb_wait "$deadline" no_viewer
    check "Escape closes the viewer (left: $(viewers))" no_viewer
  fi
  # File > Exit, the first item of the first menu.
  eval "$(xdotool getwindowgeometry --shell "$main")"
  mx=$X my=$Y
  xdotool mousemove $((mx + 14)) $((my + 9)) click 1
  menu_open() { colour_is $((mx + 60)) $((my + 19 + 11)) f0f0f0 && ink_above "$mx" $((my + 19)) 120 22 10; }
  bb_wait "$deadline" menu_open
  xdotool mousemove $((mx + 30)) $((my + 19 + 11)) click 1
fi
bb_wait "$deadline" test -f "$work/rc"
check "File > Exit ends the program: exit code 0 (got $(cat "$work/rc" 2>/dev/null || echo none))" \
  '[ "$(cat "$work/rc" 2>/dev/null)" = 0 ]'
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
[ "$fail" -eq 0 ] || { echo "--- program output"; tail -n 40 "$work/out.txt"; }
rm -rf "$work"
bb_finish
