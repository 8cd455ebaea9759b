#!/usr/bin/env python3
"""Reads the 8-bit RGB or RGBA PNG files the program writes, for the
black-box checks.

  png.py is FILE W H RRGGBB   the picture is W x H and every pixel RRGGBB
  png.py corner FILE W H      the white and the black pixels of x < W, y < H
  png.py pixel FILE X Y       the pixel at (X, Y) as RRGGBB
  png.py bright FILE X0 Y0 X1 Y1
                              how many pixels of the box X0 <= x < X1,
                              Y0 <= y < Y1 have every channel at 0xc0 or more
"""
import struct
import sys
import zlib


def read(path):
    """(width, height, rows of (r, g, b) byte strings), or exits with why not."""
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
    if depth != 8 or ctype not in (2, 6):
        sys.exit("%s: colour type %d/%d" % (path, depth, ctype))
    return w, h, rows(zlib.decompress(idat), w, h, 3 if ctype == 2 else 4)


def rows(raw, w, h, bpp):
    """The unfiltered rows, each as its pixels' (r, g, b) bytes."""
    stride = w * bpp
    prev = bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        yield [bytes(line[x:x + 3]) for x in range(0, stride, bpp)]


def is_all(path, want_w, want_h, want):
    w, h, lines = read(path)
    if (w, h) != (want_w, want_h):
        sys.exit("%s: size %dx%d, not %dx%d" % (path, w, h, want_w, want_h))
    for y, line in enumerate(lines):
        for x, pixel in enumerate(line):
            if pixel != want:
                sys.exit("%s: pixel (%d,%d) is %s" % (path, x, y, pixel.hex()))
    print("%s: %dx%d, all %s" % (path, w, h, want.hex()))


def corner(path, cw, ch):
    w, h, lines = read(path)
    white = black = 0
    for y, line in enumerate(lines):
        if y >= ch:
            break
        white += sum(p == b"\xff\xff\xff" for p in line[:cw])
        black += sum(p == b"\x00\x00\x00" for p in line[:cw])
    print(white, black)


def pixel(path, px, py):
    _, _, lines = read(path)
    for y, line in enumerate(lines):
        if y == py:
            print(line[px].hex())
            return
    sys.exit("%s: no row %d" % (path, py))


def bright(path, x0, y0, x1, y1):
    _, _, lines = read(path)
    count = 0
    for y, line in enumerate(lines):
        if y0 <= y < y1:
            count += sum(min(p) >= 0xC0 for p in line[x0:x1])
    print(count)


if __name__ == "__main__":
    if sys.argv[1:2] == ["is"] and len(sys.argv) == 6:
        is_all(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), bytes.fromhex(sys.argv[5]))
    elif sys.argv[1:2] == ["corner"] and len(sys.argv) == 5:
        corner(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1:2] == ["pixel"] and len(sys.argv) == 5:
        pixel(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif sys.argv[1:2] == ["bright"] and len(sys.argv) == 7:
        bright(sys.argv[2], *(int(v) for v in sys.argv[3:7]))
    else:
        sys.exit(__doc__)
