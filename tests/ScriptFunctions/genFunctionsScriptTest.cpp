// The script function library from a level's scripts: its registration,
// the timed calls scripts make and cancel, and the instruction lines they
// run. The script module's own pass and record are tested with the module.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/krInstruction.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "OverlayWidget/koWidget.h"
#include "ScriptModuleFixture.h"
#include "TestSupport.h"
#include "script/kscEngine.h"

namespace {

// The script module with the library's natives registered.
class ScriptFunctions : public ScriptModuleFixture {
 protected:
  // The base set-up comes first because it provides m_engine. The natives are registered before a
  // test compiles anything, since a script's calls are matched against the declarations in this
  // table.
  void SetUp() override {
    ScriptModuleFixture::SetUp();
    RegisterScriptFunctions(m_engine->m_functions);
  }

  // The counters, with E and F that stop the timed calls from inside one.
  static std::string Counters() {
    // The counters e and f that E and F raise are not declared here, so they have to come from
    // kCounters, which therefore stands first. A test appends its own Setup to this text and
    // compiles the whole as one script. E stops itself under the name "e", which relies on
    // function names being matched without regard to case. The global "zero" lets a test pass a
    // variable instead of a literal as a delay.
    return std::string(kCounters) +
           "s32 zero;\n"
           "void E() { e = e + 1; StopFunction(\"e\"); }\n"
           "void F() { f = f + 1; StopAllFunctions(); }\n";
  }
  // The storage of a global of the scripts.
  void* Address(const char* name) const {
    // FindGlobal gives -1 for a name the compiled scripts do not declare, and the caller then gets
    // null. The pointer carries no type: the caller must cast it to the type the script declared,
    // f32 for "mix" and a single byte for the krBool "dead".
    const i32 index = m_engine->m_globals.FindGlobal(name);
    return index == -1 ? nullptr : m_engine->m_globals.GetGlobalAddress(index);
  }
};

// Lines recorded by the instruction probe below. They sit at namespace scope because the probe is
// a lambda without captures and has no other place to store what it sees. The contents outlive a
// test, so a test that uses them clears them first.
std::vector<std::string> g_probeLines;

// Every declaration of the library, in its fixed order: result type, name
// and argument types.
const char* const kNatives[] = {"s32 GetGameTime()",
                                "s32 SetCurCameraDirection(f32,f32,f32,f32,f32,f32)",
                                "s32 GetCurCameraDirection(f32,f32,f32,f32,f32,f32)",
                                "s32 ExecInstruction(krString)",
                                "s32 MsgPlayer(krString)",
                                "s32 PlaySound(krString)",
                                "krString GetCurInstance()",
                                "f32 GetCurInstancePosx()",
                                "f32 GetCurInstancePosy()",
                                "f32 GetCurInstancePosz()",
                                "f32 GetInstancePosx(krString)",
                                "f32 GetInstancePosy(krString)",
                                "f32 GetInstancePosz(krString)",
                                "s32 SetInstancePosition(krString,f32,f32,f32)",
                                "s32 SetInstancePlanPosition(krString,f32,f32)",
                                "f32 GetValueInterpolation(f32,f32,f32)",
                                "s32 TxtClearToFile()",
                                "s32 TxtAddFpsToFile()",
                                "s32 TxtAddToFile(krString)",
                                "s32 TxtPrintFile(krString)",
                                "s32 ExecInFewSec(krString,s32)",
                                "s32 ExecAtTime(krString,s32)",
                                "s32 ExecEverySec(krString,s32)",
                                "s32 ExecEverySecAfterDelay(krString,s32,s32)",
                                "s32 ExecEveryFrames(krString,s32)",
                                "s32 IsInBigBattle()",
                                "s32 ExecInFewSecNoBattle(krString,s32)",
                                "s32 ExecEverySecNoBattle(krString,s32)",
                                "s32 SetTreasure(s32)",
                                "s32 SetFood(s32)",
                                "s32 GetTreasure()",
                                "s32 GetFood()",
                                "s32 ShowStartGame(krString)",
                                "s32 MessageUser(krString)",
                                "s32 MessageUserPause(krString)",
                                "s32 FreePlayerMessage(krString,krString)",
                                "s32 FreePlayerValidMessage(krString,krString,krString)",
                                "s32 CloseFreePlayerMessage()",
                                "s32 ClearObjectives()",
                                "s32 ShowWidget(krString)",
                                "s32 HideWidget(krString)",
                                "s32 SetPosWidgetNorm(krString,f32,f32)",
                                "s32 SetPosWidgetTarget(krString,krString,s32)",
                                "s32 SetObjective(s32,krString)",
                                "s32 SetObjectiveInit(s32)",
                                "s32 SetObjectiveSucceed(s32)",
                                "s32 SetObjectiveFailed(s32)",
                                "s32 GetPopulation()",
                                "s32 IsMainTowerDestroyed()",
                                "s32 GetNbHouses()",
                                "s32 GetNbHousesDestroyed()",
                                "s32 GetNbHousesByLevel(s32)",
                                "s32 GetNbHousesByLevelOnTerritory(s32,krString)",
                                "s32 GetNbPlayerSoldiers()",
                                "s32 GetNbPlayerSoldiersInCamp()",
                                "s32 GetNbPlayerSoldiersOnWalls()",
                                "s32 GetNbPlayerSoldiersInMainDungeon()",
                                "s32 GetNbPlayerSoldiersInDungeons()",
                                "s32 SetEnableEnemy(krString,s32)",
                                "s32 StopAllFunctions()",
                                "s32 StopFunction(krString)",
                                "s32 GetNbGranaries()",
                                "s32 GetNbKeeptower()",
                                "s32 GetNbFields()",
                                "s32 GetNumAttack(krString)",
                                "s32 IsObjectiveSucceed(s32)",
                                "s32 SetChrono(s32)",
                                "s32 UpdateChrono()",
                                "s32 StopChrono()",
                                "s32 SetGameSpeed(s32)",
                                "s32 SetEnemyParams(krString,krString,krString,f32,f32,s32)",
                                "s32 PlayerVictory(krString)",
                                "s32 PlayerDefeat(krString)",
                                "s32 ShowTutorialBox()",
                                "s32 EndCurSituationLoadSavedGame(krString)",
                                "s32 TakeEscape(krString)",
                                "f32 GetPercentEnemiesLife(krString)",
                                "f32 GetGlobalPercentEnemiesLife()",
                                "s32 GetNbProto(krString)",
                                "s32 GetHpFirstProto(krString)",
                                "s32 IsMaxHpFirstProto(krString)",
                                "s32 GetNbProtoOnTerritory(krString,krString)",
                                "s32 ActiveDefense()",
                                "s32 UnActiveDefense()",
                                "s32 CleanDeads()",
                                "s32 ActivateMusic(s32)",
                                "s32 SetVolumeRatioMusic(s32)",
                                "s32 SelectMusicTitle(krString)",
                                "s32 ForcePlayerConstruction(krString)",
                                "s32 CallFuncOnClicWidget(krString,krString)",
                                "s32 CallFuncIfPlayerZoom(krString)",
                                "s32 CallFuncIfPlayerRotate(krString)",
                                "s32 CallFuncIfPlayerMove(krString)",
                                "s32 BlocAllInterfaceExceptWidget(krString)",
                                "s32 StopBlocAllInterface()",
                                "s32 CreateGeneral(krString)",
                                "s32 AddAllEnemiesToGeneral(krString)",
                                "s32 DefineObjectif(krString,krString,krString)",
                                "s32 EngageEscape(krString)",
                                "s32 LaunchAttack(krString)",
                                "s32 AddTroopsToGeneral(krString,krString)",
                                "f32 GetGeneralPercentInLife(krString)",
                                "s32 UpgradeAllWalls(krString)",
                                "s32 KillAllTrees()",
                                "krBool TroopsIsDead(krString)",
                                "s32 GetStateTroops(krString)",
                                "s32 LightMessage(krString,krString,s32,s32)",
                                "s32 LightMessageGoto(krString,krString,f32,f32,f32,s32,s32)",
                                "s32 LightMessageGotoBrigand(krString,krString,krString,s32,s32)",
                                "s32 BlockPosingCell(krString)",
                                "s32 UnblockPosingCell(krString)",
                                "s32 ShowPlayerYesNo(krString)",
                                "s32 ShowPlayerYesNoSpec(krString,krString,krString)",
                                "s32 IsPlayerHasAnsweredYesNo()",
                                "s32 GetPlayerYesNoAnswer()",
                                "s32 ShowWaitMessageUserPause(krString)",
                                "s32 IsPlayerHasAnsweredWaitMessageUserPause()",
                                "s32 AddGold(s32)",
                                "s32 AddFood(s32)",
                                "s32 GetPopulationAndSoldiers()",
                                "s32 ReplaceTxtInNextMsg(krString,krString)",
                                "s32 ReplaceTxtInNextMsg(krString,s32)",
                                "s32 ReplaceTxtInNextMsg(krString,f32)",
                                "s32 ShowEnemyCamp()",
                                "s32 AddForbiddenProto(krString)",
                                "s32 UndoForbiddenProto(krString)",
                                "s32 BlockEnemyRazziaAndExtension()",
                                "s32 StopBlockEnemyRazziaAndExtension()",
                                "s32 SetWaterSecurityFeelingLevel(s32)",
                                "s32 SetCataGlobalFactor(f32)",
                                "s32 StartCataWheat(s32,s32,s32,krString)",
                                "s32 StartCataOrchard(s32,s32,s32,krString)",
                                "s32 StartCataVineyard(s32,s32,s32,krString)",
                                "s32 StartCataKitchen(s32,s32,s32,krString)",
                                "s32 StartCataCow(s32,s32,s32,krString)",
                                "s32 StartCataPorc(s32,s32,s32,krString)",
                                "s32 StartCataHen(s32,s32,s32,krString)",
                                "s32 StartCataSheep(s32,s32,s32,krString)",
                                "s32 StartCataHunt(s32,s32,s32,krString)",
                                "s32 StartCataFish(s32,s32,s32,krString)",
                                "s32 StartCataWater(s32,s32,s32,krString)",
                                "s32 StartCataHealth(s32,s32,s32,krString)",
                                "s32 StartCataReligiousWar(s32,s32,s32,krString)",
                                "s32 StartCataFeastNeighbour(s32,s32,s32,krString)",
                                "s32 StartCataNoSecurity(s32,s32,s32,krString)",
                                "s32 CataAddFunc(krString,s32)",
                                "s32 CataBeginList()",
                                "s32 CataEndList()",
                                "s32 CataCallNext()",
                                "s32 SetRazziaDelay(s32)",
                                "s32 SetRazziaAleaDelay(s32)",
                                "s32 SetWaitPeriodBeforeFirstRazzia(s32)",
                                "s32 SetPercentSoldiersMax(s32)",
                                "s32 SetVariationDate(s32,s32)",
                                "s32 SetVariationDifficulty(s32)",
                                "s32 SetVariationSecurity(s32,s32)",
                                "s32 SetVariationSerenity(s32,s32)",
                                "s32 SetVariationLeisure(s32,s32)",
                                "s32 SetVariationHealth(s32,s32)",
                                "s32 SetCityLevelPercentil(s32)",
                                "s32 SetUpsetMaxCityLevel(s32)",
                                "s32 SetUpsetWaitPeriodByLevel(s32,s32)",
                                "s32 SetUpsetDelayByLevel(s32,s32)",
                                "s32 SetUpsetTaxImpact(f32,s32)",
                                "s32 SetDistancePuppet(s32)",
                                "s32 NORender()",
                                "f32 Diff_GetTreasureAtStartFactor()",
                                "f32 Diff_GetFoodAtStartFactor()",
                                "s32 Diff_FatherHelpIsPossible()",
                                "f32 Diff_GetTreasureFromFatherFactor()",
                                "f32 Diff_GetCataGlobalfrequencyFactor()",
                                "s32 AttachChain(krString,krString,krString)",
                                "s32 DetachChain(krString)",
                                "s32 ActivateRenderView()",
                                "s32 DeactivateRenderView()",
                                "s32 DeactivateTerritoryMapOnStart()",
                                "s32 SetMonthYear(s32,s32)",
                                "s32 SetCutsceneMode(s32)",
                                "s32 SetCutsceneBlackBorders(s32)",
                                "s32 SetCutsceneBlackFade(s32)",
                                "s32 SetCutsceneScreenText(krString,f32)",
                                "s32 SetMissionID(s32,s32)",
                                "s32 iwantunlock()",
                                "s32 SetKeyHistory(krString)",
                                "s32 SetKeyTitle(krString)",
                                "s32 LockPrototypeDestruction(krString,s32)",
                                "s32 SetTutorialEnd(s32)",
                                "s32 Brigand_Create(krString)",
                                "s32 Fief_Create(krString)",
                                "s32 Village_Create(krString)",
                                "s32 Invasion_Create(krString)",
                                "s32 Army_Activate(krString)",
                                "s32 Army_Desactivate(krString)",
                                "s32 Army_SetTroopModel(krString,krString)",
                                "s32 Army_SetAttackTroops(krString,s32,s32)",
                                "s32 Army_SetDefenseTroops(krString,s32,s32)",
                                "s32 Army_SetInvasionTroops(krString,s32,s32)",
                                "s32 Army_SetArtilleryModel(krString,krString)",
                                "s32 Army_SetAttackArtillery(krString,s32,s32)",
                                "s32 Army_SetDefenseArtillery(krString,s32,s32)",
                                "s32 Army_SetInvasionArtillery(krString,s32,s32)",
                                "s32 Army_SetAttackDelay(krString,s32)",
                                "s32 Army_SetDefenseDelay(krString,s32)",
                                "s32 Army_SetInvasionDelay(krString,s32)",
                                "s32 Army_SetSiegeDelay(krString,s32)",
                                "s32 Army_SetTerritoryAugmentationFactor(krString,f32)",
                                "s32 Army_SetDistanceTreveDeDieu(krString,f32)",
                                "s32 Army_SetDesactivationFunction(krString,krString)",
                                "s32 Army_SetNewConstructionInAttackAreaFunction(krString,krString)",
                                "s32 Army_SetAttackAreaExpansionFunction(krString,krString)",
                                "s32 Army_SetAttackAreaExpansionWithAttackFunction(krString,krString)",
                                "s32 Army_SetNewConstructionInDefenseAreaFunction(krString,krString)",
                                "s32 Army_SetEndOfChronoFunction(krString,krString)",
                                "s32 Army_SetOnPrepareAttackFunction(krString,krString)",
                                "s32 Army_SetOnLaunchAttackFunction(krString,krString)",
                                "s32 Army_SetOnLooseAttackFunction(krString,krString)",
                                "s32 Army_SetOnWinAttackFunction(krString,krString)",
                                "s32 Army_SetOnLaunchRazziaFunction(krString,krString)",
                                "s32 Army_SetOnLooseRazziaFunction(krString,krString)",
                                "s32 Army_SetOnWinRazziaFunction(krString,krString)",
                                "s32 Army_SetOnPrepareDefenseFunction(krString,krString)",
                                "s32 Army_SetOnLaunchDefenseFunction(krString,krString)",
                                "s32 Army_SetOnLooseDefenseFunction(krString,krString)",
                                "s32 Army_SetOnWinDefenseFunction(krString,krString)",
                                "s32 Army_SetOnLooseAgainstDungeonFunction(krString,krString)",
                                "s32 Army_SetOnWinAgainstDungeonFunction(krString,krString)",
                                "s32 Army_SetOnPrepareInvasionFunction(krString,krString)",
                                "s32 Army_SetOnLaunchInvasionFunction(krString,krString)",
                                "s32 Army_SetOnWinAllInvasionFunction(krString,krString)",
                                "s32 Army_SetOnLooseOnlyTownInvasionFunction(krString,krString)",
                                "s32 Army_SetOnLooseAllInvasionFunction(krString,krString)",
                                "s32 Army_SetOnPrepareSiegeFunction(krString,krString)",
                                "s32 Army_SetOnLaunchSiegeFunction(krString,krString)",
                                "s32 Army_SetOnWinSiegeFunction(krString,krString)",
                                "s32 Army_SetOnLooseSiegeFunction(krString,krString)",
                                "s32 Army_SetOnLooseGotoFunction(krString,krString)",
                                "s32 Army_SetOnWinGotoFunction(krString,krString)",
                                "s32 Army_StartInvasion(krString)",
                                "s32 Army_StartAttackOnNamedObjectif(krString,s32,krString)",
                                "s32 Army_StartAttackOnObjectif(krString,s32)",
                                "s32 Army_StartRazziaOnObjectif(krString,s32)",
                                "s32 Army_StartGoToObjectif(krString,s32,s32)",
                                "s32 Army_SetState(krString,krString)",
                                "s32 Army_ShowChrono(krString,s32)",
                                "s32 Army_HideChrono(krString)",
                                "s32 Army_AddAttackGoal(krString,krString)",
                                "s32 Army_AddAttackIndiscipline(krString,krString,s32)",
                                "s32 Army_Reinforcement(krString,f32,f32)",
                                "s32 Army_Diminution(krString,f32,f32)",
                                "s32 Army_DefineTarget(krString,s32,s32,s32,s32)",
                                "s32 Army_OnlyInAttackTerritory(krString)",
                                "s32 Army_GetStateAttack(krString)",
                                "s32 Army_GetStateDefense(krString)",
                                "s32 Army_DefenseRunning(krString)",
                                "f32 Army_GetDefensePercentInLife(krString)",
                                "s32 Army_ShowTerritories()",
                                "s32 Army_HideTerritories()",
                                "s32 Army_SetBonusFood(krString,s32)",
                                "s32 Army_SetBonusGold(krString,s32)",
                                "s32 InitGeneralsToDungeons()",
                                "s32 StartRazzia()",
                                "s32 Army_StartRazzia(krString)",
                                "s32 Army_ForceProgression(krString)",
                                "s32 Army_SetTextureFace(krString,krString)"};

// "s32 Name(s32,krString)" for the function table's entry.
std::string Signature(const kscEngine& engine, i32 index) {
  // The table holds types as ids, so each one is turned back into its name through the engine's
  // type table. The format has to match kNatives to the character: one space after the result type
  // and none after a comma.
  const kscFunction& f = engine.m_functions.GetFunction(index);
  krString type;
  engine.m_types.GetTypeName(f.m_returnType, type);
  // The result type's name is copied into the text here, before the loop reuses "type" for the
  // arguments.
  std::string text = std::string(type.GetText()) + " " + f.m_name.GetText() + "(";
  for (size_t i = 0; i < f.m_argTypes.size(); ++i) {
    engine.m_types.GetTypeName(f.m_argTypes[i], type);
    // The comma goes before each argument but the first. For SetObjective the text grows from "s32
    // SetObjective(" to "s32 SetObjective(s32" and then "s32 SetObjective(s32,krString"; a native
    // without arguments goes straight to the closing bracket.
    text += (i ? "," : "") + std::string(type.GetText());
  }
  return text + ")";
}

}  // namespace

// One entry per declaration, each bound, in the library's order and right
// after one another; registering again keeps the same entries.
TEST_F(ScriptFunctions, RegistrationDeclaresEachNativeOnceInOrder) {
  // A reference to the live table, not a copy, so the last check of this test sees what the second
  // registration did to it.
  const kscFunctionCtrl& functions = m_engine->m_functions;
  const i32 count = functions.GetCount();
  // The table may hold other functions ahead of the library, so its start is searched for by its
  // first native. If GetGameTime is absent the search ends at count, the difference below is 0 and
  // the assertion stops the test.
  i32 first = 0;
  while (first < count && krString::StrICmp(functions.GetFunction(first).m_name.GetText(), "GetGameTime") != 0) ++first;
  constexpr i32 kDeclarations = static_cast<i32>(std::size(kNatives));
  // Pins the length of kNatives when the test is compiled. Adding or removing a native means
  // changing the registration, the row in kNatives at the same position, and this number.
  // Overloads count one by one: ReplaceTxtInNextMsg takes three of the 264 rows.
  static_assert(kDeclarations == 264);
  // Fatal on purpose: the loop indexes the table up to first + 263, which must exist. It also
  // requires that nothing is registered behind the library, because every entry from first to the
  // end is counted.
  ASSERT_EQ(count - first, kDeclarations);
  for (i32 i = 0; i < kDeclarations; ++i) {
    // Compares position by position, so two natives that swap places fail at both rows even though
    // the count is still right. A changed argument or result type fails here as well.
    EXPECT_EQ(Signature(*m_engine, first + i), kNatives[i]);
    // Natives that do nothing also need an adapter; they are bound to the empty one, so null means
    // a declaration was left without a binding.
    EXPECT_NE(functions.GetFunction(first + i).m_pAdapter, nullptr) << kNatives[i];
  }
  // A second registration must find its entries by name and argument types. If it went by name
  // alone the overloads would collide, and if it appended blindly the count would grow by 264.
  RegisterScriptFunctions(m_engine->m_functions);
  EXPECT_EQ(functions.GetCount(), count);
}

// One native of each value type stores its result by its type (what the
// script's assignment then makes of an empty text or of a statement's
// untouched result is the engine's); the overloads and the natives bound to
// the empty adapter compile and run.
TEST_F(ScriptFunctions, NativesStoreTheirResultByType) {
  // "done" is set by the last statement, so the value 1 shows that each call before it returned
  // and let the script go on. "name" and "dead" are given a value before the native's result is
  // assigned to them. The three ReplaceTxtInNextMsg calls differ in their second argument alone, a
  // text, an integer and a float, so each has to select its own overload.
  ASSERT_TRUE(
      Compile("s32 time; f32 mix; krString name; krBool dead; s32 kept; s32 done;\n"
              "void Run() {\n"
              "  time = GetGameTime(); mix = GetValueInterpolation(3.0, 1.0, 0.25);\n"
              "  name = \"before\"; name = GetCurInstance(); dead = 1; dead = TroopsIsDead(\"nobody\");\n"
              "  SetTreasure(100);\n"
              "  ReplaceTxtInNextMsg(\"a\", \"b\"); ReplaceTxtInNextMsg(\"a\", 1); ReplaceTxtInNextMsg(\"a\", 1.5);\n"
              "  NORender(); Army_ShowTerritories(); Army_HideTerritories(); done = 1;\n"
              "}\n"));
  // A positive result means the process was started. Its body has not run yet: that happens in the
  // scheduler step of the next Frame, so the globals can be read after it and not before.
  ASSERT_GT(m_module->StartLatentFunction(krString("Run")), 0);
  // The time is 4294967296 + 4321 = 4294971617 ms, too large for 32 bits. GetGameTime returns an
  // s32, so the script is expected to see 4321. The cast to int64_t comes before the shift because
  // shifting a 32-bit 1 by 32 places is undefined.
  Frame(int64_t(1) << 32 | 4321);  // the low 32 bits
  EXPECT_EQ(Global("done"), 1);
  EXPECT_EQ(Global("time"), 4321);
  // GetValueInterpolation(3.0, 1.0, 0.25) is 1 + (3 - 1) * 0.25 = 1.5. The global is read through
  // its address as an f32, so a result stored as an integer would show up as a different number.
  EXPECT_FLOAT_EQ(*static_cast<f32*>(Address("mix")), 1.5f);
  // The script sets "dead" to 1 first, so 0 can come from nothing but the stored result of
  // TroopsIsDead for a troop that does not exist. It is read as one byte, the storage a krBool
  // result is written to.
  EXPECT_EQ(*static_cast<u8*>(Address("dead")), 0);
}

// A call that no declaration takes does not compile.
TEST_F(ScriptFunctions, ACallOfNoDeclarationDoesNotCompile) {
  // GetGameTime is declared without arguments, and a surplus argument is an error instead of being
  // dropped.
  EXPECT_FALSE(Compile("s32 t; void Run() { t = GetGameTime(1); }\n"));
  // All three overloads want a text first. The number 1 is not converted to a text, so no overload
  // fits although the name exists.
  EXPECT_FALSE(Compile("void Run() { ReplaceTxtInNextMsg(1, \"a\"); }\n"));
}

// Five kinds of timed call run side by side: A once after a delay, B every two seconds, C every
// third frame, D with a time of 0, and E every second until it stops itself. The timed pass of a
// frame merely starts a due function, and its body runs in the scheduler step of the following
// frame. A counter therefore lags one Frame behind the due time, which is why times are given to
// Frame more than once.
TEST_F(ScriptFunctions, TimedCallsCatchUpCountFramesAndStopInPlace) {
  // The delay of A is passed in the variable "zero" and not as a literal, so that the test can
  // check what the native writes back into it.
  ASSERT_TRUE(Compile(Counters() + "void Setup() { Zero(); zero = 0; ExecInFewSec(\"A\", zero);"
                                   " ExecEverySec(\"B\", 2); ExecEveryFrames(\"C\", 3); ExecAtTime(\"D\", 0);"
                                   " ExecEverySec(\"E\", 1); }\n"));
  // A started process runs at the next scheduler step, which comes before
  // the timed calls in each frame.
  ASSERT_GT(m_module->StartLatentFunction(krString("Setup")), 0);
  // The scheduler step runs Setup, which adds the timed calls at time 0. The timed pass of this
  // same frame follows, and for C it already counts as the first frame.
  Frame(0);
  EXPECT_EQ(m_module->GetTimedCalls().size(), 4u);  // "ExecAtTime" with 0 adds nothing
  EXPECT_EQ(Global("zero"), 1);                     // 0 seconds counts as one, in the script's variable
  // One millisecond before the calls of A and E are due. The second frame at 999 is needed to make
  // the check mean something: a call started too early in the first would run in the second and
  // raise "a" to 1.
  Frame(999);
  Frame(999);
  EXPECT_EQ(Global("a"), 0);
  // The due time itself counts as reached. The first frame at 1000 starts A and E, the second runs
  // their bodies.
  Frame(1000);
  Frame(1000);
  EXPECT_EQ(Global("a"), 1);
  EXPECT_EQ(Global("e"), 1);  // stopped itself: gone after its pass
  // The first three frames at 7000 each start B once and move its due time on by 2000: from 2000
  // to 4000, to 6000, to 8000. The fourth finds nothing due for B but runs the body started by the
  // third, which brings "b" to 3.
  Frame(7000);                // B was due at 2000, 4000, 6000: one call per pass
  Frame(7000);
  Frame(7000);
  Frame(7000);
  // A was an ExecInFewSec call, so its record is dropped once it has started and the jump to 7000
  // does not repeat it.
  EXPECT_EQ(Global("a"), 1);
  EXPECT_EQ(Global("b"), 3);
  // C is started in the third, sixth and ninth frame, and the bodies run in the fourth, seventh
  // and tenth. There is no tenth frame here, so two of the three calls have been counted.
  EXPECT_EQ(Global("c"), 2);  // nine frames, every third; the last one waits for the next step
  // Without its own StopFunction, E would have been due again from 2000 on and would have caught
  // up in the frames at 7000 as B did.
  EXPECT_EQ(Global("e"), 1);
  EXPECT_EQ(Global("d"), 0);
  // B and C remain. A went after its single call, E by stopping itself, and D was not added in the
  // first place.
  EXPECT_EQ(m_module->GetTimedCalls().size(), 2u);
}

// F empties the whole list of timed calls from inside a timed call, while G still has a repeat
// waiting. The list must survive being cleared that way, and G's repeat must not start any more.
TEST_F(ScriptFunctions, StopAllFunctionsFreesEveryRecord) {
  ASSERT_TRUE(Compile(Counters() + "void Setup() { Zero(); ExecInFewSec(\"F\", 1); ExecEverySec(\"G\", 1); }\n"));
  m_module->StartLatentFunction(krString("Setup"));
  // Runs Setup, so both calls are counted from time 0 and are first due at 1000.
  Frame(0);
  Frame(1000);  // F and G start; G is due again at 2000
  // The order inside a frame decides the result. The scheduler step runs the bodies of F and G,
  // raising "f" and "g" to 1, and F clears the records. The timed pass comes afterwards and finds
  // no record of G, although G was due at exactly this time.
  Frame(2000);  // F frees every record before the timed calls
  // One more step, so that a G wrongly started at 2000 would get to run and raise "g" to 2 before
  // the checks.
  Frame(3000);
  EXPECT_EQ(Global("f"), 1);
  // The call of G that had been started at 1000 still counts; what StopAllFunctions prevents is
  // the next one.
  EXPECT_EQ(Global("g"), 1);
  EXPECT_TRUE(m_module->GetTimedCalls().empty());
}

// A script's instruction lines reach the decoder whole when the level may
// run them; any other, known to the decoder or not, is refused and leaves the
// script running.
TEST_F(ScriptFunctions, ExecInstructionRunsOnlyLevelInstructions) {
  // Uses the instruction decoder that exists already, or makes one when there is none. The calls
  // below go through Instance(), so one has to be in place before Register. "own" stays empty in
  // the first case, so the test destroys nothing but a decoder it made itself.
  std::unique_ptr<krInstruction> own;
  if (!krInstruction::Instance()) own = std::make_unique<krInstruction>();
  // The lines are global and would otherwise still hold what an earlier run of the test in the
  // same process recorded.
  g_probeLines.clear();
  // Joins the words with a bar after each, the instruction's own name included, so the recorded
  // line shows where the decoder split the text and in which case the name arrived.
  const auto probe = [](krStringArray& words) {
    std::string line;
    for (const krString& w : words) line += std::string(w.GetText()) + "|";
    g_probeLines.push_back(line);
  };
  // A name that IsLevelInstruction accepts, registered with the probe in place of real camera
  // work, so the test sees the call without needing a camera.
  krInstructionDesc allowed{"ChangeModeCamera", probe, 0, krINSTRUCTION_NO_MAXIMUM, "records its words"};
  // Known to the decoder but not a level instruction. It shares the probe, so if the line got past
  // the level's filter it would leave "scriptprobe|one|" in the record.
  krInstructionDesc refused{"ScriptProbe", probe, 0, krINSTRUCTION_NO_MAXIMUM, "records its words"};
  krInstruction::Instance()->Register(allowed);
  krInstruction::Instance()->Register(refused);
  // Four lines, one for each way through: a name neither side knows, one the decoder alone knows,
  // an allowed one, and an empty text. "after" is set to 0 at the start and to 1 behind the last
  // call, so a refusal that ended the script would leave it at 0.
  ASSERT_TRUE(
      Compile("s32 after;\n"
              "void Run() { after = 0; ExecInstruction(\"NoSuchInstruction 1\");"
              " ExecInstruction(\"scriptprobe one\"); ExecInstruction(\"  changemodecamera one  two\");"
              " ExecInstruction(\"\"); after = 1; }\n"));
  ASSERT_GT(m_module->StartLatentFunction(krString("Run")), 0);
  Frame(0);
  // The whole vector is compared, so the allowed line must be there once and nothing else beside
  // it. The leading blanks are gone, the two blanks between "one" and "two" split as one, and the
  // name keeps the lower case the script wrote while still finding "ChangeModeCamera".
  EXPECT_EQ(g_probeLines, std::vector<std::string>{"changemodecamera|one|two|"});
  // The allowed call is followed by a refused empty line, so reaching this value covers a refusal
  // both before and after an instruction that ran.
  EXPECT_EQ(Global("after"), 1);
}
