#!/bin/sh
# A mission talks to the player and ends, in the game face run headless on
# the fixed game-time step: the level runs the sample project
# "Messages.spj", whose "InitGame" shows a message and calls
# "PlayerVictory" two seconds of game time later. After 20 frames the
# message's box shows (its panel's border, where the definitions put it)
# and neither the victory box (its "next" button's border) nor the pause
# box; after 90 frames the victory box shows and the game is paused under
# it (the pause box's border). A copy of the project that queues a pause
# message instead shows that message's box (its list's border) and, the
# game being paused under it, never reaches the victory.
#   wendrel_messages.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/messages.XXXXXX")
overlay=$stage/Data/Overlay/overlay.ini
hud() { python3 "$(dirname "$0")/hud_view.py" "$overlay" 1024 768 "$@"; }
script=$stage/Data/General/Script

# The colour at the middle of a widget's top edge (where its border lies)
# in a screenshot is $3.
border_is() {
  set -- $(hud rect "$2") "$1" "$3"
  python3 "$(dirname "$0")/png.py" pixel "$5" $(($1 + $3 / 2)) "$2" | grep -qix "$6"
}
# The game face on LEVEL for FRAMES frames, its last frame in NAME.png.
run_level() {
  WENDREL_SCREENSHOT="$work/$3.png" BB_FRAMES=$2 BB_TIMEOUT=120 \
    bb_run "$bin" ./WENDRELGAME.EXE -ingame -situation "..\\$(basename "$work")\\$1.zip"
  check "the game face on $1, $2 frames: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
}

bb_level messages -project Messages.spj -speed 1
run_level messages 20 start
check "the start shows the message box" 'border_is "$work/start.png" BOX_USERMESSAGE_BLACK_PANEL f0dca0'
check "and not yet the victory box" '! border_is "$work/start.png" BOX_USERMESSAGE_VICTORY_NEXT_BUTTON e6d2a0'
check "the game runs" '! border_is "$work/start.png" BOX_PAUSE f0dca0'
run_level messages 90 end
check "two seconds later the victory box shows" \
  'border_is "$work/end.png" BOX_USERMESSAGE_VICTORY_NEXT_BUTTON e6d2a0'
check "and the game is paused under it" 'border_is "$work/end.png" BOX_PAUSE f0dca0'

sed 's/MessageUser(/MessageUserPause(/' "$script/Messages/Messages.scp" >"$script/Messages/Paused.scp"
sed 's/messages\.scp/paused.scp/' "$script/Messages.spj" >"$script/Paused.spj"
bb_level paused -project Paused.spj -speed 1
run_level paused 90 paused
check "a pause message shows its box" 'border_is "$work/paused.png" USERMESSAGE_PAUSE_LISTBOX1 fa7828'
check "and the game waits under it" '! border_is "$work/paused.png" BOX_USERMESSAGE_VICTORY_NEXT_BUTTON e6d2a0'
bb_finish
