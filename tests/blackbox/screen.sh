# What the black-box scripts on a display share; sourced after bb_display,
# with $work and $deadline set (click_at and click_until,
# the clicks in the game face, are described where they are defined):
#   find_window NAME    the first window whose name matches NAME (a regular
#                       expression), waited for up to $deadline seconds;
#                       nothing when none appears
#   window_gone NAME    whether no window's name matches NAME
find_window() {
  _end=$(($(date +%s) + deadline))
  while [ "$(date +%s)" -lt "$_end" ] && bb_display_alive; do
    found=$(xdotool search --name "$1" 2>/dev/null | head -n1)
    [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.1
  done
}
window_gone() { [ -z "$(xdotool search --name "$1" 2>/dev/null)" ]; }
# The frames the program on the display has drawn: every run started after
# bb_display writes its process id and its count to $work/frame
# (WENDREL_FRAME_COUNTER).
#   frame_count        "PID COUNT" now ("none 0" before a first frame); the
#                      file is read until two reads agree
#   frames_after "PID COUNT"
#                      read just after an input was sent: waits until two
#                      frames more are drawn (the second started after the
#                      reading, so it saw the input), or two frames of a
#                      run that had drawn none then
frame_count() {
  _fc0= _fc1=x
  while [ "$_fc0" != "$_fc1" ]; do
    _fc0=$_fc1
    _fc1="none 0"
    [ -s "$work/frame" ] && _fc1=$(cat "$work/frame")
  done
  echo $_fc1
}
_framed() {
  set -- $1 $(frame_count)
  bb_seen="frame $4 of $3 (from frame $2 of $1)"
  if [ "$3" = "$1" ]; then [ "$4" -ge $(($2 + 2)) ]; else [ "$4" -ge 2 ]; fi
}
frames_after() { bb_wait "$deadline" _framed "$1"; }
# focus WINDOW: gives WINDOW the X input focus and waits until the server
# says it has it (a window the program has just shown may take the focus a
# moment later; keys sent before then go elsewhere).
has_focus() {
  xdotool windowactivate "$1" 2>/dev/null || xdotool windowfocus "$1" 2>/dev/null
  bb_seen="the focus in window $(xdotool getwindowfocus 2>/dev/null)"
  [ "$bb_seen" = "the focus in window $1" ]
}
focus() { bb_wait "$deadline" has_focus "$1"; }

# Pixel questions about the screen's picture: shot takes it, ask QUESTION
# ARGS... answers one of the questions xwd.py lists (ink, colour, labels,
# lines, menu, near, edge, fields). xwd now and then fails with BadDrawable
# when a window (a menu closing) goes away while it reads the screen: it is
# asked again, a few times.
shot() {
  for _ in 1 2 3 4 5; do
    xwd -root -silent >"$work/screen.xwd" 2>"$work/xwd.err" && return 0
    bb_display_alive || break
  done
  cat "$work/xwd.err" >&2
  return 1
}
ask() { python3 "$(dirname "$0")/xwd.py" "$work/screen.xwd" "$@"; }

# The main window's File menu, whose title sits at the window's top left
# (MX, MY: the window's position):
#   file_menu MX MY    clicks File and waits until its menu shows (0) or the
#                      deadline passes (1)
#   file_exit MX MY    File > Exit, the menu's first item
file_menu() {
  xdotool mousemove $(($1 + 14)) $(($2 + 9)) click 1
  bb_wait "$deadline" _file_menu_shown "$1" "$2"
}
_file_menu_shown() { colour_is $(($1 + 60)) $(($2 + 19 + 11)) f0f0f0 && ink_above "$1" $(($2 + 19)) 120 22 10; }
file_exit() {
  file_menu "$1" "$2"
  xdotool mousemove $(($1 + 30)) $(($2 + 19 + 11)) click 1
}
# The game face run in the background as $game, its output in
# $work/out.txt:
#   game_start SITUATION [DIR]
#                      starts it in play on SITUATION, a path as the
#                      program takes it ('..\Data\hud.zip'), from the
#                      program's folder DIR (default $bin)
#   menu_start [DIR]   starts it on the main menu
#   game_stop [WHAT [DIR]]
#                      asks it to end (killed when it has not ended by the
#                      deadline), sets $rc and checks that WHAT ("the
#                      game") ended with exit code 0; its run is the one
#                      from DIR (default $bin) that bb_tell shows
#   game_finish        game_stop, then ends the check (window_finish)
game_start() {
  (cd "${2:-$bin}" && exec ./WENDRELGAME.EXE -ingame -situation "$1" >"$work/out.txt" 2>&1) &
  game=$!
}
# menu_ready: the game started on the main menu (menu_start); $window is
# its window and $menu is set once the menu's campaign button is drawn.
menu_ready() {
  menu_start
  window=$(find_window '^Tarnholt$')
  check "the game's window appears" '[ -n "$window" ]'
  menu=
  [ -n "$window" ] && bb_wait "$deadline" filled MAINSCREEN_CAMPAIGN 463c32 && menu=1
  check "the program starts on the main menu" '[ -n "$menu" ]'
}
# The sample level seen from the camera that shows its first house:
#   house_level DATA LEVEL [ARGS...]
#                      writes it with $mklevel from the data folder DATA
#                      into LEVEL (mklevel's further ARGS added), a first
#                      level giving the camera (selection_view.py); sets
#                      $level and $camera
#   house_view QUESTION
#                      selection_view.py's answer about $level
house_view() { python3 "$(dirname "$0")/selection_view.py" "$level" "$view_data/Design" "$@"; }
house_level() {
  view_data=$1
  level="$work/first.zip"
  "$mklevel" "$level" -data "$view_data"
  check "mklevel writes the level" '[ $? -eq 0 ]'
  camera=$(house_view camera)
  level=$2
  shift 2
  # shellcheck disable=SC2086
  "$mklevel" "$level" -data "$view_data" -camera $camera "$@"
  check "mklevel writes the level seen from the house's camera ($camera)" '[ $? -eq 0 ]'
}
# menu_start [DIR]: the same, started as a player starts it, on the main
# menu.
menu_start() {
  (cd "${1:-$bin}" && exec ./WENDRELGAME.EXE >"$work/out.txt" 2>&1) &
  game=$!
}
game_stop() {
  kill -TERM "$game" 2>/dev/null
  bb_wait "$deadline" _game_ended || kill -KILL "$game" 2>/dev/null
  wait "$game"
  rc=$?
  bb_ran "${2:-$bin}" "$work/out.txt"
  check "${1:-the game} ends on the termination request: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
}
game_finish() {
  game_stop
  window_finish
}
_game_ended() { ! kill -0 "$game" 2>/dev/null; }
# The end of a window check:
#   program_rc         waits for the exit code the run wrote to $work/rc and
#                      sets $rc to it ("none" when it never came); the run
#                      from $bin into $work/out.txt is the one bb_tell shows
#   window_finish      stops the X server, shows the last run (bb_tell) when
#                      a check failed, and ends the script with its verdict
program_rc() {
  bb_wait "$deadline" test -f "$work/rc"
  rc=$(cat "$work/rc" 2>/dev/null || echo none)
  bb_ran "$bin" "$work/out.txt"
}
window_finish() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  if [ "$fail" -ne 0 ]; then
    # A run that never ended is shown as it stands.
    [ -n "${bb_dir:-}" ] || bb_ran "$bin" "$work/out.txt"
    bb_tell
  fi
  rm -rf "$work"
  bb_finish
}

# Conditions on a fresh picture of the screen.
#   colour_is X Y RRGGBB     ink_above X Y W H N (more than N dark pixels)
# Each sets $bb_seen to what it read, which bb_wait shows at its deadline.
colour_is() {
  shot
  _colour=$(ask colour "$1" "$2")
  bb_seen="colour $_colour at $1,$2"
  [ "$_colour" = "$3" ]
}
ink_above() {
  shot
  _ink=$(ask ink "$1" "$2" "$3" "$4")
  bb_seen="$_ink dark pixels in ${3}x$4 at $1,$2"
  [ "${_ink:-0}" -gt "$5" ]
}

# The editor face in its real window, started from $bin in the background:
#   editor_run [ARGS...]  starts it with ARGS, its output in $work/out.txt and
#                         its exit code in $work/rc (ended by force after
#                         $run_limit seconds, 5 x $deadline unless set), and
#                         waits for its main window: $main, empty when none
#                         came
#   editor_bar            waits until the main window's menu bar is drawn:
#                         its place $mx $my and size $WIDTH $HEIGHT, and
#                         $titles, the bar's titles as "ask labels" gives
#                         them
editor_run() {
  rm -f "$work/rc"
  (cd "$bin" && timeout -k 5 "${run_limit:-$((deadline * 5))}" ./WENDREL.EXE "$@" >"$work/out.txt" 2>&1
    echo "$?" >"$work/rc") &
  main=$(find_window '^Tarnholt$')
}
editor_bar() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  mx=$X my=$Y
  bb_wait "$deadline" colour_is $((mx + WIDTH - 20)) $((my + 9)) f0f0f0
  bb_wait "$deadline" ink_above "$mx" "$my" 300 19 40
  shot
  titles=$(ask labels "$mx" $((my + 2)) 300 15)
}

# Clicks in the game face (the game draws its own cursor):
# click_at X Y: the pointer moves onto the pixel and the frame that shows
# it there is awaited before the click, so that the game sees the click
# there.
click_at() {
  xdotool mousemove "$1" "$2"
  frames_after "$(frame_count)"
  xdotool click 1
}
# click_until WHAT X Y: a click on the pixel until WHAT shows; a click that
# the game took before its first frames read the mouse is made again, three
# times at most.
click_until() {
  for _try in 1 2 3; do
    click_at "$2" "$3"
    bb_wait $((deadline / 3)) "$1" && return 0
  done
  return 1
}

# The game face's widgets at 1024 x 768, their places read from the staged
# definitions ($overlay) by hud_view.py:
#   hud rect|centre NAME   the widget's rectangle (x y w h) or centre
#   press NAME         a click in the middle of the widget, the pointer
#                      then moved away over the 3D view
#   filled NAME RRGGBB whether the widget's fill (a few pixels inside its
#                      corner) has that colour: the button is drawn
#   view_active        a click on the 3D view, which makes it the active
#                      widget that the keys reach
#   console_line TEXT  opens the console (Ctrl+Alt+C held until it shows)
#                      unless it is open, and runs the line
#   console_close      closes it (Ctrl+Alt+C held until it is gone)
hud() { python3 "$(dirname "$0")/hud_view.py" "$overlay" 1024 768 "$@"; }
press() {
  set -- $(hud centre "$1")
  xdotool mousemove "$1" "$2"
  sleep 0.1
  xdotool click 1
  xdotool mousemove 512 400
}
filled() {
  set -- $(hud rect "$1") "$2"
  colour_is $(($1 + 6)) $(($2 + 6)) "$5"
}
# paused             the pause box's border shows at the middle of its top
#                    edge: the game's clock stands
# running            it does not
# loaded FILE        the situation the game loaded last (the log's line of
#                    each load names its file) is FILE
paused() {
  set -- $(hud rect BOX_PAUSE)
  colour_is $(($1 + $3 / 2)) "$2" f0dca0
}
running() { ! paused; }
loaded() { [ "$(grep -a -o 'game loaded [^:]*' "$bin/ErrorLog.txt" | tail -n 1 | sed 's|.*/||')" = "$1" ]; }
view_active() {
  xdotool mousemove 512 400
  sleep 0.1
  xdotool click 1
}
console_shown() {
  set -- $(hud rect CONSOLEBORDER)
  colour_is $(($1 + $3 / 2)) "$2" c8c8ff
}
console_hidden() { ! console_shown; }
console_line() {
  if ! console_shown; then
    xdotool keydown ctrl alt c
    bb_wait "$deadline" console_shown
    xdotool keyup c alt ctrl
  fi
  # The line's first letter typed until the edit line shows it: the game
  # has then seen Ctrl and Alt go up, and a "c" of the line does not close
  # the console again.
  shot && cp "$work/screen.xwd" "$work/console.xwd"
  _line=$1
  xdotool type "$(printf '%.1s' "$_line")"
  bb_wait "$deadline" _console_typed
  xdotool type --delay 30 "${_line#?}"
  xdotool key Return
}
_console_typed() {
  set -- $(hud rect CONSOLE)
  shot
  _typed=$(python3 "$(dirname "$0")/panel_view.py" change "$work/console.xwd" "$work/screen.xwd" \
    "$1" "$2" $(($1 + $3)) $(($2 + $4)) | cut -d' ' -f1)
  bb_seen="$_typed pixels of the edit line changed"
  [ "$_typed" -gt 4 ]
}
console_close() {
  xdotool keydown ctrl alt c
  bb_wait "$deadline" console_hidden
  xdotool keyup c alt ctrl
}
