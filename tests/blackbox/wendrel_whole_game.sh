#!/bin/sh
# The whole game played as a player plays it, on a fresh copy of the sample
# tree (no "proc.sec", no saves, no user settings), in the game face's real
# window on an X server of its own (Xvfb, 1024 x 768), driven with the mouse
# and the keyboard (xdotool) and looked at (xwd). The widgets' places are
# read from the staged definitions (hud_view.py); every step waits for what
# the screen, the disk or the log shows, never for a fixed time.
#   1. Start: the program starts on the main menu, and has written no
#      "proc.sec" or a new campaign's one (8 + 10 N bytes).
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
# No progress file, or one of whole records after its 8-byte head.
new_progress() {
  [ ! -e "$progress" ] && return 0
  _size=$(stat -c %s "$progress")
  bb_seen="proc.sec of $_size bytes"
  [ "$_size" -ge 8 ] && [ $(((_size - 8) % 10)) -eq 0 ]
}

# ---- 1. start ----
menu_start
window=$(find_window '^Tarnholt$')
check "the game's window appears" '[ -n "$window" ]'
menu=
[ -n "$window" ] && bb_wait "$deadline" shown MAINSCREEN_CAMPAIGN && menu=1
check "the program starts on the main menu" '[ -n "$menu" ]'
if [ -n "$menu" ]; then
  for button in MAINSCREEN_CAMPAIGN MAINSCREEN_LOAD MAINSCREEN_SCENAR MAINSCREEN_OPTION MAINSCREEN_EXIT; do
    check "the menu shows $button" "shown $button"
  done
  check "no progress yet, or a new campaign's" new_progress
  # Not built yet: the main menu's animated scene behind its buttons (the
  # sample has no scene for the menu, and its opaque back would hide one);
  # the steps from the options screen on follow it.
fi
game_finish
