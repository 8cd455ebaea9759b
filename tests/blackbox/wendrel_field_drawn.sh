#!/bin/sh
# A field drawn with the mouse in the landscape editor's real window (on an
# X server of its own, Xvfb), over the sample level: with Ctrl held, a click
# at each corner of a quadrilateral on the open ground in front of the lake
# and a last click on the first corner close the polygon, and the field's
# straw crops then cover the ground inside it. The mouse comes to the first
# corner straight from the tool panel, so that the first click is the first
# thing the view hears of the mouse. Tools > "Save Situation" writes the
# level, which then holds one field more; the program started again on that
# level shows the crops inside the same polygon. Every wait is for something
# the screen or the disk shows, with a generous deadline.
#   wendrel_field_drawn.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3 stat
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
level="$stage/Data/Newlandscape.zip"
. "$(dirname "$0")/screen.sh"
view() { python3 "$(dirname "$0")/field_view.py" "$@"; }

# The corners in the 3D view's pixels (the view fills the window below its
# menu bar, 1024 x 768), where the level's camera shows the ground at these
# places of the world: open valley floor south-east of the lake and south
# of the territories' ribbons, left of the tool windows and above the
# interface's bottom bar.
corners=$(python3 "$(dirname "$0")/level_view.py" at "$level" 36700 24800 38400 23300 37100 21800 35400 23300)
check "the field's corners are in view (${corners:-none})" '[ -n "$corners" ]'
# The box around them, which shows no water: the picture there tells when
# the camera has settled.
ground=$(echo "$corners" | awk '{ x0 = x1 = $1; y0 = y1 = $2
  for (i = 3; i <= NF; i += 2) { if ($i < x0) x0 = $i; if ($i > x1) x1 = $i; if ($(i + 1) < y0) y0 = $(i + 1); if ($(i + 1) > y1) y1 = $(i + 1) }
  print x0, y0, x1, y1 }')
# Over the tool panel, which takes the mouse from the view.
panel_x=20 panel_y=200

# The points of the view given on the screen.
on_screen() { echo "$1" | awk -v x="$vx" -v y="$vy" '{ for (i = 1; i <= NF; i += 2) printf "%d %d ", $i + x, $(i + 1) + y }'; }
start() {
  rm -f "$work/rc"
  (cd "$bin" && timeout -k 5 $((deadline * 5)) ./WENDREL.EXE -situation '..\Data\Newlandscape.zip' >"$work/out.txt" 2>&1
    echo "$?" >"$work/rc") &
  main=$(find_window '^Tarnholt$')
  [ -n "$main" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$main")"
  mx=$X my=$Y
  vx=$mx vy=$((my + HEIGHT - 768))
  # The corners on the screen.
  screen=$(on_screen "$corners")
  box=$(on_screen "$ground")
  bb_wait "$deadline" colour_is $((mx + WIDTH - 20)) $((my + 9)) f0f0f0 && settled
}
# The picture over the ground box shows the ground (many colours, where
# the window shows one before the level is drawn) and is the same in two
# shots in a row: the level is drawn and the camera has settled.
last=
settled_once() {
  shot
  # shellcheck disable=SC2046,SC2086
  set -- $(view digest "$work/screen.xwd" $box)
  [ "$2" -ge 200 ] && [ "$1" = "$last" ] && return 0
  last=$1
  return 1
}
settled() { last=; bb_wait "$deadline" settled_once; }
# straw_over N: more than N in a thousand of the pixels inside the polygon
# are straw.
straw_share() {
  shot
  # shellcheck disable=SC2046,SC2086
  set -- $(view straw "$work/screen.xwd" $screen)
  echo $(($1 * 1000 / ($2 + 1)))
}
straw_over() { [ "$(straw_share)" -gt "$1" ]; }
# marked X Y: the drawing tool marks the point X Y of the screen.
marked() { shot; [ "$(view marks "$work/screen.xwd" "$1" "$2")" -gt 20 ]; }
fields() { view fields "$level" | wc -l; }
inode() { stat -c %i "$level"; }
replaced() { [ "$(inode)" != "$1" ]; }
# Tools > Save Situation: once the menu bar shows its four titles (File,
# View, Info, Tools), the menu drops under the fourth, and its first line
# of text is clicked once the menu is painted: its grey holds two lines of
# text at least (the window of a menu not painted yet is black, which
# reads as one dark line at its top).
titles() { shot; tools=$(ask labels "$mx" $((my + 2)) 300 15 | cut -d' ' -f4); [ -n "$tools" ]; }
save() {
  bb_wait "$deadline" titles || return 1
  tx=${tools%%:*}
  xdotool mousemove $((tx + 8)) $((my + 9)) click 1
  dropped() { shot; [ "$(ask lines "$((tx - 6))" $((my + 21)) 160 | wc -w)" -ge 2 ]; }
  bb_wait "$deadline" dropped || return 1
  line=$(ask lines "$((tx - 6))" $((my + 21)) 160 | cut -d' ' -f1)
  xdotool mousemove $((tx + 20)) $(((${line%%:*} + ${line##*:}) / 2)) click 1
}

# A run that ends: File > Exit, and its exit code.
stop() {
  file_exit "$mx" "$my"
  program_rc
  check "$1 ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
}

# The camera the level starts with settles over the ground, and the level
# saved keeps the settled camera: the level is saved once as it came, so
# that the runs below start with the same view.
ready=no
start && ready=yes
check "the real window appears and the level settles" '[ "$ready" = yes ]'
given=$(inode)
save && bb_wait "$deadline" replaced "$given"
check "Tools > Save Situation writes the level as it came" 'replaced "$given"'
stop "the run that saves the level as it came"

before=$(fields)
ready=no
start && ready=yes
check "the real window appears again and the level settles" '[ "$ready" = yes ]'
if [ "$ready" = yes ]; then
  bare=$(straw_share)
  check "no straw inside the polygon before the field ($bare in a thousand)" '[ "$bare" -lt 20 ]'
  focus "$main"
  xdotool mousemove $((vx + panel_x)) $((vy + panel_y))
  settled
  xdotool keydown ctrl
  # shellcheck disable=SC2046,SC2086
  set -- $screen
  first_x=$1 first_y=$2
  while [ $# -ge 2 ]; do
    xdotool mousemove "$1" "$2" click 1
    cx=$1 cy=$2
    bb_wait "$deadline" marked "$cx" "$cy"
    check "a Ctrl-click marks the corner at $cx,$cy" 'marked "$cx" "$cy"'
    shift 2
  done
  # Ctrl is held until the field shows: the event module takes the
  # modifier held when it handles the click.
  xdotool mousemove "$first_x" "$first_y" click 1
  bb_wait "$deadline" straw_over 300
  xdotool keyup ctrl
  drawn=$(straw_share)
  check "the field's straw covers the polygon ($drawn in a thousand)" '[ "$drawn" -gt 300 ]'
  given=$(inode)
  save
  bb_wait "$deadline" replaced "$given"
  check "Tools > Save Situation writes the level" 'replaced "$given"'
  after=$(fields)
  check "the saved level holds one field more ($before before, $after now)" '[ "$after" -eq $((before + 1)) ]'
  stop "the run that draws the field"

  ready=no
  start && ready=yes
  check "the real window appears on the saved level and it settles" '[ "$ready" = yes ]'
  bb_wait "$deadline" straw_over 300
  again=$(straw_share)
  check "the level started again shows the field's straw ($again in a thousand)" '[ "$again" -gt 300 ]'
  stop "the run that shows the saved field"
fi
window_finish
