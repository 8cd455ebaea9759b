#!/bin/sh
# A start at 4096 x 4096 under a falling limit on the address space: where
# an allocation fails while the world is made, the start says so on its
# error channel and ends with its own exit code (8); the program never
# crashes and leaves no crash report. Runs in a copy of the tree.
#   wendrel_low_memory.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
tree=$(mktemp -d)
mkdir "$tree/bin"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDREL.EXE"

failed=0
for limit in 900000 800000 700000 650000 600000 500000; do
  out=$(cd "$tree/bin" && ulimit -v "$limit" && WENDREL_HEADLESS=1 WENDREL_FRAMES=2 \
    timeout -k 5 "${BB_TIMEOUT:-120}" ./WENDREL.EXE -width 4096 -height 4096 2>&1)
  rc=$?
  bb_ran "$tree/bin"
  check "$limit KiB: the start succeeds or fails with 8 (got $rc)" '[ "$rc" -eq 0 ] || [ "$rc" -eq 8 ]'
  if [ "$rc" -eq 8 ]; then
    failed=$((failed + 1))
    check "$limit KiB: the failed start says why" 'printf "%s\n" "$out" | grep -q "not enough memory to start"'
  fi
  reports=$(find "$tree" -maxdepth 2 -iname "BugReport*.txt")
  check "$limit KiB: no crash report ($reports)" '[ -z "$reports" ]'
  [ -z "$reports" ] || rm -f $reports
done
echo "starts that ran out of memory: $failed"
rm -rf "$tree"
bb_finish
