#!/bin/sh
# The keyboard stays with the program on an X server with no window manager
# (Xvfb): a click into the controllers window gives it the keyboard and a
# click into the view gives it back to the main window, where Alt+T opens
# the Tools menu; after a menu command (Tools > Save Situation) and after a
# submenu's item (View > Graphique > Frame Rate) the main window has it
# again; the script editor, opened from the View menu and clicked, has it,
# and after its File > Open script dialog is closed with Escape it has it
# again. Each step waits for what the X server or the screen says, with a
# generous deadline.
#   wendrel_keyboard.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3 stat
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
editor_run
check "the main window appears" '[ -n "$main" ]'
keyboard_in() { [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$1" ]; }
keyboard_now() { xdotool getwindowfocus -f 2>/dev/null || echo none; }
titles=
if [ -n "$main" ]; then
  controllers=$(find_window '^controllers$')
  editor_bar
  check "the menu bar shows View and Tools (titles: $titles)" '[ -n "$(echo "$titles" | cut -d" " -f4)" ]'
fi
if [ -n "$titles" ] && [ -n "$controllers" ]; then
  eval "$(xdotool getwindowgeometry --shell "$controllers")"
  # The controllers window's status line, then the view's middle.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 12)) click 1
  bb_wait "$deadline" keyboard_in "$controllers"
  check "a click into the controllers window gives it the keyboard (it is in $(keyboard_now))" \
    'keyboard_in "$controllers"'
  xdotool mousemove $((mx + 300)) $((my + 300)) click 1
  bb_wait "$deadline" keyboard_in "$main"
  check "a click into the view gives the main window the keyboard (it is in $(keyboard_now))" 'keyboard_in "$main"'

  view=$(echo "$titles" | cut -d' ' -f2) tools=$(echo "$titles" | cut -d' ' -f4)
  dropped() { shot; [ "$(ask menu "$1" $(($2 + 22)) 100 30)" -gt 1500 ]; }
  # Alt+T, the letter the Tools title underlines, drops its menu; Escape
  # closes it again.
  xdotool key alt+t
  alt_t=no
  bb_wait "$deadline" dropped "${tools%%:*}" "$my" && alt_t=yes
  check "Alt+T opens the Tools menu" '[ "$alt_t" = yes ]'
  xdotool key Escape
  undropped() { shot; [ "$(ask menu "$1" $(($2 + 22)) 100 30)" -lt 200 ]; }
  bb_wait "$deadline" undropped "${tools%%:*}" "$my"
  level=$stage/Data/Newlandscape.zip
  given=$(stat -c %i "$level")
  xdotool mousemove $(((${tools%%:*} + ${tools##*:}) / 2)) $((my + 9)) click 1
  bb_wait "$deadline" dropped "${tools%%:*}" "$my"
  xdotool mousemove $((${tools%%:*} + 30)) $((my + 19 + 11)) click 1
  saved() { [ "$(stat -c %i "$level")" != "$given" ]; }
  bb_wait "$deadline" saved
  bb_wait "$deadline" keyboard_in "$main"
  check "after Tools > Save Situation the main window has the keyboard (it is in $(keyboard_now))" \
    'keyboard_in "$main"'

  # View > Graphique (the third row: Script Editor, a separator, then it)
  # opens its submenu beside the menu; its Frame Rate is the first item.
  xdotool mousemove $(((${view%%:*} + ${view##*:}) / 2)) $((my + 9)) click 1
  bb_wait "$deadline" dropped "${view%%:*}" "$my"
  shot
  right=$(ask edge $((${view%%:*} + 2)) $((my + 19 + 6)))
  beside=$(ask menu $((right + 2)) $((my + 19)) 160 120)
  xdotool mousemove $((${view%%:*} + 30)) $((my + 19 + 2 + 20 + 9 + 10))
  opened() { shot; [ "$(ask menu $((right + 2)) $((my + 19)) 160 120)" -gt $((beside + 1500)) ]; }
  bb_wait "$deadline" opened
  xdotool mousemove $((right + 40)) $((my + 19 + 2 + 20 + 9 + 10)) click 1
  closed() { shot; [ "$(ask menu "${view%%:*}" $((my + 19)) $((right - ${view%%:*} + 160)) 120)" -lt 200 ]; }
  bb_wait "$deadline" closed
  bb_wait "$deadline" keyboard_in "$main"
  check "after View > Graphique > Frame Rate the main window has the keyboard (it is in $(keyboard_now))" \
    'keyboard_in "$main"'

  # View > Script Editor, its first item; a click into its source view.
  xdotool mousemove $(((${view%%:*} + ${view##*:}) / 2)) $((my + 9)) click 1
  bb_wait "$deadline" dropped "${view%%:*}" "$my"
  xdotool mousemove $((${view%%:*} + 30)) $((my + 19 + 11)) click 1
  editor=$(find_window '^Script Editor$')
  check "View > Script Editor opens the script editor" '[ -n "$editor" ]'
fi
if [ -n "${editor:-}" ]; then
  eval "$(xdotool getwindowgeometry --shell "$editor")"
  ex=$X ey=$Y
  bb_wait "$deadline" colour_is $((ex + WIDTH - 20)) $((ey + 9)) f0f0f0
  xdotool mousemove $((ex + WIDTH * 2 / 3)) $((ey + HEIGHT / 3)) click 1
  bb_wait "$deadline" keyboard_in "$editor"
  check "a click into the script editor gives it the keyboard (it is in $(keyboard_now))" 'keyboard_in "$editor"'
  # File > Open script: the second item of its File menu.
  xdotool mousemove $((ex + 14)) $((ey + 9)) click 1
  bb_wait "$deadline" dropped "$ex" "$ey"
  xdotool mousemove $((ex + 30)) $((ey + 19 + 2 + 20 + 9)) click 1
  box=$(find_window '^Open File$')
  check "File > Open script opens its dialog" '[ -n "$box" ]'
  if [ -n "$box" ]; then
    bb_wait "$deadline" keyboard_in "$box"
    xdotool key Escape
    bb_wait "$deadline" window_gone '^Open File$'
    bb_wait "$deadline" keyboard_in "$editor"
    check "after the dialog closes the script editor has the keyboard again (it is in $(keyboard_now))" \
      'keyboard_in "$editor"'
  fi
fi
if [ -n "$main" ]; then
  file_exit "$mx" "$my"
fi
program_rc
check "File > Exit ends the program: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
window_finish
