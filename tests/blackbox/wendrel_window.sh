#!/bin/sh
# With a display the editor opens a real window: on an X server of its own
# (Xvfb) the window shows the presented frame (the start file's grey
# background), takes a click without harm, fills a larger size with the
# frame when resized, leaves the keys to another window that takes the focus,
# takes the keys back from the statistics viewer when clicked, and Alt+F4
# typed into it once it has the focus back ends the program through its
# normal shut-down. Each step waits for what the screen shows, with a
# generous deadline, never for a fixed time.
#   wendrel_window.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd xlogo
# Under the leak checker: the desktop libraries SDL loads for a real window
# (the session bus client, the dynamic loader's records) keep blocks to the
# end of the process and have no frame pointers to suppress them by; the
# headless runs keep checking the program's own leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
(cd "$bin" && timeout -k 5 $((deadline * 4)) ./WENDREL.EXE >"$work/out.txt" 2>&1; echo "$?" >"$work/rc") &
. "$(dirname "$0")/screen.sh"
window=$(find_window '^Tarnholt$')
check "the real window appears" '[ -n "$window" ]'
# Whether the screen's pixel at (x, y) is the frame's grey.
grey_at() { colour_is "$1" "$2" 808080; }
if [ -n "$window" ]; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2))
  bb_wait "$deadline" grey_at "$cx" "$cy"
  pixel=$(ask colour "$cx" "$cy")
  check "the window shows the presented frame (grey 808080, got $pixel)" '[ "$pixel" = 808080 ]'
  xdotool mousemove --window "$window" 200 150 click 1
  check "the program lives on after the click" '[ ! -f "$work/rc" ]'

  # The user makes the window larger: the frame is scaled into all of it.
  oldw=$WIDTH oldh=$HEIGHT
  xdotool windowsize --sync "$window" $((oldw + 96)) $((oldh + 96))
  eval "$(xdotool getwindowgeometry --shell "$window")"
  check "the window took its new size (${WIDTH}x$HEIGHT)" '[ "$WIDTH" = $((oldw + 96)) ] && [ "$HEIGHT" = $((oldh + 96)) ]'
  bb_wait "$deadline" grey_at $((X + WIDTH - 8)) $((Y + HEIGHT - 8))
  pixel=$(ask colour $((X + WIDTH - 8)) $((Y + HEIGHT - 8)))
  check "the enlarged window's corner shows the frame (grey 808080, got $pixel)" '[ "$pixel" = 808080 ]'

  # Another program's window takes the focus: keys typed now are not ours.
  xlogo >/dev/null 2>&1 &
  logo=$!
  other=$(find_window '^xlogo$')
  check "another window appears" '[ -n "$other" ]'
  if [ -n "$other" ]; then
    xdotool windowfocus --sync "$other"
    xdotool key alt+F4
  fi
  # The focus comes back: the keys reach the program again.
  xdotool windowfocus --sync "$window"
  # Ctrl+W opens the statistics viewer, which takes the keyboard; a click
  # in the window (its corner, which the viewer and the tool window leave
  # uncovered) gives it back, so Alt+F4 closes the program.
  xdotool key ctrl+w
  viewer_open() { [ -n "$(xdotool search --onlyvisible --name '^Dialog$' 2>/dev/null)" ]; }
  bb_wait "$deadline" viewer_open
  # The viewer shows the program took the keys typed after the Alt+F4 that
  # went to the other window: it has not ended on that one.
  [ -n "$other" ] && check "Alt+F4 typed into the other window leaves the program running" '[ ! -f "$work/rc" ]'
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" $((WIDTH - 4)) $((HEIGHT - 4)) click 1
  xdotool key alt+F4
  kill "$logo" 2>/dev/null
  wait "$logo" 2>/dev/null
fi
program_rc
out=$(cat "$work/out.txt")
check "Alt+F4 in the refocused, clicked window ends the program: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
check "the normal shut-down ran" 'has_line "[STATIC SHUTDOWN] End"'
window_finish
