#!/usr/bin/env python3
"""The trees a forest brush planted, read from a saved level.

  planted_trees.py LEVEL REFERENCE
      prints how many trees of LEVEL's forests REFERENCE does not hold

The forests' records end with their trees: a count, the trees' prototype
names (counted strings), the count again, then one 4 x 4 matrix a tree.
"""
import struct
import sys
import zipfile

KINDS = (b"oak", b"pine", b"bush")


def trees(level):
    """(x, y, z) of every tree of the level's forests."""
    data = zipfile.ZipFile(level).read("entController.situation")
    out, i = [], 0
    while i + 8 < len(data):
        count = struct.unpack_from("<I", data, i)[0]
        j, ok = i + 4, 0 < count < 100000
        for _ in range(count if ok else 0):
            if j + 4 > len(data):
                ok = False
                break
            n = struct.unpack_from("<I", data, j)[0]
            if data[j + 4:j + 4 + n] not in [k + b"\0" for k in KINDS]:
                ok = False
                break
            j += 4 + n
        if ok and j + 4 + 64 * count <= len(data) and struct.unpack_from("<I", data, j)[0] == count:
            for t in range(count):
                m = struct.unpack_from("<16f", data, j + 4 + 64 * t)
                out.append((round(m[12], 1), round(m[13], 1), round(m[14], 1)))
            i = j + 4 + 64 * count
            continue
        i += 1
    return out


def main(argv):
    old = set(trees(argv[2]))
    print(len([t for t in trees(argv[1]) if t not in old]))


if __name__ == "__main__":
    main(sys.argv)
