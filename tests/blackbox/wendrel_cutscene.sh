#!/bin/sh
# A mission opens on a cut-scene, in the game face run headless on the fixed
# game-time step: the level runs the sample project "Cutscene.spj", whose
# "InitGame" turns the cut-scene mode and its black borders on with a
# subtitle, and ends them three seconds of game time later. After 75 frames
# (the borders' 1.5 s slide done) a black band of 16 % of the height lies at
# the top and at the bottom, the picture between them is not black, and the
# subtitle's white letters stand in the middle of the bottom band; after 240
# frames (the borders gone again) neither band is left.
#   wendrel_cutscene.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/cutscene.XXXXXX")
width=1024
height=768
band=$((height * 16 / 100))

# The pixel at (X, Y) of NAME.png is black.
black_at() { python3 "$(dirname "$0")/png.py" pixel "$work/$1.png" "$2" "$3" | grep -qix 000000; }
# Rows just inside both bands (at a third and two thirds of the width) are
# black: four pixels, so a dark spot of the ground cannot pass for a band.
bands() {
  for x in $((width / 3)) $((width * 2 / 3)); do
    black_at "$1" "$x" $((band - 4)) && black_at "$1" "$x" $((height - band + 4)) || return 1
  done
}
# The white pixels of the subtitle: the middle half of the bottom band's
# width, inside the band.
subtitle_pixels() {
  python3 "$(dirname "$0")/png.py" bright "$work/$1.png" $((width / 4)) $((height - band + 2)) \
    $((width * 3 / 4)) $((height - 2))
}
run_level() {
  WENDREL_SCREENSHOT="$work/$2.png" BB_FRAMES=$1 BB_TIMEOUT=120 \
    bb_run "$bin" ./WENDRELGAME.EXE -ingame -situation "..\\$(basename "$work")\\cutscene.zip"
  check "the game face, $1 frames: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
}

bb_level cutscene -project Cutscene.spj -speed 1
run_level 75 scene
check "during the cut-scene both black bands show" 'bands scene'
check "and the picture between them is not black" \
  '! black_at scene $((width / 3)) $((band + 8)) || ! black_at scene $((width / 2)) $((height / 2))'
letters=$(subtitle_pixels scene)
check "the subtitle's letters are drawn in the bottom band (got $letters white pixels)" '[ "$letters" -ge 20 ]'
run_level 240 after
check "once the cut-scene has ended the bands are gone" '! black_at after $((width / 3)) $((band - 4))'
bb_finish
