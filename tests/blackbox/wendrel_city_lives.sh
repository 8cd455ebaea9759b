#!/bin/sh
# The city lives in the game face: the sample level as the staged tree makes
# it (its houses, granary and keep, whole), in a copy of the staged tree
# whose months last one second, runs headless with its game clock at x5 for
# some game months. People settle in the sample houses month after month
# and pay their taxes, the granary costs its upkeep, and the treasury ends
# away from the city's starting money by exactly the taxes less the upkeep.
# Newcomers come as often as the months are shortened (the homeless growth
# delay below one update day), so the houses fill past the first level's
# room and one of them, saved at level 0, rises a level. The level's script
# saves the game every few frames as the Tools menu's "Save Situation"
# does: the level saved last holds more residents in its houses than the
# level as made, and a treasury that the months' taxes and upkeep moved
# from the starting money.
#   wendrel_city_lives.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
tree=$(mktemp -d)
mkdir "$tree/bin" "$tree/level"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDRELGAME.EXE"
sed -i 's/^TimeMonth = .*/TimeMonth = 1/' "$tree/Data/Sim/city.ini"
sed -i 's/^DelayOfHomeLessGrowth = .*/DelayOfHomeLessGrowth = 50/' "$tree/Data/Sim/city.ini"
start=$(sed -n 's/^StartMoney = //p' "$tree/Data/Sim/city.ini")
"$mklevel" "$tree/level/city.zip" -data "$tree/Data" -speed 3
check "mklevel writes the level" '[ $? -eq 0 ]'
python3 "$(dirname "$0")/level_script.py" "$tree/level/city.zip" "$tree/Data" CitySaved "Save_Situation" 20
check "the level gets its saving script" '[ $? -eq 0 ]'
cp "$tree/level/city.zip" "$tree/made.zip"

BB_FRAMES=150 BB_TIMEOUT=240 bb_run "$tree/bin" ./WENDRELGAME.EXE -ingame -situation '..\level\city.zip'
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "the entities load" '! printf "%s\n" "$out" | grep -q "entController.situation:"'
export start
check_months "people settle, pay taxes and the granary costs upkeep" '
start = float(os.environ["start"])
residents = [p[2] for p in people]
print("residents:", residents, "treasury:", [m[5] for m in money])
if residents[-1] <= residents[0] or any(b < a for a, b in zip(residents, residents[1:])):
    sys.exit("the houses do not fill: %r" % residents)
if not any(m[4] > 0 for m in money) or not any(m[3] > 0 for m in money):
    sys.exit("no month with both taxes and upkeep")
taxes = sum(m[3] for m in money)
upkeep = sum(m[4] for m in money)
if abs(money[0][2] - start) > 0.01:
    sys.exit("the first month starts from %s" % money[0][2])
if abs(money[-1][5] - (start + taxes - upkeep)) > 0.01 or abs(money[-1][5] - start) < 1:
    sys.exit("the treasury %s is not %s + %d - %.2f" % (money[-1][5], start, taxes, upkeep))
'
house_rises() {
  printf '%s\n' "$out" | python3 -c '
import re, sys
rows = [[int(v) for v in m.split()] for m in re.findall(r"house levels at month \d+ of \d+: ([\d ]*)", sys.stdin.read())]
print("house levels:", rows)
sys.exit(0 if rows and any(level > 0 for level in rows[-1]) else 1)
'
}
check "a sample house rises a level" house_rises
# The saved level: the residents of its house records (each ends its links
# with its reachable granaries' count and keys, then the residents and the
# fifteen received values) and the city's treasury (the city entry's last
# figures but one).
saved_city() {
  python3 - "$1" <<'PY'
import struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
d = z.read("entController.situation")
houses = residents = 0
for i in range(4, len(d) - 8, 1):
    r, values = struct.unpack_from("<2I", d, i)
    if values != 15 or r > 1000:
        continue
    for n in range(0, 9):
        at = i - 4 - 4 * n
        if at >= 0 and struct.unpack_from("<I", d, at)[0] == n:
            houses, residents = houses + 1, residents + r
            break
city = [n for n in z.namelist() if n.startswith("gmoInGameScreenModule.situation")]
gold = struct.unpack_from("<f", z.read(city[0]), len(z.read(city[0])) - 8)[0] if city else "none"
print(houses, residents, gold)
PY
}
set -- $(saved_city "$tree/made.zip")
made_houses=$1 made=$2
set -- $(saved_city "$tree/level/city.zip")
saved_houses=$1 saved_residents=$2 saved_gold=$3
export saved_gold
check "the game saved the level" '[ "$saved_gold" != none ]'
check "the saved level holds the houses as made ($made_houses, $saved_houses)" \
  '[ "$made_houses" -gt 0 ] && [ "$saved_houses" = "$made_houses" ]'
check "the saved houses hold more residents ($made as made, $saved_residents saved)" '[ "$saved_residents" -gt "$made" ]'
check_months "the saved treasury is the start moved by some months' taxes and upkeep ($saved_gold)" '
start, gold = float(os.environ["start"]), float(os.environ["saved_gold"])
after = [m[5] for m in money]
if abs(gold - start) < 1 or not any(abs(gold - a) < 0.01 for a in after):
    sys.exit("%s is not one of the treasuries %r" % (gold, after))
'
rm -rf "$tree"
bb_finish
