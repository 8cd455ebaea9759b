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
  saved_camera(LEVEL)               (eye, target) of the camera the level
                                    keeps, or None
  ground(LEVEL)                     height(x, y): the height of the level's
                                    terrain at a world position
  terrain_size(LEVEL)               (samples wide, samples high, spacing,
                                    height scale) of the level's terrain
  water_height(LEVEL)               the height of the level's water
  shore(LEVEL)                      (edge, wet) pairs of the water's edge:
                                    where the ground crosses the water
                                    between two samples, and the sample
                                    under the water
  shore_band(camera, LEVEL, w, h)   band[y][x]: the pixels within SHORE_BAND
                                    of the foam seen from the camera
  changes(WITH.png, WITHOUT.png)    (w, h, changed[y][x]) where the two
                                    pictures differ by more than STEP
  interface(x, y, w)                whether the interface covers that pixel
                                    of a view W pixels wide

From the shell:
  level_view.py camera LEVEL        "X Y Z TX TY TZ": the eye and target of
                                    the camera the level keeps (fails when
                                    it keeps none), as mklevel -camera takes
                                    them
  level_view.py at LEVEL X Y [X Y ...]
                                    "PX PY ...": where the ground at each
                                    world position shows in the 1024 x 768
                                    view from the camera the level keeps
                                    (fails when one is out of view)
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
# The shore's foam turns with the real time the frames took, so two runs
# differ there by this many pixels.
SHORE_BAND = 16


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


def saved_camera(level):
    """The eye and target of the camera the level keeps (its controlled
    camera), or None when it keeps no camera entry. The entry: its
    situation and module versions, the cameras (a counted name, the scene
    node: counted name, user value, local and world matrices; a flag; the
    current and desired eye, the current and desired target; the engine
    camera; a flag and the counted controller name), then the controlled
    and active cameras' indices."""
    archive = zipfile.ZipFile(level)
    if "genCameraModule.situation.auto" not in archive.namelist():
        return None
    data = archive.read("genCameraModule.situation.auto")
    at = 0

    def take(fmt):
        nonlocal at
        values = struct.unpack_from("<" + fmt, data, at)
        at += struct.calcsize("<" + fmt)
        return values

    def skip_text():
        take("%ds" % take("I")[0])

    count = take("3I")[2]
    eyes = []
    for _ in range(count):
        skip_text()
        skip_text()
        take("I32fB")
        points = take("12f")
        eyes.append((list(points[0:3]), list(points[6:9])))
        take("I")
        skip_text()
        take("9f32f5fBfB")
        skip_text()
    controlled = take("I")[0]
    return eyes[controlled] if controlled < len(eyes) else None


def water_height(level):
    """The height of the level's water: the water entry holds its version,
    two counted names and the level in the terrain's raw steps."""
    scale = terrain_size(level)[3]
    data = zipfile.ZipFile(level).read("tcWaterModule.situation.auto")
    at = 8
    for _ in range(2):
        at += 4 + struct.unpack_from("<I", data, at)[0]
    return struct.unpack_from("<H", data, at)[0] * scale


def terrain_size(level):
    """The terrain's size record: the samples a side (width, height), the
    sample spacing and the height scale."""
    return struct.unpack_from("<2I2f", zipfile.ZipFile(level).read("TerrainController.situation"))


def shore(level):
    """The water's edge, at the water's height: between every two
    neighbouring samples, one under the water and one above it, the point
    where the ground crosses the water and the sample under the water."""
    width, height, cell, _ = terrain_size(level)
    at, water = ground(level), water_height(level)
    edges = []
    for j in range(height):
        for i in range(width):
            g = at(i * cell, j * cell)
            for di, dj in ((1, 0), (0, 1)):
                if i + di < width and j + dj < height:
                    n = at((i + di) * cell, (j + dj) * cell)
                    if (g < water) != (n < water):
                        t = (water - g) / (n - g)
                        wet = (i, j) if g < water else (i + di, j + dj)
                        edges.append(([(i + di * t) * cell, (j + dj * t) * cell, water],
                                      [wet[0] * cell, wet[1] * cell, water]))
    return edges


def shore_band(camera, level, w, h):
    """Per pixel, whether it lies within SHORE_BAND pixels of the foam seen
    from the camera: from the water's edge to the first samples under the
    water."""
    band = [[False] * w for _ in range(h)]
    for edge, wet in shore(level):
        for k in range(5):
            p = camera.project([edge[c] + (wet[c] - edge[c]) * k / 4 for c in range(3)])
            if p is None:
                continue
            x, y = int(p[0]), int(p[1])
            for yy in range(max(0, y - SHORE_BAND), min(h, y + SHORE_BAND + 1)):
                for xx in range(max(0, x - SHORE_BAND), min(w, x + SHORE_BAND + 1)):
                    band[yy][xx] = True
    return band


def ground(level):
    """The height of the level's terrain at a world position, between its
    samples as two triangles would give it: the terrain's size record holds
    the samples a side, the sample spacing and the height scale; the height
    block of the terrain module's entry its raw 16-bit samples."""
    width, height, cell, scale = terrain_size(level)
    data = zipfile.ZipFile(level).read("tcTerrainModule.situation.auto")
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


def interface(x, y, w, h=768):
    """Whether the interface drawn over the 3D view covers the pixel: the
    editor's tool panel at the top left, the information bar at the bottom,
    the camera and time buttons at the top right (and the buttons' row
    above the bar)."""
    return (x < 240 and 40 <= y < 390) or y >= h - 56 or (x >= w - 244 and (y < 30 or h - 90 <= y))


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


def main(argv):
    if len(argv) < 3 or argv[1] not in ("camera", "at") or (argv[1] == "at" and len(argv) % 2 == 0):
        sys.exit(__doc__)
    level = argv[2]
    kept = saved_camera(level)
    if kept is None:
        sys.exit("%s keeps no camera" % level)
    if argv[1] == "camera":
        print(" ".join("%g" % v for v in kept[0] + kept[1]))
        return
    camera, height = level_camera(level, kept[0], kept[1], 1024, 768), ground(level)
    shown = []
    for x, y in zip(*[iter(float(v) for v in argv[3:])] * 2):
        p = camera.project([x, y, height(x, y)])
        if p is None or not (0 <= p[0] < 1024 and 0 <= p[1] < 768):
            sys.exit("the ground at (%g, %g) is out of view" % (x, y))
        shown += ["%d" % p[0], "%d" % p[1]]
    print(" ".join(shown))


if __name__ == "__main__":
    main(sys.argv)
