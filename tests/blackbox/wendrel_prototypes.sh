#!/bin/sh
# The prototype database of the sample data, on a copy of the staged tree: a
# start scans the design folder and writes "Prototype.dat" (version 24, the
# sample prototypes in its blocks); a start with [PROTOTYPE_DAT] Use=1 reads
# that file and leaves it as it was; a design file that names no entity
# class is reported and the start goes on.
#   wendrel_prototypes.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"

tree=$(mktemp -d)
mkdir "$tree/bin"
cp -R "$stage/Data" "$tree/Data"
rm -f "$tree/Data/Prototype.dat"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDREL.EXE"
printf '[IDENTITY]\nClassName=entcastle\n' >"$tree/Data/Design/Building/castle.ini"

bb_run "$tree/bin" ./WENDREL.EXE
check "first start: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
cache=$tree/Data/Prototype.dat
check "first start: the cache is written" '[ -s "$cache" ]'
# The file's version, then the tree block's count and its prototypes' names.
summary=$(python3 - "$cache" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
version, = struct.unpack_from("<I", data, 0)
names = [n.decode() for n in (b"house", b"house2", b"house3", b"granary", b"farm", b"keep", b"wall", b"road",
                              b"field", b"oak", b"pine", b"bush", b"stone") if n + b"\0" in data]
print(version, len(names))
PY
)
check "first start: version 24 and the 13 sample prototypes (got $summary)" '[ "$summary" = "24 13" ]'
check "first start: the unknown class is reported" 'grep -q "castle.ini.*entcastle" "$tree/bin/ErrorLog.txt"'

printf '\n[PROTOTYPE_DAT]\nUse=1\n' >>"$tree/Data/DefaultGlobal.INI"
before=$(cksum <"$cache")
touch -d '2001-01-01' "$cache"
stamp=$(stat -c %Y "$cache")
bb_run "$tree/bin" ./WENDREL.EXE
check "cached start: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "cached start: the cache is read, not written" '[ "$(stat -c %Y "$cache")" = "$stamp" ] && [ "$(cksum <"$cache")" = "$before" ]'

rm -rf "$tree"
bb_finish
