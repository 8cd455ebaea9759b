// The natives that read and drive the city, on a small city of real
// entities: the treasury and the food with its distribution over the
// granaries, the counts, the forced construction, the razzia settings, the
// catastrophes with their list, the upset numbers and the difficulty.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../EntityController/EntityTestSupport.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entFoodServices.h"
#include "EntityController/entGranary.h"
#include "EntityController/entStanding.h"
#include "GeneralController/genFunctionsScript.h"
#include "PrototypeController/proGeneralManager.h"
#include "ScriptModuleFixture.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"

namespace {

namespace gfs = genFunctionsScript;
using EntityTest::Prototypes;
using EntityTest::World;

// A granary's state for the food natives.
enum class Granary { Working, Building, Broken, Off, Preview, Destroyed };

// A granary the tests can mark destroyed where it stands.
class DestroyedGranary : public entGranary {
 public:
  // The mark is set in the constructor, so it is already there when the granary gets its prototype
  // and hit points and enters the manager.
  DestroyedGranary() { MarkDestroyed(); }
};

class CityNatives : public ScriptModuleFixture {
 protected:
  // The city and the world are made before the food services are filled, and the prototypes exist
  // before any test places an entity that looks one up by name.
  void SetUp() override {
    ScriptModuleFixture::SetUp();
    RegisterScriptFunctions(m_engine->m_functions);
    m_city = std::make_unique<simCity>();
    m_world.reset();
    m_world = std::make_unique<World>();
    entFillFoodServices(simCityServices::Get(), &TestSupport::kServiceOwner);
    m_prototypes.Add("House", entCLASS_STANDING, 100.f);
    m_prototypes.Add("House2", entCLASS_STANDING, 100.f);
    // For a storage building the surface serves as capacity, so the keep gets one too: it counts
    // among the granaries as well as among the keeps.
    m_prototypes.Add("Keep", entCLASS_DUNGEON, 500.f).surface = 50.f;
    m_prototypes.Add("Field", entCLASS_FIELD, 10.f);
  }
  void TearDown() override {
    // The services are emptied first, so nothing can call through them while the world and then
    // the city go. The city was made first and goes last.
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    m_world.reset();
    m_city.reset();
    ScriptModuleFixture::TearDown();
  }

  template <class T>
  T& Add(T& e, const char* prototype) {
    // The prototype must be set before the hit points, because the maximum is read from it.
    // Entities start at full health, and a test lowers them afterwards if it needs damage.
    e.SetPrototype(entFindPrototype(prototype), false);
    e.SetHitPoints(e.GetMaxHitPoints());
    m_world->Manager().AddEntity(&e);
    return e;
  }
  template <class T>
  T& Make(u32 classId, const char* prototype) {
    // The cast is unchecked, so T has to match the class id passed. The returned reference stays
    // good only as long as m_world does.
    return Add(*static_cast<T*>(entCreateEntity(classId)), prototype);
  }
  // A granary of that capacity and stock, in the state given.
  entGranary& MakeGranary(i32 capacity, f32 stock, Granary state = Granary::Working) {
    // The capacity is part of the prototype's name, so granaries of 100 share "Granary100" and
    // those of 300 get another. It is added only when the lookup finds none, which keeps repeated
    // calls from adding it twice.
    const std::string name = "Granary" + std::to_string(capacity);
    if (!entFindPrototype(name.c_str()))
      m_prototypes.Add(name, entCLASS_GRANARY, 100.f).surface = static_cast<f32>(capacity);
    // The destroyed state comes from a class of its own; the other states start from an ordinary
    // granary and are applied below.
    entGranary& g = state == Granary::Destroyed ? Add(*KR_NEW(krMEMCAT_DEFAULT, DestroyedGranary), name.c_str())
                                                : Make<entGranary>(entCLASS_GRANARY, name.c_str());
    // The stock is not limited to the capacity here, which the tests use to make over-full
    // granaries such as 12.5 in 10.
    g.SetStock(stock);
    switch (state) {
      case Granary::Working:
        break;
      case Granary::Building:
        // A granary under construction needs only a construction pointer that is not null; m_site
        // lends its address and holds nothing.
        g.SetConstruction(&m_site);
        break;
      case Granary::Broken:
        // A remainder of 0.05 hit points already counts as destroyed for the natives, without the
        // entity being marked so.
        g.SetHitPoints(0.05f);
        break;
      case Granary::Off:
        g.Close();
        break;
      case Granary::Preview:
        g.SetDetached(true);
        break;
      case Granary::Destroyed:
        break;
    }
    return g;
  }
  entStanding& MakeHouse(i32 level) {
    entStanding& h = Make<entStanding>(entCLASS_STANDING, "House");
    h.SetLevel(level);
    return h;
  }

  std::unique_ptr<simCity> m_city;
  std::unique_ptr<World> m_world;
  Prototypes m_prototypes;
  int m_site = 0;
};

// The treasury is kept as a real and read as a whole number cut towards zero: 12.9 reads as 12.
// Neither setting nor adding stops at 0, so 300 - 500 leaves -200.
TEST_F(CityNatives, TreasuryIsSetReadAndChangedWithoutFloor) {
  gfs::SetTreasure(-50);
  EXPECT_EQ(m_city->GetGold(), -50.f);
  EXPECT_EQ(gfs::GetTreasure(), -50);
  m_city->SetGold(12.9f);
  EXPECT_EQ(gfs::GetTreasure(), 12);
  m_city->SetGold(300.f);
  gfs::AddGold(-500);
  EXPECT_EQ(m_city->GetGold(), -200.f);
  // From a script, through the bound natives.
  ASSERT_TRUE(Compile("s32 gold; void Run() { SetTreasure(5000); AddGold(25); gold = GetTreasure(); }\n"));
  ASSERT_GT(m_module->StartLatentFunction(krString("Run")), 0);
  Frame(1);
  EXPECT_EQ(Global("gold"), 5025);
}

TEST_F(CityNatives, SetFoodSharesTheAmountAndGetFoodCountsWorkingGranaries) {
  // Nothing to share into: nothing changes.
  gfs::SetFood(10);
  // With no granary to take it, the amount is lost instead of being held for later.
  EXPECT_EQ(gfs::GetFood(), 0);
  EXPECT_EQ(m_city->GetFoodTotal(), 0u);
  entGranary& a = MakeGranary(100, 7.f);
  entGranary& b = MakeGranary(100, 0.f);
  entGranary& site = MakeGranary(100, 0.f, Granary::Building);
  entGranary& broken = MakeGranary(100, 4.f, Granary::Broken);
  // 10 over the three that can take food: 3 each, 9 in all.
  gfs::SetFood(10);
  for (entGranary* g : {&a, &b, &site}) EXPECT_EQ(g->GetStock(), 3.f);
  EXPECT_EQ(broken.GetStock(), 4.f);
  EXPECT_EQ(m_city->GetFoodTotal(), 9u);
  // The granary being built took its share but holds no counted food.
  EXPECT_EQ(gfs::GetFood(), 6);
  // A negative amount is refused whole.
  TestSupport::LogCapture log({krLOG_FAILED});
  // The check comes before the sharing, so neither the stocks nor the total move.
  gfs::SetFood(-1);
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "SetFood"));
  EXPECT_EQ(a.GetStock(), 3.f);
  EXPECT_EQ(m_city->GetFoodTotal(), 9u);
}

// Granaries are served by free room, largest first, and each takes the smaller of its room and
// what is left. Only working ones take part, and the city total is then taken from them alone, cut
// to a whole number and not below 0.
TEST_F(CityNatives, AddFoodFillsTheRoomiestGranariesFirst) {
  struct Start {
    i32 capacity;
    f32 stock;
    Granary state = Granary::Working;
  };
  const struct {
    const char* what;
    std::vector<Start> granaries;
    std::vector<i32> amounts;
    std::vector<f32> stocks;
    u32 total;
  } cases[] = {
      {"most room first, the rest lost", {{100, 0.f}, {300, 0.f}}, {250, 350}, {100.f, 300.f}, 400},
      {"first amount alone", {{100, 0.f}, {300, 0.f}}, {250}, {0.f, 250.f}, 250},
      {"equal room in list order", {{100, 0.f}, {100, 0.f}}, {150}, {100.f, 50.f}, 150},
      {"over-full keeps its stock", {{10, 12.5f}, {100, 0.f}}, {50}, {12.5f, 50.f}, 62},
      {"over-full gives its surplus back", {{10, 12.5f}, {100, 0.f}}, {200}, {10.5f, 100.f}, 110},
      {"a negative amount from the roomiest", {{1000, 10.f}, {50, 0.f}}, {-30}, {-20.f, 0.f}, 0},
      {"idle granaries get nothing and do not count",
       {{100, 5.f, Granary::Building},
        {100, 5.f, Granary::Broken},
        {100, 5.f, Granary::Off},
        {100, 5.f, Granary::Preview},
        {100, 5.f, Granary::Destroyed},
        {50, 0.f}},
       {30},
       {5.f, 5.f, 5.f, 5.f, 5.f, 30.f},
       30},
      {"no working granary", {{100, 5.f, Granary::Off}}, {30}, {5.f}, 0},
  };
  for (const auto& c : cases) {
    // The old world is destroyed before the new one is made. A plain assignment would build the
    // second while the first still exists.
    m_world.reset();
    m_world = std::make_unique<World>();
    std::vector<entGranary*> granaries;
    // The granaries are made in the order of the row, which is also the order that settles equal
    // room and that the expected stocks follow.
    for (const Start& s : c.granaries) granaries.push_back(&MakeGranary(s.capacity, s.stock, s.state));
    for (i32 amount : c.amounts) gfs::AddFood(amount);
    // In the surplus row the granary of 10 holds 12.5, so its room is -2.5, cut to -2. After 100
    // of the 200 have filled the other one, it "takes" -2 and ends at 10.5; the total of 110.5
    // reads as 110.
    for (size_t i = 0; i < granaries.size(); ++i)
      EXPECT_EQ(granaries[i]->GetStock(), c.stocks[i]) << c.what << " " << i;
    EXPECT_EQ(m_city->GetFoodTotal(), c.total) << c.what;
  }
}

TEST_F(CityNatives, HousesKeepsAndGranariesAreCounted) {
  EXPECT_EQ(gfs::IsMainTowerDestroyed(), 1);  // no main keep
  // Four houses are made: levels 2 and 0, one of level 4 nearly without hit points, and an
  // inactive one of level 4. The damaged one counts as destroyed and the inactive one still counts
  // as a house, hence 3 and 1.
  MakeHouse(2);
  MakeHouse(0);
  MakeHouse(4).SetHitPoints(0.05f);
  MakeHouse(4).SetActive(false);
  EXPECT_EQ(gfs::GetNbHouses(), 3);
  EXPECT_EQ(gfs::GetNbHousesDestroyed(), 1);
  // The level is a minimum, not an exact match: for 1 the houses of level 2 and 4 count, for 3
  // only the inactive one of level 4. The damaged house is left out throughout.
  const i32 byLevel[][2] = {{0, 3}, {1, 2}, {2, 2}, {3, 1}, {5, 0}};
  for (const auto& l : byLevel) EXPECT_EQ(gfs::GetNbHousesByLevel(l[0]), l[1]) << l[0];
  // A cell name that names no territory cell counts nothing.
  EXPECT_EQ(gfs::GetNbHousesByLevelOnTerritory(-1, krString("CELL_1")), 0);
  EXPECT_EQ(gfs::GetNbProtoOnTerritory(krString("House"), krString("CELL_1")), 0);

  // Granaries under way, destroyed or previewed are not counted; a keep is
  // counted both as a granary and as a keep.
  MakeGranary(100, 0.f);
  MakeGranary(100, 0.f, Granary::Broken);
  MakeGranary(100, 0.f, Granary::Destroyed);
  MakeGranary(100, 0.f, Granary::Preview);
  entDungeon& keep = Make<entDungeon>(entCLASS_DUNGEON, "Keep");
  // One working granary and the keep make 2; the damaged, destroyed and previewed ones drop out.
  EXPECT_EQ(gfs::GetNbGranaries(), 2);
  EXPECT_EQ(gfs::GetNbKeeptower(), 1);
  entDungeon::SetMainKeep(&keep);
  EXPECT_EQ(gfs::IsMainTowerDestroyed(), 0);
  // The main keep counts as destroyed while 0.09 hit points remain, so the limit is not exactly 0.
  keep.SetHitPoints(0.09f);
  EXPECT_EQ(gfs::IsMainTowerDestroyed(), 1);
  // The main keep is held statically and would outlive this test's world, so it is cleared while
  // the keep still exists.
  entDungeon::SetMainKeep(nullptr);

  // Fields count whatever their state.
  Make<entBase>(entCLASS_FIELD, "Field").SetActive(false);
  Make<entBase>(entCLASS_FIELD, "Field");
  EXPECT_EQ(gfs::GetNbFields(), 2);
}

// The answer is a whole number cut down, so 99.9 reads as 99, while the maximum check compares the
// real value and refuses 99.9 out of 100.
TEST_F(CityNatives, FirstOfAPrototypeGivesItsHitPoints) {
  EXPECT_EQ(gfs::GetHpFirstProto(krString("House2")), 0);  // no house yet
  entStanding& first = MakeHouse(0);
  MakeHouse(3);
  first.SetHitPoints(99.9f);
  // Any house name answers the first house of the list, whatever its level.
  EXPECT_EQ(gfs::GetHpFirstProto(krString("house2")), 99);
  EXPECT_EQ(gfs::IsMaxHpFirstProto(krString("House")), 0);
  first.SetHitPoints(100.f);
  EXPECT_EQ(gfs::IsMaxHpFirstProto(krString("House")), 1);
  // An unknown name and an empty one both end in 0 for the three queries, without a failure.
  for (const char* unknown : {"NoSuchPrototype", ""}) {
    EXPECT_EQ(gfs::GetNbProto(krString(unknown)), 0);
    EXPECT_EQ(gfs::GetHpFirstProto(krString(unknown)), 0);
    EXPECT_EQ(gfs::IsMaxHpFirstProto(krString(unknown)), 0);
  }
}

// The native only leaves the name in the module; the frame hands it to the panel and clears it.
// That delay is what lets a later request in the same frame replace an earlier one.
TEST_F(CityNatives, AForcedConstructionGoesToThePanelOnTheNextPass) {
  std::vector<std::string> placed;
  genModuleScript::ConstructionForcer().Set(&TestSupport::kServiceOwner,
                                            [&placed](const char* name) { placed.push_back(name); });
  // The second request of a frame replaces the first; an empty one keeps it.
  gfs::ForcePlayerConstruction(krString("Granary"));
  gfs::ForcePlayerConstruction(krString("Keep"));
  gfs::ForcePlayerConstruction(krString(""));
  EXPECT_TRUE(placed.empty());
  Frame(1);
  // The list holds "Keep" alone: "Granary" was replaced before the frame, and the empty request
  // did not wipe "Keep".
  EXPECT_EQ(placed, std::vector<std::string>{"Keep"});
  EXPECT_EQ(m_module->ForcedConstruction.GetLength(), 0u);
  // A second frame places nothing more, because the first one emptied the request.
  Frame(2);
  EXPECT_EQ(placed.size(), 1u);
  // Without a panel the request is dropped.
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
  gfs::ForcePlayerConstruction(krString("Keep"));
  Frame(3);
  EXPECT_EQ(m_module->ForcedConstruction.GetLength(), 0u);
  // Emptying by owner also took away the food services filled in SetUp, so they are put back here.
  entFillFoodServices(simCityServices::Get(), &TestSupport::kServiceOwner);
}

TEST_F(CityNatives, RazziaSettingsAndTheSoldierShareAreStoredAsGiven) {
  // Without the general manager nothing is stored and nothing fails.
  gfs::SetRazziaDelay(60);
  gfs::BlockEnemyRazziaAndExtension();
  // The calls above ran without a manager; from here on the natives find this one, and its state
  // starts untouched by them.
  proGeneralManager generals;
  proRazziaState& razzia = generals.GetRazzia();
  gfs::SetRazziaDelay(60);
  gfs::SetRazziaAleaDelay(0);
  gfs::SetWaitPeriodBeforeFirstRazzia(-5);
  // Seconds are stored as milliseconds, without a lower limit: 60 gives 60000 and -5 gives -5000.
  EXPECT_EQ(razzia.delay, 60000);
  EXPECT_EQ(razzia.randomPart, 0);
  EXPECT_EQ(razzia.waitPeriod, -5000);
  // Seconds past 32 bits of milliseconds keep their value.
  gfs::SetRazziaDelay(INT32_MAX);
  // 2147483647 x 1000 needs the 64-bit field; a product taken in 32 bits would overflow before it
  // is stored.
  EXPECT_EQ(razzia.delay, i64{INT32_MAX} * 1000);
  gfs::BlockEnemyRazziaAndExtension();
  EXPECT_EQ(razzia.blocked, 1);
  gfs::StopBlockEnemyRazziaAndExtension();
  EXPECT_EQ(razzia.blocked, 0);
  gfs::SetPercentSoldiersMax(0);
  EXPECT_EQ(m_city->GetSoldiersLimit(), 0.f);
}

// The difficulty read from a text of "Difficulty.ini".
void ReadDifficulty(simCity& city, const std::string& text) {
  krINI ini;
  ini.LoadFromText(krString(text.c_str()), false);
  city.GetDifficulty()->ReadIniFrom(ini);
}

// The maximum is the percentage times the strength for the level, limited to 1, and then times the
// global factor. The times are the game time plus the script's seconds in milliseconds.
TEST_F(CityNatives, CatastrophesStartScaledByTheDifficultyAndTheGlobalFactor) {
  ReadDifficulty(*m_city, "[CataStrengthWheat]\nMEDIUM = 1.0\n[CataStrengthHealth]\nMEDIUM = 1.5\n");
  simCityVar& vars = *m_city->GetVariables();
  m_clock->SetGameTime(1000);
  // The global factor is read when a catastrophe starts, so it has to be set before. Changing it
  // later leaves the maximum already stored.
  gfs::SetCataGlobalFactor(2.f);
  gfs::StartCataWheat(50, 0, 60, krString(""));
  const simCatastrophe& wheat = vars.m_catas[simCATA_WHEAT];
  EXPECT_TRUE(wheat.m_bActive);
  EXPECT_FLOAT_EQ(wheat.m_maximum, 1.f);  // 0.5 x 2
  EXPECT_EQ(wheat.m_start, 1000);
  EXPECT_EQ(wheat.m_end, 61000);
  // 100 % at a strength of 1.5 is clamped to 1 before the global factor.
  gfs::SetCataGlobalFactor(1.f);
  gfs::StartCataHealth(100, 5, 80, krString("MSG_HEALTH"));
  const simCatastrophe& health = vars.m_catas[simCATA_HEALTH];
  EXPECT_FLOAT_EQ(health.m_maximum, 1.f);
  // The start is 1000 + 5 x 1000 = 6000. Within the 80 seconds that follow, full strength comes
  // after 10 s, the decline after 40 s, and the message after 79.2 s, shortly before the end.
  EXPECT_EQ(health.m_start, 6000);
  EXPECT_EQ(health.m_fullStrength, 16000);
  EXPECT_EQ(health.m_declineTime, 46000);
  EXPECT_EQ(health.m_messageTime, 85200);
  EXPECT_STREQ(health.m_messageKey.GetText(), "MSG_HEALTH");
  // Starting a running kind again is logged and restarts it.
  TestSupport::LogCapture log({krLOG_FAILED});
  gfs::StartCataHealth(10, 0, 10, krString(""));
  EXPECT_TRUE(log.Has(krLOG_FAILED, "Double Demande de la catastrophe CataHealth"));
  // The restart replaces the times: 1000 + 0 + 10 x 1000 = 11000. Its empty message key does not
  // erase the one from the first start.
  EXPECT_EQ(health.m_end, 11000);
  EXPECT_STREQ(health.m_messageKey.GetText(), "MSG_HEALTH");
  // A strength the difficulty file does not give reads as 1.
  gfs::StartCataFish(1, 0, 10, krString(""));
  EXPECT_FLOAT_EQ(vars.m_catas[simCATA_FISH].m_maximum, 0.01f);
}

TEST_F(CityNatives, TheCatastropheListIsDrawnFromItsWeights) {
  const struct {
    const char* what;
    std::vector<i32> weights;
    // Set only for a sum that is neither 100 nor 0: an empty list or one of zero weights is
    // skipped without a message.
    bool logged;    // "Script: La somme des Cata n'est pas 100"
    bool drawn;     // a new sequence
    // Not demanded where repeats cannot be avoided, as with two entries or with a single weight
    // that is not 0.
    bool noRepeat;  // no index follows itself
    // With 500, 250 and 250 the sum is reported but a sequence is still drawn, and the first entry
    // is the only one in it.
    i32 onlyIndex;  // the one index drawn, -1 when several
  } cases[] = {
      {"two halves", {50, 50}, false, true, false, -1},
      {"three entries", {34, 33, 33}, false, true, true, -1},
      {"one weight among three", {0, 100, 0}, false, true, false, 1},
      {"a thousand", {500, 250, 250}, true, true, false, 0},
      {"nothing to draw", {0, 0}, false, false, false, -1},
      {"no entry", {}, false, false, false, -1},
  };
  simCityCata& list = *m_city->GetCatastropheList();
  for (const auto& c : cases) {
    // A previous sequence, which a list without weight keeps.
    list.Reset();
    list.AddRequest("Old", 100);
    list.EndList();
    const std::vector<i32> previous = list.GetSequence();
    gfs::CataCallNext();
    // A fixed seed makes the draw the same on each run; the checks below still hold for properties
    // of the sequence and not for exact values.
    plCrt::Srand(7);
    TestSupport::LogCapture log({krLOG_FAILED});
    gfs::CataBeginList();
    for (i32 w : c.weights) gfs::CataAddFunc(krString("F"), w);
    gfs::CataEndList();
    EXPECT_EQ(log.Has(krLOG_FAILED, "Script: La somme des Cata n'est pas 100"), c.logged) << c.what;
    const std::vector<i32>& sequence = list.GetSequence();
    // The length is the same whether the list was drawn or kept, and the loops below rely on it.
    ASSERT_EQ(sequence.size(), simCityCata::kSequenceLength) << c.what;
    if (!c.drawn) {
      EXPECT_EQ(sequence, previous) << c.what;
      EXPECT_EQ(list.GetCursor(), 1u) << c.what;
      continue;
    }
    EXPECT_EQ(list.GetCursor(), 0u) << c.what;
    for (size_t i = 0; i < sequence.size(); ++i) {
      EXPECT_LT(sequence[i], static_cast<i32>(c.weights.size())) << c.what;
      if (c.onlyIndex >= 0) {
        EXPECT_EQ(sequence[i], c.onlyIndex) << c.what;
      }
      if (c.noRepeat && i > 0) {
        EXPECT_NE(sequence[i], sequence[i - 1]) << c.what << " at " << i;
      }
    }
  }
  // 130 calls after one end of list: positions 0 .. 127, then 0 and 1.
  gfs::CataAddFunc(krString("A"), 50);
  gfs::CataAddFunc(krString("B"), 50);
  gfs::CataEndList();
  for (int i = 0; i < 130; ++i) gfs::CataCallNext();
  // The sequence wraps after 128 positions: 130 - 128 = 2.
  EXPECT_EQ(list.GetCursor(), 2u);
  // While the difficulty forbids catastrophes the cursor stays.
  ReadDifficulty(*m_city, "[CataPossible]\nMEDIUM = 0\n");
  gfs::CataCallNext();
  EXPECT_EQ(list.GetCursor(), 2u);
}

// At the custom level the list is built from the catastrophes switched on, and the script's own
// "Mine" does not appear in it. The 100 is split evenly and the rest goes to the first: 100 / 3 =
// 33, so the wheat gets 34.
TEST_F(CityNatives, TheCustomDifficultyReplacesTheScriptsList) {
  // Only the wheat, the cows and the fish are possible.
  simDifficultyTable& table = *m_city->GetDifficulty();
  // The level has to be custom, since that is where the switches of the single entries apply.
  table.SetLevel(simDIFFICULTY_CUSTOM);
  for (u32 k = 0; k < simCATA_COUNT; ++k)
    if (k != simCATA_WHEAT && k != simCATA_COW && k != simCATA_FISH)
      table.GetEntry(simDiffCataPossible(k)).SetCustomSwitch(0);
  gfs::CataBeginList();
  gfs::CataAddFunc(krString("Mine"), 100);
  gfs::CataEndList();
  const std::vector<simCataRequest>& entries = m_city->GetCatastropheList()->GetList();
  ASSERT_EQ(entries.size(), 3u);
  const std::pair<const char*, i32> expected[] = {{"CataWheat", 34}, {"CataCow", 33}, {"CataFish", 33}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(entries[i].name.GetText(), expected[i].first);
    EXPECT_EQ(entries[i].weight, expected[i].second);
  }
}

// The rows share one city and run in order: a refused call is checked against the value an earlier
// row stored, or against the starting value where none did. Moving a row can therefore break its
// neighbours.
TEST_F(CityNatives, OutOfRangeLevelsAndStatesAreRefusedWithTheirMessage) {
  simCityVar& vars = *m_city->GetVariables();
  const struct {
    const char* what;
    std::function<void()> call;
    std::string message;
    // Checks the array after the call. For a refused call it looks at the nearest valid slot,
    // where a clamped index would have written.
    std::function<bool()> stored;
  } cases[] = {
      {"wait of level 9", [] { gfs::SetUpsetWaitPeriodByLevel(600, 9); }, "",
       [&] { return vars.m_upsetWaitPeriod[9] == 600000; }},
      {"wait of level 10", [] { gfs::SetUpsetWaitPeriodByLevel(1, 10); },
       "SetUpsetWaitPeriodByLevel : Level must be beetween 0 and 8",
       [&] { return vars.m_upsetWaitPeriod[9] == 600000; }},
      {"wait of level -1", [] { gfs::SetUpsetWaitPeriodByLevel(1, -1); },
       "SetUpsetWaitPeriodByLevel : Level must be beetween 0 and 8",
       [&] { return vars.m_upsetWaitPeriod[0] == 90000000; }},
      {"delay of level 0", [] { gfs::SetUpsetDelayByLevel(0, 0); }, "", [&] { return vars.m_upsetDelay[0] == 0; }},
      {"delay of level 10", [] { gfs::SetUpsetDelayByLevel(7, 10); },
       "SetUpsetDelayByLevel : Level must be beetween 0 and 8", [&] { return vars.m_upsetDelay[9] == 300000; }},
      {"tax of state 4", [] { gfs::SetUpsetTaxImpact(0.2f, 4); }, "", [&] { return vars.m_upsetTaxImpact[4] == 0.2f; }},
      {"tax of state 0", [] { gfs::SetUpsetTaxImpact(0.8f, 0); }, "SetUpsetTaxImpact : _State must be beetween 1 and 4",
       [&] { return vars.m_upsetTaxImpact[0] == 1.f; }},
      {"tax of state 5", [] { gfs::SetUpsetTaxImpact(0.8f, 5); }, "SetUpsetTaxImpact : _State must be beetween 1 and 4",
       [&] { return vars.m_upsetTaxImpact[4] == 0.2f; }},
      {"variation level 2", [] { gfs::SetVariationDifficulty(2); }, "", [&] { return vars.m_variationMode == 2; }},
      {"variation level 3", [] { gfs::SetVariationDifficulty(3); },
       "Level demandé (3) dans SetVariationDifficulty impossible", [&] { return vars.m_variationMode == 2; }},
  };
  for (const auto& c : cases) {
    TestSupport::LogCapture log({krLOG_FAILED});
    c.call();
    // A row without a message demands silence on the failure channel, not just the absence of one
    // text.
    if (c.message.empty())
      EXPECT_FALSE(log.HasOn(krLOG_FAILED)) << c.what;
    else
      EXPECT_TRUE(log.Has(krLOG_FAILED, c.message)) << c.what;
    EXPECT_TRUE(c.stored()) << c.what;
  }
}

// The upset begins after the wait of 900 s and then climbs over the delay of 300 s in three steps
// of 100 s: state 1 at 900, 2 at 1000, 3 at 1100 and 4 at 1200, where it stays.
TEST_F(CityNatives, TheUpsetFollowsTheNumbersTheScriptSets) {
  ReadDifficulty(*m_city, "[UpsetDelayFactor]\nMEDIUM = 1.0\n");
  simCityVar& vars = *m_city->GetVariables();
  gfs::SetUpsetWaitPeriodByLevel(900, 3);
  gfs::SetUpsetDelayByLevel(300, 3);
  m_clock->SetGameTime(0);
  // This first update at time 0 brings the city to level 3 and so starts the wait that the steps
  // below measure.
  vars.UpdateCityLevel(3, false);
  const struct {
    i64 seconds;
    i32 state;
  } steps[] = {{899, 0}, {900, 1}, {999, 1}, {1000, 2}, {1100, 3}, {1200, 4}, {5000, 4}};
  for (const auto& s : steps) {
    m_clock->SetGameTime(s.seconds * 1000);
    vars.UpdateCityLevel(3, false);
    EXPECT_EQ(vars.m_upsetState, s.state) << s.seconds;
  }
  // At or above the maximum level the city is never upset; a delay of 0
  // does not divide by zero.
  gfs::SetUpsetMaxCityLevel(3);
  // The clock still stands at 5000 s, well past the wait, so only the maximum level can bring the
  // state back to 0.
  vars.UpdateCityLevel(3, false);
  EXPECT_EQ(vars.m_upsetState, 0);
  gfs::SetUpsetMaxCityLevel(8);
  gfs::SetUpsetDelayByLevel(0, 3);
  vars.UpdateCityLevel(3, false);
  // With the wait over and no delay to climb through, the state goes straight to 4.
  EXPECT_EQ(vars.m_upsetState, 4);
}

// Outside the custom level the answers come from the MEDIUM entries: 1.5 for the treasure and 0
// for the father's help.
TEST_F(CityNatives, DifficultyQueriesAnswerTheTable) {
  ReadDifficulty(*m_city,
                 "[FactorOnGoldAtStartGame]\nEASY = 2.0\nMEDIUM = 1.5\nHARD = 0.5\n"
                 "[FatherHelpPossible]\nEASY = 1\nMEDIUM = 0\nHARD = 0\n");
  EXPECT_EQ(gfs::Diff_GetTreasureAtStartFactor(), 1.5f);
  EXPECT_EQ(gfs::Diff_FatherHelpIsPossible(), 0);
  // A factor the file does not give reads as 1, not 999999.
  EXPECT_EQ(gfs::Diff_GetFoodAtStartFactor(), 1.f);
  EXPECT_EQ(gfs::Diff_GetCataGlobalfrequencyFactor(), 1.f);
  EXPECT_EQ(gfs::Diff_GetTreasureFromFatherFactor(), 1.f);
  // At the custom level: the value of each entry's own level, its switch.
  simDifficultyTable& table = *m_city->GetDifficulty();
  table.SetLevel(simDIFFICULTY_CUSTOM);
  // Each entry carries its own level in custom play. The gold factor is set to easy and reads 2.0
  // from the EASY line, while the switch replaces the 0 of the file.
  table.GetEntry(simDiff::FactorOnGoldAtStartGame).SetCustomLevel(simDIFFICULTY_EASY);
  table.GetEntry(simDiff::FatherHelpPossible).SetCustomSwitch(1);
  EXPECT_EQ(gfs::Diff_GetTreasureAtStartFactor(), 2.f);
  EXPECT_EQ(gfs::Diff_FatherHelpIsPossible(), 1);
}

// The paired settings store their first argument at index 0 and the second at index 1. The test
// samples one slot of each pair and uses different numbers throughout, so a value that lands in
// the wrong mood shows.
TEST_F(CityNatives, MoodSettingsAreStored) {
  simCityVar& vars = *m_city->GetVariables();
  gfs::SetVariationDate(10, -20);
  gfs::SetVariationSecurity(1, 2);
  gfs::SetVariationSerenity(3, 4);
  gfs::SetVariationLeisure(5, 6);
  gfs::SetVariationHealth(-7, 800);
  gfs::SetCityLevelPercentil(0);
  gfs::SetWaterSecurityFeelingLevel(-3);
  EXPECT_EQ(vars.m_date1, 10);
  EXPECT_EQ(vars.m_date2, -20);
  EXPECT_EQ(vars.m_security[1], 2);
  EXPECT_EQ(vars.m_serenity[0], 3);
  EXPECT_EQ(vars.m_leisure[1], 6);
  EXPECT_EQ(vars.m_health[0], -7);
  EXPECT_EQ(vars.m_cityLevelPercentile, 0);
  EXPECT_EQ(vars.m_waterSecurityFeelingLevel, -3);
  // The settings also leave the city marked for a new computation of the wall feeling, so the
  // stored numbers do not wait for some other change to take effect.
  EXPECT_TRUE(m_city->IsRecomputeFlagSet(simCity::kWallFeelingFlag));
}

}  // namespace
