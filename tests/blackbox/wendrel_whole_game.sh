#!/bin/sh
# The whole game played as a player plays it, on a fresh copy of the sample
# tree (no "proc.sec", no saves, no user settings), in the game face's real
# window on an X server of its own (Xvfb, 1024 x 768), driven with the mouse
# and the keyboard (xdotool) and looked at (xwd). The widgets' places are
# read from the staged definitions (hud_view.py); every step waits for what
# the screen, the disk or the log shows, never for a fixed time.
#   1. Start: the program starts on the main menu, its buttons over its
#      moving scene, and has written no "proc.sec" or a new campaign's one
#      (8 + 10 N bytes).
#   2. Options, and back: the options screen shows; a volume slider moved
#      and BACK leave "Data/Config/GraphicOption.ini" as it was.
#   3. Campaign: the campaign button shows the map; EASY and PLAY load
#      mission 1 out of the campaign's pack under its own name, behind the
#      start-game box over the paused game; its start button starts it.
#   5. The brigands attack: with the time at x5 (the speed key), the
#      attack is launched and the battle's music requested.
#   wendrel_whole_game.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
export TZ=UTC
overlay=$stage/Data/Overlay/overlay.ini
BB_SCREEN=1024x768 bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
progress=$bin/proc.sec
# A front-end or box button drawn (mkpanel's 70 60 50).
shown() { filled "$1" 463c32; }
# press_until WHAT NAME: a click in the middle of the widget until WHAT
# shows; a click the game took before its frames read the mouse is made
# again, three times at most.
press_until() {
  _what=$1
  set -- $(hud centre "$2")
  for _try in 1 2 3; do
    xdotool mousemove "$1" "$2" click 1
    bb_wait $((deadline / 6)) "$_what" && return 0
  done
  return 1
}
# No progress file, or one of whole records after its 8-byte head.
new_progress() {
  [ ! -e "$progress" ] && return 0
  _size=$(stat -c %s "$progress")
  bb_seen="proc.sec of $_size bytes"
  [ "$_size" -ge 8 ] && [ $(((_size - 8) % 10)) -eq 0 ]
}

# ---- 1. start ----
menu_ready
if [ -n "$menu" ]; then
  for button in MAINSCREEN_CAMPAIGN MAINSCREEN_LOAD MAINSCREEN_SCENAR MAINSCREEN_OPTION MAINSCREEN_EXIT; do
    check "the menu shows $button" "shown $button"
  done
  check "no progress yet, or a new campaign's" new_progress
  # The scene behind the buttons moves while the buttons stay: a later
  # picture differs from the first beside the buttons, never on them.
  xdotool mousemove 1000 740
  shot && cp "$work/screen.xwd" "$work/first.xwd"
  buttons=
  for button in MAINSCREEN_CAMPAIGN MAINSCREEN_LOAD MAINSCREEN_SCENAR MAINSCREEN_FREEGAME MAINSCREEN_EDITOR \
      MAINSCREEN_OPTION MAINSCREEN_CREDITS MAINSCREEN_EXIT; do
    buttons="$buttons $(hud rect $button)"
  done
  scene_moves() {
    shot
    bb_seen=$(python3 - "$work/first.xwd" "$work/screen.xwd" "$(dirname "$0")" $buttons <<'PY'
import sys
sys.path.insert(0, sys.argv[3])
from xwd import Picture
a, b = Picture(sys.argv[1]), Picture(sys.argv[2])
v = [int(n) for n in sys.argv[4:]]
boxes = [v[i:i + 4] for i in range(0, len(v), 4)]
on = beside = 0
for y in range(a.height):
    for x, (pa, pb) in enumerate(zip(a.row(y, 0, a.width), b.row(y, 0, b.width))):
        if pa != pb:
            if any(bx <= x < bx + bw and by <= y < by + bh for bx, by, bw, bh in boxes):
                on += 1
            else:
                beside += 1
print("%d pixels changed beside the buttons, %d on them" % (beside, on))
PY
)
    case $bb_seen in "0 pixels"*) return 1 ;; *" 0 on them") return 0 ;; *) return 1 ;; esac
  }
  check "the main menu's scene moves behind its still buttons" 'bb_wait "$deadline" scene_moves'

  # ---- 2. options, and back ----
  options=$stage/Data/Config/GraphicOption.ini
  cp "$options" "$work/options.before"
  options_shown() { shown OPTIONSSCREEN_BACK; }
  menu_shown() { shown MAINSCREEN_CAMPAIGN; }
  check "the options button shows the options screen" 'press_until options_shown MAINSCREEN_OPTION'
  # A click at the far end of the music's volume slider.
  set -- $(hud rect OPTIONSSCREEN_VOLUME_MUSIC_HSCROLL)
  xdotool mousemove $(($1 + $3 - 2)) $(($2 + $4 / 2)) click 1
  check "BACK returns to the main menu" 'press_until menu_shown OPTIONSSCREEN_BACK'
  check "and leaves GraphicOption.ini as it was" 'cmp -s "$options" "$work/options.before"'

  # ---- 3. campaign ----
  xdotool mousemove 1000 20
  map_shown() { shown PANEL_SELECTION_MISSION_BUTTON_PLAY; }
  check "the campaign button shows the campaign map" 'press_until map_shown MAINSCREEN_CAMPAIGN'
  press PANEL_SELECTION_MISSION_BUTTON_EASY
  press PANEL_SELECTION_MISSION_BUTTON_PLAY
  check "EASY and PLAY load mission 1 under its own name" 'bb_wait "$deadline" loaded Mission1.ths'
  check "the start-game box waits over the paused game" 'bb_wait "$deadline" paused'
  press BOX_START_GAME_START_BUTTON
  check "its start button starts the game" 'bb_wait "$deadline" running'

  # ---- 5. the brigands attack (the time at x5) ----
  view_active
  xdotool key shift+KP_Add shift+KP_Add
  launched() { grep -aq "^Mission 1: the attack of Brigands du lac is launched" "$work/out.txt"; }
  check "the brigands' attack is launched" 'bb_wait "$deadline" launched'
  check "the battle starts: its music is requested" \
    'bb_wait "$deadline" grep -aq "music 1003 requested" "$bin/ErrorLog.txt"'
  check "no chronometer runs out in a state without a step for it" '! grep -aq "Chrono (state" "$bin/ErrorLog.txt"'
  # Not built yet: the house placed, the adviser, the minimap, the save,
  # the quick save, the victory, the free game and the clean run.
fi
game_finish
