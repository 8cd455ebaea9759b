#!/bin/sh
# The executable's name chooses the face: the game's name starts full screen
# at 1024 x 768 (the size options still apply); the editor's name in any case
# starts windowed. A value missing after the last option is reported with
# the option's digit.
#   wendrel_faces.sh <stage folder>
set -u
stage=$(cd "$1" && pwd)
bin=$stage/bin
fail=0
check() {
  if ! eval "$2"; then
    echo "FAILED: $1"
    fail=1
  fi
}

game=$(WENDREL_FRAMES=2 "$bin/WENDRELGAME.EXE")
rc=$?
echo "$game"
check "game face exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "game face: full screen 1024x768" \
  'printf "%s\n" "$game" | grep -qxF "change resolution to fullscreen 1024x768... "'

game=$(WENDREL_FRAMES=2 "$bin/WENDRELGAME.EXE" /width 800)
echo "$game"
check "game face keeps the width option" \
  'printf "%s\n" "$game" | grep -qxF "change resolution to fullscreen 800x768... "'

# A word longer than the tokenizer's name buffer is refused, not overrun.
word=$(printf '%0600d' 0 | tr 0 a)
long=$(WENDREL_FRAMES=2 "$bin/WENDRELGAME.EXE" "-$word" -width 640)
rc=$?
check "a very long option word: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "a very long option word is reported" \
  'printf "%s\n" "$long" | grep -qF "\$\$ warning: [main] error while decoding command line: optval=?, optarg=\"aaaaaaaa"'
check "options after it still apply" \
  'printf "%s\n" "$long" | grep -qxF "change resolution to fullscreen 640x768... "'

# The editor under a lower-case name, in a runtime tree of its own.
tree=$(mktemp -d)
mkdir "$tree/bin"
ln -s "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/wendrel.exe"
editor=$(cd "$tree/bin" && WENDREL_FRAMES=2 ./wendrel.exe -height 600 -width)
rc=$?
echo "$editor"
check "editor face exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "editor face under any case: windowed, height applied" \
  'printf "%s\n" "$editor" | grep -qxF "change resolution to window 1024x600... "'
check "missing value reported with the digit of the option" \
  'printf "%s\n" "$editor" | grep -qxF "\$\$ warning: [main] error while decoding command line: optval=1, optarg=\"width\""'
check "user folders of that tree" '[ -d "$tree/users/localisation" ]'
rm -rf "$tree"
exit $fail
