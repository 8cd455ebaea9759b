#!/bin/sh
# The editor's windows on a display of their own (Xvfb): the main window
# shows its menu bar and the controllers window its tab and rollout; a click
# on a rollout's title opens it, typing into its fields changes what they
# show; the script editor's file dialog shows the folder and closes on
# Cancel; a click on the File menu opens it, where "Exit" ends the program
# through its normal shut-down.
#   wendrel_editor_windows.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

(cd "$bin" && timeout -k 5 90 ./WENDREL.EXE >"$work/out.txt" 2>&1; echo "$?" >"$work/rc") &
find_window() {
  for _ in $(seq 100); do
    found=$(xdotool search --name "$1" 2>/dev/null | head -n1)
    [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.1
  done
}
main=$(find_window '^Tarnholt$')
tools=$(find_window '^controllers$')
check "the main window appears" '[ -n "$main" ]'
check "the controllers window appears" '[ -n "$tools" ]'

# Pixel questions about the screen's picture:
#   ink X Y W H        pixels darker than mid grey in the rectangle
#   colour X Y         the pixel's colour (rrggbb)
#   fields X Y H       the white runs down the column x from y (top:height ...)
shot() { xwd -root -silent >"$work/screen.xwd"; }
ask() {
  python3 - "$work/screen.xwd" "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
f = struct.unpack(">25I", data[:100])
header, width, order, bpp, stride, ncolors = f[0], f[4], f[7], f[11], f[12], f[19]
start = header + 12 * ncolors
def px(x, y):
    at = start + y * stride + x * (bpp // 8)
    v = int.from_bytes(data[at:at + bpp // 8], "little" if order == 0 else "big")
    return (v >> 16) & 255, (v >> 8) & 255, v & 255
what, args = sys.argv[2], [int(a) for a in sys.argv[3:]]
if what == "ink":
    x0, y0, w, h = args
    print(sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if sum(px(x, y)) < 3 * 96))
elif what == "colour":
    print("%02x%02x%02x" % px(*args))
elif what == "labels":
    # the dark runs of columns along a strip (texts side by side): left:right ...
    x0, y0, w, h = args
    cols = [x for x in range(x0, x0 + w) if any(sum(px(x, y)) < 3 * 96 for y in range(y0, y0 + h))]
    runs = []
    for x in cols:
        if runs and x - runs[-1][1] <= 6:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    print(" ".join("%d:%d" % (a, b) for a, b in runs))
elif what == "fields":
    x, y0, h = args
    runs, top = [], None
    for y in range(y0, y0 + h + 1):
        white = y < y0 + h and px(x, y) == (255, 255, 255)
        if white and top is None:
            top = y
        elif not white and top is not None:
            if y - top >= 8:
                runs.append("%d:%d" % (top, y - top))
            top = None
    print(" ".join(runs))
PY
}

if [ -n "$main" ] && [ -n "$tools" ]; then
  sleep 1
  # A clean start raises no message box: the editor's two windows are all.
  others=$(for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do xdotool getwindowname "$w"; done |
    grep -vx -e Tarnholt -e controllers | tr '\n' ' ')
  check "no other window shows at start (got: $others)" '[ -z "$others" ]'
  eval "$(xdotool getwindowgeometry --shell "$main")"
  mx=$X my=$Y mw=$WIDTH
  eval "$(xdotool getwindowgeometry --shell "$tools")"
  tx=$X ty=$Y tw=$WIDTH th=$HEIGHT
  shot
  bar=$(ask colour $((mx + mw - 20)) $((my + 9)))
  check "the main window's menu bar is drawn (f0f0f0, got $bar)" '[ "$bar" = f0f0f0 ]'
  barInk=$(ask ink "$mx" "$my" 300 19)
  check "the menu bar shows its titles ($barInk dark pixels)" '[ "$barInk" -gt 40 ]'
  tabInk=$(ask ink "$tx" "$ty" "$tw" 60)
  check "the controllers window shows its tab and rollout titles ($tabInk dark pixels)" '[ "$tabInk" -gt 40 ]'
  closed=$(ask ink "$tx" $((ty + 80)) "$tw" 400)

  # The rollout's title is the button across the top of its frame.
  xdotool mousemove $((tx + tw / 4)) $((ty + 43)) click 1
  sleep 1
  shot
  opened=$(ask ink "$tx" $((ty + 80)) "$tw" 400)
  check "a click on the rollout's title opens it ($closed then $opened dark pixels)" '[ "$opened" -gt $((closed + 500)) ]'
  cp "$work/screen.xwd" "$work/opened.xwd"

  # The fields are the white runs down the right part of the panel; the
  # properties' group starts after the widest gap between them (its title).
  col=$((tx + tw * 3 / 4))
  fields=$(ask fields "$col" "$ty" "$th")
  count=$(echo "$fields" | wc -w)
  check "the rollout shows its fields (white runs: $fields)" '[ "$count" -ge 4 ]'
  if [ "$count" -ge 4 ]; then
    near=$(echo "$fields" | tr ' ' '\n' | awk -F: 'NR > 1 && $1 - last > gap { gap = $1 - last; pick = $0 } { last = $1 + $2 } END { print pick }')
    ny=${near%%:*} nh=${near##*:}
    before=$(ask ink $((tx + tw / 2)) "$ny" $((tw / 2 - 12)) "$nh")
    # A click at the field's right end puts the caret after the value.
    xdotool mousemove $((tx + tw - 24)) $((ny + nh / 2)) click 1
    sleep 0.3
    xdotool type --delay 60 "255"
    xdotool key Return
    sleep 1
    shot
    after=$(ask ink $((tx + tw / 2)) "$ny" $((tw / 2 - 12)) "$nh")
    check "typing into a property field shows the new value ($before then $after dark pixels)" \
      '[ "$after" -gt $((before + 15)) ]'
  fi

  # View > Script Editor, then the script editor's File > Open script: the
  # file dialog lists the folder and waits; a click on Cancel closes it.
  labels=$(ask labels "$mx" $((my + 2)) 300 15)
  view=$(echo "$labels" | cut -d' ' -f2)
  if [ -n "$view" ]; then
    xdotool mousemove $(((${view%%:*} + ${view##*:}) / 2)) $((my + 9)) click 1
    sleep 1
    xdotool mousemove $(((${view%%:*} + ${view##*:}) / 2 + 10)) $((my + 19 + 10)) click 1
  fi
  editor=$(find_window '^Script Editor$')
  check "View > Script Editor opens the script editor" '[ -n "$editor" ]'
  if [ -n "$editor" ]; then
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$editor")"
    xdotool mousemove $((X + 14)) $((Y + 9)) click 1
    sleep 1
    xdotool mousemove $((X + 40)) $((Y + 19 + 19 + 10)) click 1
    dialog=$(find_window '^Open File$')
    check "File > Open script shows the file dialog" '[ -n "$dialog" ]'
    if [ -n "$dialog" ]; then
      sleep 1
      eval "$(xdotool getwindowgeometry --shell "$dialog")"
      shot
      listInk=$(ask ink $((X + 10)) $((Y + 30)) $((WIDTH - 20)) $((HEIGHT / 2)))
      check "the file dialog lists the folder ($listInk dark pixels)" '[ "$listInk" -gt 200 ]'
      # Cancel sits at the bottom right of the dialog's layout (230 x 176 units).
      xdotool mousemove $((X + WIDTH * 198 / 230)) $((Y + HEIGHT * 163 / 176)) click 1
      gone=no
      for _ in $(seq 100); do
        [ -z "$(xdotool search --name '^Open File$' 2>/dev/null)" ] && { gone=yes; break; }
        sleep 0.1
      done
      check "a click on Cancel closes the file dialog" '[ "$gone" = yes ]'
    fi
  fi

  # The File menu opens under its title; its first item is "Exit".
  xdotool mousemove $((mx + 14)) $((my + 9)) click 1
  sleep 1
  shot
  menu=$(ask colour $((mx + 60)) $((my + 19 + 11)))
  menuInk=$(ask ink "$mx" $((my + 19)) 120 22)
  check "a click on File opens its menu (f0f0f0 with text, got $menu and $menuInk dark pixels)" \
    '[ "$menu" = f0f0f0 ] && [ "$menuInk" -gt 10 ]'
  xdotool mousemove $((mx + 30)) $((my + 19 + 11)) click 1
fi
for _ in $(seq 150); do [ -f "$work/rc" ] && break; sleep 0.1; done
rc=$(cat "$work/rc" 2>/dev/null || echo none)
out=$(cat "$work/out.txt")
check "File > Exit ends the program: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
check "the normal shut-down ran" 'has_line "[STATIC SHUTDOWN] End"'
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
[ "$fail" -eq 0 ] || { echo "--- program output"; tail -n 40 "$work/out.txt"; }
rm -rf "$work"
bb_finish
