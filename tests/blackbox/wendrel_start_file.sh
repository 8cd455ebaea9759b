#!/bin/sh
# The start file "../data/start.ini" configures the graphics engine before
# the device comes up: the staged one chooses a device, so the game face and
# the editor's -fullscreen start full screen and present their frames; in a
# copy of the tree whose start file also sets the background to red, every
# pixel the editor presents is red. The game face's main menu is laid out
# to the whole screen, so its far corner shows the menu, not the
# background.
#   wendrel_start_file.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
tree=$(mktemp -d)
shot=$tree/shot.png

# Runs a face with a screenshot of its last presented frame and checks it.
shows() {
  what=$1 colour=$2 dir=$3
  shift 3
  rm -f "$shot"
  WENDREL_SCREENSHOT="$shot" BB_FRAMES=3 bb_run "$dir" "$@"
  check "$what: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
  check "$what: device created" 'has_line "create 3D device... OK"'
  check "$what: full screen" 'has_line "change resolution ... OK"'
  if [ "${menu:-0}" = 1 ]; then
    check "$what: a presented frame whose far corner shows the main menu laid out to the screen, not the background $colour" \
      'png_size "$shot" 1024 768 && ! png_at "$shot" 1023 767 $colour'
  else
    check "$what: a presented frame of 1024x768, all $colour" 'png_is "$shot" 1024 768 $colour'
  fi
}
# Whether the PNG is W x H.
png_size() {
  python3 -c "import sys; sys.path.insert(0, sys.argv[1]); import png; w, h, lines = png.read(sys.argv[2]); sys.exit(0 if (w, h) == (int(sys.argv[3]), int(sys.argv[4])) else 1)" \
    "$(dirname "$0")" "$@"
}
# Whether the PNG's pixel at (x, y) has the colour RRGGBB.
png_at() {
  python3 -c "import sys; sys.path.insert(0, sys.argv[1]); import png; w, h, lines = png.read(sys.argv[2]); lines = list(lines); sys.exit(0 if bytes(list(lines[int(sys.argv[4])])[int(sys.argv[3])]).hex() == sys.argv[5] else 1)" \
    "$(dirname "$0")" "$@"
}

# The game face starts on its main menu, drawn over the whole background.
menu=1 shows "game face" 808080 "$bin" "$bin/WENDRELGAME.EXE"
shows "editor -fullscreen" 808080 "$bin" "$bin/WENDREL.EXE" -fullscreen

mkdir "$tree/bin"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDREL.EXE"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDRELGAME.EXE"
printf 'kgBkColor 255,0,0\n' >>"$tree/Data/start.ini"
menu=1 shows "red start file, game face" ff0000 "$tree/bin" ./WENDRELGAME.EXE
rm -f "$shot"
WENDREL_SCREENSHOT="$shot" BB_FRAMES=3 bb_run "$tree/bin" ./WENDREL.EXE
check "red start file, editor: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "red start file, editor: a presented frame of 1024x768, all ff0000" 'png_is "$shot" 1024 768 ff0000'
rm -rf "$tree"
bb_finish
