#!/bin/sh
# The standard scripts of the staged data compile at start-up without an
# error; in a copy of the tree whose standard script is broken, the error is
# reported with its file, line and message, and the program still runs and
# ends cleanly. A macro recorded earlier is compiled at start-up with the
# scene-graph natives known.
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

# A macro recorded earlier compiles at start-up, and it may use the
# scene-graph natives: a good one compiles without an error, a broken one
# names its file and line.
cp "$stage/Data/General/Script/Standard/Standard.scp" "$tree/Data/General/Script/Standard/Standard.scp"
mkdir -p "$tree/Data/General/Script/Console"
printf 's32 Recorded()\n{\n    sgSetBackgroundColor(10, 20, 30);\n    sgCreateLightPoint("Lamp");\n    sgSetLightDiffuse("Lamp", 1.0, 0.5, 0.25);\n    sgSetLocalPosition("Lamp", 1.0, 2.0, 3.0);\n}\n' \
  >"$tree/Data/General/Script/Console/Macro.scp"
bb_run "$tree/bin" ./WENDREL.EXE
check "scene-graph macro: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "scene-graph macro: it compiles" '! printf "%s\n" "$out" | grep -q "ERROR SCRIPT"'
printf 's32 Recorded()\n{\n    sgSetBackgroundColor(10, 20, 30);\n    s32 a\n}\n' \
  >"$tree/Data/General/Script/Console/Macro.scp"
bb_run "$tree/bin" ./WENDREL.EXE
check "broken macro: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "broken macro: it was compiled" \
  'printf "%s\n" "$out" | grep -qi "ERROR SCRIPT: .*data.general.script.console.macro\.scp$"'
check "broken macro: the line is named" 'printf "%s\n" "$out" | grep -q "line  5$"'
rm -rf "$tree"
bb_finish
