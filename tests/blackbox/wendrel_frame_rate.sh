#!/bin/sh
# The frame-rate line drawn with the default font "debug.fnt": in a copy of
# the staged tree whose start file says "kgFrameRate 1", the editor's last
# presented frame holds white text over a black shadow in its top-left
# corner; the same tree without the line has neither there.
#   wendrel_frame_rate.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
tree=$(mktemp -d)
shot=$tree/shot.png
mkdir "$tree/bin"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDREL.EXE"

# Counts the white and the black pixels of the area x < 160, y < 16.
corner() {
  python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat, w, h, ctype = 8, b"", 0, 0, 0
while pos + 8 <= len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h, _, ctype = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
bpp = 3 if ctype == 2 else 4
raw, stride = zlib.decompress(idat), w * bpp
prev, white, black = bytearray(stride), 0, 0
for y in range(min(h, 16)):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for x in range(stride):
        a = line[x - bpp] if x >= bpp else 0
        b = prev[x]
        c = prev[x - bpp] if x >= bpp else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    for x in range(0, min(w, 160) * bpp, bpp):
        white += line[x:x + 3] == b"\xff\xff\xff"
        black += line[x:x + 3] == b"\x00\x00\x00"
    prev = line
print(white, black)
PY
}

WENDREL_SCREENSHOT="$shot" BB_FRAMES=3 bb_run "$tree/bin" ./WENDREL.EXE
check "plain start file: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "plain start file: a screenshot" '[ -f "$shot" ]'
[ "$fail" -eq 0 ] || bb_finish
read -r white black <<EOT
$(corner "$shot")
EOT
check "plain start file: no text in the corner (white $white, black $black)" '[ "$white" -eq 0 ] && [ "$black" -eq 0 ]'

printf 'kgFrameRate 1\n' >>"$tree/Data/start.ini"
rm -f "$shot"
WENDREL_SCREENSHOT="$shot" BB_FRAMES=3 bb_run "$tree/bin" ./WENDREL.EXE
check "frame rate on: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "frame rate on: device created" 'has_line "create 3D device... OK"'
check "frame rate on: a screenshot" '[ -f "$shot" ]'
[ "$fail" -eq 0 ] || bb_finish
read -r white black <<EOT
$(corner "$shot")
EOT
check "frame rate on: white text over black in the corner (white $white, black $black)" \
  '[ "$white" -ge 20 ] && [ "$black" -ge 20 ]'
rm -rf "$tree"
bb_finish
