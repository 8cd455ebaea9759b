// The keep (crown, garrison, actions, the generals record and its record)
// and the training camp (orders, recruiting, parking and its record), over
// troop packages that the test keeps itself.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "Core/krINI.h"
#include "Core/krStreamBin.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entDungeonGenerals.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entMapServices.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTrainingCamp.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityController/entWorkerPool.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simTestHouse.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;
using TestSupport::Set32;

// A troop package as the test sees it.
struct Troop {
  std::string type;
  u8 player = 0;
  u32 units = 0;
  u32 target = 0;
  entBase* home = nullptr;
  bool banner = false, released = false, disbanded = false, training = false;
};

// The keep and the camp only hand packages to the garrison services, so the
// test's troops stand in for them behind the package pointer.
void* Handle(entBase* entity) { return entity->GetTroopPackage(); }
TroopsPackage* AsPackage(Troop* troop) { return static_cast<TroopsPackage*>(static_cast<void*>(troop)); }
Troop* AsTroop(TroopsPackage* package) { return static_cast<Troop*>(static_cast<void*>(package)); }

std::string Bytes(krStreamBin& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()); }

// The entity world, keep and camp prototypes, and the garrison services
// over the test's own troops.
class entKeepTest : public ::testing::Test {
 protected:
  entKeepTest() {
    m_keepData = &m_prototypes.Add("Donjon", entCLASS_DUNGEON, 1000.f);
    m_campData = &m_prototypes.Add("Camp", entCLASS_TRAINING_CAMP, 500.f);
    m_houseData = &m_prototypes.Add("House", entCLASS_BUILDING, 100.f);
    entGarrisonServices& s = entGarrisonServices::Get();
    s.create.Set(&TestSupport::kServiceOwner, [this](const void*, const char* name, u8 player) -> TroopsPackage* {
      if (m_noPackages) return nullptr;
      Troop& t = m_troops.emplace_back();
      t.type = name ? name : "LINKED";
      t.player = player;
      t.target = entTrainingCamp::kUnitsPerTroop;
      return AsPackage(&t);
    });
    s.addUnit.Set(&TestSupport::kServiceOwner, [](void* p, entBase*, bool) {
      Troop* t = static_cast<Troop*>(p);
      ++t->units;
      return t->units < entTrainingCamp::kUnitsPerTroop;
    });
    s.unitCount.Set(&TestSupport::kServiceOwner, [](void* p) { return static_cast<Troop*>(p)->units; });
    s.targetCount.Set(&TestSupport::kServiceOwner, [](void* p) { return static_cast<Troop*>(p)->target; });
    s.setTargetCount.Set(&TestSupport::kServiceOwner, [](void* p, u32 n) { static_cast<Troop*>(p)->target = n; });
    s.setHome.Set(&TestSupport::kServiceOwner, [](void* p, entBase* home) { static_cast<Troop*>(p)->home = home; });
    s.createBanner.Set(&TestSupport::kServiceOwner, [](void* p, entBase*) { static_cast<Troop*>(p)->banner = true; });
    s.removeBanner.Set(&TestSupport::kServiceOwner, [](void* p) { static_cast<Troop*>(p)->banner = false; });
    s.merge.Set(&TestSupport::kServiceOwner, [](void* into, void* from) {
      static_cast<Troop*>(into)->units += static_cast<Troop*>(from)->units;
      static_cast<Troop*>(from)->units = 0;
    });
    s.queueRelease.Set(&TestSupport::kServiceOwner, [](void* p) { static_cast<Troop*>(p)->released = true; });
    s.disband.Set(&TestSupport::kServiceOwner, [](void* p) { static_cast<Troop*>(p)->disbanded = true; });
    s.setInTraining.Set(&TestSupport::kServiceOwner, [](void* p, bool on) { static_cast<Troop*>(p)->training = on; });
    s.typeName.Set(&TestSupport::kServiceOwner, [](void* p) { return static_cast<Troop*>(p)->type.c_str(); });
    s.linkPackage.Set(&TestSupport::kServiceOwner, [this](u32 key) -> TroopsPackage* {
      auto it = m_troopKeys.find(key);
      return it == m_troopKeys.end() ? nullptr : AsPackage(it->second);
    });
    s.canPlaceKind.Set(&TestSupport::kServiceOwner, [](void*) { return true; });
    s.territoryOf.Set(&TestSupport::kServiceOwner, [this](entBase* e) -> const void* {
      auto it = m_territory.find(e);
      return it == m_territory.end() ? nullptr : it->second;
    });
  }
  ~entKeepTest() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }

  template <class T>
  T* Make(entPrototypeData& data, u32 classId) {
    T* e = static_cast<T*>(entCreateEntity(classId));
    e->SetPrototype(Prototypes::Of(data), false);
    e->SetHitPoints(data.damagePoints);
    m_world.Manager().AddEntity(e);
    return e;
  }
  entDungeon* Keep() { return Make<entDungeon>(*m_keepData, entCLASS_DUNGEON); }
  // The troops' keys of a save, so that a load can find them again.
  void RememberTroopKeys() {
    for (Troop& t : m_troops) m_troopKeys[m_world.Links().GetSaveKey(&t)] = &t;
  }
  std::string Save(entBase* e) {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    m_world.Links().BeginSave();
    EXPECT_TRUE(e->Serialize(&out));
    RememberTroopKeys();
    return Bytes(out);
  }
  // A new entity of the class read from the bytes, linked; null when refused.
  template <class T>
  T* Load(const std::string& bytes, u32 classId) {
    krStreamBin in;
    in.SetData(bytes.data(), static_cast<u32>(bytes.size()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    T* e = static_cast<T*>(entCreateEntity(classId));
    if (!e->Serialize(&in)) {
      KR_DELETE(e);
      return nullptr;
    }
    m_world.Manager().AddEntity(e);
    e->Link();
    return e;
  }

  World m_world;
  Prototypes m_prototypes;
  entPrototypeData* m_keepData = nullptr;
  entPrototypeData* m_campData = nullptr;
  entPrototypeData* m_houseData = nullptr;
  std::deque<Troop> m_troops;
  std::map<u32, Troop*> m_troopKeys;
  std::map<entBase*, const void*> m_territory;
  proGeneralBattle m_battle;
  bool m_noPackages = false;
};

TEST_F(entKeepTest, FirstKeepTakesCrownAndBowmenAndTheCrownMovesAlone) {
  entDungeon* first = Keep();
  first->OnPlaced();
  EXPECT_TRUE(first->HasCrown());
  EXPECT_EQ(entDungeon::GetMainKeep(), first);
  ASSERT_EQ(m_troops.size(), 1u);
  EXPECT_EQ(m_troops[0].type, "BOWMAN");
  EXPECT_EQ(m_troops[0].units, 5u);
  EXPECT_EQ(m_troops[0].player, 1);
  EXPECT_EQ(Handle(first), &m_troops[0]);
  EXPECT_EQ(m_troops[0].home, first);
  EXPECT_TRUE(m_troops[0].banner);
  EXPECT_EQ(first->GetTroopUnitCount(), 5u);

  entDungeon* second = Keep();
  second->OnPlaced();
  EXPECT_FALSE(second->HasCrown());
  EXPECT_EQ(m_troops.size(), 1u);
  EXPECT_TRUE(second->CanDoAction(entACTION_CHANGE_MAIN_KEEP));
  EXPECT_TRUE(second->IsActionEnabled(entACTION_CHANGE_MAIN_KEEP));
  EXPECT_FALSE(first->IsActionEnabled(entACTION_CHANGE_MAIN_KEEP));
  // During a battle the change is not enabled; under attack not offered.
  m_battle.BeginBattle();
  EXPECT_FALSE(second->IsActionEnabled(entACTION_CHANGE_MAIN_KEEP));
  EXPECT_FALSE(second->DoAction(entACTION_CHANGE_MAIN_KEEP));
  m_battle.FinishBattle();
  second->SetUnderAttack();
  EXPECT_FALSE(second->CanDoAction(entACTION_CHANGE_MAIN_KEEP));
  EXPECT_FALSE(second->CanDoAction(entACTION_DESTROY));
  second->ClearUnderAttack();
  ASSERT_TRUE(second->DoAction(entACTION_CHANGE_MAIN_KEEP));
  EXPECT_TRUE(second->HasCrown());
  EXPECT_FALSE(first->HasCrown());
  EXPECT_EQ(entDungeon::GetMainKeep(), second);

  // Leaving the world: the package goes home-less to the release queue and
  // the crown comes off.
  second->RemoveFromWorld();
  EXPECT_FALSE(second->HasCrown());
  EXPECT_EQ(entDungeon::GetMainKeep(), nullptr);
  first->RemoveFromWorld();
  EXPECT_TRUE(m_troops[0].released);
  EXPECT_EQ(m_troops[0].home, nullptr);
  EXPECT_FALSE(m_troops[0].banner);
  EXPECT_EQ(Handle(first), nullptr);

  // No package can be made: no units, no failure beyond that.
  m_noPackages = true;
  EXPECT_FALSE(entDungeon::CreateGarrison(first, 3, 0, "BOWMAN"));
}

// The keep's garrison list is made at the first arrival; leaving the world
// clears it and every package forgets it.
TEST_F(entKeepTest, TheGarrisonListIsClearedWhenTheKeepLeavesTheWorld) {
  entDungeon* keep = Keep();
  EXPECT_EQ(keep->GetTroopList(), nullptr);
  TroopsPackage a, b, c;
  for (TroopsPackage* p : {&a, &b, &c, &b}) keep->AddToTroopList(p);
  ASSERT_NE(keep->GetTroopList(), nullptr);
  EXPECT_EQ(keep->GetTroopList()->GetPackages().size(), 3u);
  keep->RemoveFromTroopList(&c);
  EXPECT_EQ(c.GetWallLink(), nullptr);
  EXPECT_EQ(a.GetWallLink(), keep->GetTroopList());
  keep->RemoveFromWorld();
  EXPECT_TRUE(keep->GetTroopList()->GetPackages().empty());
  EXPECT_EQ(a.GetWallLink(), nullptr);
  EXPECT_EQ(b.GetWallLink(), nullptr);
  keep->RemoveFromWorld();  // an empty list: nothing changes
  EXPECT_EQ(keep->GetTroopListUnitCount(), 0u);
}

TEST_F(entKeepTest, ANewKeepIsReadyToShootAtOnce) {
  entDungeon* keep = Keep();
  EXPECT_TRUE(keep->IsReadyToShoot());
  keep->ResetShootTimer();
  keep->AdvanceShootTimer(0.5f);
  EXPECT_FLOAT_EQ(keep->GetShootTimer(), 0.5f);
  keep->SetHitPoints(0.05f);
  EXPECT_FALSE(keep->IsReadyToShoot());
}

// The AI keep of a territory with count entities listed, some damaged.
class entGeneralsTest : public entKeepTest {
 protected:
  // A territory of its own: count entities, the keep first.
  entDungeon* Territory(u32 count, u32 damaged) {
    const void* land = &m_lands[m_landCount++];
    entDungeon* keep = Keep();
    keep->SetActive(false);
    m_territory[keep] = land;
    m_houses.clear();
    for (u32 i = 1; i < count; ++i)
      m_territory[m_houses.emplace_back(Make<entBase>(*m_houseData, entCLASS_BUILDING))] = land;
    keep->SetGenerals(KR_NEW(krMEMCAT_DEFAULT, entDungeonGenerals));
    keep->GetGenerals()->Init(keep);
    EXPECT_EQ(keep->GetGenerals()->GetEntities().size(), count);
    for (u32 i = 0; i < damaged; ++i) m_houses[i]->SetHitPoints(10.f);
    return keep;
  }
  u32 Damaged() const {
    u32 n = 0;
    for (entBase* e : m_houses) n += e->GetHitPoints() < e->GetDamagePoints();
    return n;
  }
  int m_land = 0;
  int m_lands[4] = {};
  int m_landCount = 0;
  std::vector<entBase*> m_houses;
};

TEST_F(entGeneralsTest, EachTickRepairsAFifthAndAtLeastOne) {
  entDungeon* keep = Territory(12, 4);
  // One queued for a repair of its own is busy: the tick passes it by.
  m_houses[0]->QueueRepair(0);
  keep->GetGenerals()->Reinforce();
  EXPECT_EQ(Damaged(), 2u);  // 12 / 5 = 2
  EXPECT_LT(m_houses[0]->GetHitPoints(), m_houses[0]->GetDamagePoints());
  entDungeon* small = Territory(3, 1);
  small->GetGenerals()->Reinforce();
  EXPECT_EQ(Damaged(), 0u);
  // A tick that found nothing to repair starts the run again.
  small->GetGenerals()->SetTickCount(4);
  small->GetGenerals()->Reinforce();
  EXPECT_EQ(small->GetGenerals()->GetTickCount(), 0u);
  // An entity leaving the world leaves the record.
  m_houses[0]->RemoveFromWorld();
  EXPECT_EQ(small->GetGenerals()->GetEntities().size(), 2u);
}

// A wall element or a tower belongs to the territory of its first wall
// defence; a lone one to its own.
TEST_F(entGeneralsTest, WallsAndTowersTakeTheTerritoryOfTheirFirstDefence) {
  entPrototypeData& wallData = m_prototypes.Add("Wall", entCLASS_WALL, 100.f);
  entPrototypeData& towerData = m_prototypes.Add("Tower", entCLASS_TOWER, 100.f);
  entDungeon* keep = Territory(1, 0);
  const void* land = m_territory[keep];
  auto* ours = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
  auto* theirs = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
  m_world.Manager().AddEntity(ours);
  m_world.Manager().AddEntity(theirs);
  m_territory[ours] = land;
  const auto element = [&](entPrototypeData& data, u32 classId, entWallDefense* defence, const void* own) {
    entWall* e = Make<entWall>(data, classId);
    if (defence) e->AddDefence(defence);
    if (own) m_territory[e] = own;
    return e;
  };
  entWall* onOurs = element(wallData, entCLASS_WALL, ours, nullptr);
  element(wallData, entCLASS_WALL, theirs, land);
  entWall* lone = element(towerData, entCLASS_TOWER, nullptr, land);
  entWall* towerOnOurs = element(towerData, entCLASS_TOWER, ours, nullptr);
  element(towerData, entCLASS_TOWER, theirs, land);
  keep->GetGenerals()->Init(keep);
  const std::vector<entBase*> expected{keep, onOurs, lone, towerOnOurs};
  EXPECT_EQ(keep->GetGenerals()->GetEntities(), expected);
}

TEST_F(entGeneralsTest, GarrisonsRefillOnTheSixthTickByOneUnitAndNeverBeyondTheirTarget) {
  entDungeon* keep = Keep();
  keep->SetActive(false);
  m_territory[keep] = &m_land;
  entDungeon* tower = Keep();  // a garrisoned holder of the territory
  m_territory[tower] = &m_land;
  ASSERT_TRUE(entDungeon::CreateGarrison(tower, 4, 0, "ARCHER"));
  Troop& garrison = m_troops.back();
  garrison.target = 4;
  entDungeon* crowded = Keep();
  m_territory[crowded] = &m_land;
  ASSERT_TRUE(entDungeon::CreateGarrison(crowded, 4, 0, "PIKE"));
  Troop& over = m_troops.back();
  over.target = 3;
  for (u32 i = 0; i < 8; ++i)
    m_territory[m_houses.emplace_back(Make<entBase>(*m_houseData, entCLASS_BUILDING))] = &m_land;
  keep->SetGenerals(KR_NEW(krMEMCAT_DEFAULT, entDungeonGenerals));
  entDungeonGenerals& record = *keep->GetGenerals();
  record.Init(keep);
  ASSERT_EQ(record.GetGarrisons().size(), 2u);
  EXPECT_EQ(record.GetGarrisons()[0].m_unitCount, 4u);
  EXPECT_EQ(record.GetGarrisons()[0].m_troopType, "ARCHER");

  garrison.units = 1;
  // DelayToRepair is 10 s without a city: a tick each 10.5 s, each finding
  // damage.
  std::vector<u32> units;
  for (int tick = 1; tick <= 8; ++tick) {
    for (entBase* e : m_houses) e->SetHitPoints(1.f);
    entDungeonGenerals::UpdateAll(10.5f);
    units.push_back(garrison.units);
    EXPECT_EQ(record.GetTickCount(), static_cast<u32>(tick)) << tick;
  }
  EXPECT_EQ(units, (std::vector<u32>{1, 1, 1, 1, 1, 2, 3, 4}));
  // A garrison above its target does not grow.
  EXPECT_EQ(over.units, 4u);
  EXPECT_EQ(over.target, 3u);  // the record's count

  // A lost garrison comes back as a new package of one unit.
  tower->ReleaseTroopPackage(tower->GetTroopPackage());
  for (entBase* e : m_houses) e->SetHitPoints(1.f);
  entDungeonGenerals::UpdateAll(10.5f);
  ASSERT_NE(Handle(tower), nullptr);
  EXPECT_EQ(static_cast<Troop*>(Handle(tower))->units, 1u);
  EXPECT_EQ(static_cast<Troop*>(Handle(tower))->type, "ARCHER");

  // The player's keep never advances its record.
  keep->SetActive(true);
  const u32 ticks = record.GetTickCount();
  entDungeonGenerals::UpdateAll(100.f);
  EXPECT_EQ(record.GetTickCount(), ticks);
}

TEST_F(entGeneralsTest, KeepRecordRoundTripsWithItsGeneralsAndForgedOnesAreRefused) {
  entDungeon* keep = Territory(2, 0);
  entDungeon* holder = Keep();
  m_territory[holder] = m_territory[keep];
  ASSERT_TRUE(entDungeon::CreateGarrison(holder, 2, 0, "ARCHER"));
  keep->GetGenerals()->Init(keep);
  ASSERT_EQ(keep->GetGenerals()->GetEntities().size(), 3u);
  keep->GetGenerals()->SetElapsed(2.5f);
  keep->GetGenerals()->SetTickCount(3);
  entDungeon::SetMainKeep(keep);
  keep->SetUnderAttack();
  ASSERT_TRUE(entDungeon::CreateGarrison(keep, 5, 1, "BOWMAN"));
  Troop* own = static_cast<Troop*>(Handle(keep));

  // The whole level, so that the listed entities link back.
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  m_world.Links().BeginSave();
  ASSERT_TRUE(m_world.Manager().SaveEntities(&out));
  RememberTroopKeys();
  const std::string level = Bytes(out);
  const std::string record = Save(keep);

  // Loaded in a world of its own: the first world's entities are destroyed
  // with their records, as a load does.
  entDungeon::SetMainKeep(nullptr);
  m_world.Manager().SF_Reset();
  krStreamBin in;
  in.SetData(level.data(), static_cast<u32>(level.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  m_world.Links().Reset();
  ASSERT_TRUE(m_world.Manager().LoadEntities(&in));
  m_world.Manager().LinkEntities();
  auto* back = entDungeon::GetMainKeep();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(m_world.Manager().GetList(entLIST_KEEPS).size(), 2u);
  EXPECT_TRUE(back->HasCrown());
  EXPECT_TRUE(back->IsUnderAttack());
  EXPECT_EQ(Handle(back), own);
  EXPECT_TRUE(own->banner);
  ASSERT_NE(back->GetGenerals(), nullptr);
  const entDungeonGenerals& generals = *back->GetGenerals();
  EXPECT_FLOAT_EQ(generals.GetElapsed(), 2.5f);
  EXPECT_EQ(generals.GetTickCount(), 3u);
  ASSERT_EQ(generals.GetEntities().size(), 3u);
  for (entBase* e : generals.GetEntities()) EXPECT_EQ(e->GetGeneralsRecord(), &generals);
  ASSERT_EQ(generals.GetGarrisons().size(), 1u);
  EXPECT_EQ(generals.GetGarrisons()[0].m_troopType, "ARCHER");
  EXPECT_NE(generals.GetGarrisons()[0].m_pHolder, nullptr);

  // The keep's tail: version, generals key, the record, general, two bytes,
  // package. A version-1 keep restores only its package.
  const size_t tail = 4 + 4 + 4 + 2 + 4;
  const size_t generalsBytes = 4 + 4 + 4 + 4 + (4 + 3 * 4) + (4 + 4 + 4 + 4 + 4 + 6);
  ASSERT_GT(record.size(), tail + generalsBytes);
  const size_t start = record.size() - tail - generalsBytes;
  std::string v1 = record.substr(0, start + 4) + record.substr(record.size() - 4);
  Set32(v1, start, 1);
  entDungeon::SetMainKeep(nullptr);
  entDungeon* old = Load<entDungeon>(v1, entCLASS_DUNGEON);
  ASSERT_NE(old, nullptr);
  EXPECT_FALSE(old->HasCrown());
  EXPECT_FALSE(old->IsUnderAttack());
  EXPECT_EQ(old->GetGenerals(), nullptr);
  EXPECT_EQ(Handle(old), own);

  // Forged: a later version, an entity count and a name length past the
  // end, a garrison record of another version.
  const size_t generalsAt = start + 8;
  const size_t garrisonsAt = generalsAt + 16 + 4 + 3 * 4;
  std::string later = record, entities = record, name = record, garrison = record;
  Set32(later, start, 5);
  Set32(entities, generalsAt + 16, 0x40000000u);
  Set32(name, garrisonsAt + 4 + 12, 0xFFFFFFFFu);
  Set32(garrison, garrisonsAt + 4, 9);
  for (const std::string* bad : {&later, &entities, &name, &garrison}) {
    TestSupport::LogCapture log({krLOG_FAILED});
    EXPECT_EQ(Load<entDungeon>(*bad, entCLASS_DUNGEON), nullptr) << (bad - &later);
    EXPECT_TRUE(log.HasOn(krLOG_FAILED));
  }
}

// ---- the training camp --------------------------------------------------------------------

class entCampTest : public entKeepTest {
 protected:
  entCampTest() {
    // Every house is on the road 0 away unless told otherwise; one without
    // a distance has no road connection.
    entRoadDistances roads;
    roads.setAllPointDistances = [this](f32 limit) { m_limit = limit; };
    roads.linkOf = [](entBase* e) -> const void* { return e; };
    roads.propagateFrom = [this](entBase* e) { m_propagatedFrom = e; };
    roads.roadDistance = [this](entBase* e, f32& d) {
      const auto found = m_roadDistance.find(e);
      d = found == m_roadDistance.end() ? 0.f : found->second;
      return d >= 0.f;
    };
    m_builder.SetRoadDistances(roads);
  }
  entTrainingCamp* Camp() { return Make<entTrainingCamp>(*m_campData, entCLASS_TRAINING_CAMP); }
  entStanding* House(i32 residents) {
    entStanding* house = Make<entStanding>(*m_houseData, entCLASS_STANDING);
    house->SetUnits(residents);
    return house;
  }
  entBuilder m_builder;
  f32 m_limit = 0.f;
  entBase* m_propagatedFrom = nullptr;
  std::map<entBase*, f32> m_roadDistance;
};

// The recruit comes from the first house with free people whose road
// distance from the camp is below "DistanceMaxWorker".
TEST_F(entCampTest, TheRecruitHouseIsTheFirstNearEnoughByRoad) {
  entTrainingCamp* camp = Camp();
  entStanding* unlinked = House(8);
  entStanding* far = House(8);
  entStanding* near = House(8);
  m_roadDistance[unlinked] = -1.f;
  m_roadDistance[far] = 10000.f;  // at the default limit: too far
  m_roadDistance[near] = 9999.f;
  EXPECT_EQ(camp->FindRecruitHouse(), near);
  EXPECT_FLOAT_EQ(m_limit, 10000.f);
  EXPECT_EQ(m_propagatedFrom, camp);
  m_roadDistance[near] = 20000.f;
  EXPECT_EQ(camp->FindRecruitHouse(), nullptr);
}

TEST_F(entCampTest, CapacityCountsOrdersParkedTroopsAndPlacements) {
  m_campData->soldiersMaxShoot = 2;
  entTrainingCamp* camp = Camp();
  EXPECT_TRUE(camp->CanRecruit(2));
  camp->AddRecruitOrder();
  Troop parked;
  camp->SetTroopPackage(AsPackage(&parked));
  EXPECT_FALSE(camp->CanRecruit(1));
  EXPECT_EQ(parked.home, camp);
  // Two cancels with one order leave 0, and the troop in training goes.
  ASSERT_NE(camp->GetTroopInTraining(), nullptr);
  Troop* training = AsTroop(camp->GetTroopInTraining());
  EXPECT_TRUE(training->training);
  camp->RemoveRecruitOrder();
  camp->RemoveRecruitOrder();
  EXPECT_EQ(camp->GetOrderedTroops(), 0u);
  EXPECT_EQ(camp->GetTroopInTraining(), nullptr);
  EXPECT_TRUE(training->released);
}

TEST_F(entCampTest, ARecruitJoinsEachPeriodAndAFullTroopIsParked) {
  entTrainingCamp* camp = Camp();
  entStanding* house = House(8);
  ASSERT_GT(house->GetFreeUnits(), 0);
  camp->AddRecruitOrder();
  camp->AddRecruitOrder();
  Troop* first = AsTroop(camp->GetTroopInTraining());
  // Without a city: a recruit each 5 s, recruiting on.
  for (int frame = 0; frame < 40; ++frame) camp->UpdateRecruiting(0.5f);  // 20 s
  EXPECT_EQ(first->units, 3u);
  EXPECT_EQ(camp->GetOrderedTroops(), 2u);
  EXPECT_NEAR(camp->GetTrainingPercent(), 60.f, 0.001f);
  for (int frame = 0; frame < 22; ++frame) camp->UpdateRecruiting(0.5f);
  EXPECT_EQ(first->units, 5u);
  EXPECT_EQ(camp->GetOrderedTroops(), 1u);
  ASSERT_EQ(camp->GetParkedTroops().size(), 1u);
  EXPECT_EQ(camp->GetParkedTroops()[0], AsPackage(first));
  EXPECT_NE(camp->GetTroopInTraining(), AsPackage(first));
  EXPECT_EQ(house->GetUnits(), 3);

  // No house with free people: the camp waits and tries every frame.
  while (house->GetFreeUnits() > 0) house->RemoveInhabitant();
  for (int frame = 0; frame < 12; ++frame) camp->UpdateRecruiting(0.5f);
  EXPECT_TRUE(camp->IsWaiting());
  EXPECT_EQ(AsTroop(camp->GetTroopInTraining())->units, 0u);
}

TEST_F(entCampTest, CampsRecruitOnlyWhileTheSoldierShareLeavesRoom) {
  entTrainingCamp* camp = Camp();
  House(8);
  camp->AddRecruitOrder();
  Troop* troop = AsTroop(camp->GetTroopInTraining());
  simCity city;
  city.GetParams()->TimeToRecruit = 5.f;
  city.GetParams()->NbRecruitByCycle = 1;
  city.GetParams()->FactorPopulation = 10;
  city.GetParams()->DistanceMaxWorker = 100000.f;
  simTest::FakeHouse home;
  std::vector<simCityHouse*> houses;
  simCityServices::Get().houses.Set(&TestSupport::kServiceOwner, [&](std::vector<simCityHouse*>& out) {
    out.insert(out.end(), houses.begin(), houses.end());
  });
  TroopsPackageManager troops;
  // Without inhabitants no share is allowed: the camp stands still.
  for (int frame = 0; frame < 12; ++frame) m_world.Manager().UpdateTrainingCamps(0.5f);
  EXPECT_EQ(troop->units, 0u);
  home.units = 4;
  houses.push_back(&home);
  for (int frame = 0; frame < 12; ++frame) m_world.Manager().UpdateTrainingCamps(0.5f);
  EXPECT_EQ(troop->units, 1u);
  simCityServices::Get().houses.Clear();
}

TEST_F(entCampTest, SavedCampKeepsOrdersTimerAndParkedTroops) {
  entTrainingCamp* camp = Camp();
  camp->AddRecruitOrder();
  Troop parked;
  m_troops.push_back(parked);
  camp->SetTroopPackage(AsPackage(&m_troops.back()));
  camp->UpdateRecruiting(1.25f);
  const std::string bytes = Save(camp);
  entTrainingCamp* back = Load<entTrainingCamp>(bytes, entCLASS_TRAINING_CAMP);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetOrderedTroops(), 1u);
  EXPECT_FLOAT_EQ(back->GetRecruitTimer(), 1.25f);
  // The parked troop comes back (it was lost on every load).
  ASSERT_EQ(back->GetParkedTroops().size(), 1u);
  EXPECT_EQ(back->GetParkedTroops()[0], AsPackage(&m_troops.back()));
  // The troop in training is made again once the packages are refreshed
  // after the load.
  EXPECT_EQ(back->GetTroopInTraining(), nullptr);
  TroopsPackageManager().RefreshAfterLoad(false);
  EXPECT_NE(back->GetTroopInTraining(), nullptr);
  EXPECT_EQ(back->GetOrderedTroops(), 1u);

  // A parked list longer than the record, or a later version: refused.
  std::string forged = bytes, later = bytes;
  Set32(forged, bytes.size() - 8, 0x10000000u);
  Set32(later, bytes.size() - 4 - 4 - 4 - 4 - 1 - 4 - 1 - 4, 2);
  for (const std::string* bad : {&forged, &later}) {
    TestSupport::LogCapture log({krLOG_FAILED});
    EXPECT_EQ(Load<entTrainingCamp>(*bad, entCLASS_TRAINING_CAMP), nullptr);
    EXPECT_TRUE(log.HasOn(krLOG_FAILED));
  }
}

}  // namespace

namespace {

// What the city's map rebuilds read of an entity comes from its
// prototype's transmitter, and the main keep answers the city.
TEST_F(entKeepTest, MapRebuildsSeeTheEmittersAndTheCitySeesTheMainKeep) {
  krINI ini;
  ini.LoadFromText(krString("[SIM]\nFaithImpact = 0.4\nFaithImpactRangeMin = 100\nFaithImpactRangeMax = 900\n"
                            "WaterImpact = 0.5\nMaxWorker = 4\n"),
                   false);
  simTransmitter chapel;
  chapel.ReadIni(ini);
  m_houseData->transmitter = &chapel;
  m_houseData->maxWorker = 4;
  entBase* church = Make<entBase>(*m_houseData, entCLASS_BUILDING);
  entBase workers[2];
  church->CreateWorkerPool(4, 0);
  for (entBase& worker : workers) church->GetWorkerPool()->AddMember(&worker);
  Keep();
  entFillMapServices(&TestSupport::kServiceOwner);
  std::vector<simMapEntity> faith;
  simMapServices::Get().collect(simMAPLIST_FAITH, faith);
  ASSERT_EQ(faith.size(), 1u);
  EXPECT_EQ(faith[0].entity, church);
  EXPECT_EQ(faith[0].group, church->GetPrototype());
  EXPECT_FLOAT_EQ(faith[0].faith.value, 0.4f);
  EXPECT_FLOAT_EQ(faith[0].faith.rangeMax, 900.f);
  EXPECT_FLOAT_EQ(faith[0].water.value, 0.5f);
  EXPECT_FLOAT_EQ(faith[0].staffing, 0.5f);
  EXPECT_TRUE(faith[0].operational);
  church->Close();
  EXPECT_FALSE(entDescribeForMaps(*church).operational);

  simCityServices& city = simCityServices::Get();
  EXPECT_FALSE(city.hasMainKeep());
  entDungeon::SetMainKeep(static_cast<entDungeon*>(m_world.Manager().GetList(entLIST_KEEPS)[0]));
  EXPECT_TRUE(city.hasMainKeep());
  city.clearMainKeep();
  EXPECT_EQ(entDungeon::GetMainKeep(), nullptr);
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
  church->DeleteWorkerPool();
  EXPECT_FALSE(simMapServices::Get().collect);
}

}  // namespace
