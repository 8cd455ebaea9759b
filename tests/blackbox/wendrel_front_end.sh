#!/bin/sh
# The player's face starts on the main menu: on an X server of its own the
# menu's buttons (their rectangles read from the staged definitions) stand
# out from the screen behind them. A click on Options shows the options
# screen, whose BACK returns to the menu with the option file unchanged; a
# click on Exit ends the program with code 0. Each step waits for what the
# screen shows, never for a fixed time.
#   wendrel_front_end.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
overlay=$stage/Data/Overlay/overlay.ini

# A widget's rectangle on the screen, "x y w h": its SIZE line in the
# layout, its parents' offsets added, mapped into the main menu's rectangle
# on the screen (found on the last shot by the sky of the menu's scene, the
# sample's sky texture drawn at full light, which fills the menu's view), since
# the layout is made for 800 x 600 and stretched to the screen. With
# "pointer", the place to click instead: the middle of the widget in the
# window's own coordinates.
place() {
  python3 - "$overlay" "$1" "$work/screen.xwd" "$(dirname "$0")/xwd.py" ${2:+$X $Y $WIDTH $HEIGHT} <<'PY'
import importlib.util, sys
sections, name = {}, None
for line in open(sys.argv[1], encoding="latin-1"):
    line = line.strip()
    if line.startswith("["):
        name = line[1:-1].upper()
        sections[name] = {}
    elif name and "=" in line:
        key, value = line.split("=", 1)
        sections[name][key.strip().upper()] = value.strip()
x = y = 0
w = h = None
node = sys.argv[2].upper()
while node in sections:
    size = [int(v) for v in sections[node]["SIZE"].split()]
    x, y = x + size[0], y + size[1]
    if w is None:
        w, h = size[2], size[3]
    node = sections[node].get("PARENT", "ROOT").upper()
if len(sys.argv) > 5:
    # The pointer's place: the window's back buffer takes the layout
    # stretched to the window's size.
    wx, wy, ww, wh = (int(v) for v in sys.argv[5:9])
    print(round(wx + (x + w / 2) * ww / 800), round(wy + (y + h / 2) * wh / 600))
    sys.exit()
spec = importlib.util.spec_from_file_location("xwd", sys.argv[4])
xwd = importlib.util.module_from_spec(spec)
spec.loader.exec_module(xwd)
picture = xwd.Picture(sys.argv[3])
back = (0x96, 0xC8, 0xFF)
main = [int(v) for v in sections["MAINSCREEN"]["SIZE"].split()]
# The row above the title gives the menu's left and right, its left column
# its top; the layout keeps its proportions (the bottom may lie below the
# window's edge).
cols = [cx for cx in range(picture.width) if picture.px(cx, picture.height // 8) == back]
rows = [cy for cy in range(picture.height) if picture.px(cols[0] + 4, cy) == back] if cols else []
if not cols or not rows:
    print("0 0 0 0")
    sys.exit()
sx = (cols[-1] - cols[0] + 1) / main[2]
sy = sx
print(round(cols[0] + x * sx), round(rows[0] + y * sy), round(w * sx), round(h * sy))
PY
}

(cd "$bin" && timeout -k 5 $((deadline * 4)) ./WENDRELGAME.EXE >"$work/out.txt" 2>&1; echo "$?" >"$work/rc") &
. "$(dirname "$0")/screen.sh"
window=$(find_window '^Tarnholt$')
check "the real window appears" '[ -n "$window" ]'
if [ -n "$window" ]; then
  menu_shown() { colour_is 8 8 000000 || true; [ "$(place MAINSCREEN_OPTION)" != "0 0 0 0" ]; }
  bb_wait "$deadline" menu_shown
  set -- $(place MAINSCREEN_OPTION)
  ox=$1 oy=$2 ow=$3 oh=$4
  # The button's fill, a few pixels inside its border and away from its label.
  button_fill() { shot; _in=$(ask colour $((ox + 6)) $((oy + 6))); _out=$(ask colour $((ox - 12)) $((oy + 6))); bb_seen="inside $_in, beside $_out"; [ "$_in" = "$1" ] && [ "$_out" != "$1" ]; }
  bb_wait "$deadline" button_fill 463c32
  check "the main menu shows its options button apart from the screen behind it ($bb_seen)" 'button_fill 463c32'
  for name in MAINSCREEN_CAMPAIGN MAINSCREEN_EXIT; do
    set -- $(place $name)
    inside=$(ask colour $(($1 + 6)) $(($2 + 6)))
    beside=$(ask colour $(($1 + $3 + 12)) $(($2 + 6)))
    check "$name stands out ($inside inside, $beside beside)" '[ "$inside" != "$beside" ]'
  done

  # Options: the screen opens over the menu's scene; BACK returns to the
  # menu and leaves the option file as it was. The places are read while
  # the menu shows.
  options=$stage/Data/Config/GraphicOption.ini
  cp "$options" "$work/options.before"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  set -- $(place OPTIONSSCREEN_BACK)
  bx=$1 by=$2
  back_shown() { shot; bb_seen="colour $(ask colour $((bx + 6)) $((by + 6)))"; [ "$bb_seen" = "colour 463c32" ]; }
  check "a click on Options shows the options screen" 'click_until back_shown $(place MAINSCREEN_OPTION pointer)'
  main_shown() { button_fill 463c32; }
  check "BACK returns to the main menu" 'click_until main_shown $(place OPTIONSSCREEN_BACK pointer)'
  check "BACK leaves the option file as it was" 'cmp -s "$options" "$work/options.before"'
  check "and writes no copy of it" '[ ! -e "$options.bak" ]'

  # Exit: the program ends with code 0.
  set -- $(place MAINSCREEN_EXIT pointer)
  click_at "$1" "$2"
  program_rc
  check "a click on Exit ends the program with code 0 (got $rc)" '[ "$rc" = 0 ]'
fi
window_finish
