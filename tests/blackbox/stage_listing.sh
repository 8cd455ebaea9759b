#!/bin/sh
# Lists every file of a tree with its size and modification time into OUT;
# given BEFORE too, fails when the listings differ (what changed is shown).
#   stage_listing.sh TREE OUT [BEFORE]
tree=$1 out=$2 before=${3:-}
mkdir -p "$(dirname "$out")"
if [ -d "$tree" ]; then
  (cd "$tree" && find . \( -type f -o -type l -o -type d \) -printf '%p %s %T@\n' | LC_ALL=C sort) >"$out"
else
  : >"$out"
fi
[ -z "$before" ] && exit 0
if ! diff "$before" "$out"; then
  echo "FAILED: $tree changed while the tests ran (lines < before, > after)"
  exit 1
fi
