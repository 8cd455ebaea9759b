#!/bin/sh
# The invasion grid drawn over the ground in the editor's real window
# (Xvfb), on the sample level: before Tools > "ShowMapInvasion" the open
# ground of the view shows its soils' colours; after it the overlay's
# greys cover most of it (the grid is a byte of cost a cell, drawn as a
# grey level), with the lake's deep water, which no troop crosses, much
# lighter than the flat dry ground of the valley floor beside it.
#   wendrel_invasion_map.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

deadline=${BB_DEADLINE:-120}
run_limit=$((deadline * 5))
level="$stage/Data/Newlandscape.zip"
. "$(dirname "$0")/screen.sh"
. "$(dirname "$0")/editor_panel.sh"
# The lake's deep water and the dry valley floor (view pixels).
places=$(python3 "$(dirname "$0")/level_view.py" at "$level" 34000 32000 36000 37700)
check "the lake and the valley floor are in view (${places:-none})" '[ "$(echo "$places" | wc -w)" -eq 4 ]'
# greys: "share water ground": the share (percent) of the view's open part
# (right of the tool panel, left of the controllers window, above the
# information bar) whose pixels are grey, and the grey levels at the two
# places.
greys() {
  shot
  # shellcheck disable=SC2086
  python3 - "$(dirname "$0")" "$work/screen.xwd" "$vx" "$vy" $places <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from xwd import Picture
p = Picture(sys.argv[2])
vx, vy, wx, wy, gx, gy = (int(v) for v in sys.argv[3:9])
grey = total = 0
for y in range(vy + 40, vy + 680, 4):
    for r, g, b in list(p.row(y, vx + 250, vx + 700))[::4]:
        total += 1
        grey += max(r, g, b) - min(r, g, b) <= 12
def level(x, y):
    return sum(sum(p.px(vx + x + dx, vy + y + dy)) for dx in (-2, 0, 2) for dy in (-2, 0, 2)) // 27
print(grey * 100 // total, level(wx, wy), level(gx, gy))
PY
}
covered() {
  bb_seen=$(greys)
  [ "${bb_seen%% *}" -ge 60 ] 2>/dev/null
}

if editor_start '..\Data\Newlandscape.zip'; then
  xdotool mousemove $((vx + 150)) $((vy + 300))
  before=$(greys)
  check "before the command the ground shows its colours (grey share, water, ground: $before)" \
    '[ "${before%% *}" -lt 20 ]'
  tools_item 16
  bb_wait "$deadline" covered
  after=$(greys)
  # shellcheck disable=SC2086
  set -- ${after:-0 0 0}
  share=$1 water=$2 ground=$3
  check "the invasion grid covers the ground (grey share, water, ground: $after)" \
    '[ "$share" -ge 60 ] && [ "$water" -ge $((ground + 60)) ]'
  editor_quit
  check "the editor ends: exit code 0 (got $rc)" '[ "$rc" = 0 ]'
fi
window_finish
