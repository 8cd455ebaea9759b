#!/bin/sh
# The executable's name chooses the face: the game's name starts full screen
# at 1024 x 768 (the size options still apply); the editor's name in any case
# starts windowed. A value missing after the last option is reported with
# the option's digit.
#   wendrel_faces.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"

bb_run "$bin" "$bin/WENDRELGAME.EXE"
echo "$out"
check "game face exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "game face: full screen 1024x768" 'has_line "change resolution to fullscreen 1024x768... "'

bb_run "$bin" "$bin/WENDRELGAME.EXE" /width 800
echo "$out"
check "game face keeps the width option" 'has_line "change resolution to fullscreen 800x768... "'

# A word longer than the tokenizer's name buffer is refused, not overrun.
word=$(printf '%0600d' 0 | tr 0 a)
bb_run "$bin" "$bin/WENDRELGAME.EXE" "-$word" -width 640
check "a very long option word: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "a very long option word is reported" \
  'printf "%s\n" "$out" | grep -qF "\$\$ warning: [main] error while decoding command line: optval=?, optarg=\"aaaaaaaa"'
check "options after it still apply" 'has_line "change resolution to fullscreen 640x768... "'

# The editor under a lower-case name, in a runtime tree of its own.
tree=$(mktemp -d)
mkdir "$tree/bin"
ln -s "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/wendrel.exe"
bb_run "$tree/bin" ./wendrel.exe -height 600 -width
echo "$out"
check "editor face exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "editor face under any case: windowed, height applied" 'has_line "change resolution to window 1024x600... "'
check "missing value reported with the digit of the option" \
  'has_line "\$\$ warning: [main] error while decoding command line: optval=1, optarg=\"width\""'
check "user folders of that tree" '[ -d "$tree/users/localisation" ]'
rm -rf "$tree"
bb_finish
