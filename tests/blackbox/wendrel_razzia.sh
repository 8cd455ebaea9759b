#!/bin/sh
# A raid on the sample level: the brigands of "Brigands du lac" are raised
# by the level's script and left alone; the global INI asks for a first
# raid a few seconds into the game. Run headless on the fixed step at x5,
# the log shows the raid launched (the army's "on launch razzia" function
# called with its name), the raiders' troops marching from their land up to
# the village's houses, the battle's music, and the raid's end (its "on
# win" or "on lose" function called once).
#   wendrel_razzia.sh <stage folder> <mklevel>
. "$(dirname "$0")/common.sh"
bb_init "$1"
mklevel=$2
tree=$(mktemp -d "$stage/razzia.XXXXXX")
mkdir "$tree/bin" "$tree/level"
cp -R "$stage/Data" "$tree/Data"
ln -s "$bin/WENDREL.EXE" "$tree/bin/WENDRELGAME.EXE"
"$mklevel" "$tree/level/razzia.zip" -data "$tree/Data" -speed 3
check "mklevel writes the level" '[ $? -eq 0 ]'
python3 "$(dirname "$0")/level_script.py" "$tree/level/razzia.zip" "$tree/Data" RazziaScript ""
check "the level gets its script" '[ $? -eq 0 ]'
cat >"$tree/Data/General/Script/RazziaScript/RazziaScript.scp" <<'SCP'
void OnLaunch(krString army)
{
    PrintStr("razzia script: launch of ");
    PrintStr(army);
    ALaLigne();
}

void OnWin(krString army)
{
    PrintStr("razzia script: won by ");
    PrintStr(army);
    ALaLigne();
}

void OnLose(krString army)
{
    PrintStr("razzia script: lost by ");
    PrintStr(army);
    ALaLigne();
}

void InitGame()
{
    Brigand_Create("Brigands du lac");
    Army_Activate("Brigands du lac");
    Army_SetOnLaunchRazziaFunction("Brigands du lac", "OnLaunch");
    Army_SetOnWinRazziaFunction("Brigands du lac", "OnWin");
    Army_SetOnLooseRazziaFunction("Brigands du lac", "OnLose");
}
SCP
cat >>"$tree/Data/DefaultGlobal.INI" <<'INI'

[PARAM_RAZZIA]
UseRazzia = 1
WaitPeriodAtStartGameBeforeFirstRazzia = 5
DelayBetweenRazzia = 1000
AleaDelayBetweenRazzia = 0
MinBuildingInRazzia = 1
INI
BB_FRAMES=${RAZZIA_FRAMES:-800} BB_TIMEOUT=400 bb_run "$tree/bin" ./WENDRELGAME.EXE -ingame -situation '..\level\razzia.zip'
check "exit code 0 (got $rc)" '[ "$rc" -eq 0 ]'
printf '%s\n' "$out" >"$tree/out.txt"
check "the raid is launched, marches on the village and ends" \
  'python3 "$(dirname "$0")/army_march.py" "$tree/out.txt" "$tree/level/razzia.zip" "Brigands du lac" "razzia script"'
check "the battle's music is requested" 'grep -aq "music 1003 requested" "$tree/bin/ErrorLog.txt"'
bb_finish
