#!/usr/bin/env python3
"""What the picture checks of a level share: the entities read from the
level's entity entry, the camera of the level as the terrain-bound camera
settles it over the valley floor, and the pixels that differ between a
picture with something and one without it.

From Python:
  entities(LEVEL)                   (prototype name, local matrix) per entity
  Camera(eye, target, ground, w, h) .project(point) -> (x, y) or None
  level_camera(LEVEL, eye, target, w, h)
                                    the camera over the level's entities
  ground(LEVEL)                     height(x, y): the height of the level's
                                    terrain at a world position
  changes(WITH.png, WITHOUT.png)    (w, h, changed[y][x]) where the two
                                    pictures differ by more than STEP
"""
import math
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png  # noqa: E402

# The terrain-bound camera's defaults (the sample data sets no
# [CAMERA_SETTINGS]): its height above the ground is kept as a share of the
# altitude range, its target lies ahead and below, at a fixed distance.
ALTITUDE_MIN, ALTITUDE_MAX, CLEARANCE = 2000.0, 40000.0, 200.0
TARGET_DISTANCE, TARGET_LOWER = 45000.0, 20000.0
FOV, ASPECT = math.pi / 3, 4.0 / 3.0  # horizontal; the projection takes fov / aspect
# A colour step smaller than this is filtering, not an entity. Lit walls
# seen through the editor's translucent tool panel differ from the ground
# behind it by little more than this.
STEP = 12


def entities(level):
    """(prototype name, local matrix) of each entity record: section 0 ends
    with the counted name, the state, two flags and the matrix."""
    data = zipfile.ZipFile(level).read("entController.situation")
    out, i = [], 0
    while i + 4 < len(data):
        n = struct.unpack_from("<I", data, i)[0]
        end = i + 4 + n + 6 + 64
        if 2 <= n <= 64 and end <= len(data):
            text = data[i + 4:i + 4 + n]
            if text[-1] == 0 and all(48 <= c < 123 for c in text[:-1]):
                m = struct.unpack_from("<16f", data, i + 4 + n + 6)
                if m[15] == 1.0 and m[3] == m[7] == m[11] == 0.0:
                    out.append((text[:-1].decode(), m))
                    i = end
                    continue
        i += 1
    return out


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def unit(a):
    n = math.sqrt(sum(x * x for x in a))
    return [x / n for x in a]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


class Camera:
    def __init__(self, eye, target, ground, w, h):
        t = (eye[2] - (CLEARANCE + ALTITUDE_MIN)) / (ALTITUDE_MAX - CLEARANCE - ALTITUDE_MIN)
        g = ground + CLEARANCE
        ahead = unit([target[0] - eye[0], target[1] - eye[1], 0.0])
        self.eye = [eye[0], eye[1], (g + ALTITUDE_MIN) * (1 - t) + ALTITUDE_MAX * t]
        look = [eye[0] + TARGET_DISTANCE * ahead[0], eye[1] + TARGET_DISTANCE * ahead[1], g - TARGET_LOWER]
        self.z = unit(sub(self.eye, look))  # right-handed: the view runs along -z
        self.x = unit(cross([0.0, 0.0, 1.0], self.z))
        self.y = cross(self.z, self.x)
        self.f = 1.0 / math.tan(FOV / ASPECT / 2)
        self.w, self.h = w, h

    def project(self, p):
        d = sub(p, self.eye)
        x, y, z = dot(d, self.x), dot(d, self.y), dot(d, self.z)
        if z > -1.0:
            return None
        return ((self.f / ASPECT * x / -z + 1) / 2 * self.w, (1 - self.f * y / -z) / 2 * self.h)


def level_camera(level, eye, target, w, h):
    """The camera over the level: it settles on the level's ground under
    the eye."""
    return Camera(eye, target, ground(level)(eye[0], eye[1]), w, h)


def ground(level):
    """The height of the level's terrain at a world position, between its
    samples as two triangles would give it: the terrain's size record holds
    the samples a side, the sample spacing and the height scale; the height
    block of the terrain module's entry its raw 16-bit samples."""
    archive = zipfile.ZipFile(level)
    width, height, cell, scale = struct.unpack_from("<2I2f", archive.read("TerrainController.situation"))
    data = archive.read("tcTerrainModule.situation.auto")
    # The situation version, the block's version, its size and protection
    # bytes, its size again and the fill height, then the samples.
    at = 16 + width * height + 12
    raw = struct.unpack_from("<%dH" % (width * height), data, at)

    def sample(i, j):
        i, j = min(max(i, 0), width - 1), min(max(j, 0), height - 1)
        return raw[j * width + i] * scale

    def height_at(x, y):
        fx, fy = x / cell, y / cell
        i, j = int(math.floor(fx)), int(math.floor(fy))
        u, v = fx - i, fy - j
        a, b, c, d = sample(i, j), sample(i + 1, j), sample(i, j + 1), sample(i + 1, j + 1)
        return a + (b - a) * u + (c - a) * v + (d - c - b + a) * u * v

    return height_at


def read_pair(with_png, without_png):
    """The size of two pictures of the same view and their rows of pixels."""
    w, h, rows_a = png.read(with_png)
    w2, h2, rows_b = png.read(without_png)
    if (w, h) != (w2, h2):
        sys.exit("the pictures differ in size")
    return w, h, list(rows_a), list(rows_b)


def differing(a, b, w, h):
    """Per pixel, whether two pictures differ by more than STEP in a colour
    channel."""
    return [[max(abs(a[y][x][c] - b[y][x][c]) for c in range(3)) > STEP for x in range(w)] for y in range(h)]


def changes(with_png, without_png):
    """The size of the two pictures and, per pixel, whether they differ by
    more than STEP in a colour channel."""
    w, h, a, b = read_pair(with_png, without_png)
    return w, h, differing(a, b, w, h)
