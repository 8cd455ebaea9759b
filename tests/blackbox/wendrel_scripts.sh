#!/bin/sh
# The standard scripts of the staged data compile at start-up without an
# error; in a copy of the tree whose standard script is broken, the error is
# reported with its file, line and message, and the program still runs and
# ends cleanly.
#   wendrel_scripts.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
tree=$(mktemp -d)

bb_run "$bin" ./WENDREL.EXE
check "staged data: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "staged data: the standard scripts compile" '! printf "%s\n" "$out" | grep -q "ERROR SCRIPT"'

mkdir "$tree/bin"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDREL.EXE"
printf 'void Broken()\n{\n    s32 a\n}\n' >"$tree/Data/General/Script/Standard/Standard.scp"
bb_run "$tree/bin" ./WENDREL.EXE
check "broken script: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "broken script: the file is named" \
  'printf "%s\n" "$out" | grep -qi "ERROR SCRIPT: .*data.general.script.standard.standard\.scp$"'
check "broken script: the line is named" 'printf "%s\n" "$out" | grep -q "line  4$"'
check "broken script: the program went on to shut down" 'has_line "[STATIC SHUTDOWN] End"'
rm -rf "$tree"
bb_finish
