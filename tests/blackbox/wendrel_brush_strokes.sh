#!/bin/sh
# Brush strokes in the editor's real window (Xvfb) over the sample level,
# each checked in the level that Tools > "Save Situation" writes.
# Texture painting, on the dry ground of the valley floor: Textures > the
# poor soil > its second set dragged there paints nothing (a texture brush
# repaints its own soil only); Textures > the dry soil > its second variant
# dragged along the same line paints it. The ground's picture changes along
# the stroke, and the saved variant grid differs from the level as it came
# on dry samples only, each now holding the variant chosen.
# The first forest brush stroked across the village and back: trees are
# planted, every one within the drawn circle's reach
# of the stroke and none on the footprint of a building, the wall or
# anything else the level holds.
#   wendrel_brush_strokes.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
run_limit=$((deadline * 6))
level="$stage/Data/Newlandscape.zip"
. "$(dirname "$0")/screen.sh"
. "$(dirname "$0")/editor_panel.sh"

# painted: "count pairs" of the saved level against the one as it came:
# how many samples' variants differ, and the distinct (ground code, new
# variant) pairs among them as CODE:VARIANT.
painted() {
  python3 - "$level" "$work/reference.zip" <<'PY'
import struct, sys, zipfile
def grids(path):
    d = zipfile.ZipFile(path).read("tcTerrainModule.situation.auto")
    w, h = struct.unpack_from("<2I", d, 8)
    at = 16 + w * h
    w, h = struct.unpack_from("<2I", d, at)
    at += 12 + 3 * w * h
    w, h = struct.unpack_from("<2I", d, at + 4)
    at += 12
    n = w * h
    return d[at:at + n], d[at + n:at + 2 * n], d[at + 2 * n:at + 3 * n]
try:
    cls, soil, var = grids(sys.argv[1])
    ref = grids(sys.argv[2])[2]
except Exception as e:
    sys.exit("unreadable level: %s" % e)
cells = [i for i in range(len(var)) if var[i] != ref[i]]
print(len(cells), " ".join(sorted({"%d:%d" % (cls[i] or soil[i], var[i]) for i in cells})))
PY
}
# The stroke's box of the view is the same in two pictures in a row:
# $work/NAME.xwd keeps the second.
steady() {
  shot && cp "$work/screen.xwd" "$work/$1.xwd"
  shot
  _moved=$(panel_change "$1" screen $box)
  bb_seen="$_moved pixels of the stroke's box changed"
  [ "$_moved" -lt 100 ]
}
# The mouse rests below the stroke, the brush's outline drawn there.
rest() {
  step_to "$x0" $((y0 + 150))
  bb_wait "$deadline" steady "$1"
}
# stroke X0 Y0 X1 Y1 BUTTON...: the panel's buttons pressed in turn, then
# the left button held from one view pixel to the other, a step of about
# ten pixels a frame.
stroke() {
  _sx=$1 _sy=$2 _ex=$3 _ey=$4
  shift 4
  for _button in "$@"; do panel_press "LEFT_EDIT_BUTTON_$_button"; done
  step_to "$_sx" "$_sy"
  xdotool mousedown 1
  _steps=$(((_ex - _sx) / 10))
  [ "$_steps" -ge 0 ] || _steps=$((-_steps))
  _k=1
  while [ "$_k" -le "$_steps" ]; do
    step_to $((_sx + (_ex - _sx) * _k / _steps)) $((_sy + (_ey - _sy) * _k / _steps))
    _k=$((_k + 1))
  done
  xdotool mouseup 1
}

cp "$level" "$work/reference.zip"
# A line of dry ground (ground code 1 at every sample of the line).
# And the forest stroke's line, across the village.
forest="38600 38500 45400 38500"
places=$(python3 "$(dirname "$0")/level_view.py" at "$level" 35830 37700 37120 37700 $forest)
check "the strokes' ends are in view (${places:-none})" '[ "$(echo "$places" | wc -w)" -eq 8 ]'
# shellcheck disable=SC2086
set -- ${places:-0 0 0 0 0 0 0 0}
x0=$1 y0=$2 x1=$3 fx0=$5 fy0=$6 fx1=$7 fy1=$8
if editor_start '..\Data\Newlandscape.zip'; then
  box="$((vx + x0 - 40)) $((vy + y0 - 40)) $((vx + x1 + 40)) $((vy + y0 + 40))"
  # The poor soil's second set (texture 3: set 1, variant 0), then the dry
  # soil's second variant (texture 2: set 0, variant 1).
  stroke "$x0" "$y0" "$x1" "$y0" TEXTURE TEXTURE_POOR TEXTURE_3
  rest before
  stroke "$x0" "$y0" "$x1" "$y0" TEXTURE TEXTURE_DRY TEXTURE_2
  rest after
  shown=$(panel_change before after $box)
  check "the ground's picture changes along the stroke ($shown pixels)" '[ "$shown" -gt 500 ]'
  stroke "$fx0" "$fy0" "$fx1" "$fy1" VEGETATION FORESTS FOREST1
  stroke "$fx1" "$fy1" "$fx0" "$fy0"
  saved() { ! cmp -s "$level" "$work/reference.zip"; }
  tools_item 0
  bb_wait "$deadline" saved
  check "the level was saved" 'saved'
  variants=$(painted)
  check "the saved variants changed on the dry ground only, to its second variant (${variants:-none})" \
    '[ "${variants%% *}" -gt 20 ] 2>/dev/null && [ "${variants#* }" = "1:1" ]'
  # The drawn circle: the brush's size at the start size level (x 4/3),
  # halved, and the pulse of a cell's size that a held brush adds to it.
  radius=$(python3 -c "import sys
size = [l.split('=')[1] for l in open(sys.argv[1]).read().split('[BRUSH_FOREST1]')[1].splitlines() if l.startswith('BrushSize')][0]
print(int(float(size) * 4 / 3 / 2 + 800))" "$stage/Data/ZEVBrush.ini")
  # shellcheck disable=SC2086
  trees=$(python3 "$(dirname "$0")/forest_stroke.py" "$level" "$work/reference.zip" "$stage/Data/Design" $forest "$radius")
  set -- ${trees:-0 0 0}
  planted=$1 on_built=$2 outside=$3
  check "the forest stroke planted trees ($planted), none on a footprint ($on_built) or beyond $radius of its line ($outside)" \
    '[ "$planted" -gt 0 ] && [ "$on_built" -eq 0 ] && [ "$outside" -eq 0 ]'
  editor_quit
  check "the editor ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
fi
window_finish
