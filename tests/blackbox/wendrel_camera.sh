#!/bin/sh
# In the real window (on an X server of its own, Xvfb), over the sample
# level, the arrow keys and the mouse wheel move the terrain-bound camera.
# The level opens on the camera it keeps, looking past the lake at the
# village. Up flies forward along the ground at a fixed heading; over the
# flat valley the height and the pitch stay as they are, so the lake's far
# shore, ground ahead of the camera, can only slide down the view. How far it slides in
# a given time depends on the frame rate (the camera moves by real frame
# time), so Up is held only until the view shows the move, step after step
# until it has slid a clear distance, and no step may bring it back up.
# Every wait is for something the view shows, with a generous deadline, so
# a loaded machine only makes the test slower. The wheel turned back lifts the camera
# while the point it looks at stays at the same place ahead of it and deep
# below the ground: ground between the camera and that point, the lake
# included, then lies further below the view's axis, so the lake's far
# shore slides down the view; turned forward as far, it brings the camera
# down again and the shore back up. The wheel goes first, from the level's
# own view: one move forward or one turn of the wheel each slide the shore
# by a fifth of the view or more, and both after each other take it out of
# the view.
#   wendrel_camera.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
(cd "$bin" && timeout -k 5 $((deadline * 5)) ./WENDREL.EXE -situation '..\Data\Newlandscape.zip' >"$work/out.txt" 2>&1
  echo "$?" >"$work/rc") &
. "$(dirname "$0")/screen.sh"
window=$(find_window '^Tarnholt$')
check "the real window appears" '[ -n "$window" ]'

# The lake in the view (below the menu bar, right of the editor's tool
# column, whose house button is blue too, and left of the controllers window):
# "<first row> <last row> <pixels>" of the pixels clearly bluer than they
# are red or green, rows counted when they hold a few of them; "none" when
# the view shows no lake.
lake() {
  xwd -id "$window" -silent >"$work/view.xwd"
  python3 - "$work/view.xwd" "$(dirname "$0")" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from xwd import Picture
view = Picture(sys.argv[1])
y0 = 20
x0 = 250
rows = [sum(1 for r, g, b in view.row(y, x0, view.width // 2) if b > r + 40 and b > g + 10) for y in range(y0, view.height)]
lake = [y for y, n in enumerate(rows) if n >= 16]
print("%d %d %d" % (y0 + lake[0], y0 + lake[-1], sum(rows)) if lake else "none")
PY
}
# The lake once the camera has stopped gliding: two readings in a row find
# it on the same rows (the water's own waves change its pixels, not its rows).
steady() {
  previous=$(lake)
  _end=$(($(date +%s) + deadline))
  while :; do
    sleep 0.4
    now=$(lake)
    [ "${now% *}" = "${previous% *}" ] && break
    [ "$(date +%s)" -ge "$_end" ] && break
    previous=$now
  done
  echo "$now"
}
# Holds KEY until the lake's rows differ from ROWS (or the deadline passes).
rows_differ() { now=$(lake); [ "${now% *}" != "$1" ]; }
hold_until_moved() {
  xdotool keydown "$1"
  bb_wait "$deadline" rows_differ "$2"
  xdotool keyup "$1"
}
lake_shown() { [ "$(lake)" != none ]; }

if [ -n "$window" ]; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The level's own view first (once the level is drawn), then the first
  # move, held until the camera leaves that view (a key pressed while the
  # program still loads may go unseen).
  bb_wait "$deadline" lake_shown
  opening=$(steady)
  set -- $opening
  start=${1:-none}
  check "the level's view shows the lake's far shore above the view's lower quarter (lake $opening)" \
    '[ "$start" != none ] && [ "$start" -lt $((HEIGHT * 3 / 4)) ]'
  set -- $(steady)
  before=${1:-none}
  xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2)) click --repeat 6 --delay 100 5
  set -- $(steady)
  after=${1:-none}
  check "the wheel lifts the camera: the lake slides down the view (far shore row $before, then $after)" \
    '[ "$before" != none ] && [ "$after" != none ] && [ "$after" -ge $((before + 12)) ]'
  xdotool click --repeat 6 --delay 100 4
  set -- $(steady)
  start=${1:-none}
  check "the wheel turned forward brings the camera down: the lake slides back up (far shore row $after, then $start)" \
    '[ "$after" != none ] && [ "$start" != none ] && [ "$start" -le $((after - 12)) ]'
  xdotool click 1
  # On a loaded machine one step may carry the camera over the whole lake.
  # The lake has then left the view by its lower edge, which is a slide down
  # too, when it had reached the lowest eighth of the view in the reading
  # before (down to the information bar): going back, or
  # standing, would have left it in the view. A lake gone from the middle of
  # the view is a failure.
  shore=$start edge=${2:-0} back=
  for _ in $(seq 30); do
    [ "$start" != none ] || break
    hold_until_moved Up "${1:-none} ${2:-0}"
    set -- $(steady)
    if [ "${1:-none}" = none ]; then
      { [ "$shore" -gt $((HEIGHT / 2)) ] || [ "$edge" -ge $((HEIGHT * 7 / 8)) ]; } && shore=below || shore=lost
      break
    fi
    edge=$2
    [ "$1" -lt $((shore - 1)) ] && back="$back $shore>$1"
    shore=$1
    [ "$shore" -ge $((start + 12)) ] && break
  done
  check "forward: the far shore never comes back up (${back:-never})" '[ -z "$back" ]'
  check "forward: the far shore slides down the view (row $start, then $shore; the lake last reached row $edge)" \
    '[ "$shore" = below ] || { [ "$start" != none ] && [ "$shore" != lost ] && [ "$shore" -ge $((start + 12)) ]; }'
  xdotool key alt+F4
fi
program_rc
check "the program ends normally: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
[ -n "${BB_KEEP:-}" ] && cp "$work"/*.xwd "$BB_KEEP"/ 2>/dev/null
window_finish
