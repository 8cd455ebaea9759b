#!/bin/sh
# The campaign, played in the game face's real window (an X server of its
# own, 1024 x 768; the widgets' places are read from the staged
# definitions by hud_view.py). Started as a player starts it, the program
# writes a new campaign's "proc.sec" (missions 1 to 3 open, mission 1
# counted as won). The check then gives it a campaign where mission 1 alone
# may be played and mission 2 is locked. The campaign button shows the map,
# its scene over most of the screen where the menu was;
# the zone of mission 2 does not answer a click; EASY and PLAY load mission 1
# out of "m_campaign.pak" under its own name, behind the start-game box over
# the paused game; its start button starts it. A console line wins it: the
# victory box, whose next button shows the victory screen while
# "proc.sec" records the win (mission 2 open); the screen's back button
# leads to the campaign map. The program ends on the
# termination request with exit code 0. Every wait is for what the screen,
# the disk or the log of each load shows.
#   wendrel_campaign.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
overlay=$stage/Data/Overlay/overlay.ini
BB_SCREEN=1024x768 bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
progress=$bin/proc.sec

# "proc.sec" as the progress format lays it out: lastMission, the record
# count, then each record (MissionID, SubMissionID, unlocked, completed).
progress_bytes() {
  python3 - "$@" <<'PY'
import struct, sys
last, records = int(sys.argv[1]), [tuple(int(v) for v in r.split(",")) for r in sys.argv[2:]]
data = struct.pack("<iI", last, len(records)) + b"".join(struct.pack("<iiBB", *r) for r in records)
sys.stdout.write(data.hex())
PY
}
progress_is() {
  bb_seen="proc.sec: $(od -An -tx1 -v "$progress" 2>/dev/null | tr -d ' \n')"
  [ "${bb_seen#proc.sec: }" = "$(progress_bytes "$@")" ]
}
# "proc.sec" holds each record given (MissionID,SubMissionID,unlocked,completed).
progress_holds() {
  _held=$(od -An -tx1 -v "$progress" 2>/dev/null | tr -d ' \n')
  bb_seen="proc.sec: $_held"
  for _record; do
    case "$_held" in
      *"$(progress_bytes 0 "$_record" | cut -c17-)"*) ;;
      *) return 1 ;;
    esac
  done
}
write_progress() { progress_bytes "$@" | xxd -r -p >"$progress"; }
# A front-end or box button drawn (mkpanel's 70 60 50).
shown() { filled "$1" 463c32; }
# The pixels of the 800 x 600 layout that changed from the main menu's
# picture: more than half of them once the map's scene is drawn.
map_drawn() {
  xdotool mousemove 1000 20
  shot
  _changed=$(python3 "$(dirname "$0")/panel_view.py" change "$work/menu.xwd" "$work/screen.xwd" 0 0 800 600 | cut -d' ' -f1)
  bb_seen="$_changed pixels changed"
  [ "$_changed" -gt 240000 ]
}
# A click on the zone of mission N of the map.
click_zone() {
  set -- $(hud centre "PANEL_CLICK_MISSION_$1")
  xdotool mousemove "$1" "$2"
  sleep 0.1
  xdotool click 1
  xdotool mousemove 1000 20
}

menu_ready
if [ -n "$menu" ]; then
  # A new campaign: the three PROGRESSION pairs of "campaign.ini".
  check "the program writes a new campaign's progress" 'progress_is 1 1,0,1,1 1,7,1,1 2,0,1,0'
  write_progress 1 1,0,1,0 1,7,1,0 2,0,0,0
  xdotool mousemove 1000 20
  shot && cp "$work/screen.xwd" "$work/menu.xwd"
  press MAINSCREEN_CAMPAIGN
  check "the campaign button shows the campaign map" 'bb_wait "$deadline" shown PANEL_SELECTION_MISSION_BUTTON_PLAY'
  check "whose scene differs from the main menu over most of the layout" 'bb_wait "$deadline" map_drawn'
  # Mission 1, the last played, is selected; a click on the zone of the
  # locked mission 2 leaves it so: PLAY plays mission 1.
  click_zone 2
  press PANEL_SELECTION_MISSION_BUTTON_EASY
  press PANEL_SELECTION_MISSION_BUTTON_PLAY
  check "the locked mission 2 did not answer: PLAY loads mission 1, under its own name" \
    'bb_wait "$deadline" loaded Mission1.ths'
  check "the start-game box waits over the paused game" 'bb_wait "$deadline" paused'
  press BOX_START_GAME_START_BUTTON
  check "its start button starts the game" 'bb_wait "$deadline" running'
  view_active
  console_line 'X PlayerVictory("CAMPAIGN_MISSION1_VICTORY")'
  check "a console line wins the mission: the victory box" 'bb_wait "$deadline" shown BOX_USERMESSAGE_VICTORY_NEXT_BUTTON'
  press BOX_USERMESSAGE_VICTORY_NEXT_BUTTON
  check "its next button shows the victory screen" 'bb_wait "$deadline" shown PANEL_MISSION_VICTORYEND_BACK'
  check "the win opens mission 2 in the progress file" 'bb_wait "$deadline" progress_holds 1,7,1,1 2,0,1,0'
  press PANEL_MISSION_VICTORYEND_BACK
  check "whose back button leads to the campaign map" 'bb_wait "$deadline" shown PANEL_SELECTION_MISSION_BUTTON_PLAY'
fi
game_finish
