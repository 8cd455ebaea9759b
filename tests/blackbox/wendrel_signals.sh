#!/bin/sh
# An interrupt, a termination request or a hang-up ends the program through
# its normal shut-down whatever the mode (headless with a frame limit,
# headless without one), and a start clears what a killed run left in the
# level's extraction folder. Runs in a copy of the tree.
#   wendrel_signals.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
tree=$(mktemp -d)
mkdir "$tree/bin"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDREL.EXE"
deadline=${BB_TIMEOUT:-120}

# Whether the process catches the signal (its bit in SigCgt of its status).
catches() {
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && [ $(( (0x$mask >> ($2 - 1)) & 1 )) -eq 1 ]
}

ended() { ! kill -0 "$1" 2>/dev/null; }
old_files_gone() { [ ! -e "$tree/bin/__THTempory/old.ini" ] && [ ! -e "$tree/bin/__THTempory/Scripts/old.scp" ]; }
catches_or_ended() { catches "$1" "$2" || ended "$1"; }

# run_and_signal SIGNAL NUMBER FRAMES: starts the program (FRAMES empty: no
# frame limit), waits until it catches the signal, sends it, and waits for
# the end; sets $rc and $out.
run_and_signal() {
  (cd "$tree/bin" && if [ -n "$3" ]; then export WENDREL_FRAMES="$3"; else unset WENDREL_FRAMES; fi &&
    WENDREL_HEADLESS=1 exec ./WENDREL.EXE >"$tree/out.txt" 2>&1) &
  pid=$!
  bb_wait "$deadline" catches_or_ended "$pid" "$2"
  # The start clears what a killed run left, before it ends.
  bb_wait "$deadline" old_files_gone
  cleared=no
  old_files_gone && ! ended "$pid" && cleared=yes
  kill "-$1" "$pid" 2>/dev/null
  bb_wait "$deadline" ended "$pid"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  rc=$?
  out=$(cat "$tree/out.txt")
  bb_ran "$tree/bin"
}

# Files under the extraction folder.
leftovers() { find "$tree/bin/__THTempory" -type f 2>/dev/null | wc -l; }

for case in "TERM 15 1000000" "INT 2 1000000" "HUP 1 1000000" "TERM 15 "; do
  set -- $case
  mode=${3:+"with a frame limit"}
  mode=${mode:-"without a frame limit"}
  # What a killed run left behind.
  mkdir -p "$tree/bin/__THTempory/Scripts"
  echo left >"$tree/bin/__THTempory/Scripts/old.scp"
  echo left >"$tree/bin/__THTempory/old.ini"
  run_and_signal "$1" "$2" "${3:-}"
  check "SIG$1 $mode: the start cleared the files a killed run left" '[ "$cleared" = yes ]'
  check "SIG$1 $mode: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
  check "SIG$1 $mode: the normal shut-down ran" 'has_line "[STATIC SHUTDOWN] End"'
  reports=$(find "$tree" -maxdepth 2 -iname "BugReport*.txt")
  check "SIG$1 $mode: no crash report ($reports)" '[ -z "$reports" ]'
  n=$(leftovers)
  check "SIG$1 $mode: nothing left in the extraction folder ($n files)" '[ "$n" -eq 0 ]'
  [ "$fail" -eq 0 ] || break
done
rm -rf "$tree"
bb_finish
