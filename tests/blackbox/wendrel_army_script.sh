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
check "the army launches, marches on the village and ends its attack" \
  'python3 "$(dirname "$0")/army_march.py" "$tree/out.txt" "$tree/level/army.zip" "Brigands du lac" "army script" 2'
check "the battle's music is requested" 'grep -aq "music 1003 requested" "$tree/bin/ErrorLog.txt"'
bb_finish
