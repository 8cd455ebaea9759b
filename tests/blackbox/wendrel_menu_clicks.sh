#!/bin/sh
# No menu click is lost to a focus change: in the editor's real window (on
# an X server of its own, Xvfb, with no window manager), twenty times over,
# the keyboard goes to the controllers window and then, at once, to the
# main window with a click on Tools; the menu drops, and the same again
# with a click on its Save Situation. Each time the level's file is written
# anew, and the controllers window's status line says so where it was
# blank. Each step waits for what the screen shows or the file, with a
# generous deadline.
#   wendrel_menu_clicks.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3 stat
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
level=$stage/Data/Newlandscape.zip
run_limit=$((deadline * 10)) editor_run
check "the main window appears" '[ -n "$main" ]'
tools= controllers=
if [ -n "$main" ]; then
  controllers=$(find_window '^controllers$')
  editor_bar
  tools=$(echo "$titles" | cut -d' ' -f4)
  check "the menu bar shows Tools (titles: $titles)" '[ -n "$tools" ]'
  check "the controllers window appears" '[ -n "$controllers" ]'
fi
if [ -n "$tools" ] && [ -n "$controllers" ]; then
  eval "$(xdotool getwindowgeometry --shell "$controllers")"
  # The status line: the lowest rows of the controllers window.
  status="$((X + 4)) $((Y + HEIGHT - 34)) $((WIDTH - 8)) 30"
  shot
  # shellcheck disable=SC2086
  blank=$(ask ink $status)
  tx=$(((${tools%%:*} + ${tools##*:}) / 2))
  dropped() { shot; [ "$(ask menu "${tools%%:*}" $((my + 22)) 100 30)" -gt 1500 ]; }
  inode() { stat -c %i "$level"; }
  replaced() { [ "$(inode)" != "$1" ]; }
  tries=0 saved=0
  while [ "$tries" -lt 20 ]; do
    tries=$((tries + 1))
    given=$(inode)
    xdotool windowfocus "$controllers"
    xdotool windowfocus "$main" mousemove "$tx" $((my + 9)) click 1
    bb_wait "$deadline" dropped || break
    xdotool windowfocus "$controllers"
    # Save Situation: the menu's first item.
    xdotool windowfocus "$main" mousemove $((${tools%%:*} + 30)) $((my + 19 + 11)) click 1
    bb_wait "$deadline" replaced "$given" || break
    saved=$((saved + 1))
  done
  check "a click at once after the focus changed opens Tools and runs Save Situation ($saved of $tries)" \
    '[ "$saved" -eq 20 ]'
  # shellcheck disable=SC2086
  told() { shot; [ "$(ask ink $status)" -gt $((blank + 40)) ]; }
  bb_wait "$deadline" told
  # shellcheck disable=SC2086
  check "the status line says that the level was saved ($blank then $(ask ink $status) dark pixels)" told
  file_exit "$mx" "$my"
fi
program_rc
check "File > Exit ends the program: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
window_finish
