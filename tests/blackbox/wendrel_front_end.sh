#!/bin/sh
# The player's face starts on the main menu: on an X server of its own
# (1024 x 768) the menu's buttons stand out from the screen behind them
# where the staged definitions, made for 800 x 600, laid out for the
# window's size put them. A click on Options shows the options
# screen, whose BACK returns to the menu with the option file unchanged; a
# click on Exit ends the program with code 0. Each step waits for what the
# screen shows, never for a fixed time.
#   wendrel_front_end.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
BB_SCREEN=1024x768 bb_display xdotool xwd python3
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
deadline=${BB_DEADLINE:-120}
overlay=$stage/Data/Overlay/overlay.ini

# A widget's rectangle on the screen, "x y w h", as the staged definitions
# laid out for the window's 1024 x 768 say (hud_view.py: full-screen panels
# take the screen, their children keep the relative places of their
# centres); with "pointer", the place to click instead: its middle. The
# window fills the X screen from its corner.
place() {
  if [ "${2:-}" = pointer ]; then hud centre "$1"; else hud rect "$1"; fi
}

(cd "$bin" && timeout -k 5 $((deadline * 4)) ./WENDRELGAME.EXE >"$work/out.txt" 2>&1; echo "$?" >"$work/rc") &
. "$(dirname "$0")/screen.sh"
window=$(find_window '^Tarnholt$')
check "the real window appears" '[ -n "$window" ]'
if [ -n "$window" ]; then
  set -- $(place MAINSCREEN_OPTION)
  ox=$1 oy=$2 ow=$3 oh=$4
  # The button's fill, a few pixels inside its border and away from its label.
  button_fill() { shot; _in=$(ask colour $((ox + 6)) $((oy + 6))); _out=$(ask colour $((ox - 12)) $((oy + 6))); bb_seen="inside $_in, beside $_out"; [ "$_in" = "$1" ] && [ "$_out" != "$1" ]; }
  bb_wait "$deadline" button_fill 463c32
  check "the main menu shows its options button apart from the screen behind it ($bb_seen)" 'button_fill 463c32'
  eval "$(xdotool getwindowgeometry --shell "$window")"
  check "the window fills the 1024 x 768 screen (${WIDTH}x$HEIGHT at $X,$Y)" \
    '[ "$WIDTH" = 1024 ] && [ "$HEIGHT" = 768 ] && [ "$X" = 0 ] && [ "$Y" = 0 ]'
  # The menu's view takes the whole window: its scene reaches the corner
  # beyond the layout's 800 x 600.
  check "the menu's scene fills the window ($(ask colour 8 8) at the top left, $(ask colour 1016 760) at the bottom right)" \
    '[ "$(ask colour 8 8)" = "$(ask colour 1016 760)" ]'
  for name in MAINSCREEN_CAMPAIGN MAINSCREEN_EXIT; do
    set -- $(place $name)
    inside=$(ask colour $(($1 + 6)) $(($2 + 6)))
    beside=$(ask colour $(($1 + $3 + 12)) $(($2 + 6)))
    check "$name stands out ($inside inside, $beside beside)" '[ "$inside" != "$beside" ]'
  done

  # Options: the screen opens over the menu's scene; BACK returns to the
  # menu and leaves the option file as it was. The places are read while
  # the menu shows.
  options=$stage/Data/Config/GraphicOption.ini
  cp "$options" "$work/options.before"
  set -- $(place OPTIONSSCREEN_BACK)
  bx=$1 by=$2
  back_shown() { shot; bb_seen="colour $(ask colour $((bx + 6)) $((by + 6)))"; [ "$bb_seen" = "colour 463c32" ]; }
  check "a click on Options shows the options screen" 'click_until back_shown $(place MAINSCREEN_OPTION pointer)'
  main_shown() { button_fill 463c32; }
  check "BACK returns to the main menu" 'click_until main_shown $(place OPTIONSSCREEN_BACK pointer)'
  check "BACK leaves the option file as it was" 'cmp -s "$options" "$work/options.before"'
  check "and writes no copy of it" '[ ! -e "$options.bak" ]'

  # Exit: the program ends with code 0.
  set -- $(place MAINSCREEN_EXIT pointer)
  click_at "$1" "$2"
  program_rc
  check "a click on Exit ends the program with code 0 (got $rc)" '[ "$rc" = 0 ]'
fi
window_finish
