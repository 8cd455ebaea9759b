#!/bin/sh
# A copy of the staged tree made hostile: links out of the tree, link loops
# and a 400-deep folder chain under the data folder; a copy whose terrain
# effect includes a fan of files; and a plain copy run
# with absurd size options and started from another folder. Every run must end
# by itself within the time limit with one of the program's own exit codes
# (0, or 255 when a fatal error box is answered), leave no crash report, and
# nothing outside the tree may be written or deleted.
#   wendrel_hostile.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
plain=$work/plain
outside=$work/outside
elsewhere=$work/elsewhere
mkdir -p "$tree" "$plain" "$outside/folder" "$elsewhere"
cp -RL "$bin" "$stage/Data" "$tree/"
cp -RL "$bin" "$stage/Data" "$plain/"

# What lies outside the tree: a folder and a file the links point at, and a
# start folder with a file of its own. The process's "ErrorLog.txt" is the
# one thing it writes where it is started: the core globals open it in the
# current folder before the entry moves to the program's folder.
printf '[Section]\nkey=outside\n' >"$outside/victim.ini"
printf 'keep\n' >"$outside/folder/keep.txt"
printf 'keep\n' >"$elsewhere/keep.txt"

data=$tree/Data
ln -s "$outside" "$data/outside"
ln -s "$outside/folder" "$data/Outside2"
ln -s "$outside/victim.ini" "$data/victim.ini"
ln -s . "$data/loop"
mkdir "$data/cycle"
ln -s ../cycle "$data/cycle/again"
ln -s "$data" "$data/cycle/up"
ln -s missing "$data/dangling"
deep=$data/deep
i=0
while [ $i -lt 400 ]; do
  deep=$deep/d
  i=$((i + 1))
done
mkdir -p "$deep"
printf '[Deep]\nkey=1\n' >"$deep/deep.ini"

snapshot() {
  (cd "$work" && find outside elsewhere ! -path elsewhere/ErrorLog.txt ! -path elsewhere \
      -exec ls -ld --time-style=+%s.%N {} + | sort &&
    find outside elsewhere -type f ! -path elsewhere/ErrorLog.txt -exec cksum {} + | sort)
}
before=$(snapshot)

# run "what" TREE DIR ARGS...: the editor of a copy started from DIR.
run() {
  _what=$1
  _tree=$2
  _dir=$3
  shift 3
  _started=$(date +%s)
  bb_run "$_dir" "$_tree/bin/WENDREL.EXE" "$@"
  _took=$(($(date +%s) - _started))
  echo "== $_what: exit code $rc after ${_took}s"
  printf '%s\n' "$out" | tail -n 5
  check "$_what: not stopped by the time limit" '[ "$rc" -ne 124 ] && [ "$rc" -ne 137 ]'
  check "$_what: exit code 0 or 255 (got $rc)" '[ "$rc" -eq 0 ] || [ "$rc" -eq 255 ]'
  _reports=$(find "$_tree" "$elsewhere" -maxdepth 2 -iname "BugReport*.txt" 2>/dev/null)
  check "$_what: no crash report ($_reports)" '[ -z "$_reports" ]'
  [ -z "$_reports" ] || printf '%s\n' "$_reports" | while IFS= read -r r; do rm -f "$r"; done
  _now=$(snapshot)
  check "$_what: nothing outside the tree written or deleted" '[ "$_now" = "$before" ]'
  if [ "$_now" != "$before" ]; then
    printf '%s\n' "$before" >"$work/before.txt"
    printf '%s\n' "$_now" >"$work/now.txt"
    diff "$work/before.txt" "$work/now.txt"
    before=$_now
  fi
}

run "links out of the tree, link loops and a deep chain" "$tree" "$tree/bin"

# An effect whose includes fan out: sixteen small files, each including the
# next three times. The effect is refused by name and the program starts.
wide=$work/wide
mkdir -p "$wide"
cp -RL "$bin" "$stage/Data" "$wide/"
shaders=$wide/Data/FxCode/Shaders
i=0
while [ $i -lt 15 ]; do
  line="#include \"w$((i + 1)).fxh\""
  printf '%s\n%s\n%s\n' "$line" "$line" "$line" >"$shaders/w$i.fxh"
  i=$((i + 1))
done
printf 'float Leaf;\n' >"$shaders/w15.fxh"
{ printf '#include "w0.fxh"\n'; cat "$shaders/Terrain.fx"; } >"$shaders/Terrain.new"
mv "$shaders/Terrain.new" "$shaders/Terrain.fx"
run "an effect whose includes fan out" "$wide" "$wide/bin"
check "an effect whose includes fan out: refused by name" \
  'printf "%s\n" "$out" | grep -qi "Terrain.fx(1): error: includes open more than"'
run "-width 2147483647 -height 2147483647" "$plain" "$plain/bin" -width 2147483647 -height 2147483647
run "-width 99999999" "$plain" "$plain/bin" -width 99999999
run "-width -5" "$plain" "$plain/bin" -width -5
run "a 5000-character option value" "$plain" "$plain/bin" -width "$(printf '%05000d' 7)"
run "started from another folder" "$plain" "$elsewhere"
check "started from another folder: the user folders are made beside the data folder" \
  '[ -d "$plain/users" ] && [ ! -e "$elsewhere/users" ]'
bb_finish
