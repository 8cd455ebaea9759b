#!/bin/sh
# A level script commands a brigand army: the sample level, its game clock
# at x5, gets a script whose InitGame creates the brigand army of the
# territory "Brigands du lac", gives it two troops of attack, names its
# "on launch attack", "on lose attack" and "on win attack" functions (each
# writes a line) and shows its chronometer; 10 s of game time later it
# hides the chronometer and orders the attack on the territory's first
# objective, the flag in the village. Run headless on the fixed step, the
# log shows the launch called with the army's name, both troops formed
# far from the village and marching until they reach its houses (their
# reported places, against the buildings' places read from the level), the
# battle's music requested, and the attack's end: the "on win" or "on
# lose" function called with the army's name. No chronometer runs out.
#   wendrel_army_script.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
tree=$(mktemp -d "$stage/army.XXXXXX")
mkdir "$tree/bin" "$tree/level"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDRELGAME.EXE"
"$mklevel" "$tree/level/army.zip" -data "$tree/Data" -speed 3
check "mklevel writes the level" '[ $? -eq 0 ]'
python3 "$(dirname "$0")/level_script.py" "$tree/level/army.zip" "$tree/Data" ArmyScript ""
check "the level gets its script" '[ $? -eq 0 ]'
cat >"$tree/Data/General/Script/ArmyScript/ArmyScript.scp" <<'SCP'
void OnLaunch(krString army)
{
    PrintStr("army script: launch of ");
    PrintStr(army);
    ALaLigne();
}

void OnLose(krString army)
{
    PrintStr("army script: lost by ");
    PrintStr(army);
    ALaLigne();
}

void OnWin(krString army)
{
    PrintStr("army script: won by ");
    PrintStr(army);
    ALaLigne();
}

void Attack()
{
    Army_HideChrono("Brigands du lac");
    Army_StartAttackOnObjectif("Brigands du lac", 0);
}

void InitGame()
{
    Brigand_Create("Brigands du lac");
    Army_Activate("Brigands du lac");
    Army_SetAttackTroops("Brigands du lac", 2, 6);
    Army_SetOnLaunchAttackFunction("Brigands du lac", "OnLaunch");
    Army_SetOnLooseAttackFunction("Brigands du lac", "OnLose");
    Army_SetOnWinAttackFunction("Brigands du lac", "OnWin");
    Army_ShowChrono("Brigands du lac", 12);
    ExecInFewSec("Attack", 10);
}
SCP
# Frames of 33 ms at x5: the attack at 10 s of game time in about 60
# frames; the troops reach the village in about 100 s more, and win.
BB_FRAMES=${ARMY_FRAMES:-800} BB_TIMEOUT=400 bb_run "$tree/bin" ./WENDRELGAME.EXE -ingame -situation '..\level\army.zip'
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
printf '%s\n' "$out" >"$tree/out.txt"
check "the army launches, marches on the village and ends its attack" "python3 - '$tree/out.txt' '$tree/level/army.zip' '$(dirname "$0")' <<'PY'
import math, re, sys
sys.path.insert(0, sys.argv[3])
from level_view import entities
text = open(sys.argv[1], encoding='latin-1').read()
army = 'Brigands du lac'
if 'army script: launch of %s' % army not in text.splitlines():
    sys.exit('no launch called with the army name')
ends = re.findall(r'^army script: (won|lost) by (.*)$', text, re.M)
print('ends:', ends)
if ends != [('won', army)] and ends != [('lost', army)]:
    sys.exit('the attack does not end once with the army name')
if 'Chrono (state' in text:
    sys.exit('a chronometer ran out in a state that has no step for it')
reports = [(int(ms), float(x), float(y)) for ms, x, y in re.findall(
    r'^\[proGeneralArmy\] Brigands du lac at (\d+) ms: troop at \((-?\d+), (-?\d+)\), \d+ soldiers$', text, re.M)]
houses = [(m[12], m[13]) for name, m in entities(sys.argv[2]) if name.startswith('house')]
if len(houses) < 3 or not reports:
    sys.exit('no houses in the level (%d) or no troop reported' % len(houses))
def near(x, y):
    return min(math.hypot(x - hx, y - hy) for hx, hy in houses)
first_ms = reports[0][0]
first = [near(x, y) for ms, x, y in reports if ms == first_ms]
closest = min(near(x, y) for ms, x, y in reports)
print('troops at first %s from the houses, at their closest %.0f' % (['%.0f' % d for d in first], closest))
if len(first) != 2:
    sys.exit('%d troops formed, not 2' % len(first))
if min(first) < 5000 or closest > 2000:
    sys.exit('the troops do not march from afar up to the houses')
PY"
check "the battle's music is requested" 'grep -aq "music 1003 requested" "$tree/bin/ErrorLog.txt"'
bb_finish
