// The script function library: the natives through which a level's scripts
// read and drive the game. It is a library of its own, above every
// controller it drives, so each native calls its owner's rule directly: a
// native validates its arguments and calls the one function that owns the
// rule; it keeps no rule of its own. Every native is bound by the typed
// binder (script/kscNativeBinder.h) and declared "s32" when it gives
// nothing, its result variable then left as it was.
//
// The general natives live here; the army, village and invasion natives in
// genFunctionScriptArmy.h, the brigands' and the fiefs' creation in
// genFunctionScriptGeneral.h and genFunctionScriptGeneralFief.h.
#pragma once

#include <optional>
#include <string>

#include "Core/krStringBasic.h"

class kscFunctionCtrl;

// Declares and binds every native of the library, in their fixed order.
// The script module runs it at its ignition (GeneralController/
// genScriptNatives.h); running it again rebinds the same entries.
void RegisterScriptFunctions(kscFunctionCtrl& functions);

// The implementations, one per native, named as the natives.
namespace genFunctionsScript {

// The game clock's time in milliseconds, its low 32 bits.
i32 GetGameTime();
// b + (a - b) x t, t unclamped.
f32 GetValueInterpolation(f32 a, f32 b, f32 t);

// Engine instruction lines: only those a level script may run.
void ExecInstruction(const krString& line);
// Whether the line's instruction is one a level or scenario script may run.
bool IsLevelInstruction(const char* line);
// The file below the user folder that a script's path names; none, with a
// log line, for an empty or overlong path, an absolute one, a drive letter
// or a ".." step.
std::optional<std::string> UserFilePath(const char* scriptPath);

// Timed calls of script functions (the script module's list). Seconds and
// frames below 1 count as 1 and are written back.
void ExecInFewSec(const krString& function, i32& seconds);
void ExecAtTime(const krString& function, i32 time);
void ExecEverySec(const krString& function, i32& seconds);
void ExecEverySecAfterDelay(const krString& function, i32& period, i32& delay);
void ExecEveryFrames(const krString& function, i32& frames);
void ExecInFewSecNoBattle(const krString& function, i32& seconds);
void ExecEverySecNoBattle(const krString& function, i32& seconds);
void StopAllFunctions();
void StopFunction(const krString& function);

// The start-game box.
void ShowStartGame(const krString& objectiveKey);
void DeactivateTerritoryMapOnStart();

// The natives whose game side is still to come (genFunctionsScriptLeastForm.h).
void SetCurCameraDirection(f32 eyeX, f32 eyeY, f32 eyeZ, f32 targetX, f32 targetY, f32 targetZ);
void GetCurCameraDirection(f32& eyeX, f32& eyeY, f32& eyeZ, f32& targetX, f32& targetY, f32& targetZ);
void MsgPlayer(const krString& text);
void PlaySound(const krString& sound);
krString GetCurInstance();
f32 GetCurInstancePosx();
f32 GetCurInstancePosy();
f32 GetCurInstancePosz();
f32 GetInstancePosx(const krString& instance);
f32 GetInstancePosy(const krString& instance);
f32 GetInstancePosz(const krString& instance);
void SetInstancePosition(const krString& instance, f32 x, f32 y, f32 z);
void SetInstancePlanPosition(const krString& instance, f32 x, f32 y);
void TxtClearToFile();
void TxtAddFpsToFile();
void TxtAddToFile(const krString& line);
void TxtPrintFile(const krString& path);
i32 IsInBigBattle();
void SetTreasure(i32 gold);
void SetFood(i32 food);
i32 GetTreasure();
i32 GetFood();
void MessageUser(const krString& textKey);
void MessageUserPause(const krString& textKey);
void FreePlayerMessage(const krString& textKey, const krString& picture);
void FreePlayerValidMessage(const krString& textKey, const krString& picture, const krString& function);
void CloseFreePlayerMessage();
void ClearObjectives();
void ShowWidget(const krString& widget);
void HideWidget(const krString& widget);
void SetPosWidgetNorm(const krString& widget, f32 fx, f32 fy);
void SetPosWidgetTarget(const krString& widget, const krString& target, i32 mode);
void SetObjective(i32 n, const krString& key);
void SetObjectiveInit(i32 n);
void SetObjectiveSucceed(i32 n);
void SetObjectiveFailed(i32 n);
i32 GetPopulation();
i32 IsMainTowerDestroyed();
i32 GetNbHouses();
i32 GetNbHousesDestroyed();
i32 GetNbHousesByLevel(i32 minimumLevel);
i32 GetNbHousesByLevelOnTerritory(i32 minimumLevel, const krString& territory);
i32 GetNbPlayerSoldiers();
i32 GetNbPlayerSoldiersInCamp();
i32 GetNbPlayerSoldiersOnWalls();
i32 GetNbPlayerSoldiersInMainDungeon();
i32 GetNbPlayerSoldiersInDungeons();
void SetEnableEnemy(const krString& group, i32 enable);
i32 GetNbGranaries();
i32 GetNbKeeptower();
i32 GetNbFields();
i32 GetNumAttack(const krString& group);
i32 IsObjectiveSucceed(i32 n);
void SetChrono(i32 value);
void UpdateChrono();
void StopChrono();
void SetGameSpeed(i32 speed);
void SetEnemyParams(const krString& group, const krString& kind, const krString& target, f32 first, f32 second,
                    i32 soldiers);
void PlayerVictory(const krString& key);
void PlayerDefeat(const krString& key);
void ShowTutorialBox();
void EndCurSituationLoadSavedGame(const krString& situation);
void TakeEscape(const krString& group);
f32 GetPercentEnemiesLife(const krString& group);
f32 GetGlobalPercentEnemiesLife();
i32 GetNbProto(const krString& prototype);
i32 GetHpFirstProto(const krString& prototype);
i32 IsMaxHpFirstProto(const krString& prototype);
i32 GetNbProtoOnTerritory(const krString& prototype, const krString& cell);
void ActiveDefense();
void UnActiveDefense();
void CleanDeads();
void ActivateMusic(i32 on);
void SetVolumeRatioMusic(i32 ratio);
void SelectMusicTitle(const krString& title);
void ForcePlayerConstruction(const krString& prototype);
void CallFuncOnClicWidget(const krString& function, const krString& widget);
void CallFuncIfPlayerZoom(const krString& function);
void CallFuncIfPlayerRotate(const krString& function);
void CallFuncIfPlayerMove(const krString& function);
void BlocAllInterfaceExceptWidget(const krString& widget);
void StopBlocAllInterface();
void CreateGeneral(const krString& name);
void AddAllEnemiesToGeneral(const krString& general);
void DefineObjectif(const krString& general, const krString& kind, const krString& target);
void EngageEscape(const krString& general);
void LaunchAttack(const krString& general);
void AddTroopsToGeneral(const krString& general, const krString& group);
f32 GetGeneralPercentInLife(const krString& general);
void UpgradeAllWalls(const krString& prototype);
void KillAllTrees();
bool TroopsIsDead(const krString& group);
i32 GetStateTroops(const krString& group);
void LightMessage(const krString& textKey, const krString& picture, i32 firstTiming, i32 secondTiming);
void LightMessageGoto(const krString& textKey, const krString& picture, f32 x, f32 y, f32 z, i32 firstTiming,
                      i32 secondTiming);
void LightMessageGotoBrigand(const krString& textKey, const krString& picture, const krString& group, i32 firstTiming,
                             i32 secondTiming);
void BlockPosingCell(const krString& cell);
void UnblockPosingCell(const krString& cell);
void ShowPlayerYesNo(const krString& textKey);
void ShowPlayerYesNoSpec(const krString& textKey, const krString& yesKey, const krString& noKey);
i32 IsPlayerHasAnsweredYesNo();
i32 GetPlayerYesNoAnswer();
void ShowWaitMessageUserPause(const krString& textKey);
i32 IsPlayerHasAnsweredWaitMessageUserPause();
void AddGold(i32 amount);
void AddFood(i32 amount);
i32 GetPopulationAndSoldiers();
void ReplaceTxtInNextMsg(const krString& placeholderKey, const krString& value);
void ReplaceTxtInNextMsg(const krString& placeholderKey, i32 value);
void ReplaceTxtInNextMsg(const krString& placeholderKey, f32 value);
void ShowEnemyCamp();
void AddForbiddenProto(const krString& prototype);
void UndoForbiddenProto(const krString& prototype);
void BlockEnemyRazziaAndExtension();
void StopBlockEnemyRazziaAndExtension();
void SetWaterSecurityFeelingLevel(i32 level);
void SetCataGlobalFactor(f32 factor);
void StartCataWheat(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataOrchard(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataVineyard(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataKitchen(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataCow(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataPorc(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataHen(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataSheep(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataHunt(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataFish(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataWater(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataHealth(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataReligiousWar(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataFeastNeighbour(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void StartCataNoSecurity(i32 percent, i32 delay, i32 duration, const krString& messageKey);
void CataAddFunc(const krString& function, i32 weight);
void CataBeginList();
void CataEndList();
void CataCallNext();
void SetRazziaDelay(i32 seconds);
void SetRazziaAleaDelay(i32 seconds);
void SetWaitPeriodBeforeFirstRazzia(i32 seconds);
void SetPercentSoldiersMax(i32 percent);
void SetVariationDate(i32 start, i32 end);
void SetVariationDifficulty(i32 level);
void SetVariationSecurity(i32 startValue, i32 endValue);
void SetVariationSerenity(i32 startValue, i32 endValue);
void SetVariationLeisure(i32 startValue, i32 endValue);
void SetVariationHealth(i32 startValue, i32 endValue);
void SetCityLevelPercentil(i32 percent);
void SetUpsetMaxCityLevel(i32 level);
void SetUpsetWaitPeriodByLevel(i32 seconds, i32 cityLevel);
void SetUpsetDelayByLevel(i32 seconds, i32 cityLevel);
void SetUpsetTaxImpact(f32 factor, i32 upsetState);
void SetDistancePuppet(i32 distance);
f32 Diff_GetTreasureAtStartFactor();
f32 Diff_GetFoodAtStartFactor();
i32 Diff_FatherHelpIsPossible();
f32 Diff_GetTreasureFromFatherFactor();
f32 Diff_GetCataGlobalfrequencyFactor();
void AttachChain(const krString& firstBuilding, const krString& secondBuilding, const krString& chain);
void DetachChain(const krString& chain);
void ActivateRenderView();
void DeactivateRenderView();
void SetMonthYear(i32 month, i32 year);
void SetCutsceneMode(i32 on);
void SetCutsceneBlackBorders(i32 on);
void SetCutsceneBlackFade(i32 on);
void SetCutsceneScreenText(const krString& textKey, f32 seconds);
void SetMissionID(i32 missionId, i32 subMissionId);
void iwantunlock();
void SetKeyHistory(const krString& key);
void SetKeyTitle(const krString& key);
void LockPrototypeDestruction(const krString& prototype, i32 lock);
void SetTutorialEnd(i32 flag);

}  // namespace genFunctionsScript
