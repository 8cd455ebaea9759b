#!/bin/sh
# A mission script drives the city in the game face: the sample level, saved
# with its game clock at x5, in a copy of the staged tree whose months last
# one second and whose granary holds 1000, gets a script whose InitGame sets
# the treasury to 5000, gives 300 food and, 10 seconds of game time later,
# starts a wheat catastrophe of 80 % for 20 seconds with an adviser message.
# Run headless, the log shows the first month starting from 5000 gold, the
# city's food stock 300 above the same level's whose script gives no food,
# no catastrophe before 10 s, the wheat at its strength while it runs, its
# message once near its end and the catastrophe over afterwards. (The
# sample has no field of the prototype the wheat strikes, so its effect on
# the fields is the strength the fields' transmitters read.)
#   wendrel_city_script.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
tree=$(mktemp -d)
mkdir "$tree/bin" "$tree/level"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDRELGAME.EXE"
sed -i 's/^TimeMonth = .*/TimeMonth = 1/' "$tree/Data/Sim/city.ini"
sed -i 's/^Surface=.*/Surface=1000/' "$tree/Data/Design/Building/granary.ini"
"$mklevel" "$tree/level/made.zip" -data "$tree/Data" -speed 3
check "mklevel writes the level" '[ $? -eq 0 ]'

# The level with a script whose InitGame gives that much food.
scripted() {
  cp "$tree/level/made.zip" "$tree/level/$1.zip"
  python3 "$(dirname "$0")/level_script.py" "$tree/level/$1.zip" "$tree/Data" CityScript "" &&
    cat >"$tree/Data/General/Script/CityScript/CityScript.scp" <<SCP
void Wheat()
{
    StartCataWheat(80, 0, 20, "TXT_CATA_WHEAT");
}

void InitGame()
{
    SetTreasure(5000);
    AddFood($2);
    ExecInFewSec("Wheat", 10);
}
SCP
}

# Frames of 33 ms at x5: 10 s of game time in about 60 frames, the end of
# the catastrophe (30 s) in about 180.
scripted none 0
check "the level without food gets its script" '[ $? -eq 0 ]'
BB_FRAMES=40 BB_TIMEOUT=240 bb_run "$tree/bin" ./WENDRELGAME.EXE -ingame -situation '..\level\none.zip'
check "exit code 0 without food (got $rc)" '[ "$rc" -eq 0 ]'
without=$(printf '%s\n' "$out" | sed -n 's/^\[simCity\] food at month [0-9]* of [0-9]*: stock \([0-9]*\),.*/\1/p' | head -n 1)

scripted fed 300
check "the level with food gets its script" '[ $? -eq 0 ]'
BB_FRAMES=300 BB_TIMEOUT=400 bb_run "$tree/bin" ./WENDRELGAME.EXE -ingame -situation '..\level\fed.zip'
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
check "the script compiles" '! printf "%s\n" "$out" | grep -qi "CityScript.*error"'
# The wheat's strength: 80 % of the difficulty's medium wheat strength.
strength=$(sed -n '/^\[CataStrengthWheat\]/,/^\[/s/^MEDIUM *= *//p' "$tree/Data/Sim/Difficulty.ini" | tr -d '\r')
export without strength
printf '%s\n' "$out" >"$tree/out.txt"
check "the script sets the treasury, gives food and starts the wheat catastrophe" "python3 - '$tree/out.txt' <<'PY'
import os, re, sys
text = open(sys.argv[1], encoding='latin-1').read()
money = re.findall(r'^\[simCity\] month (\d+) of (\d+): treasury (-?[\d.]+),', text, re.M)
food = [int(v) for v in re.findall(r'^\[simCity\] food at month \d+ of \d+: stock (\d+),', text, re.M)]
catas = re.findall(r'^\[simCity\] catastrophes at month \d+ of \d+:(.*)$', text, re.M)
messages = re.findall(r'^\[simCity\] catastrophe CataWheat: adviser message TXT_CATA_WHEAT at (\d+) ms$', text, re.M)
print('first months:', money[:3], 'food:', food[:3], 'without food:', os.environ['without'])
if not money or abs(float(money[0][2]) - 5000) > 0.01:
    sys.exit('the first month does not start from 5000 gold')
if not food or not os.environ['without'] or food[0] - int(os.environ['without']) != 300:
    sys.exit('the food stock is not 300 above the level without food')
wheat = [re.search(r'CataWheat (\S+)', c) for c in catas]
strengths = [float(m[1]) if m else None for m in wheat]
print('wheat by month:', strengths)
first = next((i for i, s in enumerate(strengths) if s is not None), None)
if first is None or first < 1:
    sys.exit('the wheat catastrophe does not start after 10 s of game time')
peak = 0.8 * float(os.environ['strength'])
running = [s for s in strengths if s is not None]
if not any(abs(s - peak) < 1e-4 for s in running) or any(s > peak + 1e-4 for s in running):
    sys.exit('the wheat does not run at %.4f: %r' % (peak, running))
if strengths[-1] is not None:
    sys.exit('the wheat catastrophe is not over')
# Shown once, at 99 % of its 20 s from 10 s on (the next day step after).
if len(messages) != 1 or not 29800 < int(messages[0]) < 32000:
    sys.exit('the adviser message shows at %r' % messages)
PY"
rm -rf "$tree"
bb_finish
