# The editor's real window with its tool panel, for the window checks that
# drive it with the mouse; sourced after bb_display and screen.sh, with
# $stage, $bin, $work and $deadline set:
#   editor_start LEVEL  starts the editor face on LEVEL (a path from bin/,
#                       with "\"), its output in $work/out.txt and its exit
#                       code in $work/rc, and waits for the main window:
#                       $main, its place $mx $my and the 3D view's $vx $vy
#                       (the view fills the window below its menu bar:
#                       1024 x 768); then waits until the panel is drawn;
#                       fails (1) when either does not come
#   panel_centre NAME   the centre of a widget of the interface definitions,
#                       in the view's pixels: its box and its parents'
#                       boxes added up
#   panel_press NAME    presses that button and waits until the panel shows
#                       the press (a later press goes where it shows it)
#   step_to X Y         moves the pointer to that view pixel and waits for
#                       the frame that shows it there
#   tools_item N        picks the N'th text line of the Tools menu (0 the
#                       first: "Save Situation")
#   editor_quit         File > Exit, then waits for the exit code ($rc)
editor_start() {
  editor_run -situation "$1"
  [ -n "$main" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$main")"
  mx=$X my=$Y
  vx=$mx vy=$((my + HEIGHT - 768))
  # The panel is drawn: the first category button's top left corner shows
  # the light edge of its picture and its bottom right corner the dark one
  # (mkpanel: the category colour + 60 and - 60; a later start draws them
  # from the compressed texture cache, a few steps off).
  set -- $(panel_centre LEFT_EDIT_BUTTON_RELIEF)
  _panel_drawn() {
    shot
    [ "$(ask near $((vx + $1 - 17)) $((vy + $2 - 17)) 150 140 130)" = yes ] &&
      [ "$(ask near $((vx + $1 + 16)) $((vy + $2 + 16)) 30 20 10)" = yes ]
  }
  bb_wait "$deadline" _panel_drawn "$@"
}

panel_centre() {
  python3 - "$stage/Data/Overlay/overlay.ini" "$1" <<'PY'
import sys
boxes, parents, name = {}, {}, None
for line in open(sys.argv[1]):
    line = line.strip()
    if line.startswith("["):
        name = line[1:-1].upper()
    elif "=" in line and name:
        key, value = [p.strip() for p in line.split("=", 1)]
        if key == "SIZE":
            boxes[name] = [int(v) for v in value.split()]
        elif key == "PARENT":
            parents[name] = value.upper()
w = sys.argv[2].upper()
x, y = boxes[w][2] // 2, boxes[w][3] // 2
while w in boxes:
    x, y = x + boxes[w][0], y + boxes[w][1]
    w = parents.get(w, "ROOT")
print(x, y)
PY
}

panel_press() {
  set -- $(panel_centre "$1")
  shot && cp "$work/screen.xwd" "$work/press.xwd"
  xdotool mousemove $((vx + $1)) $((vy + $2)) click 1
  bb_wait "$deadline" _panel_pressed
}
# The press shows: the panel's picture differs from the one before it and
# stands still (the same in two pictures in a row, but for the ground that
# shows through it).
_panel_pressed() {
  set -- $(panel_box WID_EDITORPANEL)
  shot && cp "$work/screen.xwd" "$work/pressed.xwd"
  _moved=$(panel_change press pressed "$@")
  bb_seen="$_moved pixels of the panel changed"
  [ "$_moved" -gt 500 ] && shot && [ "$(panel_change pressed screen "$@")" -lt 200 ]
}
# panel_box NAME: a widget's rectangle on the screen (left top right
# bottom), from its centre and the view's scale of the 800 x 600 interface.
panel_box() {
  set -- $(panel_centre "$1") "$(python3 - "$stage/Data/Overlay/overlay.ini" "$1" <<'PY'
import sys
name, here = sys.argv[2].upper(), False
for line in open(sys.argv[1]):
    line = line.strip()
    if line.startswith("["):
        here = line[1:-1].upper() == name
    elif here and line.split("=")[0].strip() == "SIZE":
        w, h = line.split("=", 1)[1].split()[2:4]
        print(w, h)
PY
)"
  set -- "$1" "$2" $3
  echo $((vx + $1 - $3 / 2)) $((vy + $2 - $4 / 2)) $((vx + $1 + $3 / 2)) $((vy + $2 + $4 / 2))
}
panel_change() {
  python3 "$(dirname "$0")/panel_view.py" change "$work/$1.xwd" "$work/$2.xwd" "$3" "$4" "$5" "$6" | cut -d' ' -f1
}
# step_to X Y: the pointer moves to the view pixel (X, Y) and the frame that
# shows it there is awaited (frames_after): a stroke made of steps is seen
# frame by frame, at any load.
step_to() {
  xdotool mousemove $((vx + $1)) $((vy + $2))
  frames_after "$(frame_count)"
}

tools_item() {
  shot
  _tools=$(ask labels "$mx" $((my + 2)) 300 15 | cut -d' ' -f4)
  [ -n "$_tools" ] || return 1
  _tx=${_tools%%:*}
  xdotool mousemove $((_tx + 8)) $((my + 9)) click 1
  # The menu's grey under its first line (a menu window is black for a
  # moment before it is painted), then its lines.
  _dropped() {
    shot
    [ "$(ask colour $((_tx + 4)) $((my + 21 + 2)))" = f0f0f0 ] &&
      [ "$(ask lines "$((_tx - 6))" $((my + 21)) 160 | wc -w)" -gt "$1" ]
  }
  bb_wait "$deadline" _dropped "$1" || return 1
  _line=$(ask lines "$((_tx - 6))" $((my + 21)) 160 | cut -d' ' -f$(($1 + 1)))
  xdotool mousemove $((_tx + 20)) $(((${_line%%:*} + ${_line##*:}) / 2)) click 1
}

editor_quit() {
  xdotool mousemove $((mx + 14)) $((my + 9)) click 1
  _file_open() { shot; [ "$(ask lines "$mx" $((my + 21)) 120 | wc -w)" -ge 1 ]; }
  bb_wait "$deadline" _file_open
  xdotool mousemove $((mx + 30)) $((my + 19 + 11)) click 1
  program_rc
}
