#!/bin/sh
# Texture painting in the editor's real window (Xvfb), on the dry ground of
# the sample level's valley floor: Textures > the poor soil > its second
# set dragged there paints nothing (a texture brush repaints its own soil
# only); Textures > the dry soil > its second variant dragged along the
# same line paints it. The ground's picture changes along the stroke, and
# Tools > "Save Situation" writes the variants: the saved level's variant
# grid differs from the level as it came on dry samples only, each now
# holding the variant chosen.
#   wendrel_texture_paint.sh <stage folder>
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
stroke() {
  panel_press LEFT_EDIT_BUTTON_TEXTURE
  panel_press "LEFT_EDIT_BUTTON_TEXTURE_$1"
  panel_press "LEFT_EDIT_BUTTON_TEXTURE_$2"
  step_to "$x0" "$y0"
  xdotool mousedown 1
  x=$((x0 + 10))
  while [ "$x" -le "$x1" ]; do
    step_to "$x" "$y0"
    x=$((x + 10))
  done
  xdotool mouseup 1
}

cp "$level" "$work/reference.zip"
# A line of dry ground (ground code 1 at every sample of the line).
places=$(python3 "$(dirname "$0")/level_view.py" at "$level" 35830 37700 37120 37700)
check "the stroke's ends are in view (${places:-none})" '[ "$(echo "$places" | wc -w)" -eq 4 ]'
# shellcheck disable=SC2086
set -- ${places:-0 0 0 0}
x0=$1 y0=$2 x1=$3
if editor_start '..\Data\Newlandscape.zip'; then
  box="$((vx + x0 - 40)) $((vy + y0 - 40)) $((vx + x1 + 40)) $((vy + y0 + 40))"
  # The poor soil's second set (texture 3: set 1, variant 0), then the dry
  # soil's second variant (texture 2: set 0, variant 1).
  stroke POOR 3
  rest before
  stroke DRY 2
  rest after
  shown=$(panel_change before after $box)
  check "the ground's picture changes along the stroke ($shown pixels)" '[ "$shown" -gt 500 ]'
  saved() { ! cmp -s "$level" "$work/reference.zip"; }
  tools_item 0
  bb_wait "$deadline" saved
  check "the level was saved" 'saved'
  variants=$(painted)
  check "the saved variants changed on the dry ground only, to its second variant (${variants:-none})" \
    '[ "${variants%% *}" -gt 20 ] 2>/dev/null && [ "${variants#* }" = "1:1" ]'
  editor_quit
  check "the editor ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
fi
window_finish
