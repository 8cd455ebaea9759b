#!/bin/sh
# A game kept through the in-game menu and the quick keys, in the game
# face's real window (on an X server of its own, Xvfb; the widgets' places
# are worked out from the staged definitions by hud_view.py) over the
# sample level whose months last one second. First run: the console sets the
# treasury, Escape opens the in-game menu, its save button the save box,
# "abc" typed and OK save the game: "../Save/006100620063.ths" is a zip
# holding the screens' entries and the picture. Second run, on the level
# as made: the menu's load button, the listed "abc" (its picture shown
# beside the list) and OK load it; the information bar then shows the
# treasury and the date it showed when it was saved (the program's log
# line of each names the bar's texts).
# Ctrl+F5 saves quickly, the console changes the treasury (a month starts
# from it) and Ctrl+F9 brings back the quick save's treasury. Every wait is
# for what the screen, the disk or the log shows, with a generous deadline.
#   wendrel_save_load.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
export TZ=UTC
overlay=$stage/Data/Overlay/overlay.ini

BB_SCREEN=1024x768 bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
sed -i 's/^TimeMonth = .*/TimeMonth = 1/' "$stage/Data/Sim/city.ini"
"$mklevel" "$stage/Data/keep.zip" -data "$stage/Data" -speed 1
check "mklevel writes the level" '[ $? -eq 0 ]'
# The saves, in the save folder beside bin/ (whatever the case of its name).
saved_path() { find "$stage" -maxdepth 2 -iname "$1" | head -n 1; }

start_game() {
  game_start '..\Data\keep.zip'
  window=$(find_window '^Tarnholt$')
}
bar_drawn() { shot && [ "$(ask ink 100 720 600 4)" -gt 2000 ]; }
# A key held until what it opens shows: the frame that reads the keyboard
# has seen it.
key_until() {
  _key=$1
  shift
  xdotool keydown $_key
  bb_wait "$deadline" "$@"
  _seen=$?
  xdotool keyup $_key
  return $_seen
}
set_gold() {
  console_line "SetGold $1"
  console_close
}
month_from() { grep -q "^\[simCity\] month [0-9]* of [0-9]*: treasury $1[,.]" "$work/out.txt"; }
# The bar's texts the program's log gives for a save or a load of the file.
shown_at() { grep -a -o "\[gmoInGameScreenModule\] $1 [^:]*$2: .*" "$bin/ErrorLog.txt" | tail -n 1 | sed 's/^[^:]*: //'; }
logged() { [ -n "$(shown_at "$1" "$2")" ]; }
menu_shown() { filled MENUINGAME_SAUVEGARDER 463c32; }
box_shown() { filled SAUVEGARDE_VALID 463c32; }
saved_file() { save=$(saved_path 006100620063.ths) && [ -s "$save" ]; }

# ---- first run: save through the box ----
start_game
check "the game's window appears" '[ -n "$window" ]'
if [ -n "$window" ] && bb_wait "$deadline" bar_drawn; then
  xdotool mousemove 512 400
  set_gold 7777
  check "the console sets the treasury (a month starts from 7777)" 'bb_wait "$deadline" month_from 7777'
  view_active
  check "Escape opens the in-game menu" 'key_until Escape menu_shown'
  press MENUINGAME_SAUVEGARDER
  check "the menu's save button opens the save box" 'bb_wait "$deadline" box_shown'
  xdotool type --delay 50 abc
  press SAUVEGARDE_VALID
  check "OK saves the game as abc" 'bb_wait "$deadline" saved_file'
  check "the save is logged with the bar's texts" 'bb_wait "$deadline" logged "game saved" 006100620063.ths'
  saved_shown=$(shown_at "game saved" 006100620063.ths)
  check "the save is a zip with the screens' entries and its picture" 'python3 - "$save" <<"PY"
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
need = {"gmoInGameScreenModule.situation.auto", "gmoModuleArrangement.situation.auto",
        "tcTerrainModule.situation.auto", "genModuleChrono.situation.auto", "game_snap.bmp"}
missing = need - names
if missing:
    sys.exit("missing: %s" % sorted(missing))
entry = zipfile.ZipFile(sys.argv[1]).read("gmoInGameScreenModule.situation.auto")
if entry[4:8] != bytes(4):
    sys.exit("the in-game entry does not start with its zero")
PY'
else
  check "the game's interface is drawn in the window" false
fi
game_stop "the first run"
cp "$work/out.txt" "$work/first.txt"

# ---- second run: load through the box, then the quick keys ----
start_game
if [ -n "$window" ] && bb_wait "$deadline" bar_drawn && [ -n "${saved_shown:-}" ]; then
  xdotool mousemove 512 400
  view_active
  check "Escape opens the in-game menu again" 'key_until Escape menu_shown'
  press MENUINGAME_CHARGER_JEU
  check "the menu's load button opens the load box" 'bb_wait "$deadline" box_shown'
  # The first line of the list: the newest game, abc.
  set -- $(hud rect LIST_SAUVEGARDE)
  xdotool mousemove $(($1 + 40)) $(($2 + 10))
  sleep 0.1
  xdotool click 1
  # The chosen game's picture: the level as it was saved, not the
  # picture's flat black back.
  picture_shown() {
    shot
    set -- $(hud rect PICTURE_LEVEL_SAUVEGARDE)
    _spread=$(ask spread $(($1 + 4)) $(($2 + 4)) $(($3 - 8)) $(($4 - 8)))
    bb_seen="brightness spread $_spread"
    [ "$_spread" -gt 8 ]
  }
  bb_wait "$deadline" picture_shown
  check "abc chosen in the list shows its picture ($bb_seen)" 'picture_shown'
  press SAUVEGARDE_VALID
  check "OK loads abc" 'bb_wait "$deadline" logged "game loaded" 006100620063.ths'
  loaded_shown=$(shown_at "game loaded" 006100620063.ths)
  check "the bar shows the saved treasury and date (saved: $saved_shown; loaded: $loaded_shown)" \
    '[ "$loaded_shown" = "$saved_shown" ]'

  view_active
  xdotool keydown ctrl F5
  check "Ctrl+F5 saves quickly" 'bb_wait "$deadline" logged "game saved" 0071007500690063006B0073006100760065.ths'
  xdotool keyup F5 ctrl
  quick_shown=$(shown_at "game saved" 0071007500690063006B0073006100760065.ths)
  quick=$(saved_path 0071007500690063006B0073006100760065.ths)
  check "the quick save is on disk" '[ -s "$quick" ]'
  set_gold 4242
  check "the console changes the treasury (a month starts from 4242)" 'bb_wait "$deadline" month_from 4242'
  view_active
  xdotool keydown ctrl F9
  check "Ctrl+F9 loads the quick save" 'bb_wait "$deadline" logged "game loaded" 0071007500690063006B0073006100760065.ths'
  xdotool keyup F9 ctrl
  quick_loaded=$(shown_at "game loaded" 0071007500690063006B0073006100760065.ths)
  check "the treasury is back (quick save: $quick_shown; loaded: $quick_loaded)" \
    '[ "${quick_loaded%%,*}" = "${quick_shown%%,*}" ] && [ "${quick_loaded%%,*}" != "treasury 4242" ]'
else
  check "the second run shows its interface after a first save" false
fi
game_finish
