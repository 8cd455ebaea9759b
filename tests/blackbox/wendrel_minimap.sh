#!/bin/sh
# The minimap and the second viewport in the game face on the sample level.
# First headless on the fixed game-time step: the minimap's diamond is
# drawn in the rectangle the staged definitions give "WID_MINIMAP" once
# anchored to the 1024 x 768 screen, against the same frame of a copy of
# the definitions without the widget (minimap_view.py). Then in the real
# window (Xvfb of that size): the console's "Show2ndViewport 1" shows the
# second viewport, its frame and the world drawn again in its inner
# rectangle; then a click on the minimap's far corner moves the view (the
# next picture of the 3D view differs from the last over most of it).
# Every wait is for what the screen shows, with a generous deadline.
#   wendrel_minimap.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
overlay=$stage/Data/Overlay/overlay.ini
hud() { python3 "$(dirname "$0")/hud_view.py" "$overlay" 1024 768 "$@"; }
view() { python3 "$(dirname "$0")/minimap_view.py" "$@"; }
minimap=$(hud rect WID_MINIMAP)

# Headless: with the minimap and without it.
shots=$(mktemp -d "$stage/minimap.XXXXXX")
WENDREL_SCREENSHOT="$shots/with.png" BB_FRAMES=30 BB_TIMEOUT=120 \
  bb_run "$bin" ./WENDRELGAME.EXE -ingame -situation '..\Data\Newlandscape.zip'
check "the game face runs headless with the minimap: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
cp "$overlay" "$shots/overlay.ini"
sed -i 's/^\[WID_MINIMAP\]$/[WID_MINIMAP_NONE]/' "$overlay"
WENDREL_SCREENSHOT="$shots/without.png" BB_FRAMES=30 BB_TIMEOUT=120 \
  bb_run "$bin" ./WENDRELGAME.EXE -ingame -situation '..\Data\Newlandscape.zip'
check "and without it: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
cp "$shots/overlay.ini" "$overlay"
check "the minimap's diamond, footprint and outline are drawn in WID_MINIMAP ($minimap)" \
  'view drawn "$shots/with.png" "$shots/without.png" $minimap'
rm -rf "$shots"

# The real window.
BB_SCREEN=1024x768 bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
game_start '..\Data\Newlandscape.zip'
set -- $minimap
top_x=$(($1 + $3 / 2)) top_y=$(($2 + 6))
# The 3D view between the tool buttons, the pause box and the bars.
scene="260 110 500 380"
set -- $(hud rect WID_2NDVIEWPORT)
frame_x=$(($1 + $3 / 2)) frame_y=$2
inside=$(hud rect WID_2NDVPINSIDE)
set -- $(hud rect CONSOLEBORDER)
console_x=$(($1 + $3 / 2)) console_y=$2
minimap_drawn() { shot && bb_seen=$(view footprint "$work/screen.xwd" $minimap); }
view_moved() { shot && bb_seen=$(view moved "$work/before.xwd" "$work/screen.xwd" $scene); }
console_shown() { colour_is "$console_x" "$console_y" c8c8ff; }
console_hidden() { ! console_shown; }
frame_shown() { colour_is "$frame_x" "$frame_y" f0dca0; }
world_inside() { shot && bb_seen=$(view world "$work/screen.xwd" $inside); }

window=$(find_window '^Tarnholt$')
check "the game's window appears" '[ -n "$window" ]'
if [ -n "$window" ] && bb_wait "$deadline" minimap_drawn; then
  check "the second viewport is hidden at first" '! frame_shown'
  # The keyboard goes to the window under the pointer: the view's middle.
  xdotool mousemove 512 400
  xdotool keydown ctrl alt c
  check "Ctrl+Alt+C opens the console" 'bb_wait "$deadline" console_shown'
  xdotool keyup c alt ctrl
  xdotool type --delay 30 'Show2ndViewport 1'
  xdotool key Return
  xdotool keydown ctrl alt c
  check "a second Ctrl+Alt+C closes it" 'bb_wait "$deadline" console_hidden'
  xdotool keyup c alt ctrl
  check "Show2ndViewport 1 shows the second viewport's frame" 'bb_wait "$deadline" frame_shown'
  check "which shows the world in its inner rectangle ($inside)" 'bb_wait "$deadline" world_inside'
  # The view before the click, once the console is gone from it.
  shot
  cp "$work/screen.xwd" "$work/before.xwd"
  xdotool mousemove "$top_x" "$top_y"
  sleep 0.1
  xdotool click 1
  check "a click on the minimap's far corner moves the view" 'bb_wait "$deadline" view_moved'
else
  check "the minimap is drawn in the window" false
fi
game_finish
