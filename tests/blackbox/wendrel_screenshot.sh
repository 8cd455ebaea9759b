#!/bin/sh
# The staged editor run headless for three frames with a screenshot of the
# last presented back buffer: it must end normally and write a PNG of the
# back buffer's size whose pixels are all the engine's grey background.
#   wendrel_screenshot.sh <stage folder>
. "$(dirname "$0")/common.sh"
bb_init "$1"
shot=$bin/blackbox_shot.png
rm -f "$shot"
export WENDREL_SCREENSHOT="$shot"
BB_FRAMES=3 bb_run "$bin" "$bin/WENDREL.EXE"
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
[ "$fail" -eq 0 ] || bb_finish
python3 - "$shot" 1024 768 <<'PY'
import struct, sys, zlib
path, want_w, want_h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = open(path, "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
pos, idat, w = 8, b"", 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
assert (w, h) == (want_w, want_h), "size %dx%d" % (w, h)
assert depth == 8 and ctype in (2, 6), "colour type %d/%d" % (depth, ctype)
bpp = 3 if ctype == 2 else 4
raw = zlib.decompress(idat)
stride = w * bpp
prev = bytearray(stride)
for y in range(h):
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
    for x in range(0, stride, bpp):
        assert line[x:x + 3] == b"\x80\x80\x80", "pixel (%d,%d) is %s" % (x // bpp, y, line[x:x + 3].hex())
    prev = line
print("screenshot %dx%d, all 808080" % (w, h))
PY
