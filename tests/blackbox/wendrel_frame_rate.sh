#!/bin/sh
# The frame-rate line drawn with the default font "debug.fnt": in a copy of
# the staged tree whose start file says "kgFrameRate 1", the editor's last
# presented frame holds white text over a black shadow in its top-left
# corner; the same tree without the line has neither there.
#   wendrel_frame_rate.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
tree=$(mktemp -d)
shot=$tree/shot.png
mkdir "$tree/bin"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDREL.EXE"

# Counts the white and the black pixels of the area x < 160, y < 16.
corner() {
  python3 "$(dirname "$0")/png.py" corner "$1" 160 16
}

WENDREL_SCREENSHOT="$shot" BB_FRAMES=3 bb_run "$tree/bin" ./WENDREL.EXE
check "plain start file: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "plain start file: a screenshot" '[ -f "$shot" ]'
[ "$fail" -eq 0 ] || bb_finish
read -r white black <<EOT
$(corner "$shot")
EOT
check "plain start file: no text in the corner (white $white, black $black)" '[ "$white" -eq 0 ] && [ "$black" -eq 0 ]'

printf 'kgFrameRate 1\n' >>"$tree/Data/start.ini"
rm -f "$shot"
WENDREL_SCREENSHOT="$shot" BB_FRAMES=3 bb_run "$tree/bin" ./WENDREL.EXE
check "frame rate on: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "frame rate on: device created" 'has_line "create 3D device... OK"'
check "frame rate on: a screenshot" '[ -f "$shot" ]'
[ "$fail" -eq 0 ] || bb_finish
read -r white black <<EOT
$(corner "$shot")
EOT
check "frame rate on: white text over black in the corner (white $white, black $black)" \
  '[ "$white" -ge 20 ] && [ "$black" -ge 20 ]'
rm -rf "$tree"
bb_finish
