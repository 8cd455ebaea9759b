#!/bin/sh
# The landscape editor's tool panel used with the mouse (on an X server of
# its own, Xvfb), over the sample level, each step seen on the screen:
# Relief > Hills > the first hill brush dragged across the ground raises it
# along the drag; Ground > Arid soil painted along a stroke on the grass of
# the valley floor changes the ground's look there; Vegetation >
# Forests > the first forest brush plants trees along a stroke; Items >
# Decorative items > the first item (the granary of the design folder)
# follows the mouse, a left click places it where the ground lets it stand
# and a right click ends the placement. Each step's picture is taken with
# the mouse where it was before the step, and differs from that one along
# the stroke or around the click. Tools > "Save Situation" writes it all
# into the level: heights and soils changed, trees and a granary more. The
# level started again shows the changes against the level as it came, read
# back the same way, and, saved once more after the file was removed,
# holds the same heights, soils, granaries and trees.
# Buttons are found where the interface definitions put them; every wait is
# for something the screen or the disk shows, with a generous deadline.
#   wendrel_tool_panel.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
# The editor runs while every step is driven and awaited: on a loaded
# machine the steps together take longer than five deadlines.
run_limit=$((deadline * 10))
level="$stage/Data/Newlandscape.zip"

. "$(dirname "$0")/screen.sh"
. "$(dirname "$0")/editor_panel.sh"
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
not_reference() { [ -f "$level" ] && ! cmp -s "$level" "$work/reference.zip"; }
fact() { level_facts | grep "^$1 " | sed "s/^$1 //"; }
# drag X0 X1 Y [STEP]: the left button held from (X0, Y) to (X1, Y), STEP
# pixels (10) a frame: each step waits for the frame that shows the brush
# there.
drag() {
  xdotool mousemove $((vx + $1)) $((vy + $3)) mousedown 1
  x=$(($1 + ${4:-10}))
  while [ "$x" -le "$2" ]; do
    step_to "$x" "$3"
    x=$((x + ${4:-10}))
  done
  xdotool mouseup 1
}


# Pictures of the 3D view: snap NAME keeps the screen as $work/NAME.xwd;
# change A B X0 Y0 X1 Y1 says what differs between two of them in that
# rectangle of the view: "count left right top bottom cx cy", in the
# view's pixels.
snap() { shot; cp "$work/screen.xwd" "$work/$1.xwd"; }
change() {
  set -- $(python3 "$(dirname "$0")/panel_view.py" change "$work/$1.xwd" "$work/$2.xwd" \
    $((vx + $3)) $((vy + $4)) $((vx + $5)) $((vy + $6)))
  [ "$1" -gt 0 ] || { echo "0 0 0 0 0 0 0"; return; }
  echo "$1 $(($2 - vx)) $(($3 - vx)) $(($4 - vy)) $(($5 - vy)) $(($6 - vx)) $(($7 - vy))"
}
# Where the steps happen: where the level's camera shows the ground at
# these places of the world, on the open valley floor around the lake: the
# start of the hill, soil and forest strokes, each running right from
# there, and the two spots tried for the granary (view pixels).
places=$(python3 "$(dirname "$0")/level_view.py" at "$level" 35550 35800 36050 23970 35830 37700 37120 23440 \
  37870 35690)
check "the steps' places are in view (${places:-none})" '[ "$(echo "$places" | wc -w)" -eq 10 ]'
# shellcheck disable=SC2086
set -- ${places:-0 0 0 0 0 0 0 0 0 0}
hill_x=$1 hill_y=$2 soil_x=$3 soil_y=$4 forest_x=$5 forest_y=$6
spots="$7:$8 $9:${10}"
# The ground above the lake (whose water never stands still) around the
# hill stroke.
ground="240 $((hill_y - 100)) 720 $((hill_y + 30))"
# Whether the frame on the screen is the last one: two pictures in a row
# show the same ground, but for what lives on it (animals, smoke: a hundred
# scattered pixels or so, where a frame still to come changes more).
steady() {
  snap steady0
  snap steady1
  set -- $(change steady0 steady1 $ground)
  [ "$1" -lt 200 ]
}
# The brush's cube (blue) stands on the ground at the pixel (it rises above
# it).
cube_at() {
  shot
  python3 -c "import sys; sys.path.insert(0, sys.argv[1])
from xwd import Picture
p, x, y = Picture(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
blue = [(r, g, b) for j in range(y - 16, y + 5) for r, g, b in p.row(j, x - 8, x + 9) if b > r + 50 and b > g + 50]
sys.exit(0 if len(blue) >= 4 else 1)" "$(dirname "$0")" "$work/screen.xwd" $((vx + $1)) $((vy + $2))
}
# The mouse at a pixel of the view, and a picture once the frame shows it:
# the brush's cube under it (cube) or a steady screen.
hover() {
  # After a press on the panel the view sees the mouse again from its next
  # click on: a right click, which ends only a placement.
  xdotool mousemove $((vx + $1 + 3)) $((vy + $2)) click 3
  xdotool mousemove $((vx + $1)) $((vy + $2))
  if [ "$3" = cube ]; then bb_wait "$deadline" cube_at "$1" "$2"; fi
  bb_wait "$deadline" steady
  cp "$work/steady1.xwd" "$work/$4.xwd"
}
# seen WHAT N X0 X1 CHANGE...: a stroke from X0 to X1 shows when more than
# N pixels changed, from within 30 pixels of its start to within 30 of its
# end.
seen() {
  _what=$1 _least=$2 _from=$3 _to=$4
  shift 4
  _count=$1 _left=$2 _right=$3
  check "$_what shows along the stroke from x $_from to $_to (changed: $*)" \
    '[ "$_count" -gt "$_least" ] && [ "$_left" -le $((_from + 30)) ] && [ "$_right" -ge $((_to - 30)) ]'
}
# The panel's empty lower part: the mouse there leaves the ground alone.
park() { hover 150 300 steady "$1"; }
# stroke X0 X1 Y LOOK NAME STEP RECTANGLE: a stroke seen, the picture
# with the mouse at the stroke's start before and after it (LOOK: how
# hover knows the frame shows the mouse there); prints what changed in the
# rectangle.
stroke() {
  _x0=$1 _x1=$2 _y=$3 _look=$4 _name=$5 _step=$6
  shift 6
  hover "$_x0" "$_y" "$_look" "$_name-before"
  drag "$_x0" "$_x1" "$_y" "$_step"
  hover "$_x0" "$_y" "$_look" "$_name-after"
  change "$_name-before" "$_name-after" "$@"
}

cp "$level" "$work/reference.zip"
before=$(fact granaries)
editor_start '..\Data\Newlandscape.zip'
check "the real window appears" '[ -n "$main" ]'
if [ -n "$main" ]; then
  park start
  # A hill dragged along a line across the ground ahead, right of the
  # panel: the ground changes along the whole drag. (The hill rises under
  # the brush while it moves, fast enough.)
  panel_press LEFT_EDIT_BUTTON_RELIEF
  panel_press LEFT_EDIT_BUTTON_RELIEF_HILLS
  panel_press LEFT_EDIT_BUTTON_RELIEF_HILL1
  x=$hill_x y=$hill_y
  seen "the hill" 2000 $x $((x + 300)) $(stroke $x $((x + 300)) $y cube hill 30 $((x - 20)) $((y - 70)) $((x + 320)) $((y + 30)))
  # Arid soil painted along a stroke on the grass: the ground looks
  # different along the stroke.
  panel_press LEFT_EDIT_BUTTON_GROUND
  panel_press LEFT_EDIT_BUTTON_GROUND_ARID
  x=$soil_x y=$soil_y
  seen "the arid soil" 300 $x $((x + 125)) $(stroke $x $((x + 125)) $y cube soil 10 $((x - 40)) $((y - 25)) $((x + 145)) $((y + 45)))
  # A forest planted with the first forest brush along a stroke: the trees
  # stand along it.
  panel_press LEFT_EDIT_BUTTON_VEGETATION
  panel_press LEFT_EDIT_BUTTON_FORESTS
  panel_press LEFT_EDIT_BUTTON_FOREST1
  x=$forest_x y=$forest_y
  seen "the trees" 300 $x $((x + 180)) $(stroke $x $((x + 180)) $y steady forest 10 $((x - 20)) $((y - 150)) $((x + 260)) $((y + 70)))
  # The granary, placed on the open ground: a click places it where the
  # ground lets it stand and does nothing elsewhere; two spots are tried.
  # The saved level holds a granary more, and the picture shows one around
  # a click.
  panel_press LEFT_EDIT_BUTTON_ITEMDECOR
  panel_press LEFT_EDIT_BUTTON_ITEM_ITEMS
  park items
  panel_press LEFT_EDIT_BUTTON_ITEM_ITEM1
  for spot in $spots; do
    for d in 30 20 10 0; do step_to $((${spot%:*} + d)) "${spot#*:}"; done
    xdotool click 1
  done
  xdotool mousemove $((vx + 600)) $((vy + 400)) click 3
  park placed
  shown=0 where=
  for spot in $spots; do
    x=${spot%:*} y=${spot#*:}
    set -- $(change items placed $((x - 120)) $((y - 160)) $((x + 120)) $((y + 40)))
    if [ "$1" -gt 2000 ] && [ $(($6 - x)) -le 80 ] && [ $((x - $6)) -le 80 ]; then
      shown=$((shown + 1)) where="$where $spot"
    fi
  done
  # Tools > Save Situation writes the level.
  unsaved=$(fact digest)
  saved() { [ "$(fact digest)" != "$unsaved" ]; }
  tools_item 0
  bb_wait "$deadline" saved
  check "the level was saved" 'saved'
  placed=$(fact granaries)
  check "the granaries placed stand where they were clicked ($((placed - before)) placed, seen at$where)" \
    '[ "$placed" -gt "$before" ] && [ "$shown" -ge 1 ]'
  # The heights changed along the drag: one press of the hill brush
  # changes the samples of its footprint only (the brush's size at the
  # start size level (x 4/3) over the sample level's 800-unit cells, and a
  # sample of slope at each side); the drag reaches further.
  reach=$(python3 -c "import math, sys
size = [l.split('=')[1] for l in open(sys.argv[1]).read().split('[BRUSH_HEIGHT_HILL1]')[1].splitlines() if l.startswith('BrushSize')][0]
print(math.ceil(float(size) * 4 / 3 / 800) + 2)" "$stage/Data/ZEVBrush.ini")
  heights=$(fact heights)
  changed=${heights%% *} extent=${heights#* }
  check "the drag raised the ground along its line ($changed samples over $extent, a press reaches $reach)" \
    '[ "$changed" -gt 0 ] && [ "${extent% *}" -gt "$reach" -o "${extent#* }" -gt "$reach" ]'
  soils=$(fact soils)
  check "the soil stroke changed the soils ($soils)" '[ "${soils%% *}" -gt 0 ]'
  planted() { python3 "$(dirname "$0")/planted_trees.py" "$level" "$work/reference.zip"; }
  trees=$(planted)
  check "the forest brush planted trees that the level keeps (${trees:-none})" '[ "${trees:-0}" -gt 0 ]'
  digest=$(fact digest)
  editor_quit
  check "the first run ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'

  # The level started again keeps every change: saved once more after the
  # file was removed, it holds the same terrain, granaries and trees (its
  # picture is checked below).
  if editor_start '..\Data\Newlandscape.zip'; then
    park again
    rm -f "$level"
    again() { [ "$(fact granaries)" = "$placed" ]; }
    tools_item 0
    bb_wait "$deadline" again
    check "the level loaded again keeps the granary" 'again'
    check "the level loaded again keeps the heights and soils" '[ "$(fact digest)" = "$digest" ]'
    check "the level loaded again keeps the planted trees" '[ "$(planted)" = "$trees" ]'
    editor_quit
    check "the second run ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
  else
    check "the panel appears again (window ${main:-none} at $mx,$my ${WIDTH}x$HEIGHT)" 'false'
  fi
  # The level as it came, saved and started again the same way. The edited
  # level's picture differs from this one and shows the granary's yellow
  # roof around the spots tried, where the level as it came shows none.
  cp "$work/reference.zip" "$level"
  if editor_start '..\Data\Newlandscape.zip'; then
    tools_item 0
    bb_wait "$deadline" not_reference
    editor_quit
  fi
  if editor_start '..\Data\Newlandscape.zip'; then
    park plain
    editor_quit
    shown=$(change plain again 0 0 720 700)
    roofs=0 plain_roofs=0
    for spot in $spots; do
      x=$((vx + ${spot%:*})) y=$((vy + ${spot#*:}))
      box="$((x - 120)) $((y - 160)) $((x + 120)) $((y + 40))"
      # shellcheck disable=SC2086
      roofs=$((roofs + $(python3 "$(dirname "$0")/panel_view.py" roof "$work/again.xwd" $box)))
      # shellcheck disable=SC2086
      plain_roofs=$((plain_roofs + $(python3 "$(dirname "$0")/panel_view.py" roof "$work/plain.xwd" $box)))
    done
    check "the level loaded again shows the changes (${shown%% *} pixels of the view, roof pixels $roofs against $plain_roofs)" \
      '[ "${shown%% *}" -gt 5000 ] && [ "$roofs" -gt 1000 ] && [ "$plain_roofs" -lt 100 ]'
  else
    check "the level as it came appears again" 'false'
  fi
fi

window_finish
