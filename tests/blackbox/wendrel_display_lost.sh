#!/bin/sh
# The display goes away under a running editor (its X server ends): the
# program ends by itself, with a failure status, instead of waiting forever
# on the dead connection. A display named but never reached (no server
# there) is said, and the program runs without a window rather than drawing
# into one nobody sees. Runs in a copy of the tree.
#   wendrel_display_lost.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
(cd "$bin" && exec ./WENDREL.EXE >"$work/out.txt" 2>&1) &
app=$!
. "$(dirname "$0")/screen.sh"
window=$(find_window '^Tarnholt$')
check "the real window appears" '[ -n "$window" ]'

# The server ends; from here on nothing waits on it.
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
xvfb=
ended() { ! kill -0 "$app" 2>/dev/null; }
bb_wait "$deadline" ended
check "the program ends once its display is gone" 'ended'
kill -KILL "$app" 2>/dev/null
wait "$app"
rc=$?
bb_ran "$bin" "$work/out.txt"
check "it ends with a failure status of its own (got $rc)" '[ "$rc" -ge 1 ] && [ "$rc" -lt 128 ]'

# A display no server listens on. Not the one that went: another check's
# server may take its number at once.
nobody=6000
while [ -e "/tmp/.X11-unix/X$nobody" ] || [ -e "/tmp/.X$nobody-lock" ]; do nobody=$((nobody + 1)); done
out=$(cd "$bin" && DISPLAY=":$nobody" WENDREL_FRAMES=3 timeout -k 5 "$deadline" ./WENDREL.EXE 2>&1)
rc=$?
check "a display that does not answer is said (exit code $rc)" \
  '[ "$rc" = 0 ] && printf "%s\n" "$out" | grep -q "^real window: no video: .*; running without it$"'
rm -rf "$work"
bb_finish
