#!/bin/sh
# The crowd sprite database on a copy of the sample tree: the sample start
# finds "crowd.bboard" and runs its frames; without the file the start ends
# with the message "Error crowd.bboard not found" and exit code 9, before
# any frame, leaving no crash report.
#   wendrel_crowd.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"

check "the sample data has a crowd file" '[ -s "$stage/Data/Crowd/crowd.bboard" ] && [ -s "$stage/Data/Crowd/crowd_page0.tga" ]'
bb_run "$bin" ./WENDREL.EXE
check "with the crowd file: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "with the crowd file: no error about it" '! grep -q "crowd.bboard" "$bin/ErrorLog.txt"'

rm -f "$stage/Data/Crowd/crowd.bboard" "$bin/virtual.vit" "$bin/ErrorLog.txt"
bb_run "$bin" ./WENDREL.EXE
check "without the crowd file: exit code 9 (got $rc)" '[ "$rc" -eq 9 ]'
check "without the crowd file: the error is logged" 'grep -q "Error crowd.bboard not found" "$bin/ErrorLog.txt"'
check "without the crowd file: the user is told" 'printf "%s\n" "$out" | grep -q "crowd.bboard not found"'
check "without the crowd file: no crash report" '! ls "$bin"/BugReport* >/dev/null 2>&1'

bb_finish
