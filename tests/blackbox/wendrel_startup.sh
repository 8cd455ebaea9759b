#!/bin/sh
# The platform comes up and goes down in its fixed order, with its log lines
# and without a warning; a start through PATH from another folder writes its
# log and user folders beside the executable only; a start without a device
# stops the start-up at the device and still ends cleanly; a start without
# the splash picture reports it after the device and before the end.
#   wendrel_startup.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"

# Whether the lines of $out hold the given lines in this order.
in_order() {
  printf '%s\n' "$out" | python3 -c '
import sys
want = sys.argv[1:]
got = [l.rstrip("\n") for l in sys.stdin]
i = 0
for line in got:
    if i < len(want) and line == want[i]:
        i += 1
sys.exit(0 if i == len(want) else "missing or out of order: %r" % want[i])
' "$@"
}

rm -f "$bin/ErrorLog.txt"
bb_run "$bin" ./WENDREL.EXE
check "normal start: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "start-up and shut-down in order" 'in_order "[STATIC IGNITE] Start" "initializing inputs..." \
  "initializing inputs... OK" "create 3D device... " "Start 3D ..." "create 3D device... OK" "[STATIC IGNITE] End" \
  "[STATIC SHUTDOWN] Start" "shuting down the input library..." "shuting down the graphics engine..." \
  "[STATIC SHUTDOWN] End"'
check "no warning on the editor channels" '! printf "%s\n" "$out" | grep -q "^\$\$ "'
check "the splash picture found" '! printf "%s\n" "$out" | grep -q "splash image not loaded"'
check "no memory category warning in the log" '! grep -q "SetupCategory" "$bin/ErrorLog.txt"'

elsewhere=$(mktemp -d)
out=$(cd "$elsewhere" && PATH="$bin:$PATH" WENDREL_HEADLESS=1 WENDREL_FRAMES=2 timeout -k 5 30 WENDREL.EXE 2>&1)
rc=$?
check "start through PATH: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "start through PATH: nothing written beside the caller" '[ -z "$(ls -A "$elsewhere")" ]'
check "start through PATH: the log beside the executable" '[ -f "$bin/ErrorLog.txt" ]'
rm -rf "$elsewhere"

tree=$(mktemp -d)
mkdir "$tree/bin"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDREL.EXE"
printf 'kgSet3D 7,"HAL","HW",32\n' >"$tree/Data/start.ini"
bb_run "$tree/bin" ./WENDREL.EXE
check "no device: a failed start does not exit with 0 (got $rc)" '[ "$rc" -ne 0 ] && [ "$rc" -ne 124 ]'
check "no device: the start-up stops at the device" 'has_line "create 3D device... FAILED" && ! has_line "[STATIC IGNITE] End"'
check "no device: the shut-down still runs" 'has_line "[STATIC SHUTDOWN] End"'
rm -rf "$tree"

tree=$(mktemp -d)
mkdir "$tree/bin"
cp -R "$stage/Data" "$tree/Data"
rm -f "$tree/Data/CID.bmp"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDREL.EXE"
bb_run "$tree/bin" ./WENDREL.EXE
check "no splash picture: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "no splash picture: reported between the device and the end" 'in_order "create 3D device... OK" \
  "\$\$ error: [STATIC IGNITE] splash image not loaded: CID.bmp" "[STATIC IGNITE] End" "[STATIC SHUTDOWN] End"'
rm -rf "$tree"
bb_finish
