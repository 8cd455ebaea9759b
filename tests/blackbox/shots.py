#!/usr/bin/env python3
"""The tower's archers of the sample level shoot at the enemy troop outside
the wall: the landings the program reports, against the level's own puppet
entry.

  shots.py LEVEL.zip OUTPUT.txt shooting|quiet
    shooting  at least one arrow landed, and every landing lies beside one
              of the troop's units (the level's puppets led by a troop)
    quiet     nothing landed
"""
import re
import struct
import sys
import zipfile

# A puppet record of version 3: version, owner, owner type, own key, owner
# again, troop package, then the position. The townsmen name no owner.
RECORD_BYTES = 94
OWNER_AT = 4
OWNER_TYPE_AT = 8
POSITION_AT = 24
LED_BY_CHIEF = 2
# An arrow lands where its unit stood when it was shot (the units stand
# 480 apart).
NEAR = 200.0
LANDING = re.compile(r"^\[proProjectile\] (\w+) landed at (-?\d+) (-?\d+) (-?\d+)$")


def troop_units(level):
    data = zipfile.ZipFile(level).read("proPuppetManager.situation")
    count = struct.unpack_from("<I", data, 0)[0]
    units = []
    for i in range(count):
        at = 4 + i * RECORD_BYTES
        if struct.unpack_from("<I", data, at)[0] != 3:
            sys.exit("puppet %d is not a version 3 record" % i)
        owner, kind = struct.unpack_from("<Ii", data, at + OWNER_AT)
        if owner and kind == LED_BY_CHIEF:
            units.append(struct.unpack_from("<3f", data, at + POSITION_AT))
    return units


def main(argv):
    level, output, mode = argv[1], argv[2], argv[3]
    with open(output, encoding="utf-8", errors="replace") as f:
        landings = [m.groups() for m in map(LANDING.match, f.read().splitlines()) if m]
    print("%d landings" % len(landings))
    if mode == "quiet":
        if landings:
            sys.exit("something landed on a paused level")
        return
    units = troop_units(level)
    if not units:
        sys.exit("the level has no troop")
    if not landings:
        sys.exit("no arrow landed")
    for kind, x, y, _ in landings:
        if kind != "arrow":
            sys.exit("a %s landed: the tower shoots arrows" % kind)
        near = min(((float(x) - u[0]) ** 2 + (float(y) - u[1]) ** 2) ** 0.5 for u in units)
        if near > NEAR:
            sys.exit("an arrow landed %.0f units from the nearest unit of the troop" % near)


if __name__ == "__main__":
    main(sys.argv)
