#!/bin/sh
# A cascading menu in the editor's real window (on an X server of its own,
# Xvfb): a click on View drops its menu; Down, Down and Right reach its
# "Graphique" item and open that submenu beside the menu (its pixels in the
# menus' grey or highlight where the view showed before); Escape closes both
# menus, and File >
# Exit still ends the program. Each step waits for what the screen shows,
# with a generous deadline.
#   wendrel_submenus.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
editor_run
check "the main window appears" '[ -n "$main" ]'
view=
if [ -n "$main" ]; then
  editor_bar
  view=$(echo "$titles" | cut -d' ' -f2)
  check "the menu bar shows View (titles: $(ask labels "$mx" $((my + 2)) 300 15))" '[ -n "$view" ]'
fi
if [ -n "$main" ] && [ -n "$view" ]; then
  left=${view%%:*}
  below=$(ask ink "$left" $((my + 19)) 200 60)
  xdotool mousemove $(((left + ${view##*:}) / 2)) $((my + 9)) click 1
  bb_wait "$deadline" ink_above "$left" $((my + 19)) 200 60 $((below + 10))
  shot
  # The dropped menu: grey from under its title to its right edge.
  right=$(ask edge $((left + 2)) $((my + 19 + 6)))
  beside=$(ask menu $((right + 2)) $((my + 19)) 160 120)
  xdotool mousemove $((mx + 5)) $((my + 300))
  xdotool key --window "$main" Down Down Right
  opened() { shot; [ "$(ask menu $((right + 2)) $((my + 19)) 160 120)" -gt $((beside + 1500)) ]; }
  bb_wait "$deadline" opened
  shot
  check "Down, Down, Right open the submenu beside the View menu ($beside then $(ask menu $((right + 2)) $((my + 19)) 160 120) menu pixels)" opened
  xdotool key --window "$main" Escape Escape
  closed() { shot; [ "$(ask menu "$left" $((my + 19)) $((right - left + 160)) 120)" -lt 200 ]; }
  bb_wait "$deadline" closed
  check "Escape closes both menus" closed
  file_exit "$mx" "$my"
fi
program_rc
check "File > Exit ends the program: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
window_finish
