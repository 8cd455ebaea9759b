# What the black-box scripts share; sourced by each of them:
#   . "$(dirname "$0")/common.sh"
#   bb_init "$1"        the stage folder: sets $stage and $bin
#   check "what" 'test' a failed test prints "FAILED: what" and fails the script
#   bb_run DIR PROGRAM [ARGS...]
#                       runs PROGRAM from DIR headless for $BB_FRAMES frames
#                       (default 2), stopped after $BB_TIMEOUT seconds
#                       (default 30); sets $out (standard output and error)
#                       and $rc (124 when it was stopped)
#   has_line "line"     whether $out holds exactly that line
#   png_is FILE W H RRGGBB
#                       whether FILE is a PNG of W x H pixels all of the
#                       colour RRGGBB (the reason goes to standard output)
#   bb_finish           ends the script with its verdict
set -u
fail=0

bb_init() {
  stage=$(cd "$1" && pwd)
  bin=$stage/bin
}

check() {
  if ! eval "$2"; then
    echo "FAILED: $1"
    fail=1
  fi
}

bb_run() {
  _dir=$1
  shift
  out=$(cd "$_dir" && WENDREL_HEADLESS=1 WENDREL_FRAMES="${BB_FRAMES:-2}" \
    timeout -k 5 "${BB_TIMEOUT:-30}" "$@" 2>&1)
  rc=$?
}

has_line() {
  printf '%s\n' "$out" | grep -qxF "$1"
}

png_is() {
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, want_w, want_h, want = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), bytes.fromhex(sys.argv[4])
try:
    data = open(path, "rb").read()
except OSError as e:
    sys.exit("no screenshot: %s" % e)
if data[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit("%s is not a PNG" % path)
pos, idat, w, h, depth, ctype = 8, b"", 0, 0, 0, 0
while pos + 8 <= len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
if (w, h) != (want_w, want_h):
    sys.exit("%s: size %dx%d, not %dx%d" % (path, w, h, want_w, want_h))
if depth != 8 or ctype not in (2, 6):
    sys.exit("%s: colour type %d/%d" % (path, depth, ctype))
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
        if line[x:x + 3] != want:
            sys.exit("%s: pixel (%d,%d) is %s" % (path, x // bpp, y, line[x:x + 3].hex()))
    prev = line
print("%s: %dx%d, all %s" % (path, w, h, want.hex()))
PY
}

bb_finish() {
  exit $fail
}
