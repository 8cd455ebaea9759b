#!/bin/sh
# In the real window (on an X server of its own, Xvfb) the arrow keys and the
# mouse wheel move the view: with Up held the camera flies forward, so what
# the view shows slides down the window; the wheel turned back lifts the
# camera and the picture changes again. While the view draws nothing that
# the camera moves (a plain background under the program's cursor), the
# check has nothing to compare and is skipped.
#   wendrel_camera.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

(cd "$bin" && timeout -k 5 60 ./WENDREL.EXE >"$work/out.txt" 2>&1; echo "$?" >"$work/rc") &
window=
for _ in $(seq 100); do
  window=$(xdotool search --name '^Tarnholt$' 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  sleep 0.1
done
check "the real window appears" '[ -n "$window" ]'
skipped=0
if [ -n "$window" ]; then
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # The view takes the focus; the first move settles the camera over the
  # ground, so the reference picture is taken after it.
  xdotool mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
  sleep 0.5
  xdotool keydown Up; sleep 0.2; xdotool keyup Up
  sleep 1.5
  xwd -id "$window" -silent >"$work/a.xwd"
  xdotool keydown Up; sleep 1; xdotool keyup Up
  sleep 1.5
  xwd -id "$window" -silent >"$work/b.xwd"
  for _ in 1 2 3 4 5 6; do xdotool click 5; sleep 0.1; done
  sleep 1.5
  xwd -id "$window" -silent >"$work/c.xwd"
  # The pictures of the window compared: "flat" when the first is one
  # colour; otherwise the vertical shift that best lays the first picture's
  # row profile on the second's, and whether the third differs.
  verdict=$(python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
w = h = 0
def picture(name):
    global w, h
    data = open("%s/%s.xwd" % (work, name), "rb").read()
    f = struct.unpack(">25I", data[:100])
    header, w, h, order, bpp, stride, ncolors = f[0], f[4], f[5], f[7], f[11], f[12], f[19]
    # The view only: below the menu bar, left of where the controllers
    # window stands.
    x0, y0 = 0, 20
    w, h = w // 2, h - y0
    start = header + 12 * ncolors
    fmt = "<I" if order == 0 else ">I"
    rows = []
    for y in range(y0, y0 + h):
        at = start + y * stride + x0 * (bpp // 8)
        line = data[at:at + w * 4]
        rows.append([struct.unpack(fmt, line[i:i + 4])[0] & 0xFFFFFF for i in range(0, len(line), 4)])
    return rows
a, b, c = picture("a"), picture("b"), picture("c")
# The program's own cursor is drawn into the frame: a picture whose main
# colour covers all but a cursor's worth of it shows nothing else.
from collections import Counter
counts = Counter(p for row in a for p in row)
if counts.most_common(1)[0][1] >= w * h - 64 * 64:
    print("flat")
    sys.exit(0)
def profile(rows):
    return [sum(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) for p in row) / len(row) for row in rows]
pa, pb = profile(a), profile(b)
best, shift = None, 0
for s in range(-h // 4, h // 4 + 1):
    pairs = [(pa[y], pb[y + s]) for y in range(h) if 0 <= y + s < h]
    cost = sum(abs(u - v) for u, v in pairs) / len(pairs)
    if best is None or cost < best:
        best, shift = cost, s
print("shift %d %s" % (shift, "differs" if c != b else "same"))
PY
)
  if [ "$verdict" = flat ]; then
    skipped=1
  else
    shift=$(echo "$verdict" | cut -d' ' -f2)
    third=$(echo "$verdict" | cut -d' ' -f3)
    check "forward: the picture slides down the window (shift $shift)" '[ "$shift" -gt 0 ]'
    check "the wheel changes the view again" '[ "$third" = differs ]'
  fi
  xdotool key alt+F4
fi
for _ in $(seq 100); do [ -f "$work/rc" ] && break; sleep 0.1; done
rc=$(cat "$work/rc" 2>/dev/null || echo none)
check "the program ends normally: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
[ "$fail" -eq 0 ] || { echo "--- program output"; tail -n 40 "$work/out.txt"; }
[ -n "${BB_KEEP:-}" ] && cp "$work"/*.xwd "$BB_KEEP"/ 2>/dev/null
rm -rf "$work"
if [ "$fail" -eq 0 ] && [ "$skipped" -eq 1 ]; then
  echo "skipped: the view draws nothing the camera moves yet"
  exit 77
fi
bb_finish
