#!/bin/sh
# The city lives in the game face: the sample level as the staged tree makes
# it (its houses, granary and keep, whole), in a copy of the staged tree
# whose months last one second, runs headless with its game clock at x5 for
# some game months. People settle in the sample houses month after month
# and pay their taxes, the granary costs its upkeep, and the treasury ends
# away from the city's starting money by exactly the taxes less the upkeep.
# Newcomers come as often as the months are shortened (the homeless growth
# delay below one update day), so the houses fill past the first level's
# room and one of them, saved at level 0, rises a level.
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
rm -rf "$tree"
bb_finish
