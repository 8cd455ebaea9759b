#!/usr/bin/env python3
"""Cuts a rectangle out of an X window dump (xwd, 24/32 bits per pixel) and
writes it as a PNG.
  xwd2png.py SCREEN.xwd OUT.png [X Y WIDTH HEIGHT]"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    f = struct.unpack(">25I", data[:100])
    header, width, height, order, bpp, stride, ncolors = f[0], f[4], f[5], f[7], f[11], f[12], f[19]
    if bpp not in (24, 32):
        raise SystemExit("xwd2png: %d bits per pixel is not supported" % bpp)
    start = header + 12 * ncolors
    return data, start, width, height, order, bpp // 8, stride


def main():
    if len(sys.argv) not in (3, 7):
        raise SystemExit(__doc__)
    data, start, width, height, order, step, stride = read_xwd(sys.argv[1])
    x0, y0, w, h = (0, 0, width, height) if len(sys.argv) == 3 else map(int, sys.argv[3:7])
    x0, y0 = max(0, x0), max(0, y0)
    w, h = min(w, width - x0), min(h, height - y0)
    rows = []
    for y in range(y0, y0 + h):
        row = bytearray(b"\0")
        at = start + y * stride + x0 * step
        for x in range(w):
            px = data[at + x * step:at + x * step + step]
            value = int.from_bytes(px, "little" if order == 0 else "big")
            row += bytes(((value >> 16) & 255, (value >> 8) & 255, value & 255))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    open(sys.argv[2], "wb").write(png)


main()
