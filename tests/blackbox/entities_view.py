#!/usr/bin/env python3
"""Where the sample level's entities show in a picture of a level: their
records are read from the level's entity entry, their footprints from the
design folder, and the camera from the level's camera as the terrain-bound
camera settles it over the valley floor.

  entities_view.py LEVEL.zip DESIGN_FOLDER EYE_X EYE_Y EYE_Z TARGET_X TARGET_Y TARGET_Z WITH.png WITHOUT.png [NAMES]

Checks that the picture WITH the entities differs from the one WITHOUT them
inside the projected footprint of every built entity in view, around the
trunk and crown of most forest trees in view (read from the forests' group
records), where most of those trees are darker than the ground they hide,
over the ground that the crops of every field in view cover (read from the
field's group record: at least one field must be in view), and nowhere far
from every entity, tree and field (nor from the level's road, where the
level lays one: a picture without the entities has no road either; nor on
the water's shore, whose foam differs from run to run).

With NAMES (design names joined by commas), checks only that every entity
of those designs is wholly in view (its box, from its footprint to its
height) and shows inside its footprint.
"""
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import roads_view  # noqa: E402
from level_view import differing, entities, level_camera, read_pair, shore_band  # noqa: E402

# A forest tree shows when this share of its box changed; this share of the
# trees in view must show (some stand behind buildings, hills or the
# interface), and the view must hold at least this many.
TREE_SHARE, TREES_SHOWN, MIN_TREES_IN_VIEW = 0.15, 0.8, 10
# A field shows when this share of the ground its crops cover changed (its
# carpet and crops: 0.89 in the sample view).
FIELD_SHARE = 0.6


def group_members(level):
    """The members of each group record (a forest's trees, a field's crops),
    as (prototype name, local matrix): a group record holds its member count
    twice, the members' class ids, their counted names and their
    matrices."""
    data = zipfile.ZipFile(level).read("entController.situation")
    out, i = [], 0
    while i + 8 <= len(data):
        n, again = struct.unpack_from("<2I", data, i)
        found = None
        if 1 <= n <= 4096 and again == n and i + 8 + 4 * n + 4 <= len(data):
            ids = struct.unpack_from("<%dI" % n, data, i + 8)
            j = i + 8 + 4 * n
            if all(c < 64 for c in ids) and struct.unpack_from("<I", data, j)[0] == n:
                j, names = j + 4, []
                while len(names) < n and j + 4 <= len(data):
                    length = struct.unpack_from("<I", data, j)[0]
                    if not 2 <= length <= 64 or j + 4 + length > len(data) or data[j + 3 + length] != 0:
                        break
                    names.append(data[j + 4:j + 3 + length].decode("latin-1"))
                    j += 4 + length
                if len(names) == n and j + 4 + 64 * n <= len(data) and struct.unpack_from("<I", data, j)[0] == n:
                    found = [(names[k], struct.unpack_from("<16f", data, j + 4 + 64 * k)) for k in range(n)]
                    i = j + 4 + 64 * n
        if found:
            out.append(found)
        else:
            i += 1
    return out


def design_files(folder):
    found = {}
    for root, _, files in os.walk(folder):
        for f in files:
            if f.lower().endswith(".ini"):
                found[f.lower()] = os.path.join(root, f)
    return found


def ini_keys(path, files, depth=0):
    """The keys of a design file, its [#INCLUDE] files first."""
    keys, section, own = {}, "", []
    for line in open(path, encoding="latin-1"):
        line = line.strip()
        if line.startswith("["):
            section = line.strip("[]").upper()
        elif "=" in line and not line.startswith(";"):
            k, v = line.split("=", 1)
            own.append((section, k.strip(), v.strip()))
    for section, k, v in own:
        if section == "#INCLUDE" and depth < 8 and v.lower() in files:
            keys.update(ini_keys(files[v.lower()], files, depth + 1))
    for section, k, v in own:
        keys[(section, k.lower())] = v
    return keys


def luminance(p):
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]


def footprint(m, width, depth, z):
    """The four corners of the box's base turned and placed by the matrix."""
    out = []
    for sx, sy in ((-1, -1), (-1, 1), (1, 1), (1, -1)):
        lx, ly = sx * width / 2, sy * depth / 2
        out.append([lx * m[0] + ly * m[4] + m[12], lx * m[1] + ly * m[5] + m[13], z + m[14]])
    return out


def inside(poly, x, y):
    sign = 0
    for k in range(len(poly)):
        (ax, ay), (bx, by) = poly[k], poly[(k + 1) % len(poly)]
        c = (bx - ax) * (y - ay) - (by - ay) * (x - ax)
        if c != 0:
            if sign and (c > 0) != (sign > 0):
                return False
            sign = c
    return True


def check_fields(fields, camera, changed, near, w, h):
    """Each field in view changes the picture over this share of the ground
    its crops cover, seen from the camera; answers how many are in view."""
    shown = 0
    for crops in fields:
        xs, ys = [m[12] for _, m in crops], [m[13] for _, m in crops]
        z = sum(m[14] for _, m in crops) / len(crops)
        corners = [camera.project([x, y, z]) for x, y in
                   ((min(xs), min(ys)), (max(xs), min(ys)), (max(xs), max(ys)), (min(xs), max(ys)))]
        if None in corners:
            continue
        px, py = [p[0] for p in corners], [p[1] for p in corners]
        for y in range(max(0, int(min(py)) - 40), min(h, int(max(py)) + 41)):
            for x in range(max(0, int(min(px)) - 40), min(w, int(max(px)) + 41)):
                near[y][x] = True
        if min(px) < 0 or min(py) < 0 or max(px) >= w or max(py) >= h:
            continue
        cells = [(x, y) for y in range(int(min(py)), int(max(py)) + 1) for x in range(int(min(px)), int(max(px)) + 1)
                 if inside(corners, x + 0.5, y + 0.5)]
        hit = sum(changed[y][x] for x, y in cells)
        print("field of %d crops: %d of %d pixels of its ground changed" % (len(crops), hit, len(cells)))
        if not cells or hit < len(cells) * FIELD_SHARE:
            sys.exit("a field's crops do not show where the level plants them")
        shown += 1
    return shown


def main(argv):
    level, design = argv[1], argv[2]
    eye, target = [float(v) for v in argv[3:6]], [float(v) for v in argv[6:9]]
    w, h, a, b = read_pair(argv[9], argv[10])
    changed = differing(a, b, w, h)
    files = design_files(design)
    placed = entities(level)
    camera = level_camera(level, eye, target, w, h)

    only = set(argv[11].lower().split(",")) if len(argv) > 11 else None
    if only is not None:
        placed = [(name, m) for name, m in placed if name.lower() in only]
        if not placed:
            sys.exit("the level holds none of %s" % argv[11])
    near = shore_band(camera, level, w, h)
    shown = 0
    for name, m in placed:
        # A territory's objective flag is seen only while the landscape
        # editor places it.
        if name.lower() == "objective":
            continue
        keys = ini_keys(files[name.lower() + ".ini"], files)
        width = float(keys.get(("GRAPHIC", "gabaritwidth"), 2000))
        depth = float(keys.get(("GRAPHIC", "gabaritheight"), 2000))
        tall = max(width, depth, float(keys.get(("GRAPHIC", "speedtreeheight"), 0)))
        tree = keys.get(("STATES", "evolution0"), "").lower().endswith(".spt")
        # A field shows as its crops, the members of its group: they are
        # checked below.
        tree = tree or keys.get(("IDENTITY", "classname"), "").lower() == "entfield"
        base = [camera.project(p) for p in footprint(m, width, depth, 0.0)]
        top = [camera.project(p) for p in footprint(m, width, depth, tall)]
        if None in base or None in top:
            continue
        # Far from every entity: beyond 40 pixels of its box seen from the camera.
        xs, ys = [p[0] for p in base + top], [p[1] for p in base + top]
        for y in range(max(0, int(min(ys)) - 40), min(h, int(max(ys)) + 41)):
            for x in range(max(0, int(min(xs)) - 40), min(w, int(max(xs)) + 41)):
                near[y][x] = True
        cx, cy = sum(p[0] for p in base) / 4, sum(p[1] for p in base) / 4
        if only is not None and not all(0 <= x < w and 0 <= y < h for x, y in base + top):
            sys.exit("%s at (%.0f, %.0f) is not wholly in view" % (name, cx, cy))
        if tree or not (0 <= cx < w and 0 <= cy < h):
            continue
        cells = [(x, y) for y in range(max(0, int(min(p[1] for p in base))), min(h, int(max(p[1] for p in base)) + 1))
                 for x in range(max(0, int(min(p[0] for p in base))), min(w, int(max(p[0] for p in base)) + 1))
                 if inside(base, x + 0.5, y + 0.5)]
        hit = sum(changed[y][x] for x, y in cells)
        print("%s at (%.0f, %.0f): %d of %d footprint pixels changed" % (name, cx, cy, hit, len(cells)))
        if not cells or hit < len(cells) * 0.25:
            sys.exit("%s does not show where its footprint lies" % name)
        shown += 1
    if shown == 0:
        sys.exit("no built entity in view")
    if only is not None:
        if shown < len(placed):
            sys.exit("%d of the %d entities of %s are out of view" % (len(placed) - shown, len(placed), argv[11]))
        return

    # The forests' trees: each one in view changes the picture around its
    # trunk and crown, seen from the camera.
    # A group of trees is a forest; a group of anything else is a field's
    # crops.
    groups = group_members(level)
    is_tree = [all(ini_keys(files[n.lower() + ".ini"], files).get(("STATES", "evolution0"), "").lower()
                   .endswith(".spt") for n, _ in g) for g in groups]
    trees = [member for g, t in zip(groups, is_tree) if t for member in g]
    fields_shown = check_fields([g for g, t in zip(groups, is_tree) if not t], camera, changed, near, w, h)
    if fields_shown == 0:
        sys.exit("no field in view")
    if not trees:
        sys.exit("the level's forests hold no tree")
    in_view, seen, trees_seen, darker = 0, 0, 0, 0
    for name, m in trees:
        keys = ini_keys(files[name.lower() + ".ini"], files)
        tall = float(keys.get(("GRAPHIC", "speedtreeheight"), 1000))
        foot = camera.project([m[12], m[13], m[14]])
        top = camera.project([m[12], m[13], m[14] + tall])
        if foot is None or top is None:
            continue
        half = max(2.0, abs(foot[1] - top[1]) * 0.25)
        x0, x1 = int(min(foot[0], top[0]) - half), int(max(foot[0], top[0]) + half) + 1
        y0, y1 = int(min(foot[1], top[1])), int(max(foot[1], top[1])) + 1
        for y in range(max(0, y0 - 40), min(h, y1 + 41)):
            for x in range(max(0, x0 - 40), min(w, x1 + 41)):
                near[y][x] = True
        if x0 < 0 or y0 < 0 or x1 > w or y1 > h:
            continue
        in_view += 1
        cells = [(x, y) for y in range(y0, y1) for x in range(x0, x1)]
        hit = [(x, y) for x, y in cells if changed[y][x]]
        if len(hit) >= len(cells) * TREE_SHARE:
            seen += 1
            # A tree (not a field's crop) is a dark silhouette: where it
            # changed the picture it is darker than the ground it hides.
            tree_light = sum(luminance(a[y][x]) for x, y in hit) / len(hit)
            ground_light = sum(luminance(b[y][x]) for x, y in hit) / len(hit)
            if keys.get(("STATES", "evolution0"), "").lower().endswith(".spt"):
                trees_seen += 1
                darker += tree_light < ground_light
    print("forest trees: %d of %d in view show; %d of %d trees darker than the ground" %
          (seen, in_view, darker, trees_seen))
    if darker < trees_seen * TREES_SHOWN:
        sys.exit("the forests' trees are not darker than the ground they stand on")
    if in_view < MIN_TREES_IN_VIEW:
        sys.exit("fewer than %d forest trees in view" % MIN_TREES_IN_VIEW)
    if seen < in_view * TREES_SHOWN:
        sys.exit("the forests' trees do not show where the level plants them")
    if "simModuleRoad.situation.auto" in zipfile.ZipFile(level).namelist():
        roads_view.mark_near(camera, *roads_view.road(level), near)
    far = [changed[y][x] for y in range(h) for x in range(w) if not near[y][x]]
    moved = sum(far)
    print("far from the entities: %d of %d pixels changed" % (moved, len(far)))
    if moved > len(far) * 0.002:
        sys.exit("the picture changed far from every entity")


if __name__ == "__main__":
    main(sys.argv)
