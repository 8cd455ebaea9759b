#!/bin/sh
# Under the fixed step (WENDREL_FIXED_STEP_MS, which every headless run of
# these checks sets) frame 30 of the sample level is the same picture in
# every run, to the bit: two runs on one core, and two with the rasteriser's
# workers (one per usable core), give one PNG. The frames draw the clock's
# water, smoke, animals, puppets and turning light, so a clock that still
# read the machine's time would show here. The first run of the tree
# converts the textures and fills the texture cache, the later ones read
# them back from it: the cache gives the textures it was given. The frame
# counter (WENDREL_FRAME_COUNTER, which the window checks wait on) says 30
# at the end of a run, and a FIFO in its place is refused without a stall.
#   wendrel_same_frame.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
work=$(mktemp -d "$stage/same.XXXXXX")
level='..\Data\Newlandscape.zip'

# shot NAME [taskset -c 0]: frame 30 of the editor face into $work/NAME.png.
shot() {
  _name=$1
  shift
  WENDREL_SCREENSHOT="$work/$_name.png" BB_FRAMES=30 BB_TIMEOUT=120 \
    bb_run "$bin" "$@" ./WENDREL.EXE -situation "$level"
  check "run $_name: exit code 0 (got $rc)" '[ "$rc" -eq 0 ] && [ -s "$work/$_name.png" ]'
}
if command -v taskset >/dev/null; then
  shot one-core-a taskset -c 0
  shot one-core-b taskset -c 0
  check "two runs on one core give the same frame" 'cmp "$work/one-core-a.png" "$work/one-core-b.png"'
fi
export WENDREL_FRAME_COUNTER="$work/frames"
shot workers-a
read -r _pid frames <"$work/frames"
check "the frame counter says the frames drawn (got '$(cat "$work/frames" 2>/dev/null)')" '[ "$frames" = 30 ]'
mkfifo "$work/fifo"
WENDREL_FRAME_COUNTER="$work/fifo"
shot workers-b
unset WENDREL_FRAME_COUNTER
check "two runs with the rasteriser's workers give the same frame" 'cmp "$work/workers-a.png" "$work/workers-b.png"'
if [ -f "$work/one-core-a.png" ]; then
  check "the workers draw the frame one core draws" 'cmp "$work/one-core-a.png" "$work/workers-a.png"'
fi
rm -rf "$work"
bb_finish
