# What the black-box scripts on a display share; sourced after bb_display,
# with $work and $deadline set:
#   find_window NAME    the first window whose name matches NAME (a regular
#                       expression), waited for up to $deadline seconds;
#                       nothing when none appears
#   window_gone NAME    whether no window's name matches NAME
find_window() {
  _end=$(($(date +%s) + deadline))
  while [ "$(date +%s)" -lt "$_end" ]; do
    found=$(xdotool search --name "$1" 2>/dev/null | head -n1)
    [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.1
  done
}
window_gone() { [ -z "$(xdotool search --name "$1" 2>/dev/null)" ]; }
# focus WINDOW: gives WINDOW the X input focus and waits until the server
# says it has it (a window the program has just shown may take the focus a
# moment later; keys sent before then go elsewhere).
has_focus() {
  xdotool windowactivate "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}
focus() { bb_wait "$deadline" has_focus "$1"; }

# Pixel questions about the screen's picture:
#   ink X Y W H        pixels darker than mid grey in the rectangle
#   colour X Y         the pixel's colour (rrggbb)
#   fields X Y H       the white runs down the column x from y (top:height ...)
#   menu X Y W H       pixels of a menu (its grey f0f0f0 or the highlight
#                      000080) in the rectangle
#   lines X Y W        the text lines of a dropped menu whose top left is
#                      X, Y and width W: top:bottom ...
#   near X Y R G B     whether the pixel is within 12 steps of that colour
#   edge X Y           the first x from X along row Y that is not menu grey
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
elif what == "lines":
    x0, y0, w = args
    y1 = y0
    while px(x0 + 3, y1 + 1) == (240, 240, 240):
        y1 += 1
    rows = [y for y in range(y0, y1 + 1) if any(sum(px(x, y)) < 3 * 96 for x in range(x0 + 3, x0 + w))]
    lines = []
    for y in rows:
        if lines and y - lines[-1][1] <= 5:
            lines[-1][1] = y
        else:
            lines.append([y, y])
    print(" ".join("%d:%d" % (a, b) for a, b in lines))
elif what == "near":
    x, y, r, g, b = args
    print("yes" if max(abs(a - w) for a, w in zip(px(x, y), (r, g, b))) <= 12 else "no")
elif what == "menu":
    x0, y0, w, h = args
    print(sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if px(x, y) in ((240, 240, 240), (0, 0, 128))))
elif what == "edge":
    x, y = args
    while x < width - 1 and px(x, y) == (240, 240, 240):
        x += 1
    print(x)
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

# Conditions on a fresh picture of the screen.
#   colour_is X Y RRGGBB     ink_above X Y W H N (more than N dark pixels)
colour_is() { shot; [ "$(ask colour "$1" "$2")" = "$3" ]; }
ink_above() { shot; [ "$(ask ink "$1" "$2" "$3" "$4")" -gt "$5" ]; }
