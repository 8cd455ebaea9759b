#!/bin/sh
# Typing in the script editor's source view, in the editor's real window (on
# an X server of its own, Xvfb): View > Script Editor opens it; a click in
# the source view gives it the keys; typed text shows there, and as many
# Backspaces take it away again; tabs draw nothing; File > Exit of the main
# window still ends the program. Each step waits for what the screen shows,
# with a generous deadline.
#   wendrel_script_typing.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
editor_run
check "the main window appears" '[ -n "$main" ]'
view= editor=
if [ -n "$main" ]; then
  editor_bar
  view=$(echo "$titles" | cut -d' ' -f2)
fi
if [ -n "$view" ]; then
  centre=$(((${view%%:*} + ${view##*:}) / 2))
  below=$(ask ink "$mx" $((my + 19)) 200 60)
  xdotool mousemove "$centre" $((my + 9)) click 1
  bb_wait "$deadline" ink_above "$mx" $((my + 19)) 200 60 $((below + 10))
  # "Script Editor" is the View menu's first item.
  xdotool mousemove $((centre + 10)) $((my + 19 + 10)) click 1
  editor=$(find_window '^Script Editor$')
fi
check "View > Script Editor opens the script editor" '[ -n "$editor" ]'
if [ -n "$editor" ]; then
  eval "$(xdotool getwindowgeometry --shell "$editor")"
  bb_wait "$deadline" colour_is $((X + WIDTH - 20)) $((Y + 9)) f0f0f0
  # The source view: right of the panels (a third of the width) and the
  # gutter, the upper 70 % of the client area below the menu bar.
  sx=$((X + WIDTH / 3 + 30)) sy=$((Y + 24)) sw=$((WIDTH * 2 / 3 - 50)) sh=$((HEIGHT * 7 / 10 - 40))
  shot
  before=$(ask ink "$sx" "$sy" "$sw" "$sh")
  xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) click 1
  text='while (counter < 10)'
  xdotool type --delay 40 "$text"
  bb_wait "$deadline" ink_above "$sx" "$sy" "$sw" "$sh" $((before + 60))
  shot
  typed=$(ask ink "$sx" "$sy" "$sw" "$sh")
  check "a click and typing write into the source view ($before then $typed dark pixels)" \
    '[ "$typed" -gt $((before + 60)) ]'
  xdotool key --delay 40 --repeat ${#text} BackSpace
  erased() { shot; [ "$(ask ink "$sx" "$sy" "$sw" "$sh")" -le $((before + 25)) ]; }
  bb_wait "$deadline" erased
  check "as many Backspaces take the text away ($(ask ink "$sx" "$sy" "$sw" "$sh") dark pixels, $before before)" erased
  # Tabs are blank up to their stops: a W after three tabs adds no more ink
  # than a W after one (a tab drawn as a box would). The W stands at a stop
  # inside the measured part of the view both times, and so does the caret
  # after it: the wait is for more ink than the caret alone has.
  empty=$(ask ink "$sx" "$sy" "$sw" "$sh")
  inked() { shot; [ "$(ask ink "$sx" "$sy" "$sw" "$sh")" -gt $((empty + 25)) ]; }
  xdotool key --delay 40 Tab W
  bb_wait "$deadline" inked
  one=$(($(ask ink "$sx" "$sy" "$sw" "$sh") - empty))
  xdotool key --delay 40 BackSpace BackSpace
  bb_wait "$deadline" erased
  empty=$(ask ink "$sx" "$sy" "$sw" "$sh")
  xdotool key --delay 40 Tab Tab Tab W
  bb_wait "$deadline" inked
  three=$(($(ask ink "$sx" "$sy" "$sw" "$sh") - empty))
  check "three tabs before a W draw nothing ($three dark pixels, $one after one tab)" \
    '[ "$three" -gt 25 ] && [ "$three" -le $((one + 6)) ]'
fi
if [ -n "$main" ]; then
  file_exit "$mx" "$my"
fi
program_rc
check "File > Exit ends the program: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
window_finish
