#!/bin/sh
# Lists the files the build put into the user's tree (the programs of bin/
# and the files of Data/ the build's record names), each with its size and
# modification time (a missing file is left out), into OUT; given BEFORE
# too, fails when the listings differ (what changed is shown). The tests'
# own trees are copies of the same build, so a test that wrote into the
# user's tree by mistake would write over one of these; what the user's own
# runs add there (logs, saves, files of their own) is not compared.
#   stage_listing.sh TREE RECORD OUT [BEFORE]
tree=$1 record=$2 out=$3 before=${4:-}
mkdir -p "$(dirname "$out")"
if [ -d "$tree" ]; then
  {
    for program in WENDREL.EXE WENDRELGAME.EXE kscrun; do echo "bin/$program"; done
    [ -f "$record" ] && sed -n 's/^[0-9a-f]* //p' "$record" | sed 's|^|Data/|'
  } | (cd "$tree" && xargs -r -d '\n' stat --printf '%n %s %.9Y\n' 2>/dev/null) | LC_ALL=C sort >"$out"
else
  : >"$out"
fi
[ -z "$before" ] && exit 0
if ! diff "$before" "$out"; then
  echo "FAILED: $tree changed while the tests ran (lines < before, > after)"
  exit 1
fi
