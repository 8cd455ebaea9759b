#!/bin/sh
# With a display the editor opens a real window: on an X server of its own
# (Xvfb) the window shows the presented frame (the start file's grey
# background), takes a click without harm, fills a larger size with the
# frame when resized, leaves the keys to another window that takes the focus,
# takes the keys back from the statistics viewer when clicked, and Alt+F4
# typed into it once it has the focus back ends the program through its
# normal shut-down.
#   wendrel_window.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd xlogo
# Under the leak checker: the desktop libraries SDL loads for a real window
# (the session bus client, the dynamic loader's records) keep blocks to the
# end of the process and have no frame pointers to suppress them by; the
# headless runs keep checking the program's own leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

(cd "$bin" && timeout -k 5 60 ./WENDREL.EXE >"$work/out.txt" 2>&1; echo "$?" >"$work/rc") &
window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^Tarnholt$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  sleep 0.1
done
check "the real window appears" '[ -n "$window" ]'
sleep 1
xwd -root -silent >"$work/screen.xwd"
# The pixel at the window's centre, read from the X server's picture.
centre() {
  python3 - "$work/screen.xwd" "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
f = struct.unpack(">25I", data[:100])
header, width, height, order, bpp, stride, ncolors = f[0], f[4], f[5], f[7], f[11], f[12], f[19]
x, y = int(sys.argv[2]), int(sys.argv[3])
start = header + 12 * ncolors
at = start + y * stride + x * (bpp // 8)
px = data[at:at + 4]
value = struct.unpack("<I" if order == 0 else ">I", px)[0]
print("%06x" % (value & 0xFFFFFF))
PY
}
if [ -n "$window" ]; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  cx=$((X + WIDTH / 2)) cy=$((Y + HEIGHT / 2))
  pixel=$(centre "$cx" "$cy")
  check "the window shows the presented frame (grey 808080, got $pixel)" '[ "$pixel" = 808080 ]'
  xdotool mousemove --window "$window" 200 150 click 1
  sleep 0.5
  check "the program lives on after the click" '[ ! -f "$work/rc" ]'

  # The user makes the window larger: the frame is scaled into all of it.
  oldw=$WIDTH oldh=$HEIGHT
  xdotool windowsize --sync "$window" $((oldw + 96)) $((oldh + 96))
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"
  check "the window took its new size (${WIDTH}x$HEIGHT)" '[ "$WIDTH" = $((oldw + 96)) ] && [ "$HEIGHT" = $((oldh + 96)) ]'
  xwd -root -silent >"$work/screen.xwd"
  pixel=$(centre $((X + WIDTH - 8)) $((Y + HEIGHT - 8)))
  check "the enlarged window's corner shows the frame (grey 808080, got $pixel)" '[ "$pixel" = 808080 ]'

  # Another program's window takes the focus: keys typed now are not ours.
  xlogo >/dev/null 2>&1 &
  logo=$!
  other=
  for _ in $(seq 50); do
    other=$(xdotool search --name '^xlogo$' 2>/dev/null | head -n1)
    [ -n "$other" ] && break
    sleep 0.1
  done
  check "another window appears" '[ -n "$other" ]'
  if [ -n "$other" ]; then
    xdotool windowfocus --sync "$other"
    sleep 0.5
    xdotool key alt+F4
    sleep 1
    check "Alt+F4 typed into the other window leaves the program running" '[ ! -f "$work/rc" ]'
  fi
  # The focus comes back: the keys reach the program again.
  xdotool windowfocus --sync "$window"
  sleep 0.5
  # Ctrl+W opens the statistics viewer, which takes the keyboard; a click
  # in the window (its corner, which the viewer and the tool window leave
  # uncovered) gives it back, so Alt+F4 closes the program.
  xdotool key ctrl+w
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" $((WIDTH - 4)) $((HEIGHT - 4)) click 1
  sleep 0.5
  xdotool key alt+F4
  kill "$logo" 2>/dev/null
  wait "$logo" 2>/dev/null
fi
for _ in $(seq 100); do [ -f "$work/rc" ] && break; sleep 0.1; done
rc=$(cat "$work/rc" 2>/dev/null || echo none)
out=$(cat "$work/out.txt")
check "Alt+F4 in the refocused, clicked window ends the program: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
check "the normal shut-down ran" 'has_line "[STATIC SHUTDOWN] End"'
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
# What the program printed, when a check failed.
[ "$fail" -eq 0 ] || { echo "--- program output"; tail -n 40 "$work/out.txt"; }
rm -rf "$work"
bb_finish
