#!/bin/sh
# The season follows the saved game clock: the same level saved at two
# times of the year opens in summer and in winter, and the terrain shows
# the change of the two weathers' light. Light of the level's weather files
# (diffuse colour times multiplier): the winter's is weaker in every channel
# and bluer and greener against red, so the winter picture is darker and its
# blue and green rise against red, but never beyond the change of the light
# itself (the terrain's own ambient term and saturation soften it).
#   wendrel_seasons.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
work=$(mktemp -d "$stage/seasons.XXXXXX")
name=$(basename "$work")
# A year of 720 s in two seasons: summer from 630 s, winter from 270 s,
# each fully in 10 s after it begins. The editor's clock stands still.
for season in summer:100 winter:450; do
  "$mklevel" "$work/${season%:*}.zip" -data "$stage/Data" -clock "${season#*:}"
  check "mklevel writes the ${season%:*} level" '[ $? -eq 0 ]'
  WENDREL_SCREENSHOT="$work/${season%:*}.png" BB_FRAMES=30 BB_TIMEOUT=120 \
    bb_run "$bin" ./WENDREL.EXE -situation "..\\$name\\${season%:*}.zip"
  check "${season%:*}: exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
done

check "the winter light darkens the terrain and turns it blue" 'python3 - "$work" "$stage/Data/Weather" "$(dirname "$0")" <<PY
import sys
sys.path.insert(0, sys.argv[3])
import png
def light(name):
    keys = {}
    for line in open(sys.argv[2] + "/" + name, encoding="latin-1"):
        if "=" in line:
            k, v = line.split("=", 1)
            keys[k.strip()] = v.split()
    m = float(keys["Multiplier"][0])
    return [int(c) * m for c in keys["DiffuseColor"]]
summer, winter = light("Summer.ini"), light("Winter.ini")
change = [w / s for w, s in zip(winter, summer)]
predicted_b, predicted_g = change[2] / change[0], change[1] / change[0]
if not (max(change) < 1 and predicted_b > 1.05 and predicted_g > 1.02):
    sys.exit("the weathers no longer predict a darker, bluer winter: %s" % change)
a, b = png.read(sys.argv[1] + "/summer.png"), png.read(sys.argv[1] + "/winter.png")
w, h = a[:2]
# The lower half of the view is the valley floor near the camera.
pairs = [(p, q) for ra, rb in list(zip(a[2], b[2]))[h // 2:] for p, q in zip(ra[::3], rb[::3])
         if min(p[:3]) >= 8 and min(q[:3]) >= 8]
def median(values):
    values = sorted(values)
    return values[len(values) // 2]
red = median(q[0] / p[0] for p, q in pairs)
blue = median((q[2] / q[0]) / (p[2] / p[0]) for p, q in pairs)
green = median((q[1] / q[0]) / (p[1] / p[0]) for p, q in pairs)
print("winter against summer: red x%.3f, blue/red x%.3f (light x%.3f), green/red x%.3f (light x%.3f)"
      % (red, blue, predicted_b, green, predicted_g))
if len(pairs) < w * h // 20:
    sys.exit("too little terrain in both pictures")
if red > 0.8:
    sys.exit("the winter terrain is not darker")
if not 1.02 <= blue <= predicted_b + 0.02:
    sys.exit("blue against red moved by x%.3f" % blue)
if not 1.005 <= green <= predicted_g + 0.02:
    sys.exit("green against red moved by x%.3f" % green)
PY'
rm -rf "$work"
bb_finish
