#!/bin/sh
# A mission level opens, in the game face, behind the start-game box: the
# level's script project runs "InitGame", which shows the objective in the
# box. The box's place is read from the staged widget definitions; in the
# picture of the mission nearly all of it differs from the same level
# without the mission, and it is darker there (the box's dark back). The
# construction menu's buttons stand at the left of the screen in play, one
# for each top-level entry of the staged "tree_root.ini", and the open box
# folds the menu away: there the two pictures differ too.
#   wendrel_start_box.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/startbox.XXXXXX")
bb_level mission -mission -noroads
bb_level plain -noroads
bb_shot WENDRELGAME mission
bb_shot WENDRELGAME plain

check "the start-game box opens over the mission" \
  'python3 - "$(dirname "$0")" "$stage/Data/Overlay/overlay.ini" "$work/WENDRELGAME-mission.png" \
     "$work/WENDRELGAME-plain.png" <<"PY"
import re, sys
sys.path.insert(0, sys.argv[1])
import png
text = open(sys.argv[2]).read()
m = re.search(r"\[BOX_START_GAME\]\s*\n(?:[^\[]*?\n)?SIZE = (\d+) (\d+) (\d+) (\d+)", text)
if not m:
    sys.exit("no BOX_START_GAME in the definitions")
x0, y0, bw, bh = (int(v) for v in m.groups())
w, h, shot = png.read(sys.argv[3])
w2, h2, plain = png.read(sys.argv[4])
shot, plain = list(shot), list(plain)
inside = changed = 0
darker = 0
for y in range(y0 + 4, y0 + bh - 4):
    for x in range(x0 + 4, x0 + bw - 4):
        a, b = shot[y][x], plain[y][x]
        inside += 1
        if max(abs(a[c] - b[c]) for c in range(3)) > 24:
            changed += 1
        darker += sum(b) - sum(a)
if changed < 0.6 * inside or darker <= 0:
    sys.exit("box area: %d of %d pixels changed, darker by %d" % (changed, inside, darker))
PY'
check "the construction menu stands in play and folds behind the box" \
  'python3 - "$(dirname "$0")" "$stage/Data/Interface/tree_root.ini" "$work/WENDRELGAME-mission.png" \
     "$work/WENDRELGAME-plain.png" <<"PY"
import re, sys
sys.path.insert(0, sys.argv[1])
import png
entries = len(re.findall(r"^root\d+=\S", open(sys.argv[2]).read(), re.M))
if entries < 1:
    sys.exit("no top-level entry in the menu file")
w, h, shot = png.read(sys.argv[3])
w2, h2, plain = png.read(sys.argv[4])
shot, plain = list(shot), list(plain)
# The main column at (10, 85), its square buttons 42 wide, 45 apart.
for k in range(entries):
    inside = changed = 0
    for y in range(85 + 45 * k + 2, 85 + 45 * k + 40):
        for x in range(12, 50):
            inside += 1
            if max(abs(shot[y][x][c] - plain[y][x][c]) for c in range(3)) > 24:
                changed += 1
    if changed < 0.3 * inside:
        sys.exit("menu button %d: %d of %d pixels changed" % (k, changed, inside))
PY'
rm -rf "$work"
bb_finish
