// The army natives on a stand-in of two territories: creation and lookup
// (duplicates, case, plain generals, unknown names), the settings scaled by
// the difficulty, the thirty event functions called back in order, the
// orders refused or taken by state, the chronometer and the queries.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../EntityController/EntityTestSupport.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entEnemy.h"
#include "GeneralController/genFunctionScriptArmy.h"
#include "GeneralController/genFunctionScriptGeneral.h"
#include "GeneralController/genFunctionScriptGeneralFief.h"
#include "GeneralController/genFunctionsScript.h"
#include "OverlayWidgetController/ovwLightmessageModule.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proObjective.h"
#include "PrototypeController/proTaskChief.h"
#include "ScriptModuleFixture.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simDifficulty.h"
#include "TestSupport.h"

namespace {

namespace gfa = genFunctionScriptArmy;
using Army = proGeneralArmy;

// Territories "Land" (objectives at x 100 and 1500) and "Wood" (none); a
// point below x 1000 lies in cell 0, others in cell 1.
class ArmyNatives : public ScriptModuleFixture {
 protected:
  // The base SetUp has to come first, because the very next line already reaches through m_engine.
  // Each service below is set under the one owner kServiceOwner, which is the key TearDown uses to
  // take them out again.
  void SetUp() override {
    ScriptModuleFixture::SetUp();
    RegisterScriptFunctions(m_engine->m_functions);
    proGeneralServices& s = proGeneralServices::Get();
    const void* owner = &TestSupport::kServiceOwner;
    // The comparison ignores case, so "LAND" and "Land" give the same pointer. Any other name
    // gives null, which is how the tests get an army without a territory.
    s.findTerritory.Set(owner, [this](const char* name) -> simTerritory* {
      if (krString::StrICmp(name, "Land") == 0) return Territory(0);
      if (krString::StrICmp(name, "Wood") == 0) return Territory(1);
      return nullptr;
    });
    // The map stands in for the enabled state of a territory. One that was never set reads as
    // false, since operator[] inserts a false entry on the first question.
    s.enableTerritory.Set(owner, [this](simTerritory* t, bool on) { m_enabled[t] = on; });
    s.territoryEnabled.Set(owner, [this](const simTerritory* t) { return m_enabled[t]; });
    s.wallFeelingOutdated.Set(owner, [this] { ++m_wallFeeling; });
    // The return value is the number of objectives, and the point comes back through out. For an
    // index outside 0 and 1, or for a territory other than "Land", out is left untouched, so the
    // caller's own starting value survives. The test on objectives out of range depends on this.
    s.territoryObjective.Set(owner, [this](const simTerritory* t, i32 index, kmPnt3<float>& out) {
      if (t != Territory(0)) return 0;
      if (index >= 0 && index < 2) out = kmPnt3<float>(index == 0 ? 100.f : 1500.f, 0.f, 0.f);
      return 2;
    });
    // Only x decides the cell; the second coordinate is ignored. Objective 0 at x 100 therefore
    // falls in cell 0, objective 1 at x 1500 in cell 1, and the origin in cell 0.
    s.cellAt.Set(owner, [this](f32 x, f32) { return Cell(x < 1000.f ? 0 : 1); });
    // Only the attack set is answered, with whatever the test put in m_targets. For other sets the
    // vector stays as the caller passed it.
    s.collectTargets.Set(owner, [this](proTargetSet set, const simTerritory*, std::vector<entBase*>& out) {
      if (set == proTargetSet::kAttack) out = m_targets;
    });
    // Each building reports exactly one cell. A building missing from m_cellOf reports a null
    // cell, so a test that uses targets has to fill the map first.
    s.entityCells.Set(owner,
                      [this](const entBase* e, std::vector<simTerritoryCell*>& out) { out.push_back(m_cellOf[e]); });
    // m_view starts at -1, so a test can tell "never asked" from shown (1) and hidden (0).
    s.showBattleView.Set(owner, [this](const kmPnt3<float>&) { m_view = 1; });
    s.hideBattleView.Set(owner, [this] { m_view = 0; });
  }
  void TearDown() override {
    // The lambdas capture this fixture, so they are removed before anything is torn down; left in
    // place they would be called with a dangling pointer in a later test.
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    ScriptModuleFixture::TearDown();
  }

  // The ints only lend distinct addresses to the opaque types. These pointers may be compared and
  // used as map keys, but never dereferenced: there is no simTerritory, cell or building behind
  // them.
  simTerritory* Territory(int i) { return reinterpret_cast<simTerritory*>(&m_land[i]); }
  simTerritoryCell* Cell(int i) { return reinterpret_cast<simTerritoryCell*>(&m_cells[i]); }
  entBase* Building(int i) { return reinterpret_cast<entBase*>(&m_buildings[i]); }
  // The cast is unchecked, so the general at that index must be an army and not one of type
  // proGENERAL_BASE. An index past the end throws from at() instead of reading stray memory.
  Army& ArmyAt(size_t i) { return static_cast<Army&>(*m_generals.GetGenerals().at(i)); }

  // Runs the body as the script's Run(), beside the other declarations.
  void Run(const std::string& body, const std::string& declarations = "") {
    // The declarations come before Run() in the compiled text, so the body can use the globals and
    // functions they hold. A failed assertion here leaves only this helper; the calling test goes
    // on.
    ASSERT_TRUE(Compile(declarations + "void Run() { " + body + " }\n"));
    ASSERT_GT(m_module->StartLatentFunction(krString("Run")), 0);
    // The started function does its work during this frame, so its globals can be read once the
    // helper returns. The time grows on each call, which gives a second Run in one test a later
    // frame than the first.
    Frame(++m_time);
  }

  proGeneralBattle m_battle;
  proGeneralManager m_generals;
  int m_land[2] = {};
  int m_cells[2] = {};
  int m_buildings[2] = {};
  std::map<const simTerritory*, bool> m_enabled;
  std::map<const entBase*, simTerritoryCell*> m_cellOf;
  std::vector<entBase*> m_targets;
  // Counts the calls of wallFeelingOutdated, so a test can check that the notice came once and not
  // merely that it came.
  int m_wallFeeling = 0;
  int m_view = -1;
  i64 m_time = 0;
};

TEST_F(ArmyNatives, CreationAndLookupGiveArmiesAndReportUnknownNames) {
  // Each row runs one script against an empty general list. types and active run in creation order
  // and have the same length; log is the exact, ordered content of the failure channel. The active
  // entry of a plain general is only a filler, as the check below skips it.
  struct Case {
    const char* script;
    std::vector<u32> types;
    std::vector<bool> active;
    std::vector<std::string> log;
    bool plainGeneral = false;  // a plain general "Plain" made first
  };
  const Case cases[] = {
      // Case is ignored; the territory follows the army.
      {"Village_Create(\"LAND\"); Army_Activate(\"land\");", {proGENERAL_VILLAGE}, {true}, {}},
      // The first of two armies of one name is the one reached.
      {"Brigand_Create(\"Land\"); Brigand_Create(\"Land\"); Army_Activate(\"LAND\");",
       {proGENERAL_BRIGAND, proGENERAL_BRIGAND},
       {true, false},
       {}},
      // An army is made without a territory all the same.
      {"Invasion_Create(\"Nowhere\"); Fief_Create(\"Wood\"); Army_Activate(\"Wood\");",
       {proGENERAL_EXTERN, proGENERAL_FIEF},
       {false, true},
       {"Territory Nowhere unknown"}},
      {"Army_Activate(\"Ghost\");", {}, {}, {"Army inconnu", "Army Ghost inconnu"}},
      // A plain general of the name counts as unknown.
      {"Army_Activate(\"Plain\"); Army_SetBonusGold(\"Plain\", 5);",
       {proGENERAL_BASE},
       {false},
       {"Army inconnu", "Army Plain inconnu", "Army inconnu", "Army Plain inconnu"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // Without the reset, an army "Land" from an earlier row would be found first by name, and both
    // the activation and the count would be wrong.
    m_generals.Reset();
    m_enabled.clear();
    TestSupport::LogCapture log({krLOG_FAILED});
    if (c.plainGeneral) m_generals.CreateGeneral(proGENERAL_BASE, "Plain");
    Run(c.script);
    // This has to stop the test on a mismatch, because the loop below indexes the list by the
    // expected size.
    ASSERT_EQ(m_generals.GetGenerals().size(), c.types.size());
    for (size_t i = 0; i < c.types.size(); ++i) {
      EXPECT_EQ(m_generals.GetGenerals()[i]->GetType(), c.types[i]);
      // A plain general is no proGeneralArmy, so ArmyAt would cast it to the wrong type.
      if (c.types[i] != proGENERAL_BASE) {
        EXPECT_EQ(ArmyAt(i).IsActive(), c.active[i]) << i;
      }
    }
    // Each failed lookup writes two lines, one without and one with the name. The "Plain" row
    // makes two failing calls and so expects four lines.
    EXPECT_EQ(log.On(krLOG_FAILED), c.log);
  }
}

// The army is made and given its function under "Land" but deactivated as "LAND", and the script
// function still receives "Land". The wall feeling is reported once over the whole script,
// although the army is both activated and deactivated in it.
TEST_F(ArmyNatives, DeactivationDisablesTheTerritoryAndCallsItsFunction) {
  Run("gone = 0; Village_Create(\"Land\"); Army_Activate(\"Land\"); Army_SetDesactivationFunction(\"Land\", \"Gone\");"
      "Army_Desactivate(\"LAND\");",
      "s32 gone; void Gone(krString a) { if (a == \"Land\") { gone = gone + 1; } }\n");
  EXPECT_FALSE(ArmyAt(0).IsActive());
  EXPECT_FALSE(m_enabled[Territory(0)]);
  EXPECT_EQ(m_wallFeeling, 1);
  EXPECT_EQ(Global("gone"), 1);
}

// The difficulty read from a text of "Difficulty.ini".
void ReadArmyDifficulty(simCity& city, const std::string& text) {
  // The INI object lives only for this call, so the table has to hold its own values once
  // ReadIniFrom returns.
  krINI ini;
  ini.LoadFromText(krString(text.c_str()), false);
  city.GetDifficulty()->ReadIniFrom(ini);
}

// Each native takes two numbers. The first is stored unchanged, the second is multiplied by the
// enemy quantity factor and cut to a whole number: 5 x 1.5 = 7.5 gives 7, 1 x 0.5 gives 0, and -4
// x 2 gives -8.
TEST_F(ArmyNatives, TroopNumbersAreScaledByTheLevelsEnemyQuantityAtTheCall) {
  struct Case {
    // The text goes into the MEDIUM entry, while EASY and HARD stay at 1. A native reading the
    // wrong level would leave the second number unscaled and fail the row.
    const char* factor;  // null: a table that was never read
    std::function<void()> call;
    Army::Group group;
    bool artillery;
    // Expected count and size, taken from the troop pair or the artillery pair of the group as the
    // artillery flag says.
    i32 first, second;
  };
  const i32 kMax = std::numeric_limits<i32>::max();
  // The rows cover troops and artillery for attack, defence and invasion, so a native that writes
  // to a neighbouring group or to the other pair is caught. In the huge row 2000000000 x 1000 does
  // not fit an i32 and ends at 2147483647.
  const Case cases[] = {
      {"1.5", [] { gfa::Army_SetAttackTroops(krString("Land"), 2, 5); }, Army::kAttack, false, 2, 7},
      {"0.5", [] { gfa::Army_SetDefenseArtillery(krString("Land"), 1, 1); }, Army::kDefense, true, 1, 0},
      {"2", [] { gfa::Army_SetInvasionTroops(krString("Land"), -3, -4); }, Army::kInvasion, false, -3, -8},
      {"2", [] { gfa::Army_SetInvasionArtillery(krString("Land"), 1, 3); }, Army::kInvasion, true, 1, 6},
      {"2", [] { gfa::Army_SetAttackArtillery(krString("Land"), 0, 9); }, Army::kAttack, true, 0, 18},
      {"1", [] { gfa::Army_SetDefenseTroops(krString("Land"), 3, 11); }, Army::kDefense, false, 3, 11},
      // A huge product stays within the 32-bit range.
      {"1000", [] { gfa::Army_SetAttackTroops(krString("Land"), 1, 2000000000); }, Army::kAttack, false, 1, kMax},
      // A table never read does not multiply by its missing mark.
      {nullptr, [] { gfa::Army_SetAttackTroops(krString("Land"), 1, 5); }, Army::kAttack, false, 1, 5},
  };
  // The partial files report their missing entries.
  TestSupport::LogCapture quiet({krLOG_FAILED});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor ? c.factor : "unread");
    m_generals.Reset();
    // A new city for each row gives a table that nothing has read yet. With one shared city, the
    // last row would inherit the factor 1000 instead of testing the unread state.
    simCity city;
    if (c.factor)
      ReadArmyDifficulty(city, std::string("[EnemyQuantityFactor]\nEASY = 1\nMEDIUM = ") + c.factor + "\nHARD = 1\n");
    genFunctionScriptGeneral::Brigand_Create(krString("Land"));
    c.call();
    // The reference points into the army itself, so it is good only until the next Reset of the
    // manager.
    const proArmyGroup& g = ArmyAt(0).GetGroup(c.group);
    EXPECT_EQ(c.artillery ? g.m_artilleryCount : g.m_troopCount, c.first);
    EXPECT_EQ(c.artillery ? g.m_artillerySize : g.m_troopSize, c.second);
  }
  // The factor is read at the call: a later change leaves the numbers.
  simCity city;
  // The brigand army of the last row is still in the list and is reused here. 2 x 3 stores 6; the
  // factor then drops to 1 and the stored 6 stays, which shows that the product is kept and not
  // the pair of number and factor.
  ReadArmyDifficulty(city, "[EnemyQuantityFactor]\nEASY = 1\nMEDIUM = 3\nHARD = 1\n");
  gfa::Army_SetAttackTroops(krString("Land"), 1, 2);
  ReadArmyDifficulty(city, "[EnemyQuantityFactor]\nEASY = 1\nMEDIUM = 1\nHARD = 1\n");
  EXPECT_EQ(ArmyAt(0).GetGroup(Army::kAttack).m_troopSize, 6);
}

// The factor is changed by multiplication and then limited on one side: Army_Reinforcement by a
// ceiling, Army_Diminution by a floor.
TEST_F(ArmyNatives, OtherSettingsAreStoredAndTheFactorClampedOnOneSide) {
  genFunctionScriptGeneralFief::Fief_Create(krString("Land"));
  Army& army = ArmyAt(0);
  const krString land("Land");
  // Starting from 1, the first call gives 1 x 2 = 2, under the ceiling of 3. The same call again
  // gives 4, which is cut to 3.
  gfa::Army_Reinforcement(land, 2.f, 3.f);
  EXPECT_EQ(army.GetAugmentationFactor(), 2.f);
  gfa::Army_Reinforcement(land, 2.f, 3.f);
  EXPECT_EQ(army.GetAugmentationFactor(), 3.f);
  // A product below the ceiling is kept: the clamp is one-sided.
  gfa::Army_Reinforcement(land, 0.1f, 3.f);
  EXPECT_FLOAT_EQ(army.GetAugmentationFactor(), 0.3f);
  // The factor is set back to 1 so the next product is easy to follow: 1 x 0.5 = 0.5 is raised to
  // the floor 0.8, and 0.8 x 10 = 8 is kept because a floor does not limit upwards.
  gfa::Army_SetTerritoryAugmentationFactor(land, 1.f);
  gfa::Army_Diminution(land, 0.5f, 0.8f);
  EXPECT_EQ(army.GetAugmentationFactor(), 0.8f);
  gfa::Army_Diminution(land, 10.f, 0.8f);
  EXPECT_EQ(army.GetAugmentationFactor(), 8.f);

  // The distance is stored multiplied by 100: 50 becomes 5000.
  gfa::Army_SetDistanceTreveDeDieu(land, 50.f);
  EXPECT_EQ(army.GetTruceDistance(), 5000.f);
  // Delays are stored unscaled and unchecked, a negative one included. The attack delay sits at
  // index 0 and the siege delay at index 3.
  gfa::Army_SetAttackDelay(land, -4);
  gfa::Army_SetSiegeDelay(land, 9);
  EXPECT_EQ(army.GetDelay(0), -4);
  EXPECT_EQ(army.GetDelay(3), 9);
  gfa::Army_SetBonusFood(land, 40);
  gfa::Army_SetBonusGold(land, -2);
  EXPECT_EQ(army.GetBonusFood(), 40);
  EXPECT_EQ(army.GetBonusGold(), -2);
  // The second call passes no text and leaves "HEAD_02" in place, so a script cannot clear the
  // icon this way.
  gfa::Army_SetTextureFace(land, krString("HEAD_02"));
  gfa::Army_SetTextureFace(land, krString());
  EXPECT_STREQ(army.GetHeadIcon().GetText(), "HEAD_02");
  gfa::Army_SetArtilleryModel(land, krString());
  EXPECT_STREQ(army.GetGroup(Army::kSiege).m_artilleryModel.GetText(), "");

  // An unknown name changes nothing.
  TestSupport::LogCapture log({krLOG_FAILED});
  gfa::Army_SetBonusFood(krString("Ghost"), 1);
  gfa::Army_SetAttackTroops(krString("Ghost"), 9, 9);
  EXPECT_EQ(army.GetBonusFood(), 40);
  // Nothing in this test sets the attack group, so 1 is the count a new fief army has. The refused
  // 9 must not show up here.
  EXPECT_EQ(army.GetGroup(Army::kAttack).m_troopCount, 1);
  // Two refused calls with two lines each.
  EXPECT_EQ(log.On(krLOG_FAILED).size(), 4u);
}

// The script, the native names and the enum are tied together by one index, so entry e of the list
// must be the native for event e. Adding an event means adding its name at the same position; a
// missing entry would be a null pointer in the string building below.
TEST_F(ArmyNatives, EachEventCallsItsFunctionWithTheArmysName) {
  static constexpr const char* kNatives[Army::kEventCount] = {"Desactivation",
                                                              "NewConstructionInAttackArea",
                                                              "AttackAreaExpansion",
                                                              "AttackAreaExpansionWithAttack",
                                                              "NewConstructionInDefenseArea",
                                                              "EndOfChrono",
                                                              "OnPrepareAttack",
                                                              "OnLaunchAttack",
                                                              "OnLooseAttack",
                                                              "OnWinAttack",
                                                              "OnLaunchRazzia",
                                                              "OnLooseRazzia",
                                                              "OnWinRazzia",
                                                              "OnPrepareDefense",
                                                              "OnLaunchDefense",
                                                              "OnLooseDefense",
                                                              "OnWinDefense",
                                                              "OnLooseAgainstDungeon",
                                                              "OnWinAgainstDungeon",
                                                              "OnPrepareInvasion",
                                                              "OnLaunchInvasion",
                                                              "OnWinAllInvasion",
                                                              "OnLooseOnlyTownInvasion",
                                                              "OnLooseAllInvasion",
                                                              "OnPrepareSiege",
                                                              "OnLaunchSiege",
                                                              "OnLooseSiege",
                                                              "OnWinSiege",
                                                              "OnLooseGoto",
                                                              "OnWinGoto"};
  // The loop writes one counter and one function for each event. For e = 3 it declares o3 and F3,
  // and the body binds F3 through Army_SetAttackAreaExpansionWithAttackFunction. F3 raises the
  // shared counter n and keeps its value in o3.
  std::string declarations = "s32 n; s32 named;\n", body = "n = 0; named = 0; Brigand_Create(\"Land\");";
  for (u32 e = 0; e < Army::kEventCount; ++e) {
    const std::string k = std::to_string(e);
    declarations += "s32 o" + k + "; void F" + k + "(krString a) { n = n + 1; o" + k +
                    " = n; if (a == \"Land\") { named = named + 1; } }\n";
    body += std::string("Army_Set") + kNatives[e] + "Function(\"land\", \"F" + k + "\");";
  }
  Run(body, declarations);
  Army& army = ArmyAt(0);
  // Events are fired in enum order, so function e must be the call numbered e + 1. A native that
  // stored its name in another event's slot would leave a wrong number in some o. No frame
  // follows, so each script function has to be finished when FireEvent returns.
  for (u32 e = 0; e < Army::kEventCount; ++e) army.FireEvent(static_cast<Army::Event>(e));
  for (u32 e = 0; e < Army::kEventCount; ++e) EXPECT_EQ(Global(("o" + std::to_string(e)).c_str()), i32(e + 1)) << e;
  // The functions were bound under "land", but each of the thirty receives the army's own name
  // "Land".
  EXPECT_EQ(Global("named"), 30);

  // A name without text keeps the stored one; a function of another form
  // or of no name passes silently.
  gfa::Army_SetOnWinGotoFunction(krString("Land"), krString());
  // F29 was bound to the last event in the loop above, so the empty name did not overwrite it.
  EXPECT_STREQ(army.GetEventFunction(Army::kOnWinGoto).GetText(), "F29");
  // This compiles a second script while the army from the first one stays in the manager, so the
  // reference above remains good. NoArgument exists but does not take the name, and "Missing" does
  // not exist; firing both must neither call anything nor fail.
  Run("called = 0; Army_SetOnWinGotoFunction(\"Land\", \"NoArgument\"); Army_SetOnLaunchAttackFunction(\"Land\", "
      "\"Missing\");",
      "s32 called; void NoArgument() { called = 1; }\n");
  army.FireEvent(Army::kOnWinGoto);
  army.FireEvent(Army::kOnLaunchAttack);
  EXPECT_EQ(Global("called"), 0);
}

TEST_F(ArmyNatives, OrdersAreTakenAtPeaceOnlyAndNeedTargetsInTheObjectivesCell) {
  // Building 0 stands in cell 0 (objective 0); building 1 in cell 1.
  m_cellOf = {{Building(0), Cell(0)}, {Building(1), Cell(1)}};
  // A row sets the army's type and state and the targets on offer, gives one order, and states
  // what the army must be doing afterwards.
  struct Case {
    u32 type;
    i32 state;
    std::vector<entBase*> targets;
    std::function<void(const krString&)> order;
    i32 after;
    bool launched;  // the OnLaunchAttack function called
  };
  // Objective 0 lies at x 100, thus in cell 0, where building 0 stands. Building 1 is in the other
  // cell and does not count as a target for this order.
  const auto attack0 = [](const krString& a) { gfa::Army_StartAttackOnObjectif(a, 0); };
  // The rows with a state other than kPeace check that a busy army ignores the order and keeps its
  // state. In the named attack, building 1 does stand in the cell of objective 1, and the army
  // still ends at peace.
  const Case cases[] = {
      {proGENERAL_BRIGAND, Army::kPeace, {Building(0)}, attack0, Army::kAttackLaunched, true},
      {proGENERAL_VILLAGE, Army::kPeace, {Building(0), Building(1)}, attack0, Army::kAttackLaunched, true},
      // No target in the objective's cell: back at peace, no event.
      {proGENERAL_BRIGAND, Army::kPeace, {Building(1)}, attack0, Army::kPeace, false},
      {proGENERAL_BRIGAND, Army::kAttackPrepared, {Building(0)}, attack0, Army::kAttackPrepared, false},
      {proGENERAL_EXTERN,
       Army::kPeace,
       {Building(1)},
       [](const krString& a) { gfa::Army_StartAttackOnNamedObjectif(a, 1, krString("House")); },
       Army::kPeace,
       false},
      {proGENERAL_FIEF,
       Army::kPeace,
       {},
       [](const krString& a) { gfa::Army_StartInvasion(a); },
       Army::kInvasionPrepared,
       false},
      {proGENERAL_FIEF,
       Army::kSiegePrepared,
       {},
       [](const krString& a) { gfa::Army_StartInvasion(a); },
       Army::kSiegePrepared,
       false},
      {proGENERAL_EXTERN,
       Army::kPeace,
       {},
       [](const krString& a) { gfa::Army_StartGoToObjectif(a, 1, 3); },
       Army::kGoingTo,
       false},
      {proGENERAL_EXTERN,
       Army::kGoingTo,
       {},
       [](const krString& a) { gfa::Army_StartGoToObjectif(a, 1, 3); },
       Army::kGoingTo,
       false},
  };
  // The script is compiled once for all the rows, so its counter lives on between them. That is
  // why the loop writes 0 to the global before each order.
  ASSERT_TRUE(Compile("s32 launched; void L(krString a) { launched = launched + 1; }\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " state " << c.state << " after " << c.after);
    m_generals.Reset();
    // The army is made directly instead of through a native, so the row can pick its type. The
    // territory must then be attached by hand, or the order would have no objectives to look at.
    Army& army = static_cast<Army&>(*m_generals.CreateGeneral(c.type, "Land"));
    army.AttachTerritory("Land");
    // The state is forced before the order is given, since it is what decides whether the order is
    // taken.
    army.SetState(c.state);
    army.SetEventFunction(Army::kOnLaunchAttack, "L");
    m_targets = c.targets;
    *static_cast<i32*>(m_engine->m_globals.GetGlobalAddress(m_engine->m_globals.FindGlobal("launched"))) = 0;
    c.order(krString("LAND"));
    EXPECT_EQ(army.GetState(), c.after);
    EXPECT_EQ(Global("launched"), c.launched ? 1 : 0);
    if (c.launched) {
      // The kept targets are building 0 alone, even in the row that offers both buildings: the one
      // outside the objective's cell has been dropped.
      EXPECT_EQ(army.GetTargetVector(), std::vector<entBase*>{Building(0)});
    }
  }
}

TEST_F(ArmyNatives, AnObjectiveOutOfRangeIsReportedAndThePointIsTheOrigin) {
  TestSupport::LogCapture log({krLOG_FAILED});
  genFunctionScriptGeneral::Brigand_Create(krString("Land"));
  // This army has no territory, so it has no objectives and even index 0 is out of range for it.
  genFunctionScriptArmy::Invasion_Create(krString("Nowhere"));
  m_cellOf = {{Building(0), Cell(0)}};
  m_targets = {Building(0)};
  // Creating the army at "Nowhere" has already logged an unknown territory; clearing keeps the
  // expected list to the two orders.
  log.Clear();
  // "Land" has two objectives, so index 2 is the first one refused, as "2>=2" says. The order is
  // reported but not dropped: it goes on with the origin as its point.
  gfa::Army_StartAttackOnObjectif(krString("Land"), 2);
  gfa::Army_StartGoToObjectif(krString("Nowhere"), 0, 1);
  // Without an enemy table the attack group finds no troop type to send.
  EXPECT_EQ(log.On(krLOG_FAILED), (std::vector<std::string>{"Demande d'un objectif trop grand (2>=2)", "Troop inconnue",
                                                            "Demande d'un objectif trop grand (0>=0)"}));
  // The origin lies in cell 0, where the building stands.
  EXPECT_EQ(ArmyAt(0).GetState(), Army::kAttackLaunched);
  // The second army moves off as well, although its territory gave no point.
  EXPECT_EQ(ArmyAt(1).GetState(), Army::kGoingTo);
}

// The deadline is the game time plus the seconds as milliseconds: 5000 + 30 x 1000 = 35000. The
// fief's chronometer is marked as shown, but the battle view is not called, so m_view keeps its
// -1.
TEST_F(ArmyNatives, TheChronoShowsTheBattleViewForBrigandsAndVillagesOnly) {
  genFunctionScriptGeneralFief::Fief_Create(krString("Wood"));
  genFunctionScriptGeneral::Brigand_Create(krString("Land"));
  m_clock->SetGameTime(5000);
  gfa::Army_ShowChrono(krString("Wood"), 30);
  EXPECT_EQ(ArmyAt(0).GetChronoDeadline(), 35000);
  EXPECT_TRUE(ArmyAt(0).IsChronoShown());
  EXPECT_EQ(m_view, -1);
  // The same native on a brigand army does open the battle view, and hiding its chronometer closes
  // it again.
  gfa::Army_ShowChrono(krString("Land"), 2);
  EXPECT_EQ(m_view, 1);
  gfa::Army_HideChrono(krString("Land"));
  EXPECT_FALSE(ArmyAt(1).IsChronoShown());
  EXPECT_EQ(m_view, 0);
}

// The first two queries go through the compiled script, the later ones straight to the natives, so
// both the binding and the answers are covered.
TEST_F(ArmyNatives, QueriesReadTheGroupsAndGiveNothingForAnUnknownArmy) {
  Run("Brigand_Create(\"Land\"); a = Army_GetStateAttack(\"Land\"); r = Army_DefenseRunning(\"Land\");",
      "s32 a; s32 r;\n");
  EXPECT_EQ(Global("a"), proGeneral::kIdle);
  EXPECT_EQ(Global("r"), 0);
  // A defence under way is running.
  ArmyAt(0).GetGroup(Army::kDefense).m_commander.SetGroupState(proGeneral::kAttacking);
  // The group state was set on the commander just before, and both the running query and the state
  // query read it from there.
  EXPECT_EQ(gfa::Army_DefenseRunning(krString("Land")), 1);
  EXPECT_EQ(gfa::Army_GetStateDefense(krString("land")), proGeneral::kAttacking);
  // The defence group has no members; the share is 0 and not the result of a division by zero.
  EXPECT_EQ(gfa::Army_GetDefensePercentInLife(krString("Land")), 0.f);
  // No value for the result variable: the adapter leaves it.
  TestSupport::LogCapture log({krLOG_FAILED});
  // The natives return an optional here. Empty means that no army was found, which a plain 0 could
  // not be told apart from.
  EXPECT_FALSE(gfa::Army_GetStateAttack(krString("Ghost")).has_value());
  EXPECT_FALSE(gfa::Army_GetDefensePercentInLife(krString("Ghost")).has_value());
  EXPECT_EQ(log.On(krLOG_FAILED).size(), 4u);
}

}  // namespace

namespace {

// Two enemy groups, "Raiders" and "Guards", with their leaders.
class EnemyNatives : public ScriptModuleFixture {
 protected:
  // The world has to exist before the groups, since its manager receives them. The name is set
  // before AddEntity, and m_enemies keeps plain pointers, in the order "Raiders", "Guards", that
  // are good only while the world lives.
  void SetUp() override {
    ScriptModuleFixture::SetUp();
    m_world = std::make_unique<EntityTest::World>();
    for (const char* name : {"Raiders", "Guards"}) {
      auto* enemy = static_cast<entEnemy*>(entCreateEntity(entCLASS_ENEMY));
      enemy->SetEditorField(entEnemy::kNameField, name);
      m_world->Manager().AddEntity(enemy);
      m_enemies.push_back(enemy);
    }
  }
  void TearDown() override {
    // The world goes before the base fixture is torn down; after this line the pointers in
    // m_enemies must not be used.
    m_world.reset();
    ScriptModuleFixture::TearDown();
  }

  proGeneralBattle m_battle;
  proGeneralManager m_generals;
  std::unique_ptr<EntityTest::World> m_world;
  std::vector<entEnemy*> m_enemies;
};

// Arming a group that is already armed adds nothing to its attack count. Launching uses the arming
// up, so the next call counts as a new attack.
TEST_F(EnemyNatives, ArmingCountsOnlyNewAttacksAndLaunchesInPlay) {
  namespace gfs = genFunctionsScript;
  entEnemy& raiders = *m_enemies[0];
  const krString name("raiders");
  // Armed when made: no attack counted, launched at once.
  gfs::SetEnableEnemy(name, 1);
  EXPECT_EQ(gfs::GetNumAttack(name), 0);
  EXPECT_FALSE(raiders.IsWaiting());
  gfs::SetEnableEnemy(name, 1);
  EXPECT_EQ(gfs::GetNumAttack(name), 1);
  EXPECT_FALSE(raiders.IsWaiting());
  // In the landscape editor the group is armed and stays.
  SetScreenState(15);
  // A value other than 0 arms, not just 1. The count rises to 2, but the group is not launched in
  // this screen state and so stays waiting.
  gfs::SetEnableEnemy(name, 5);
  EXPECT_EQ(gfs::GetNumAttack(name), 2);
  EXPECT_TRUE(raiders.IsWaiting());
  // Disarming ends the wait and leaves the count alone.
  gfs::SetEnableEnemy(name, 0);
  EXPECT_FALSE(raiders.IsWaiting());
  EXPECT_EQ(gfs::GetNumAttack(name), 2);
}

// A light message about a group points at where the group stands, found
// by its name in any case; an unknown group queues nothing.
TEST_F(EnemyNatives, ALightMessageAboutAGroupPointsAtIt) {
  ovwLightmessageModule messages(nullptr);
  entEnemy& guards = *m_enemies[1];
  guards.EnsureSceneNode();
  guards.SetLocalPosition(kmPnt3<float>(300.f, 20.f, -40.f));
  // The group name is looked up before anything is queued, so an unknown one leaves no message
  // behind, not even one without a target.
  genFunctionsScript::LightMessageGotoBrigand(krString("KEY"), krString(""), krString("nobody"), 1, 1);
  EXPECT_TRUE(messages.GetQueue().empty());
  genFunctionsScript::LightMessageGotoBrigand(krString("KEY"), krString(""), krString("GUARDS"), 1, 1);
  ASSERT_EQ(messages.GetQueue().size(), 1u);
  const LightMessageRecord& record = messages.GetQueue().front();
  EXPECT_TRUE(record.hasTarget);
  // The three coordinates are compared as one vector, so a failure prints the whole point.
  EXPECT_EQ(std::vector<f32>(record.target, record.target + 3), (std::vector<f32>{300.f, 20.f, -40.f}));
}

// The values for an unknown group differ from query to query: -1 for the state and the life share
// of a group, 0 for the attack count and the share of a general. Scripts may compare with these,
// so they must not be made uniform.
TEST_F(EnemyNatives, GroupQueriesAnswerTheirNoGroupValues) {
  namespace gfs = genFunctionsScript;
  const krString ghost("Ghost"), guards("GUARDS");
  EXPECT_EQ(gfs::GetNumAttack(ghost), 0);
  EXPECT_EQ(gfs::GetStateTroops(ghost), -1);
  EXPECT_FALSE(gfs::TroopsIsDead(ghost));
  EXPECT_EQ(gfs::GetPercentEnemiesLife(ghost), -1.f);
  EXPECT_EQ(gfs::GetGeneralPercentInLife(ghost), 0.f);
  gfs::SetEnableEnemy(ghost, 1);
  // Arming the unknown "Ghost" must not have touched a real group; "Guards" is still at home.
  EXPECT_EQ(gfs::GetStateTroops(guards), proTROOP_AT_HOME);
  // A leader without members is dead; without soldiers its share is 0,
  // not a division by zero; so is the global share of groups without any.
  EXPECT_TRUE(gfs::TroopsIsDead(guards));
  EXPECT_EQ(gfs::GetPercentEnemiesLife(guards), 0.f);
  // A unit count without any soldier behind it does not raise the share.
  m_enemies[1]->GetChief()->SetUnitCount(10);
  EXPECT_EQ(gfs::GetPercentEnemiesLife(guards), 0.f);
  EXPECT_EQ(gfs::GetGlobalPercentEnemiesLife(), 0.f);
}

// The first real ends up in speed and the second in value, the reverse of the field order checked
// here. Type names are matched without regard to case, and an unknown one gives proOBJECTIVE_NONE.
TEST_F(EnemyNatives, ParamsSwapTheRealsAndKeepATargetWithoutText) {
  namespace gfs = genFunctionsScript;
  gfs::SetEnemyParams(krString("Raiders"), krString("gold"), krString("Keep"), 1.5f, 2.5f, 12);
  // This refers to the group's own record, so the checks after the second call read the updated
  // values.
  const proObjective& params = m_enemies[0]->GetParams();
  EXPECT_EQ(params.objectiveType, proOBJECTIVE_GOLD);
  EXPECT_STREQ(params.objectiveName.GetText(), "Keep");
  EXPECT_EQ(params.value, 2.5f);
  EXPECT_EQ(params.speed, 1.5f);
  EXPECT_EQ(params.soldierCount, 12);
  gfs::SetEnemyParams(krString("Raiders"), krString("Anything"), krString(), 0.f, 0.f, 0);
  EXPECT_EQ(params.objectiveType, proOBJECTIVE_NONE);
  EXPECT_STREQ(params.objectiveName.GetText(), "Keep");
}

// A name already taken still makes a second general, and later calls by that name, in any case,
// reach the first one. "BOSS" therefore stays without troops to the end.
TEST_F(EnemyNatives, ScriptGeneralsTakeTheGroupsLeaders) {
  namespace gfs = genFunctionsScript;
  gfs::CreateGeneral(krString("Boss"));
  gfs::CreateGeneral(krString("BOSS"));
  gfs::CreateGeneral(krString("Other"));
  ASSERT_EQ(m_generals.GetGenerals().size(), 3u);
  proGeneral& boss = *m_generals.GetGenerals()[0];
  gfs::AddAllEnemiesToGeneral(krString("boss"));
  // The leaders arrive in the order in which the groups were added to the world.
  EXPECT_EQ(boss.GetTroops(), (std::vector<proTaskChief*>{m_enemies[0]->GetChief(), m_enemies[1]->GetChief()}));
  // A leader given to another general leaves the first.
  gfs::AddTroopsToGeneral(krString("Other"), krString("Guards"));
  EXPECT_EQ(boss.GetTroops(), std::vector<proTaskChief*>{m_enemies[0]->GetChief()});
  EXPECT_EQ(m_generals.GetGenerals()[2]->GetTroops(), std::vector<proTaskChief*>{m_enemies[1]->GetChief()});
  EXPECT_TRUE(m_generals.GetGenerals()[1]->GetTroops().empty());
  // Only "Other" is ordered to attack, with "Guards" as its one leader, and that is enough to put
  // the battle under way.
  gfs::LaunchAttack(krString("other"));
  EXPECT_EQ(m_generals.GetGenerals()[2]->GetGroupState(), proGeneral::kAttacking);
  EXPECT_TRUE(m_battle.IsInBattle());
}

}  // namespace
