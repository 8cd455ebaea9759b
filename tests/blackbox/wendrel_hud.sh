#!/bin/sh
# The game's 2D interface over the 3D view, in the game face on the sample
# level. First headless on the fixed game-time step: the screenshot shows
# the information bar where the definitions put it once the 800 x 600
# layout is anchored to the 1024 x 768 screen (hud_view.py works it out
# from the staged definitions alone), and with the longest month's date
# ("September", set by the level's script) the date's text ends before the
# bar's first button. Then in the real window (on an X
# server of its own, Xvfb, of the screen's size), in a copy of the tree
# whose months last one second: the play button hides the pause box and
# the pause button shows it again (its border, where hud_view.py centres
# it); Ctrl+Alt+C opens the console (its frame's border shows), a typed
# "SetGold 7777" followed by Enter sets the treasury (the next month's line
# of the log starts from it), and Ctrl+Alt+C closes the console again.
# Every wait is for what the screen or the log shows, with a generous
# deadline.
#   wendrel_hud.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
overlay=$stage/Data/Overlay/overlay.ini
hud() { python3 "$(dirname "$0")/hud_view.py" "$overlay" 1024 768 "$@"; }

# Headless: the interface as the definitions place it.
shots=$(mktemp -d "$stage/hud.XXXXXX")
WENDREL_SCREENSHOT="$shots/game.png" BB_FRAMES=30 BB_TIMEOUT=120 \
  bb_run "$bin" ./WENDRELGAME.EXE -ingame -situation '..\Data\Newlandscape.zip'
check "the game face runs headless: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "the information bar lies where the anchored layout puts it" 'hud check "$shots/game.png"'
# A long month: the level's script sets September; the date's light text
# ends before the bar's first button, with a gap (text run under the button
# would reach its edge).
cp "$stage/Data/Newlandscape.zip" "$shots/september.zip"
python3 "$(dirname "$0")/level_script.py" "$shots/september.zip" "$stage/Data" LongMonth "" &&
  printf 'void InitGame()\n{\n    SetMonthYear(9, 1459);\n}\n' >"$stage/Data/General/Script/LongMonth/LongMonth.scp"
check "the level gets its script" '[ $? -eq 0 ]'
WENDREL_SCREENSHOT="$shots/september.png" BB_FRAMES=30 BB_TIMEOUT=120 \
  bb_run "$bin" ./WENDRELGAME.EXE -ingame -situation "..\\$(basename "$shots")\\september.zip"
check "the game face runs the September level: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "the date ends before the bar's first button" 'python3 - "$shots/september.png" "$(dirname "$0")" \
  $(hud rect LOW_INFO_DATE_TEXT) $(hud rect LOW_BUTTON_POPULATION) <<PY
import sys
sys.path.insert(0, sys.argv[2])
import png
w, h, rows = png.read(sys.argv[1])
rows = list(rows)
dx, dy, dw, dh, bx = [int(v) for v in sys.argv[3:8]]
ink = [x for y in range(dy, dy + dh) for x in range(dx, bx)
       if rows[y][x][0] > 180 and rows[y][x][1] > 170 and rows[y][x][2] > 130]
if len(ink) < 150:
    sys.exit("the date shows no text (%d light pixels)" % len(ink))
if max(ink) >= bx - 3:
    sys.exit("the date reaches x %d, the button starts at %d" % (max(ink), bx))
PY'
rm -rf "$shots"

# The real window.
BB_SCREEN=1024x768 bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
. "$(dirname "$0")/screen.sh"
sed -i 's/^TimeMonth = .*/TimeMonth = 1/' "$stage/Data/Sim/city.ini"
"$mklevel" "$work/hud.zip" -data "$stage/Data" -speed 1
check "mklevel writes the level" '[ $? -eq 0 ]'
mv "$work/hud.zip" "$stage/Data/hud.zip"
game_start '..\Data\hud.zip'

# A widget's border colour (mkpanel's) at the middle of its top edge.
set -- $(hud rect BOX_PAUSE)
pause_x=$(($1 + $3 / 2)) pause_y=$2
set -- $(hud rect CONSOLEBORDER)
console_x=$(($1 + $3 / 2)) console_y=$2
pause_shown() { colour_is "$pause_x" "$pause_y" f0dca0; }
pause_hidden() { ! pause_shown; }
console_shown() { colour_is "$console_x" "$console_y" c8c8ff; }
console_hidden() { ! console_shown; }
bar_drawn() { shot && cp "$work/screen.xwd" "$work/bar.xwd" && [ "$(ask ink 100 720 600 4)" -gt 2000 ]; }
press() {
  set -- $(hud centre "$1")
  xdotool mousemove "$1" "$2"
  sleep 0.1
  xdotool click 1
}
month_from() { grep -q "^\[simCity\] month [0-9]* of [0-9]*: treasury $1[,.]" "$work/out.txt"; }

window=$(find_window '^Tarnholt$')
check "the game's window appears" '[ -n "$window" ]'
if [ -n "$window" ] && bb_wait "$deadline" bar_drawn; then
  press BUT_TIME_PLAY
  check "the play button hides the pause box" 'bb_wait "$deadline" pause_hidden'
  press BUT_TIME_PAUSE
  check "the pause button shows the pause box" 'bb_wait "$deadline" pause_shown'
  press BUT_TIME_PLAY
  check "and the play button hides it again" 'bb_wait "$deadline" pause_hidden'
  # The keyboard goes to the window under the pointer: the view's middle.
  xdotool mousemove 512 400
  # The keys are held until the frame that reads the keyboard has seen
  # them (the console shows).
  xdotool keydown ctrl alt c
  check "Ctrl+Alt+C opens the console" 'bb_wait "$deadline" console_shown'
  xdotool keyup c alt ctrl
  xdotool type --delay 30 'SetGold 7777'
  xdotool key Return
  check "the typed gold instruction sets the treasury (a month starts from 7777)" \
    'bb_wait "$deadline" month_from 7777'
  xdotool keydown ctrl alt c
  check "a second Ctrl+Alt+C closes it" 'bb_wait "$deadline" console_hidden'
  xdotool keyup c alt ctrl
else
  check "the game's interface is drawn in the window" false
fi
game_finish
