#!/bin/sh
# A clean start of the sample level, as a new user makes it: in a fresh copy
# of the tree the build makes, the editor opens the default level, draws its
# frames and ends with 0, showing no message box and reporting no warning or
# error, on its output or in its log. Every file it opens is in the tree,
# and it leaves no temporary folder behind.
#   wendrel_clean_start.sh <sample tree>
. "$(dirname "$0")/common.sh"
bb_init "$1"

BB_FRAMES=30 BB_TIMEOUT=120 bb_run "$bin" ./WENDREL.EXE -situation '..\Data\Newlandscape.zip'
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "the level was drawn to its last frame" 'has_line "[STATIC SHUTDOWN] End"'
boxes=$(printf '%s\n' "$out" | grep '^\[MessageBox\]')
check "no message box: $boxes" '[ -z "$boxes" ]'
warnings=$(printf '%s\n' "$out" | grep '^\$\$ ')
check "no warning on the output: $warnings" '[ -z "$warnings" ]'
# A report line is "time file(line) : channel -> text"; the start banner
# goes to the warning channel with an empty first line.
logged=$(grep -aE '\) : (Warning|Failed|Assert|File Error|Memory leak) -> .*[^ ]' "$bin/ErrorLog.txt")
check "no warning in the log: $logged" '[ -z "$logged" ]'
left=$(ls "$bin" | grep -i '^__thtempory$')
check "no temporary folder left in bin/ ($left)" '[ -z "$left" ]'
bb_finish
