/*
 * Gives scripts their hold on timed calls, enemy groups, generals and city settings, and enters
 * the whole native library in the script function table. RegisterScriptFunctions pairs each script
 * name with a C++ function through Declare. When a script calls one of the natives defined here,
 * it goes to a controller or looks up a group or general by name, then passes the work on; no
 * state is kept in between. Where a controller, group or general is missing, the call does nothing
 * or gives a fallback value. Groups and generals meet through the group's chief, which is what a
 * general takes as a troop.
 */
#include "GeneralController/genFunctionsScript.h"

#include <memory>
#include <vector>

#include "EntityController/entClassIds.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entManager.h"
#include "GameModeController/gmoStartGamePanel.h"
#include "GameModeController/gmoStartScenarioScreenModule.h"
#include "GeneralController/genFunctionScriptArmy.h"
#include "GeneralController/genFunctionScriptGeneral.h"
#include "GeneralController/genFunctionScriptGeneralFief.h"
#include "GeneralController/genFunctionsScriptLeastForm.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proDefineTask.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGlobalChiefA.h"
#include "PrototypeController/proObjective.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "script/kscNativeBinder.h"

namespace {

// Last argument of AddTimedCallOnce and AddTimedCallEvery: the plain natives pass this value, so
// their calls also run while a battle is on.
constexpr u8 kRunsInBattle = 1;
// Passed by the two NoBattle natives in place of kRunsInBattle; it is the sole difference between
// them and their plain versions.
constexpr u8 kWaitsOutBattles = 0;

// The instance is asked for on each call instead of being kept, and it can be null, so every
// native that uses it tests the result first.
genModuleScript* Module() { return genModuleScript::GetInstance(); }

// The first general of the name, of any kind; null when none.
proGeneral* FindGeneral(const krString& name) {
  // A missing manager and an unknown name both end as null, so callers need a single test. If two
  // generals bear one name, the first is the one found; scripts that want to address both must
  // give them different names.
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  return generals ? generals->FindGeneralByName(name.GetText()) : nullptr;
}

// A native of the library: one that gives nothing is declared "s32".
template <auto Impl>
void Declare(kscFunctionCtrl& functions, const char* name) {
  // The function is a template argument, so its parameter and result types are known at compile
  // time and the binding is made for that very signature. The name is a separate string that
  // nothing checks against the function. Natives with a result, such as GetNumAttack, go through
  // the same Statement form as those without one.
  kscBindNative<Impl, kscNativeForm::Statement>(functions, name);
}

// NORender, Army_ShowTerritories and Army_HideTerritories: declared and
// bound, one adapter for the three, which does nothing.
void NoEffect() {}
// NoEffect has no parameters, so a name declared this way is bound to a native that takes none.
void DeclareEmpty(kscFunctionCtrl& functions, const char* name) { Declare<&NoEffect>(functions, name); }

}  // namespace

// The delay comes as a non-const reference, so the binding has to supply a real i32 object; a
// literal or a temporary would not compile. The other timed natives do the same, except
// ExecAtTime, which takes its time by value.
void genFunctionsScript::ExecInFewSec(const krString& function, i32& seconds) {
  if (genModuleScript* module = Module()) module->AddTimedCallOnce(function, seconds, kRunsInBattle);
}

// No battle flag goes along here, nor in the after-delay and per-frame versions: how these calls
// behave during a battle is left to the module.
void genFunctionsScript::ExecAtTime(const krString& function, i32 time) {
  if (genModuleScript* module = Module()) module->AddTimedCallAtTime(function, time);
}

// Same arguments and battle flag as ExecInFewSec, but entered as a repeating call. StopFunction
// with the same function name is the way to single it out later.
void genFunctionsScript::ExecEverySec(const krString& function, i32& seconds) {
  if (genModuleScript* module = Module()) module->AddTimedCallEvery(function, seconds, kRunsInBattle);
}

// The period comes before the delay, and both are i32, so a swap compiles: (f, 10, 60) means every
// 10 seconds after a wait of 60, not the reverse.
void genFunctionsScript::ExecEverySecAfterDelay(const krString& function, i32& period, i32& delay) {
  if (genModuleScript* module = Module()) module->AddTimedCallEveryAfterDelay(function, period, delay);
}

// Counted in frames, not seconds, so the real interval follows the frame rate: 30 frames last one
// second at 30 frames per second and half a second at 60.
void genFunctionsScript::ExecEveryFrames(const krString& function, i32& frames) {
  if (genModuleScript* module = Module()) module->AddTimedCallEveryFrames(function, frames);
}

// The one-shot call of ExecInFewSec with the flag that makes it wait for battles to be over.
void genFunctionsScript::ExecInFewSecNoBattle(const krString& function, i32& seconds) {
  if (genModuleScript* module = Module()) module->AddTimedCallOnce(function, seconds, kWaitsOutBattles);
}

// The repeating call of ExecEverySec with the same waiting flag. Both versions hand over the same
// function name, so StopFunction addresses either in the same way.
void genFunctionsScript::ExecEverySecNoBattle(const krString& function, i32& seconds) {
  if (genModuleScript* module = Module()) module->AddTimedCallEvery(function, seconds, kWaitsOutBattles);
}

// No list of timed calls is kept on this side; the module holds them and does the clearing.
void genFunctionsScript::StopAllFunctions() {
  if (genModuleScript* module = Module()) module->StopAllTimedCalls();
}

// The function name is the sole key handed over, so a script that has scheduled one function
// twice, say once and repeating, has no means here to name just one of the two calls.
void genFunctionsScript::StopFunction(const krString& function) {
  if (genModuleScript* module = Module()) module->StopFunction(function);
}

void genFunctionsScript::ShowStartGame(const krString& objectiveKey) {
  if (gmoStartGamePanel* panel = gmoStartGamePanel::GetInstance()) panel->ShowObjective(objectiveKey.GetText());
}

// This native passes only false, and no other native in this file passes true, so a script cannot
// turn the territory map back on from here.
void genFunctionsScript::DeactivateTerritoryMapOnStart() {
  if (gmoStartGamePanel* panel = gmoStartGamePanel::GetInstance()) panel->SetTerritoryOnOpen(false);
}

// Positive values arm the group; 0 and negative values disarm it. So 1 arms, while 0 and -1 both
// disarm, unlike LockPrototypeDestruction, where -1 counts as yes.
void genFunctionsScript::SetEnableEnemy(const krString& group, i32 enable) {
  if (entEnemy* enemy = entEnemy::FindByName(group.GetData())) enemy->Arm(enable > 0);
}

// Despite the name, the number given is the group's hold count. An unknown group also gives 0, so
// a script cannot tell a wrong name from a group that has none.
i32 genFunctionsScript::GetNumAttack(const krString& group) {
  const entEnemy* enemy = entEnemy::FindByName(group.GetData());
  return enemy ? static_cast<i32>(enemy->GetHoldCount()) : 0;
}

void genFunctionsScript::SetEnemyParams(const krString& group, const krString& kind, const krString& target, f32 first,
                                        f32 second, i32 soldiers) {
  // The kind is turned from text into an objective type before the group sees it, while the target
  // stays text. The two f32 values keep the script's order and are passed on unchanged.
  if (entEnemy* enemy = entEnemy::FindByName(group.GetData()))
    enemy->SetScriptObjective(proGetObjectiveType(kind.GetText()), target.GetData(), first, second, soldiers);
}

// The group flees home: its leader's task ends and a go-home task starts
// (its state words stay as the task's end left them).
void genFunctionsScript::TakeEscape(const krString& group) {
  const entEnemy* enemy = entEnemy::FindByName(group.GetData());
  // A group can exist without a chief, so the enemy and its chief are tested as two separate
  // steps; without a group the chief is null as well.
  proTaskChief* chief = enemy ? enemy->GetChief() : nullptr;
  proActionManager* actions = proActionManager::GetInstance();
  // All that the flight needs is checked before the current task is touched. Were the action
  // manager tested later, a group could lose its task and have nowhere to queue the new one.
  if (!chief || !actions) return;
  // The old task ends before the new one is made, because both belong to the same chief.
  chief->StopCurrentTask();
  // GoHome only makes the task; AddTask is what hands it to the action manager to run. A null task
  // is not queued, and the old task has ended by then all the same.
  if (proActionTask* task = proDefineTask::GoHome(proDefineTask::kGoHome, chief)) actions->AddTask(task);
}

f32 genFunctionsScript::GetPercentEnemiesLife(const krString& group) {
  // A negative value lies outside any percentage, so a script can tell an unknown group (-1) from
  // one with no life left (0).
  constexpr f32 kNoGroup = -1.f;
  const entEnemy* enemy = entEnemy::FindByName(group.GetData());
  return enemy ? enemy->GetLifePercent() : kNoGroup;
}

// Covers the enemies as a whole and looks up no group, so the -1 for an unknown group does not
// arise here.
f32 genFunctionsScript::GetGlobalPercentEnemiesLife() { return entEnemy::GetGlobalLifePercent(); }

// A static call on the general manager, so there is no instance to fetch or test. UnActiveDefense
// is its counterpart.
void genFunctionsScript::ActiveDefense() { proGeneralManager::StartBattle(); }

void genFunctionsScript::UnActiveDefense() { proGeneralManager::UnActiveDefense(); }

// The dead leave the field, or once no projectile flies any more.
void genFunctionsScript::CleanDeads() {
  // Release may put the work off while projectiles fly, so a script must not count on an empty
  // field as soon as this returns.
  if (proActionManager* actions = proActionManager::GetInstance()) actions->GetGlobalChiefA().Release();
}

// The general must exist before the natives below can reach it by name: create it, add troops,
// define the objective, then launch. It is made directly by the manager as the base type, without
// the binding to a territory that CreateArmy does for brigands and fiefs.
void genFunctionsScript::CreateGeneral(const krString& name) {
  if (proGeneralManager* generals = proGeneralManager::GetInstance())
    generals->CreateGeneral(proGENERAL_BASE, name.GetText());
}

void genFunctionsScript::AddAllEnemiesToGeneral(const krString& name) {
  const entManager* manager = entManager::GetInstance();
  proGeneral* general = FindGeneral(name);
  // Without the general there is nobody to take the troops, and without the entity manager there
  // is no list to walk; either one missing leaves things as they are.
  if (!general || !manager) return;
  // The loop walks a copy of the list, so it stays valid even if adding a troop changes the
  // manager's own list. The class test has to come before the static_cast, as the list is one of
  // entBase pointers and the cast itself checks nothing. Groups without a chief are passed over.
  // With three groups, one of them leaderless, the general gets two troops.
  for (entBase* entity : std::vector<entBase*>(manager->GetList(entLIST_ENEMIES)))
    if (entity->GetClassID() == entCLASS_ENEMY)
      if (proTaskChief* chief = static_cast<entEnemy*>(entity)->GetChief()) general->AddTroop(chief);
}

// A kind that names no objective leaves the general as it is.
void genFunctionsScript::DefineObjectif(const krString& name, const krString& kind, const krString& target) {
  proGeneral* general = FindGeneral(name);
  // An unknown general ends the call before the objective is built, so none is made just to be
  // thrown away.
  if (!general) return;
  // MakeObjective gives a null pointer for a kind it does not know, and the condition then skips
  // SetOrder. Otherwise the move passes ownership to the general; the local pointer is empty
  // afterwards and must not be used again.
  if (std::unique_ptr<proTaskObjective> order = proGeneralManager::MakeObjective(kind.GetText(), target.GetText()))
    general->SetOrder(std::move(order));
}

// Works on the whole general, where TakeEscape sends a single group home by the group's name.
void genFunctionsScript::EngageEscape(const krString& name) {
  if (proGeneral* general = FindGeneral(name)) general->SendTroopsHome();
}

// Every troop at once: the battle starts and the general is under way.
void genFunctionsScript::LaunchAttack(const krString& name) {
  // The general is looked up by name, so CreateGeneral has to come first; a name that no general
  // bears starts no battle.
  if (proGeneral* general = FindGeneral(name)) general->Launch(false);
}

void genFunctionsScript::AddTroopsToGeneral(const krString& name, const krString& group) {
  proGeneral* general = FindGeneral(name);
  const entEnemy* enemy = entEnemy::FindByName(group.GetData());
  // The general receives the group's chief, not the group entity, so a group without a chief adds
  // nothing. The tests run from left to right, which keeps GetChief from being called on a null
  // group.
  if (general && enemy && enemy->GetChief()) general->AddTroop(enemy->GetChief());
}

// A missing general gives 0, the same value as a general with nobody alive. GetPercentEnemiesLife
// differs here: it gives -1 for a missing group.
f32 genFunctionsScript::GetGeneralPercentInLife(const krString& name) {
  const proGeneral* general = FindGeneral(name);
  return general ? general->GetAlivePercent() : 0.f;
}

// A group without a leader has no members left.
bool genFunctionsScript::TroopsIsDead(const krString& group) {
  const entEnemy* enemy = entEnemy::FindByName(group.GetData());
  // An unknown group gives false, so a mistyped name reads as not dead. For a known group, no
  // chief gives true, a chief with an empty member list gives true, and a chief with 3 members
  // gives false. The chief is tested before its members are read, so a null chief is never
  // followed.
  return enemy && (!enemy->GetChief() || enemy->GetChief()->GetMembers().empty());
}

i32 genFunctionsScript::GetStateTroops(const krString& group) {
  // Stands for both an unknown group and one without a chief. A group that has lost its chief
  // therefore gives -1 here while TroopsIsDead gives true; a script that must tell the two cases
  // apart has to ask both.
  constexpr i32 kNoGroup = -1;
  const entEnemy* enemy = entEnemy::FindByName(group.GetData());
  return enemy && enemy->GetChief() ? enemy->GetChief()->GetTroopState() : kNoGroup;
}

// In the landscape editor every enemy group is hidden; in play the groups
// standing at or below a quarter of the water level value are shown.
void genFunctionsScript::ShowEnemyCamp() {
  constexpr f32 kWaterShare = 0.25f;
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  // A copy again, so showing or hiding an entity cannot upset the loops below. Unlike
  // AddAllEnemiesToGeneral there is no class test: Show and Hide are called through entBase, so
  // any entity in the list is handled.
  const std::vector<entBase*> enemies = manager->GetList(entLIST_ENEMIES);
  // The editor case comes before the terrain is fetched, so hiding works even when there is no
  // terrain controller.
  if (genModuleChrono::GetScreenState() == genModuleChrono::kScreenLandscapeEditor) {
    for (entBase* enemy : enemies) enemy->Hide();
    // Leaving here keeps the water test below from showing again what was just hidden.
    return;
  }
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) return;
  // The raw level is made a float before scaling, so the quarter keeps its fraction: a raw level
  // of 40 gives a limit of 10, and 42 gives 10.5.
  const f32 water = kWaterShare * static_cast<f32>(terrain->GetWaterLevelRaw());
  for (entBase* enemy : enemies) {
    sgGraphic* node = enemy->GetSceneNode();
    // An entity without a scene node has no position to test, so it keeps the visibility it has.
    if (!node) continue;
    // Filled in by GetWorldPosition; the zeros are just a defined starting value.
    kmPnt3<float> at(0.f, 0.f, 0.f);
    node->GetWorldPosition(&at);
    // The height compared is that of the ground under the entity's x and y, not the entity's own
    // z. With a limit of 10, ground at 8 or exactly 10 shows the entity. At 10.5 nothing is
    // called, so an entity hidden earlier stays hidden and one already visible is not hidden.
    if (water >= terrain->GetHeight(at.x, at.y)) enemy->Show();
  }
}

void genFunctionsScript::SetMissionID(i32 missionId, i32 subMissionId) {
  // The mission comes first and the sub-mission second; both are i32, so a swap would compile
  // unnoticed.
  if (simCity* city = simCity::GetInstance()) city->SetMissionId(missionId, subMissionId);
}

void genFunctionsScript::iwantunlock() {
  // The progress is reached through the scenario screen module, so the call unlocks nothing while
  // that module does not exist.
  if (gmoStartScenarioScreenModule* campaign = gmoStartScenarioScreenModule::GetInstance())
    campaign->GetProgress().UnlockAll();
}

// A key that never held text leaves the city's key as it was.
void genFunctionsScript::SetKeyHistory(const krString& key) {
  simCity* city = simCity::GetInstance();
  // The null test on the key's data is what keeps the old key: without it a string that never held
  // text would be handed to the city.
  if (city && key.GetData()) city->SetKeyHistory(key);
}

void genFunctionsScript::SetKeyTitle(const krString& key) {
  simCity* city = simCity::GetInstance();
  // The same guard as in SetKeyHistory, for the title; the two keys are set independently of each
  // other.
  if (city && key.GetData()) city->SetKeyTitle(key);
}

void genFunctionsScript::LockPrototypeDestruction(const krString& prototype, i32 lock) {
  // Any value but 0 locks, negative ones included, and 0 takes the lock off again. The lock goes
  // by prototype name, so it is not tied to one building.
  if (simCity* city = simCity::GetInstance()) city->LockPrototypeDestruction(prototype.GetText(), lock != 0);
}

// A static call, so it needs no city instance, unlike the other city natives here. Any value but 0
// counts as true.
void genFunctionsScript::SetTutorialEnd(i32 flag) { simCity::SetTutorialEnd(flag != 0); }

// Every native of the library in its fixed order: the general natives, the
// brigands' and the fiefs' creation, then the armies.
void RegisterScriptFunctions(kscFunctionCtrl& functions) {
  using namespace genFunctionsScript;
  // Each entry states the name twice, once as the function and once as the text scripts use, and
  // the compiler does not compare them. Two functions of the same signature could be swapped
  // without an error, so check both halves when adding or moving an entry. Unqualified names are
  // found through the using directive above.
  Declare<&GetGameTime>(functions, "GetGameTime");
  Declare<&SetCurCameraDirection>(functions, "SetCurCameraDirection");
  Declare<&GetCurCameraDirection>(functions, "GetCurCameraDirection");
  Declare<&ExecInstruction>(functions, "ExecInstruction");
  Declare<&MsgPlayer>(functions, "MsgPlayer");
  Declare<&PlaySound>(functions, "PlaySound");
  Declare<&GetCurInstance>(functions, "GetCurInstance");
  Declare<&GetCurInstancePosx>(functions, "GetCurInstancePosx");
  Declare<&GetCurInstancePosy>(functions, "GetCurInstancePosy");
  Declare<&GetCurInstancePosz>(functions, "GetCurInstancePosz");
  Declare<&GetInstancePosx>(functions, "GetInstancePosx");
  Declare<&GetInstancePosy>(functions, "GetInstancePosy");
  Declare<&GetInstancePosz>(functions, "GetInstancePosz");
  Declare<&SetInstancePosition>(functions, "SetInstancePosition");
  Declare<&SetInstancePlanPosition>(functions, "SetInstancePlanPosition");
  Declare<&GetValueInterpolation>(functions, "GetValueInterpolation");
  Declare<&TxtClearToFile>(functions, "TxtClearToFile");
  Declare<&TxtAddFpsToFile>(functions, "TxtAddFpsToFile");
  Declare<&TxtAddToFile>(functions, "TxtAddToFile");
  Declare<&TxtPrintFile>(functions, "TxtPrintFile");
  // The timed-call natives start here; IsInBigBattle stands among them, and since the order of
  // entries is fixed it should stay there.
  Declare<&ExecInFewSec>(functions, "ExecInFewSec");
  Declare<&ExecAtTime>(functions, "ExecAtTime");
  Declare<&ExecEverySec>(functions, "ExecEverySec");
  Declare<&ExecEverySecAfterDelay>(functions, "ExecEverySecAfterDelay");
  Declare<&ExecEveryFrames>(functions, "ExecEveryFrames");
  Declare<&IsInBigBattle>(functions, "IsInBigBattle");
  Declare<&ExecInFewSecNoBattle>(functions, "ExecInFewSecNoBattle");
  Declare<&ExecEverySecNoBattle>(functions, "ExecEverySecNoBattle");
  Declare<&SetTreasure>(functions, "SetTreasure");
  Declare<&SetFood>(functions, "SetFood");
  Declare<&GetTreasure>(functions, "GetTreasure");
  Declare<&GetFood>(functions, "GetFood");
  Declare<&ShowStartGame>(functions, "ShowStartGame");
  Declare<&MessageUser>(functions, "MessageUser");
  Declare<&MessageUserPause>(functions, "MessageUserPause");
  Declare<&FreePlayerMessage>(functions, "FreePlayerMessage");
  Declare<&FreePlayerValidMessage>(functions, "FreePlayerValidMessage");
  Declare<&CloseFreePlayerMessage>(functions, "CloseFreePlayerMessage");
  Declare<&ClearObjectives>(functions, "ClearObjectives");
  Declare<&ShowWidget>(functions, "ShowWidget");
  Declare<&HideWidget>(functions, "HideWidget");
  Declare<&SetPosWidgetNorm>(functions, "SetPosWidgetNorm");
  Declare<&SetPosWidgetTarget>(functions, "SetPosWidgetTarget");
  Declare<&SetObjective>(functions, "SetObjective");
  Declare<&SetObjectiveInit>(functions, "SetObjectiveInit");
  Declare<&SetObjectiveSucceed>(functions, "SetObjectiveSucceed");
  Declare<&SetObjectiveFailed>(functions, "SetObjectiveFailed");
  Declare<&GetPopulation>(functions, "GetPopulation");
  Declare<&IsMainTowerDestroyed>(functions, "IsMainTowerDestroyed");
  Declare<&GetNbHouses>(functions, "GetNbHouses");
  Declare<&GetNbHousesDestroyed>(functions, "GetNbHousesDestroyed");
  Declare<&GetNbHousesByLevel>(functions, "GetNbHousesByLevel");
  Declare<&GetNbHousesByLevelOnTerritory>(functions, "GetNbHousesByLevelOnTerritory");
  Declare<&GetNbPlayerSoldiers>(functions, "GetNbPlayerSoldiers");
  Declare<&GetNbPlayerSoldiersInCamp>(functions, "GetNbPlayerSoldiersInCamp");
  Declare<&GetNbPlayerSoldiersOnWalls>(functions, "GetNbPlayerSoldiersOnWalls");
  Declare<&GetNbPlayerSoldiersInMainDungeon>(functions, "GetNbPlayerSoldiersInMainDungeon");
  Declare<&GetNbPlayerSoldiersInDungeons>(functions, "GetNbPlayerSoldiersInDungeons");
  Declare<&SetEnableEnemy>(functions, "SetEnableEnemy");
  Declare<&StopAllFunctions>(functions, "StopAllFunctions");
  Declare<&StopFunction>(functions, "StopFunction");
  Declare<&GetNbGranaries>(functions, "GetNbGranaries");
  Declare<&GetNbKeeptower>(functions, "GetNbKeeptower");
  Declare<&GetNbFields>(functions, "GetNbFields");
  Declare<&GetNumAttack>(functions, "GetNumAttack");
  Declare<&IsObjectiveSucceed>(functions, "IsObjectiveSucceed");
  Declare<&SetChrono>(functions, "SetChrono");
  Declare<&UpdateChrono>(functions, "UpdateChrono");
  Declare<&StopChrono>(functions, "StopChrono");
  Declare<&SetGameSpeed>(functions, "SetGameSpeed");
  Declare<&SetEnemyParams>(functions, "SetEnemyParams");
  Declare<&PlayerVictory>(functions, "PlayerVictory");
  Declare<&PlayerDefeat>(functions, "PlayerDefeat");
  Declare<&ShowTutorialBox>(functions, "ShowTutorialBox");
  Declare<&EndCurSituationLoadSavedGame>(functions, "EndCurSituationLoadSavedGame");
  Declare<&TakeEscape>(functions, "TakeEscape");
  Declare<&GetPercentEnemiesLife>(functions, "GetPercentEnemiesLife");
  Declare<&GetGlobalPercentEnemiesLife>(functions, "GetGlobalPercentEnemiesLife");
  Declare<&GetNbProto>(functions, "GetNbProto");
  Declare<&GetHpFirstProto>(functions, "GetHpFirstProto");
  Declare<&IsMaxHpFirstProto>(functions, "IsMaxHpFirstProto");
  Declare<&GetNbProtoOnTerritory>(functions, "GetNbProtoOnTerritory");
  Declare<&ActiveDefense>(functions, "ActiveDefense");
  Declare<&UnActiveDefense>(functions, "UnActiveDefense");
  Declare<&CleanDeads>(functions, "CleanDeads");
  Declare<&ActivateMusic>(functions, "ActivateMusic");
  Declare<&SetVolumeRatioMusic>(functions, "SetVolumeRatioMusic");
  Declare<&SelectMusicTitle>(functions, "SelectMusicTitle");
  Declare<&ForcePlayerConstruction>(functions, "ForcePlayerConstruction");
  Declare<&CallFuncOnClicWidget>(functions, "CallFuncOnClicWidget");
  Declare<&CallFuncIfPlayerZoom>(functions, "CallFuncIfPlayerZoom");
  Declare<&CallFuncIfPlayerRotate>(functions, "CallFuncIfPlayerRotate");
  Declare<&CallFuncIfPlayerMove>(functions, "CallFuncIfPlayerMove");
  Declare<&BlocAllInterfaceExceptWidget>(functions, "BlocAllInterfaceExceptWidget");
  Declare<&StopBlocAllInterface>(functions, "StopBlocAllInterface");
  Declare<&CreateGeneral>(functions, "CreateGeneral");
  Declare<&AddAllEnemiesToGeneral>(functions, "AddAllEnemiesToGeneral");
  Declare<&DefineObjectif>(functions, "DefineObjectif");
  Declare<&EngageEscape>(functions, "EngageEscape");
  Declare<&LaunchAttack>(functions, "LaunchAttack");
  Declare<&AddTroopsToGeneral>(functions, "AddTroopsToGeneral");
  Declare<&GetGeneralPercentInLife>(functions, "GetGeneralPercentInLife");
  Declare<&UpgradeAllWalls>(functions, "UpgradeAllWalls");
  Declare<&KillAllTrees>(functions, "KillAllTrees");
  Declare<&TroopsIsDead>(functions, "TroopsIsDead");
  Declare<&GetStateTroops>(functions, "GetStateTroops");
  Declare<&LightMessage>(functions, "LightMessage");
  Declare<&LightMessageGoto>(functions, "LightMessageGoto");
  Declare<&LightMessageGotoBrigand>(functions, "LightMessageGotoBrigand");
  Declare<&BlockPosingCell>(functions, "BlockPosingCell");
  Declare<&UnblockPosingCell>(functions, "UnblockPosingCell");
  Declare<&ShowPlayerYesNo>(functions, "ShowPlayerYesNo");
  Declare<&ShowPlayerYesNoSpec>(functions, "ShowPlayerYesNoSpec");
  Declare<&IsPlayerHasAnsweredYesNo>(functions, "IsPlayerHasAnsweredYesNo");
  Declare<&GetPlayerYesNoAnswer>(functions, "GetPlayerYesNoAnswer");
  Declare<&ShowWaitMessageUserPause>(functions, "ShowWaitMessageUserPause");
  Declare<&IsPlayerHasAnsweredWaitMessageUserPause>(functions, "IsPlayerHasAnsweredWaitMessageUserPause");
  Declare<&AddGold>(functions, "AddGold");
  Declare<&AddFood>(functions, "AddFood");
  Declare<&GetPopulationAndSoldiers>(functions, "GetPopulationAndSoldiers");
  // ReplaceTxtInNextMsg is overloaded, and a bare &ReplaceTxtInNextMsg would not say which version
  // is meant, so it cannot serve as the template argument. The cast picks one by its parameter
  // types.
  Declare<static_cast<void (*)(const krString&, const krString&)>(&ReplaceTxtInNextMsg)>(functions,
                                                                                         "ReplaceTxtInNextMsg");
  // The same script name is entered again for an i32 value, and once more below for an f32. The
  // function table thus holds three entries under one name that differ in their second parameter.
  Declare<static_cast<void (*)(const krString&, i32)>(&ReplaceTxtInNextMsg)>(functions, "ReplaceTxtInNextMsg");
  Declare<static_cast<void (*)(const krString&, f32)>(&ReplaceTxtInNextMsg)>(functions, "ReplaceTxtInNextMsg");
  Declare<&ShowEnemyCamp>(functions, "ShowEnemyCamp");
  Declare<&AddForbiddenProto>(functions, "AddForbiddenProto");
  Declare<&UndoForbiddenProto>(functions, "UndoForbiddenProto");
  Declare<&BlockEnemyRazziaAndExtension>(functions, "BlockEnemyRazziaAndExtension");
  Declare<&StopBlockEnemyRazziaAndExtension>(functions, "StopBlockEnemyRazziaAndExtension");
  Declare<&SetWaterSecurityFeelingLevel>(functions, "SetWaterSecurityFeelingLevel");
  Declare<&SetCataGlobalFactor>(functions, "SetCataGlobalFactor");
  Declare<&StartCataWheat>(functions, "StartCataWheat");
  Declare<&StartCataOrchard>(functions, "StartCataOrchard");
  Declare<&StartCataVineyard>(functions, "StartCataVineyard");
  Declare<&StartCataKitchen>(functions, "StartCataKitchen");
  Declare<&StartCataCow>(functions, "StartCataCow");
  Declare<&StartCataPorc>(functions, "StartCataPorc");
  Declare<&StartCataHen>(functions, "StartCataHen");
  Declare<&StartCataSheep>(functions, "StartCataSheep");
  Declare<&StartCataHunt>(functions, "StartCataHunt");
  Declare<&StartCataFish>(functions, "StartCataFish");
  Declare<&StartCataWater>(functions, "StartCataWater");
  Declare<&StartCataHealth>(functions, "StartCataHealth");
  Declare<&StartCataReligiousWar>(functions, "StartCataReligiousWar");
  Declare<&StartCataFeastNeighbour>(functions, "StartCataFeastNeighbour");
  Declare<&StartCataNoSecurity>(functions, "StartCataNoSecurity");
  Declare<&CataAddFunc>(functions, "CataAddFunc");
  Declare<&CataBeginList>(functions, "CataBeginList");
  Declare<&CataEndList>(functions, "CataEndList");
  Declare<&CataCallNext>(functions, "CataCallNext");
  Declare<&SetRazziaDelay>(functions, "SetRazziaDelay");
  Declare<&SetRazziaAleaDelay>(functions, "SetRazziaAleaDelay");
  Declare<&SetWaitPeriodBeforeFirstRazzia>(functions, "SetWaitPeriodBeforeFirstRazzia");
  Declare<&SetPercentSoldiersMax>(functions, "SetPercentSoldiersMax");
  Declare<&SetVariationDate>(functions, "SetVariationDate");
  Declare<&SetVariationDifficulty>(functions, "SetVariationDifficulty");
  Declare<&SetVariationSecurity>(functions, "SetVariationSecurity");
  Declare<&SetVariationSerenity>(functions, "SetVariationSerenity");
  Declare<&SetVariationLeisure>(functions, "SetVariationLeisure");
  Declare<&SetVariationHealth>(functions, "SetVariationHealth");
  Declare<&SetCityLevelPercentil>(functions, "SetCityLevelPercentil");
  Declare<&SetUpsetMaxCityLevel>(functions, "SetUpsetMaxCityLevel");
  Declare<&SetUpsetWaitPeriodByLevel>(functions, "SetUpsetWaitPeriodByLevel");
  Declare<&SetUpsetDelayByLevel>(functions, "SetUpsetDelayByLevel");
  Declare<&SetUpsetTaxImpact>(functions, "SetUpsetTaxImpact");
  Declare<&SetDistancePuppet>(functions, "SetDistancePuppet");
  // Keeps its place in the order although it does nothing; scripts that call it get no effect and
  // no result.
  DeclareEmpty(functions, "NORender");
  Declare<&Diff_GetTreasureAtStartFactor>(functions, "Diff_GetTreasureAtStartFactor");
  Declare<&Diff_GetFoodAtStartFactor>(functions, "Diff_GetFoodAtStartFactor");
  Declare<&Diff_FatherHelpIsPossible>(functions, "Diff_FatherHelpIsPossible");
  Declare<&Diff_GetTreasureFromFatherFactor>(functions, "Diff_GetTreasureFromFatherFactor");
  Declare<&Diff_GetCataGlobalfrequencyFactor>(functions, "Diff_GetCataGlobalfrequencyFactor");
  Declare<&AttachChain>(functions, "AttachChain");
  Declare<&DetachChain>(functions, "DetachChain");
  Declare<&ActivateRenderView>(functions, "ActivateRenderView");
  Declare<&DeactivateRenderView>(functions, "DeactivateRenderView");
  Declare<&DeactivateTerritoryMapOnStart>(functions, "DeactivateTerritoryMapOnStart");
  Declare<&SetMonthYear>(functions, "SetMonthYear");
  Declare<&SetCutsceneMode>(functions, "SetCutsceneMode");
  Declare<&SetCutsceneBlackBorders>(functions, "SetCutsceneBlackBorders");
  Declare<&SetCutsceneBlackFade>(functions, "SetCutsceneBlackFade");
  Declare<&SetCutsceneScreenText>(functions, "SetCutsceneScreenText");
  Declare<&SetMissionID>(functions, "SetMissionID");
  Declare<&iwantunlock>(functions, "iwantunlock");
  Declare<&SetKeyHistory>(functions, "SetKeyHistory");
  Declare<&SetKeyTitle>(functions, "SetKeyTitle");
  Declare<&LockPrototypeDestruction>(functions, "LockPrototypeDestruction");
  Declare<&SetTutorialEnd>(functions, "SetTutorialEnd");
  // From here on the functions live in other namespaces, which the using directive does not open,
  // so they are written with their full qualification.
  Declare<&genFunctionScriptGeneral::Brigand_Create>(functions, "Brigand_Create");
  Declare<&genFunctionScriptGeneralFief::Fief_Create>(functions, "Fief_Create");
  Declare<&genFunctionScriptArmy::Village_Create>(functions, "Village_Create");
  Declare<&genFunctionScriptArmy::Invasion_Create>(functions, "Invasion_Create");
  Declare<&genFunctionScriptArmy::Army_Activate>(functions, "Army_Activate");
  Declare<&genFunctionScriptArmy::Army_Desactivate>(functions, "Army_Desactivate");
  Declare<&genFunctionScriptArmy::Army_SetTroopModel>(functions, "Army_SetTroopModel");
  // The attack, defense and invasion versions share one signature, as do their artillery
  // counterparts below, so a function paired with the wrong name here would compile and set the
  // wrong numbers.
  Declare<&genFunctionScriptArmy::Army_SetAttackTroops>(functions, "Army_SetAttackTroops");
  Declare<&genFunctionScriptArmy::Army_SetDefenseTroops>(functions, "Army_SetDefenseTroops");
  Declare<&genFunctionScriptArmy::Army_SetInvasionTroops>(functions, "Army_SetInvasionTroops");
  Declare<&genFunctionScriptArmy::Army_SetArtilleryModel>(functions, "Army_SetArtilleryModel");
  Declare<&genFunctionScriptArmy::Army_SetAttackArtillery>(functions, "Army_SetAttackArtillery");
  Declare<&genFunctionScriptArmy::Army_SetDefenseArtillery>(functions, "Army_SetDefenseArtillery");
  Declare<&genFunctionScriptArmy::Army_SetInvasionArtillery>(functions, "Army_SetInvasionArtillery");
  Declare<&genFunctionScriptArmy::Army_SetAttackDelay>(functions, "Army_SetAttackDelay");
  Declare<&genFunctionScriptArmy::Army_SetDefenseDelay>(functions, "Army_SetDefenseDelay");
  Declare<&genFunctionScriptArmy::Army_SetInvasionDelay>(functions, "Army_SetInvasionDelay");
  Declare<&genFunctionScriptArmy::Army_SetSiegeDelay>(functions, "Army_SetSiegeDelay");
  Declare<&genFunctionScriptArmy::Army_SetTerritoryAugmentationFactor>(functions,
                                                                       "Army_SetTerritoryAugmentationFactor");
  Declare<&genFunctionScriptArmy::Army_SetDistanceTreveDeDieu>(functions, "Army_SetDistanceTreveDeDieu");
  // Every entry from here to Army_SetOnWinGotoFunction takes an army and a function name, so they
  // are interchangeable to the compiler. A mismatch would show only when a script function ran on
  // the wrong event.
  Declare<&genFunctionScriptArmy::Army_SetDesactivationFunction>(functions, "Army_SetDesactivationFunction");
  Declare<&genFunctionScriptArmy::Army_SetNewConstructionInAttackAreaFunction>(
      functions, "Army_SetNewConstructionInAttackAreaFunction");
  Declare<&genFunctionScriptArmy::Army_SetAttackAreaExpansionFunction>(functions,
                                                                       "Army_SetAttackAreaExpansionFunction");
  Declare<&genFunctionScriptArmy::Army_SetAttackAreaExpansionWithAttackFunction>(
      functions, "Army_SetAttackAreaExpansionWithAttackFunction");
  Declare<&genFunctionScriptArmy::Army_SetNewConstructionInDefenseAreaFunction>(
      functions, "Army_SetNewConstructionInDefenseAreaFunction");
  Declare<&genFunctionScriptArmy::Army_SetEndOfChronoFunction>(functions, "Army_SetEndOfChronoFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnPrepareAttackFunction>(functions, "Army_SetOnPrepareAttackFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLaunchAttackFunction>(functions, "Army_SetOnLaunchAttackFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLooseAttackFunction>(functions, "Army_SetOnLooseAttackFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnWinAttackFunction>(functions, "Army_SetOnWinAttackFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLaunchRazziaFunction>(functions, "Army_SetOnLaunchRazziaFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLooseRazziaFunction>(functions, "Army_SetOnLooseRazziaFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnWinRazziaFunction>(functions, "Army_SetOnWinRazziaFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnPrepareDefenseFunction>(functions, "Army_SetOnPrepareDefenseFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLaunchDefenseFunction>(functions, "Army_SetOnLaunchDefenseFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLooseDefenseFunction>(functions, "Army_SetOnLooseDefenseFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnWinDefenseFunction>(functions, "Army_SetOnWinDefenseFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLooseAgainstDungeonFunction>(functions,
                                                                         "Army_SetOnLooseAgainstDungeonFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnWinAgainstDungeonFunction>(functions,
                                                                       "Army_SetOnWinAgainstDungeonFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnPrepareInvasionFunction>(functions, "Army_SetOnPrepareInvasionFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLaunchInvasionFunction>(functions, "Army_SetOnLaunchInvasionFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnWinAllInvasionFunction>(functions, "Army_SetOnWinAllInvasionFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLooseOnlyTownInvasionFunction>(functions,
                                                                           "Army_SetOnLooseOnlyTownInvasionFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLooseAllInvasionFunction>(functions, "Army_SetOnLooseAllInvasionFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnPrepareSiegeFunction>(functions, "Army_SetOnPrepareSiegeFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLaunchSiegeFunction>(functions, "Army_SetOnLaunchSiegeFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnWinSiegeFunction>(functions, "Army_SetOnWinSiegeFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLooseSiegeFunction>(functions, "Army_SetOnLooseSiegeFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnLooseGotoFunction>(functions, "Army_SetOnLooseGotoFunction");
  Declare<&genFunctionScriptArmy::Army_SetOnWinGotoFunction>(functions, "Army_SetOnWinGotoFunction");
  Declare<&genFunctionScriptArmy::Army_StartInvasion>(functions, "Army_StartInvasion");
  Declare<&genFunctionScriptArmy::Army_StartAttackOnNamedObjectif>(functions, "Army_StartAttackOnNamedObjectif");
  Declare<&genFunctionScriptArmy::Army_StartAttackOnObjectif>(functions, "Army_StartAttackOnObjectif");
  Declare<&genFunctionScriptArmy::Army_StartRazziaOnObjectif>(functions, "Army_StartRazziaOnObjectif");
  Declare<&genFunctionScriptArmy::Army_StartGoToObjectif>(functions, "Army_StartGoToObjectif");
  Declare<&genFunctionScriptArmy::Army_SetState>(functions, "Army_SetState");
  Declare<&genFunctionScriptArmy::Army_ShowChrono>(functions, "Army_ShowChrono");
  Declare<&genFunctionScriptArmy::Army_HideChrono>(functions, "Army_HideChrono");
  Declare<&genFunctionScriptArmy::Army_AddAttackGoal>(functions, "Army_AddAttackGoal");
  Declare<&genFunctionScriptArmy::Army_AddAttackIndiscipline>(functions, "Army_AddAttackIndiscipline");
  Declare<&genFunctionScriptArmy::Army_Reinforcement>(functions, "Army_Reinforcement");
  Declare<&genFunctionScriptArmy::Army_Diminution>(functions, "Army_Diminution");
  Declare<&genFunctionScriptArmy::Army_DefineTarget>(functions, "Army_DefineTarget");
  Declare<&genFunctionScriptArmy::Army_OnlyInAttackTerritory>(functions, "Army_OnlyInAttackTerritory");
  // This entry and the next three return an optional, so the binding must also cope with a call
  // that yields no value; the first three carry an i32, the last an f32.
  Declare<&genFunctionScriptArmy::Army_GetStateAttack>(functions, "Army_GetStateAttack");
  Declare<&genFunctionScriptArmy::Army_GetStateDefense>(functions, "Army_GetStateDefense");
  Declare<&genFunctionScriptArmy::Army_DefenseRunning>(functions, "Army_DefenseRunning");
  Declare<&genFunctionScriptArmy::Army_GetDefensePercentInLife>(functions, "Army_GetDefensePercentInLife");
  // Both territory names share the adapter used for NORender, so showing and hiding are equally
  // without effect.
  DeclareEmpty(functions, "Army_ShowTerritories");
  DeclareEmpty(functions, "Army_HideTerritories");
  Declare<&genFunctionScriptArmy::Army_SetBonusFood>(functions, "Army_SetBonusFood");
  Declare<&genFunctionScriptArmy::Army_SetBonusGold>(functions, "Army_SetBonusGold");
  // Its late place in the table says nothing about when a script should call it; entries are only
  // declared here, and none of them is run.
  Declare<&genFunctionScriptArmy::InitGeneralsToDungeons>(functions, "InitGeneralsToDungeons");
  // Takes no army, while Army_StartRazzia on the next line names one. The two are separate
  // functions, not overloads, so each has a script name of its own.
  Declare<&genFunctionScriptArmy::StartRazzia>(functions, "StartRazzia");
  Declare<&genFunctionScriptArmy::Army_StartRazzia>(functions, "Army_StartRazzia");
  Declare<&genFunctionScriptArmy::Army_ForceProgression>(functions, "Army_ForceProgression");
  // The last entry of the fixed order: a native added after it leaves the places of all those
  // above unchanged, while one put in between would shift what follows.
  Declare<&genFunctionScriptArmy::Army_SetTextureFace>(functions, "Army_SetTextureFace");
}
