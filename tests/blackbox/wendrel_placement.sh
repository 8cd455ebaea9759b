#!/bin/sh
# Placing a building with the mouse in the editor (on an X server of its
# own, Xvfb), over the sample level: Tools > "Place granary" makes the
# granary of the design folder follow the mouse over the view, a left click
# puts one into the level, a right click ends the placement; Tools > "Save
# Situation" then writes it into the level's entity entry, and the level
# started again keeps it. Every wait is for something the screen or the
# disk shows, with a generous deadline.
#   wendrel_placement.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
level="$stage/Data/Newlandscape.zip"
start() {
  rm -f "$work/rc"
  (cd "$bin" && timeout -k 5 $((deadline * 5)) ./WENDREL.EXE -situation '..\Data\Newlandscape.zip' >"$work/out.txt" 2>&1
    echo "$?" >"$work/rc") &
  main=
  found_main() { main=$(xdotool search --name '^Tarnholt$' 2>/dev/null | head -n1); [ -n "$main" ]; }
  bb_wait "$deadline" found_main
}

# Pixel questions about a picture of the screen:
#   labels X Y W H       the dark runs of columns along a strip: left:right ...
#   lines X Y W          the text lines of a dropped menu whose top left is
#                        X, Y and width W (the menu grey f0f0f0 down its left
#                        margin bounds it): top:bottom ...
shot() { xwd -root -silent >"$work/screen.xwd"; }
ask() {
  python3 - "$work/screen.xwd" "$@" <<'PY'
import struct, sys
what = sys.argv[2]
data = open(sys.argv[1], "rb").read()
f = struct.unpack(">25I", data[:100])
header, order, bpp, stride, ncolors = f[0], f[7], f[11], f[12], f[19]
start = header + 12 * ncolors
def px(x, y):
    at = start + y * stride + x * (bpp // 8)
    v = int.from_bytes(data[at:at + bpp // 8], "little" if order == 0 else "big")
    return (v >> 16) & 255, (v >> 8) & 255, v & 255
dark = lambda p: sum(p) < 3 * 96
args = [int(a) for a in sys.argv[3:]]
if what == "labels":
    x0, y0, w, h = args
    cols = [x for x in range(x0, x0 + w) if any(dark(px(x, y)) for y in range(y0, y0 + h))]
    runs = []
    for x in cols:
        if runs and x - runs[-1][1] <= 6:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    print(" ".join("%d:%d" % (a, b) for a, b in runs))
elif what == "lines":
    x0, y0, w = args
    y1 = y0
    while px(x0 + 3, y1 + 1) == (240, 240, 240):
        y1 += 1
    rows = [y for y in range(y0, y1 + 1) if any(dark(px(x, y)) for x in range(x0 + 3, x0 + w))]
    lines = []
    for y in rows:
        if lines and y - lines[-1][1] <= 5:
            lines[-1][1] = y
        else:
            lines.append([y, y])
    print(" ".join("%d:%d" % (a, b) for a, b in lines))
PY
}
# Picks the line'th text line of the Tools menu (0 the first).
tools_item() {
  shot
  labels=$(ask labels "$mx" $((my + 2)) 300 15)
  tools=$(echo "$labels" | cut -d' ' -f4)
  [ -n "$tools" ] || return 1
  tx=${tools%%:*}
  xdotool mousemove $((tx + 8)) $((my + 9)) click 1
  dropped() { shot; [ "$(ask lines "$((tx - 6))" $((my + 21)) 160 | wc -w)" -gt "$1" ]; }
  bb_wait "$deadline" dropped "$1" || return 1
  line=$(ask lines "$((tx - 6))" $((my + 21)) 160 | cut -d' ' -f$(($1 + 1)))
  xdotool mousemove $((tx + 20)) $(((${line%%:*} + ${line##*:}) / 2)) click 1
}
# The File menu's first item, "Exit", ends the program.
quit() {
  xdotool mousemove $((mx + 14)) $((my + 9)) click 1
  file_open() { shot; [ "$(ask lines "$mx" $((my + 21)) 120 | wc -w)" -ge 1 ]; }
  bb_wait "$deadline" file_open
  xdotool mousemove $((mx + 30)) $((my + 19 + 11)) click 1
  bb_wait "$deadline" test -f "$work/rc"
  rc=$(cat "$work/rc" 2>/dev/null || echo none)
}
# The granaries the level's entity entry names (0 without the entry); the
# sample level holds some of its own.
granaries() {
  python3 - "$level" <<'PY'
import sys, zipfile
try:
    entry = zipfile.ZipFile(sys.argv[1]).read("entController.situation")
except Exception:
    entry = b""
print(entry.lower().count(b"granary"))
PY
}
saved() { [ "$(granaries)" -gt "$before" ]; }
start_and_find_bar() {
  start
  [ -n "$main" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$main")"
  mx=$X my=$Y mw=$WIDTH mh=$HEIGHT
  bar_drawn() { shot; [ "$(ask labels "$mx" $((my + 2)) 300 15 | wc -w)" -ge 4 ]; }
  bb_wait "$deadline" bar_drawn
}

before=$(granaries)
start_and_find_bar
check "the real window appears" '[ -n "$main" ]'
if [ -n "$main" ]; then
  # Tools: the placement items follow the ten commands before them. The
  # granary follows the mouse to the valley's ground below the lake, where a
  # left click places it; a right click ends the placement.
  tools_item 10
  px=$((mx + mw / 2)) py=$((my + mh * 3 / 4))
  for step in 40 30 20 10 0; do xdotool mousemove $((px + step)) "$py"; done
  xdotool click 1
  xdotool mousemove $((mx + mw / 5)) "$py" click 3
  # Tools > Save Situation writes it into the level's entity entry.
  tools_item 0
  bb_wait "$deadline" saved
  check "the saved level holds the placed granary" 'saved'
  placed=$(granaries)
  quit
  check "the first run ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'

  # The level started again keeps it: saved once more after the file was
  # removed, the level still holds as many granaries, the placed one among them.
  if start_and_find_bar; then
    rm -f "$level"
    before=$((placed - 1))
    tools_item 0
    bb_wait "$deadline" saved
    check "the level loaded again keeps the granary" 'saved'
    quit
    check "the second run ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
  else
    check "the real window appears again" 'false'
  fi
fi
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
[ "$fail" -eq 0 ] || { echo "--- program output"; tail -n 40 "$work/out.txt"; }
rm -rf "$work"
bb_finish
