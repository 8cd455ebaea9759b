#!/bin/sh
# The landscape editor's tool panel used with the mouse (on an X server of
# its own, Xvfb), over the sample level: Relief > Hills > the first hill
# brush dragged across the ground raises it along the drag; Ground > Rich
# soil painted elsewhere changes the soil there; Vegetation > Forests > the
# first forest brush plants trees along a stroke. Tools > "Save Situation"
# writes it all into the level; the level started again keeps every change
# (saved once more after the file was removed, it holds the same heights,
# soils, granaries and trees). Last, on the level as it came, Items >
# Decorative items > the first item (the granary of the design folder)
# follows the mouse, a left click places it, a right click ends the
# placement, and the saved level holds it. Buttons are found where the
# interface definitions put them; every wait is for something the screen or
# the disk shows, with a generous deadline.
#   wendrel_tool_panel.sh <stage folder>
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

# The centre of a widget of the interface definitions, in the 3D view's
# pixels: its box and its parents' boxes added up.
centre() {
  python3 - "$stage/Data/Overlay/overlay.ini" "$1" <<'PY'
import sys
boxes, parents, name = {}, {}, None
for line in open(sys.argv[1]):
    line = line.strip()
    if line.startswith("["):
        name = line[1:-1].upper()
    elif "=" in line and name:
        key, value = [p.strip() for p in line.split("=", 1)]
        if key == "SIZE":
            boxes[name] = [int(v) for v in value.split()]
        elif key == "PARENT":
            parents[name] = value.upper()
w = sys.argv[2].upper()
x, y = boxes[w][2] // 2, boxes[w][3] // 2
while w in boxes:
    x, y = x + boxes[w][0], y + boxes[w][1]
    w = parents.get(w, "ROOT")
print(x, y)
PY
}
. "$(dirname "$0")/screen.sh"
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
  bb_ran "$bin" "$work/out.txt"
}
# The level's terrain and entities, as "<what> <figures>" lines:
#   heights|soils I J  the samples that differ from the reference level
#                      (reference.zip) and the extent of the changed ones
#   granaries N        the granaries of the entity entry
#   digest X           a digest of the height and soil blocks
level_facts() {
  python3 - "$level" "$work/reference.zip" <<'PY'
import hashlib, struct, sys, zipfile
def blocks(path):
    try:
        z = zipfile.ZipFile(path)
        d = z.read("tcTerrainModule.situation.auto")
        entities = z.read("entController.situation")
    except Exception:
        return None
    at = 4  # the situation's version
    version, w, h = struct.unpack_from("<3I", d, at)
    at += 12 + w * h
    w2, h2 = struct.unpack_from("<2I", d, at)
    at += 12
    heights = struct.unpack_from("<%dH" % (w2 * h2), d, at)
    at += 2 * w2 * h2 + w2 * h2
    sv, sw, sh = struct.unpack_from("<3I", d, at)
    at += 12 + sw * sh
    soils = d[at:at + sw * sh]
    return w2, heights, sw, soils, entities
now, ref = blocks(sys.argv[1]), blocks(sys.argv[2])
if not now:
    print("missing 1")
    sys.exit()
def changed(a, b, w):
    cells = [(i % w, i // w) for i in range(len(a)) if a[i] != b[i]]
    if not cells:
        return "0 0 0"
    xs, ys = [c[0] for c in cells], [c[1] for c in cells]
    return "%d %d %d" % (len(cells), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
print("heights", changed(now[1], ref[1], now[0]))
print("soils", changed(now[3], ref[3], now[2]))
print("granaries", now[4].lower().count(b"granary"))
print("digest", hashlib.sha1(struct.pack("<%dH" % len(now[1]), *now[1]) + now[3]).hexdigest())
PY
}
fact() { level_facts | grep "^$1 " | cut -d' ' -f2-; }
start_and_find_panel() {
  start
  [ -n "$main" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$main")"
  mx=$X my=$Y mw=$WIDTH mh=$HEIGHT
  # The 3D view fills the window below its menu bar: 1024 x 768.
  vx=$mx vy=$((my + mh - 768))
  # The panel is drawn: the first category button's top left corner shows
  # the light edge of its picture and its bottom right corner the dark one
  # (mkpanel: the category colour + 60 and - 60; a later start draws them
  # from the compressed texture cache, a few steps off).
  set -- $(centre LEFT_EDIT_BUTTON_RELIEF)
  panel_drawn() {
    shot
    [ "$(ask near $((vx + $1 - 17)) $((vy + $2 - 17)) 150 140 130)" = yes ] &&
      [ "$(ask near $((vx + $1 + 16)) $((vy + $2 + 16)) 30 20 10)" = yes ]
  }
  bb_wait "$deadline" panel_drawn "$@"
}
# Presses a button of the panel (and waits a little for frames: a later
# press goes where the panel shows it).
press() {
  set -- $(centre "$1")
  xdotool mousemove $((vx + $1)) $((vy + $2))
  sleep 0.5
  xdotool click 1
  sleep 1
}
drag() {
  xdotool mousemove $((vx + $1)) $((vy + $3))
  sleep 0.5
  xdotool mousedown 1
  x=$1
  while [ "$x" -le "$2" ]; do
    xdotool mousemove $((vx + x)) $((vy + $3))
    sleep 0.1
    x=$((x + 10))
  done
  xdotool mouseup 1
  sleep 1
}

cp "$level" "$work/reference.zip"
before=$(fact granaries)
start_and_find_panel
check "the real window appears" '[ -n "$main" ]'
if [ -n "$main" ]; then
  # A hill dragged along a line across the ground ahead, right of the panel.
  press LEFT_EDIT_BUTTON_RELIEF
  press LEFT_EDIT_BUTTON_RELIEF_HILLS
  press LEFT_EDIT_BUTTON_RELIEF_HILL1
  drag 300 600 520
  # Rich soil painted on a short stroke further down.
  press LEFT_EDIT_BUTTON_GROUND
  press LEFT_EDIT_BUTTON_GROUND_RICH
  drag 320 380 680
  # A forest planted with the first forest brush along a stroke between
  # the two.
  press LEFT_EDIT_BUTTON_VEGETATION
  press LEFT_EDIT_BUTTON_FORESTS
  press LEFT_EDIT_BUTTON_FOREST1
  drag 420 560 600
  # Tools > Save Situation writes the level.
  unsaved=$(fact digest)
  saved() { [ "$(fact digest)" != "$unsaved" ]; }
  tools_item 0
  bb_wait "$deadline" saved
  # One press of the hill brush changes the samples of its footprint only:
  # the brush's size at the start size level (x 4/3) over the sample
  # level's 800-unit cells, and a sample of slope at each side. The drag
  # reaches twice as far.
  reach=$(python3 -c "import math, sys
size = [l.split('=')[1] for l in open(sys.argv[1]).read().split('[BRUSH_HEIGHT_HILL1]')[1].splitlines() if l.startswith('BrushSize')][0]
print(2 * (math.ceil(float(size) * 4 / 3 / 800) + 2))" "$stage/Data/ZEVBrush.ini")
  heights=$(fact heights)
  changed=${heights%% *} extent=${heights#* }
  check "the drag raised the ground along its line ($changed samples over $extent, a press reaches $reach)" \
    '[ "$changed" -gt 0 ] && [ "${extent% *}" -ge "$reach" -o "${extent#* }" -ge "$reach" ]'
  soils=$(fact soils)
  check "the soil stroke changed the soils ($soils)" '[ "${soils%% *}" -gt 0 ]'
  check "the level was saved" 'saved'
  planted() { python3 "$(dirname "$0")/planted_trees.py" "$level" "$work/reference.zip"; }
  trees=$(planted)
  check "the forest brush planted trees that the level keeps (${trees:-none})" '[ "${trees:-0}" -gt 0 ]'
  # Not checked yet: the trees on the screen. They are not drawn yet, and
  # the forest floor under them changes too few pixels to be told from the
  # brush's outline.
  placed=$(fact granaries)
  digest=$(fact digest)
  quit
  check "the first run ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'

  # The level started again keeps every change: saved once more after the
  # file was removed, it holds the same terrain and as many granaries.
  if start_and_find_panel; then
    rm -f "$level"
    again() { [ "$(fact granaries)" = "$placed" ]; }
    tools_item 0
    bb_wait "$deadline" again
    check "the level loaded again keeps the granary" 'again'
    check "the level loaded again keeps the heights and soils" '[ "$(fact digest)" = "$digest" ]'
    check "the level loaded again keeps the planted trees" '[ "$(planted)" = "$trees" ]'
    quit
    check "the second run ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
  else
    check "the panel appears again (window ${main:-none} at $mx,$my ${mw}x$mh)" 'false'
  fi
fi
# The granary placed on the open ground by the lake of the level as it
# came, in a run of its own: the hill dragged above rises under these
# spots, and its flanks are too steep for the granary's slope tolerance.
# A click places it where the ground lets it stand and does nothing
# elsewhere: a few spots are tried, and one placed granary at least is
# what the check asks, read back from the saved level.
cp "$work/reference.zip" "$level"
start_and_find_panel
check "the real window appears for the granary" '[ -n "$main" ]'
if [ -n "$main" ]; then
  press LEFT_EDIT_BUTTON_ITEMDECOR
  press LEFT_EDIT_BUTTON_ITEM_ITEMS
  press LEFT_EDIT_BUTTON_ITEM_ITEM1
  for spot in 450:400 760:620 860:450 250:620; do
    for d in 30 20 10 0; do xdotool mousemove $((vx + ${spot%:*} + d)) $((vy + ${spot#*:})); sleep 0.2; done
    sleep 0.5
    xdotool click 1
    sleep 0.5
  done
  xdotool mousemove $((vx + 600)) $((vy + 400)) click 3
  more() { [ "$(fact granaries)" -gt "$before" ]; }
  tools_item 0
  bb_wait "$deadline" more
  check "the saved level holds the granary placed from the items ($before before, $(fact granaries) now)" 'more'
  quit
  check "the granary's run ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
fi

window_finish
