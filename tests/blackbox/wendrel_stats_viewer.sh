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
editor_run
check "the main window appears" '[ -n "$main" ]'
viewers() { xdotool search --onlyvisible --name '^Dialog$' 2>/dev/null | wc -l; }
one_viewer() { [ "$(viewers)" -eq 1 ]; }
if [ -n "$main" ]; then
  # The tool pane's window comes after the main one and takes the focus
  # when it shows: the keys wait for it and for the menu bar's titles.
  find_window '^controllers$' >/dev/null
  eval "$(xdotool getwindowgeometry --shell "$main")"
  bb_wait "$deadline" ink_above "$X" "$Y" 300 19 40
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
    # The key goes to the focused viewer through the server (no --window):
    # sent to the window itself, the press closes it, the release then
    # names a window that is gone, xdotool ends on that error and the
    # server keeps Escape held, so that the next window to take the focus
    # (the File menu) is told Escape is down and closes at once.
    focus "$viewer"
    xdotool key Escape
    bb_wait "$deadline" no_viewer
    check "Escape closes the viewer (left: $(viewers))" no_viewer
  fi
  eval "$(xdotool getwindowgeometry --shell "$main")"
  file_exit "$X" "$Y"
fi
program_rc
check "File > Exit ends the program: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
window_finish
