#!/bin/sh
# Troops act in the game face: the sample level with two troops of the two
# sides marching into each other (mklevel -troops) runs headless at x1 for
# 60 frames; the log shows their encounter. The level's script saves the
# game every 20 frames as the Tools menu's "Save Situation" does; the saved
# level, given the same script with the game paused (the fights go on as
# game time passes), is loaded and saved again. The action
# manager's entry "action.situation.auto" holds the two troops' tasks, each
# with its fight in front of its march, and the second save writes it
# byte for byte as the first.
#   wendrel_tasks.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
tree=$(mktemp -d)
mkdir "$tree/bin" "$tree/level"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDRELGAME.EXE"
"$mklevel" "$tree/level/tasks.zip" -data "$tree/Data" -troops -speed 1
check "mklevel writes the level with troops" '[ $? -eq 0 ]'
python3 "$(dirname "$0")/level_script.py" "$tree/level/tasks.zip" "$tree/Data" TasksSaved "Save_Situation" 20
check "the level gets its saving script" '[ $? -eq 0 ]'

BB_FRAMES=60 BB_TIMEOUT=240 bb_run "$tree/bin" ./WENDRELGAME.EXE -ingame -situation '..\level\tasks.zip'
check "the first run: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "the troops meet and fight" 'printf "%s\n" "$out" | grep -q "encounter at .*Gardes fights the troop Routiers"'
check "the game saved the level" 'printf "%s\n" "$out" | grep -q "situation saved"'
cp "$tree/level/tasks.zip" "$tree/level/again.zip"
python3 "$(dirname "$0")/level_script.py" "$tree/level/again.zip" "$tree/Data" TasksSaved "Save_Situation" 20 paused
BB_FRAMES=30 BB_TIMEOUT=240 bb_run "$tree/bin" ./WENDRELGAME.EXE -ingame -situation '..\level\again.zip'
check "the second run: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "the second run saved the level" 'printf "%s\n" "$out" | grep -q "situation saved"'

# The entry of each save: its task count, and the two saves byte for byte
# (the actions' own records are the unit tests' business).
entries() {
  python3 - "$tree/level/tasks.zip" "$tree/level/again.zip" <<'PY'
import struct, sys, zipfile
entries = [zipfile.ZipFile(path).read("action.situation.auto") for path in sys.argv[1:]]
situation, version, count = struct.unpack_from("<3I", entries[0], 0)
print("tasks:", count)
if count != 2:
    sys.exit("the save holds %d tasks, not the two troops' marches" % count)
if entries[0] != entries[1]:
    sys.exit("the second save differs from the first (%d and %d bytes)" % (len(entries[0]), len(entries[1])))
PY
}
check "both saves hold the two marches in the same bytes" entries
rm -rf "$tree"
bb_finish
