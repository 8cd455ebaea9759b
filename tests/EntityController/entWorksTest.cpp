// Working buildings and what works on them: places, worker pools and the
// employment searches along the road graph, construction sites, demolition,
// erosion, timed upgrades and repairs, bonus restoration, barracks and the
// particle effects of the world; their records read back and forged ones
// refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Core/krStreamBin.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entConstruction.h"
#include "EntityController/entDefenceHooks.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entPlaces.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entProjectileHooks.h"
#include "EntityController/entSoldier.h"
#include "EntityController/entSquare.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTower.h"
#include "EntityController/entWorkerPool.h"
#include "EntityController/entWorkerPoolManager.h"
#include "EntityController/linkParticle.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Math/kmPolygon.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneObject/sgParticle.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simRoadServices.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

std::string Save(entBase& entity) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  if (g_pLinkTable) g_pLinkTable->BeginSave();
  EXPECT_TRUE(entity.Serialize(&out));
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// A building whose footprint box the test sets.
class BoxBuilding : public entBuilding {
 public:
  void SetBox(f32 width, f32 depth) {
    const f32 box[6] = {-width * 0.5f, -depth * 0.5f, 0.f, width * 0.5f, depth * 0.5f, 100.f};
    SetStoredBox(box);
  }
};

// The city, the worker-pool manager, the construction module and the road
// graph of a small world.
class entWorksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plCrt::Srand(7);
    m_city.GetParams()->DistanceMaxWorker = 10000.f;
    m_city.GetParams()->TimeRecruit = 1000;
    entPrototypeData& employer = m_prototypes.Add("Mill", entCLASS_BUILDING, 100.f);
    employer.maxWorker = 2;
    employer.footprintDepth = 0.f;
    employer.constructionDuration = 10.f;
    employer.destructionDuration = 5.f;
    m_prototypes.Add("House", entCLASS_STANDING, 100.f).footprintDepth = 0.f;
  }
  void TearDown() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }

  template <class T = entBuilding>
  T& Place(const char* prototype, f32 x, f32 y, u32 classId = entCLASS_BUILDING, bool inManager = true) {
    auto* entity = static_cast<T*>(entCreateEntity(classId));
    entity->SetPrototype(entFindPrototype(prototype), true);
    entity->EnsureSceneNode();
    kmMatrix4 m;
    m[12] = x, m[13] = y;
    entity->SetLocalMatrix(m);
    if (inManager) m_world.Manager().AddEntity(entity);
    return *entity;
  }
  entStanding& House(f32 x, i32 units) {
    auto& house = Place<entStanding>("House", x, 100.f, entCLASS_STANDING);
    house.SetUnits(units);
    house.ConnectToNearestRoad();
    return house;
  }
  // A road along the x axis from 0 to 20000.
  void LayRoad() { m_roads.AddRoad(kmPnt3<f32>(0.f, 0.f, 0.f), kmPnt3<f32>(20000.f, 0.f, 0.f), 0, nullptr); }

  simCity m_city;
  Prototypes m_prototypes;
  World m_world;
  simModuleRoadGraph m_roads;
  entWorkerPoolManager m_workers;
  entConstruction m_construction;
  linkParticle m_particles;
};

// ---- places ------------------------------------------------------------------------------

TEST(entPlacesTest, PolygonPlacesFreeingAndTheirRecord) {
  entPlaces places;
  // A 2000 square (closed): one place half-way to each corner.
  kmPolygonContour square{{0.f, 0.f}, {2000.f, 0.f}, {2000.f, 2000.f}, {0.f, 2000.f}, {0.f, 0.f}};
  places.SetFromPolygon(square);
  ASSERT_EQ(places.GetCount(), 4u);
  EXPECT_FLOAT_EQ(places.GetPlaces()[0]->m_position.x, 500.f);
  EXPECT_FLOAT_EQ(places.GetPlaces()[2]->m_position.y, 1500.f);
  places.SetFromPolygon(kmPolygonContour{{5.f, 5.f}});
  EXPECT_EQ(places.GetCount(), 0u);

  places.Add(std::make_unique<entPlace>(kmPnt3<float>(1.f, 2.f, 3.f), kmPnt3<float>(0.f, -1.f, 0.f)));
  places.Add(std::make_unique<entPlace>(kmPnt3<float>(1.f, 2.f, 3.5f), kmPnt3<float>()));
  for (auto& place : places.GetPlaces()) place->m_bFree = 0;
  EXPECT_EQ(places.FindFree(), nullptr);
  places.FreeAtPosition(kmPnt3<float>(1.f, 2.f, 3.f));  // only the exact position
  EXPECT_EQ(places.FindFree(), places.GetPlaces()[0].get());
  EXPECT_FALSE(places.GetPlaces()[1]->m_bFree);

  const std::string bytes = TestSupport::SaveRecord(places);
  entPlaces copy;
  ASSERT_TRUE(TestSupport::LoadRecord(copy, bytes));
  EXPECT_EQ(TestSupport::SaveRecord(copy), bytes);
  EXPECT_FLOAT_EQ(copy.GetPlaces()[0]->m_direction.y, -1.f);

  // An empty list; a version-0 entry without direction; a count beyond the
  // record is refused.
  entPlaces empty;
  ASSERT_TRUE(TestSupport::LoadRecord(copy, TestSupport::SaveRecord(empty)));
  EXPECT_EQ(copy.GetCount(), 0u);
  std::string old;
  for (u32 v : {0u, 1u, 0u}) TestSupport::Put32(old, v);
  for (f32 v : {7.f, 8.f, 9.f}) old.append(reinterpret_cast<const char*>(&v), 4);
  old += '\0';
  ASSERT_TRUE(TestSupport::LoadRecord(copy, old));
  ASSERT_EQ(copy.GetCount(), 1u);
  EXPECT_FLOAT_EQ(copy.GetPlaces()[0]->m_position.z, 9.f);
  EXPECT_FLOAT_EQ(copy.GetPlaces()[0]->m_direction.y, 0.f);
  EXPECT_FALSE(copy.GetPlaces()[0]->m_bFree);
  TestSupport::LogCapture quiet({krLOG_FAILED});
  std::string forged = bytes;
  TestSupport::Set32(forged, 4, 1000000);
  EXPECT_FALSE(TestSupport::LoadRecord(copy, forged));

  f32 bounds[4];
  entPointsBounds({{3.f, -1.f}, {-2.f, 4.f}}, bounds);
  EXPECT_EQ(std::vector<f32>(bounds, bounds + 4), (std::vector<f32>{-2.f, -1.f, 3.f, 4.f}));
  entPointsBounds({}, bounds);
  EXPECT_EQ(bounds[2], 0.f);
}

// ---- worker pools ------------------------------------------------------------------------

TEST(entWorkerPoolTest, FillIsTheIntegerQuotient) {
  entWorkerPool pool(false);
  EXPECT_EQ(pool.GetFill(), 1.f);  // no capacity: never chosen
  pool.SetCapacity(4);
  entBase a, b, c;
  for (entBase* m : {&a, &b, &c}) pool.AddMember(m);
  EXPECT_EQ(pool.GetFill(), 0.f);  // 3 of 4 is as empty as none
  pool.AddMember(&a);
  EXPECT_EQ(pool.GetFill(), 1.f);
  EXPECT_TRUE(pool.RemoveMember(&a));
  EXPECT_EQ(pool.GetMemberCount(), 2);
  EXPECT_FALSE(pool.RemoveMember(nullptr));
}

TEST_F(entWorksTest, EmployersRegisterByPriority) {
  m_prototypes.Add("Low", entCLASS_BUILDING, 10.f).maxWorker = 1;
  entPrototypeData& high = m_prototypes.Add("High", entCLASS_BUILDING, 10.f);
  high.maxWorker = 1, high.workerPriority = 5;
  m_prototypes.Add("Idle", entCLASS_BUILDING, 10.f);
  entBuilding& first = Place("Low", 0.f, 0.f);
  entBuilding& second = Place("Low", 0.f, 0.f);
  entBuilding& top = Place("High", 0.f, 0.f);
  entBuilding& idle = Place("Idle", 0.f, 0.f);
  EXPECT_EQ(m_workers.GetEmployers(), (std::vector<entBase*>{&top, &first, &second}));
  EXPECT_EQ(idle.GetWorkerPool(), nullptr);
  EXPECT_TRUE(m_workers.IsWaiting(&second));
  EXPECT_EQ(top.GetWorkerPool()->GetCapacity(), 1);
}

TEST_F(entWorksTest, FillEmployerTakesTheNearestHousesInReach) {
  LayRoad();
  entBuilding& mill = Place("Mill", 0.f, 100.f);
  mill.ConnectToNearestRoad();
  entStanding& far = House(9990.f, 5);     // beyond 0.999 of the longest distance
  entStanding& second = House(3000.f, 1);  // nearer, one unit
  entStanding& near = House(1000.f, 1);
  m_workers.FillEmployer(&mill);
  EXPECT_EQ(mill.GetWorkerPool()->GetMembers(), (std::vector<entBase*>{&near, &second}));
  EXPECT_EQ(near.GetWorkerPool().GetMembers(), (std::vector<entBase*>{&mill}));
  EXPECT_EQ(far.GetWorkerPool().GetMemberCount(), 0);

  // A house that goes away: the employer waits for workers again, and the
  // house's own search finds it.
  m_workers.ReleaseHouse(&second);
  second.GetWorkerPool().Clear();
  EXPECT_TRUE(m_workers.IsWaiting(&mill));
  EXPECT_EQ(m_workers.FindEmployerFor(&second), &mill);
  m_workers.Unregister(&mill);
  EXPECT_EQ(near.GetWorkerPool().GetMemberCount(), 0);
}

TEST_F(entWorksTest, TiesKeepTheFirstAndUnconnectedEmployersAreSkipped) {
  LayRoad();
  entBuilding& a = Place("Mill", 2000.f, 100.f);
  entBuilding& b = Place("Mill", 2000.f, -100.f);
  Place("Mill", 2000.f, 5000.f);  // no road within 4000
  a.ConnectToNearestRoad();
  b.ConnectToNearestRoad();
  entStanding& house = House(0.f, 3);
  EXPECT_EQ(m_workers.FindEmployerFor(&house), &a);
  // Two units go to the first (it is not full until both came), the third
  // to the second.
  house.AssignFreeUnits();
  EXPECT_EQ(house.GetWorkerPool().GetMembers(), (std::vector<entBase*>{&a, &a, &b}));
  // The jobs the residents hold count while the house works.
  EXPECT_EQ(house.GetJobsHeld(), 3);
  house.Close();
  EXPECT_EQ(house.GetJobsHeld(), 0);
}

// Random small towns: a few roads (some apart from the rest), employers of
// one to three workers (some closed, some away from every road, some on the
// same spot), houses of one to four units, and a longest distance of 2000
// to 10000. Every house takes its units one by one as AssignFreeUnits does,
// and each answer of the search over the reached links must be the list
// scan's; midway a road is laid and an employer moves, so the lists and the
// road points change under the searches.
TEST_F(entWorksTest, TheSearchOverReachedLinksAnswersAsTheListScan) {
  m_prototypes.Add("One", entCLASS_BUILDING, 100.f).maxWorker = 1;
  m_prototypes.Add("Three", entCLASS_BUILDING, 100.f).maxWorker = 3;
  const char* kinds[] = {"One", "Mill", "Three"};
  auto random = [](i32 n) { return plCrt::Rand() % n; };
  auto at = [&](i32 span) { return static_cast<f32>(random(span)); };
  i32 answered = 0;
  for (u32 seed = 1; seed <= 12; ++seed) {
    plCrt::Srand(seed);
    m_city.GetParams()->DistanceMaxWorker = static_cast<f32>(2000 + 2000 * random(5));
    m_roads.Clear();
    for (i32 r = 0, n = 3 + random(6); r < n; ++r)
      m_roads.AddRoad(kmPnt3<f32>(at(20000), at(20000), 0.f), kmPnt3<f32>(at(20000), at(20000), 0.f), 0, nullptr);
    std::vector<entBuilding*> employers;
    f32 x = 0.f, y = 0.f;
    for (i32 e = 0, n = 4 + random(10); e < n; ++e) {
      if (employers.empty() || random(5) != 0) x = at(20000), y = at(20000);  // else on the last one's spot
      entBuilding& b = Place(kinds[random(3)], x, y);
      b.ConnectToNearestRoad();
      if (random(6) == 0) b.Close();
      employers.push_back(&b);
    }
    std::vector<entStanding*> houses;
    for (i32 h = 0, n = 6 + random(20); h < n; ++h) {
      auto& house = Place<entStanding>("House", at(20000), at(20000), entCLASS_STANDING);
      house.SetUnits(1 + random(4));
      house.ConnectToNearestRoad();
      houses.push_back(&house);
    }
    for (size_t h = 0; h < houses.size(); ++h) {
      if (h == houses.size() / 2) {
        m_roads.AddRoad(kmPnt3<f32>(at(20000), at(20000), 0.f), kmPnt3<f32>(at(20000), at(20000), 0.f), 0, nullptr);
        kmMatrix4 m;
        m[12] = at(20000), m[13] = at(20000);
        employers.front()->SetLocalMatrix(m);
        employers.front()->ConnectToNearestRoad();
      }
      entStanding& house = *houses[h];
      while (house.GetWorkerPool().GetMemberCount() < house.GetWorkerPool().GetCapacity()) {
        entBase* plain = m_workers.FindEmployerByListScan(&house);
        ASSERT_EQ(m_workers.FindEmployerFor(&house), plain) << "town " << seed << ", house " << h;
        if (!plain) break;
        ++answered;
        plain->GetWorkerPool()->AddMember(&house);
        house.GetWorkerPool().AddMember(plain);
      }
    }
    for (entBase* entity : std::vector<entBase*>(m_world.Manager().GetEntities())) {
      m_workers.Unregister(entity);
      m_world.Manager().RemoveEntity(entity);
    }
    m_world.Manager().ProcessDeletionQueue();
  }
  EXPECT_GT(answered, 50);  // the towns employ, not only refuse
}

TEST_F(entWorksTest, TheManagerBlockReadsBackAndDropsEmployersWithoutPool) {
  entBuilding& mill = Place("Mill", 0.f, 0.f);
  g_pLinkTable->BeginSave();
  const std::string bytes = TestSupport::SaveRecord(m_workers);
  ASSERT_EQ(bytes.size(), 12u);
  // The employer's key, and one nobody has.
  std::string keys = bytes;
  TestSupport::Set32(keys, 4, 2);
  TestSupport::Put32(keys, 999);
  m_world.Links().Reset();
  const std::string millKey = bytes.substr(8, 4);
  krStreamBin key;
  key.SetData(millKey.data(), 4);
  key.SetSerializeMode(krSERIALIZE_LOAD);
  entRecordLinked(*g_pLinkTable, &key, &mill);
  ASSERT_TRUE(TestSupport::LoadRecord(m_workers, keys));
  TestSupport::LogCapture quiet({krLOG_FAILED});
  m_workers.Link();
  EXPECT_EQ(m_workers.GetEmployers().size(), 1u);
  std::string forged = bytes;
  TestSupport::Set32(forged, 4, 1000000);
  EXPECT_FALSE(TestSupport::LoadRecord(m_workers, forged));
  EXPECT_TRUE(m_workers.GetEmployers().empty());
}

TEST_F(entWorksTest, TheDailyStaffingListsEmployersShortOfWorkers) {
  entPrototypeData& ruin = m_prototypes.Add("Abbey", entCLASS_BUILDING, 100.f);
  ruin.bonusBuilding = true, ruin.maxWorker = 1;
  entBuilding& full = Place("Mill", 0.f, 0.f);
  entBuilding& short1 = Place("Mill", 0.f, 0.f);
  entBuilding& abbey = Place("Abbey", 0.f, 0.f);
  entStanding& house = House(0.f, 3);
  for (entBase* employer : {&full, &full, &short1, &abbey}) {
    employer->GetWorkerPool()->AddMember(&house);
    house.GetWorkerPool().AddMember(employer);
  }
  m_workers.RefreshWaiting();
  EXPECT_EQ(m_workers.GetWaiting(), (std::vector<entBase*>{&short1}));
  // The unbought bonus building lets its worker go.
  EXPECT_EQ(abbey.GetWorkerPool()->GetMemberCount(), 0);
  EXPECT_EQ(house.GetWorkerPool().GetMembers(), (std::vector<entBase*>{&full, &full, &short1}));
}

// ---- the working building's record and road connection ------------------------------------

TEST_F(entWorksTest, BuildingRecordVersion5ReadsBackAndOlderOrNewerOnesAreKept) {
  entBuilding& mill = Place("Mill", 100.f, 200.f);
  mill.SetGroundQuality(0.25f);
  mill.SetRestorationProgress(0.5f);
  const std::string bytes = Save(mill);
  entBuilding& copy = Place("Mill", 0.f, 0.f);
  ASSERT_TRUE(TestSupport::LoadRecord(copy, bytes));
  EXPECT_EQ(Save(copy), bytes);
  EXPECT_FLOAT_EQ(copy.GetGroundQuality(), 0.25f);

  // The building's part: version, recruits, the restoration block, ground
  // quality, the granary byte, the carpet LOD, spare bytes, road link, carpet.
  krStreamBin base;
  base.SetSerializeMode(krSERIALIZE_SAVE);
  g_pLinkTable->BeginSave();
  ASSERT_TRUE(mill.entBase::Serialize(&base));
  const size_t own = base.GetSize();
  ASSERT_EQ(bytes.size() - own, 4 + 4 + 4 + 8 + 4 + 1 + 4 + 1 + 4 + 4 + (4 + 4 + 12 + 4) + 4);
  EXPECT_EQ(bytes.substr(own, 4), std::string("\x05\0\0\0", 4));
  EXPECT_EQ(bytes.substr(own + 34, 4), std::string("\0\0\1\0", 4));

  // Version 0: the spare bytes, the road link and the carpet id only.
  std::string v0 = bytes.substr(0, own) + std::string(4, '\0') + bytes.substr(own + 34);
  entBuilding& old = Place("Mill", 0.f, 0.f);
  old.SetGroundQuality(0.75f);
  ASSERT_TRUE(TestSupport::LoadRecord(old, v0));
  EXPECT_FLOAT_EQ(old.GetGroundQuality(), 0.75f);
  // A newer version keeps the building's fields.
  std::string v6 = bytes;
  v6[own] = 6;
  ASSERT_TRUE(TestSupport::LoadRecord(old, v6));
  EXPECT_FLOAT_EQ(old.GetRestorationProgress(), 0.f);
  // A forged recruit count is refused.
  TestSupport::LogCapture quiet({krLOG_FAILED});
  std::string forged = bytes;
  TestSupport::Set32(forged, own + 4, 0x40000000);
  EXPECT_FALSE(TestSupport::LoadRecord(old, forged));
}

TEST_F(entWorksTest, RoadConnectionThresholds) {
  LayRoad();
  struct Case {
    f32 y;
    i32 state;
  };
  for (const Case c : {Case{3999.f, entRoadLink::kBeside}, Case{4000.f, entRoadLink::kNone}}) {
    entBuilding& b = Place("Mill", 5000.f, c.y);
    b.ConnectToNearestRoad();
    EXPECT_EQ(b.GetRoadLink().state, c.state) << c.y;
  }
  simRoadLink* link = m_roads.GetLinks().front().get();
  entBuilding& edge = Place("Mill", 1000.f, 1500.f);
  edge.ConnectToRoadLink(link);
  EXPECT_EQ(edge.GetRoadLink().state, entRoadLink::kNone);
  EXPECT_FLOAT_EQ(edge.GetRoadLink().point.y, 1500.f);  // the door
  ASSERT_TRUE(link->entities);
  EXPECT_NE(std::find(link->entities->begin(), link->entities->end(), &edge), link->entities->end());
  entBuilding& beside = Place("Mill", 1000.f, 1499.f);
  beside.ConnectToRoadLink(link);
  EXPECT_EQ(beside.GetRoadLink().state, entRoadLink::kBeside);
  EXPECT_FLOAT_EQ(beside.GetRoadLink().point.y, 0.f);
  beside.OnRoadLinkRemoved(link);  // looks again: the nearest road
  EXPECT_EQ(beside.GetRoadLink().state, entRoadLink::kBeside);
}

// A building standing on a square's inner grid point hangs on the square
// (state 2) and takes the cell under it; one beside the square hangs on the
// square's link like on a road. The cell is freed when the building
// connects elsewhere, when the square's links go and when it is destroyed,
// and it reads back from the square's record.
TEST_F(entWorksTest, ABuildingOnASquareTakesItsCellUntilItLeaves) {
  m_prototypes.Add("Plaza", entCLASS_SQUARE, 0.f);
  auto& square = Place<entSquare>("Plaza", 10000.f, 10000.f, entCLASS_SQUARE);
  square.SetGrid(5, 500.f, simROAD_SQUARE_1);
  std::vector<simRoadPoint*> points;
  m_roads.AddSquareGrid(&square, square.GetFrame(), simROAD_SQUARE_1, &points);
  square.SetPoints(points);

  entBuilding& on = Place("Mill", 11000.f, 11000.f);  // inner point (2, 2)
  on.ConnectToNearestRoad();
  EXPECT_EQ(on.GetRoadLink().state, entRoadLink::kSquare);
  EXPECT_EQ(square.GetCell(1, 1), &on);
  entBuilding& beside = Place("Mill", 9000.f, 11000.f);
  beside.ConnectToNearestRoad();
  EXPECT_EQ(beside.GetRoadLink().state, entRoadLink::kBeside);
  EXPECT_EQ(beside.GetRoadLink().link->owner, &square);

  // The square's record names the building in its cell.
  g_pLinkTable->BeginSave();
  const std::string building = TestSupport::SaveRecord(on), plaza = TestSupport::SaveRecord(square);
  entBuilding& onCopy = Place("Mill", 0.f, 0.f);
  auto& squareCopy = Place<entSquare>("Plaza", 0.f, 0.f, entCLASS_SQUARE);
  m_world.Links().Reset();
  ASSERT_TRUE(TestSupport::LoadRecord(onCopy, building));
  ASSERT_TRUE(TestSupport::LoadRecord(squareCopy, plaza));
  ASSERT_TRUE(squareCopy.Link());
  EXPECT_EQ(squareCopy.GetCell(1, 1), &onCopy);
  EXPECT_EQ(onCopy.GetRoadLink().state, entRoadLink::kSquare);
  squareCopy.ClearEntity(&onCopy);

  // A road beside it: the building leaves the square for it.
  LayRoad();
  on.ConnectToRoadLink(m_roads.GetLinks().back().get());
  EXPECT_EQ(square.GetCell(1, 1), nullptr);
  on.ConnectToNearestRoad();
  ASSERT_EQ(square.GetCell(1, 1), &on);
  // The square's links go: it looks again, link after link, and at last
  // finds only the road far below.
  simRoadServices::Get().roadLinkRemoved.Set(&TestSupport::kServiceOwner, [](entBase* entity, simRoadLink* link) {
    static_cast<entBuilding*>(entity)->OnRoadLinkRemoved(link);
  });
  m_roads.RemoveLinksOfOwner(&square);
  simRoadServices::Get().roadLinkRemoved.Clear();
  EXPECT_EQ(square.GetCell(1, 1), nullptr);
  EXPECT_EQ(on.GetRoadLink().state, entRoadLink::kNone);

  // Destroyed while on the square: the cell and the link let it go.
  m_roads.AddSquareGrid(&square, square.GetFrame(), simROAD_SQUARE_1, &points);
  on.ConnectToNearestRoad();
  simRoadLink* link = on.GetRoadLink().link;
  ASSERT_EQ(square.GetCell(1, 1), &on);
  on.Destroy();
  EXPECT_EQ(square.GetCell(1, 1), nullptr);
  ASSERT_TRUE(link->entities);
  EXPECT_EQ(std::find(link->entities->begin(), link->entities->end(), &on), link->entities->end());
}

// A building placed more than 1200 from the road gets an access road from
// its door to the road network; one placed within 1200 does not.
TEST_F(entWorksTest, AnAccessRoadIsLaidBeyond1200FromTheRoad) {
  LayRoad();
  const EntityTest::FlatPaths paths;
  struct Case {
    f32 y;
    bool laid;
  };
  for (const Case c : {Case{1200.f, false}, Case{6000.f, true}}) {
    const size_t before = m_roads.GetLinks().size();
    entBuilding& b = Place("Mill", 5000.f, c.y);
    b.OnPlaced();
    EXPECT_EQ(m_roads.GetLinks().size() > before, c.laid) << c.y;
    kmPnt3<f32> nearest;
    simRoadLink* link = nullptr;
    const f32 distance = m_roads.FindNearestRoad(link, nearest, kmPnt3<f32>(5000.f, c.y, 0.f));
    if (c.laid) {
      EXPECT_LT(distance, 1200.f) << c.y;
    }
    EXPECT_EQ(b.GetRoadLink().state, entRoadLink::kBeside) << c.y;
  }
}

TEST_F(entWorksTest, BonusRestorationIsBoughtWithMoreGoldThanItCostsAndRecruitsWork) {
  entPrototypeData& ruin = m_prototypes.Add("Abbey", entCLASS_BUILDING, 100.f);
  ruin.bonusBuilding = true, ruin.bonusWorkers = 2, ruin.bonusTimeMs = 10000, ruin.bonusCost = 50, ruin.maxWorker = 2;
  m_city.SetGold(50.f);
  genModuleChrono::SetScreenStateSource([] { return genModuleChrono::kScreenPlay; });
  entBuilding& abbey = Place("Abbey", 0.f, 0.f);
  EXPECT_TRUE(abbey.CanDoAction(entACTION_REPAIR));
  EXPECT_FALSE(abbey.CanDoAction(entACTION_DESTROY));
  // Its button offers the restoration at its price as a profit text.
  entPosingServices::Get().lookupText.Set(
      &TestSupport::kServiceOwner, [](const char* key, krWString& out) { StringToUnicodeInto(krString(key), out); });
  krWString text, hint;
  ASSERT_TRUE(abbey.GetActionText(entACTION_REPAIR, &text, &hint));
  EXPECT_STREQ(UnicodeToString(hint).GetText(), "GAMEPLAYACTION_TEXT_PROFIT 50");
  EXPECT_STREQ(UnicodeToString(text).GetText(), "GAMEPLAYACTION_DEFAULT");  // no action key table
  EXPECT_FALSE(abbey.GetActionText(entACTION_DESTROY, &text, &hint));
  entPosingServices::Get().lookupText.Clear();
  EXPECT_TRUE(abbey.DoAction(entACTION_REPAIR));  // consumed, not bought
  EXPECT_FALSE(abbey.IsRestorationPaid());
  m_city.SetGold(51.f);
  EXPECT_TRUE(abbey.DoAction(entACTION_REPAIR));
  EXPECT_TRUE(abbey.IsRestorationPaid());
  EXPECT_FLOAT_EQ(m_city.GetGold(), 1.f);
  EXPECT_FALSE(abbey.DoAction(entACTION_REPAIR));

  entStanding& a = House(0.f, 1);
  entStanding& b = House(0.f, 1);
  abbey.GetWorkerPool()->AddMember(&a);
  abbey.GetWorkerPool()->AddMember(&b);
  abbey.SetHitPoints(0.f);
  abbey.AddRecruit();
  abbey.AddRecruit();
  abbey.AddRecruit();  // full
  EXPECT_EQ(abbey.GetRecruitsWalking().size(), 2u);
  abbey.UpdateRestoration(500);
  EXPECT_EQ(abbey.GetRecruitsAtWork(), 0);
  abbey.UpdateRestoration(500);  // the first arrives and works
  EXPECT_EQ(abbey.GetRecruitsAtWork(), 1);
  EXPECT_FLOAT_EQ(abbey.GetRestorationProgress(), 0.5f * 0.05f);
  for (int i = 0; i < 40; ++i) abbey.UpdateRestoration(1000);
  EXPECT_FLOAT_EQ(abbey.GetRestorationProgress(), 1.f);
  EXPECT_FLOAT_EQ(abbey.GetHitPoints(), 100.f);
  EXPECT_EQ(abbey.GetRecruitsAtWork(), 2);

  // With "TimeRecruit" 0 recruits never arrive.
  m_city.GetParams()->TimeRecruit = 0;
  entBuilding& other = Place("Abbey", 0.f, 0.f);
  other.GetWorkerPool()->AddMember(&a);
  other.AddRecruit();
  for (int i = 0; i < 5; ++i) other.UpdateRestoration(5000);
  ASSERT_EQ(other.GetRecruitsWalking().size(), 1u);
  EXPECT_EQ(other.GetRecruitsWalking()[0], 0.f);
  EXPECT_EQ(other.GetRecruitsAtWork(), 0);
  genModuleChrono::SetScreenStateSource(nullptr);
}

// ---- construction, demolition, erosion, upgrades and repairs -------------------------------

TEST_F(entWorksTest, BuildersStandEvery800FromTheCornerNearestTheRoad) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  m_construction.SetStagePrototypes({entFindPrototype("House")});
  struct Case {
    f32 width, depth;
    size_t builders;
  };
  for (const Case c : {Case{1600.f, 2400.f, 6}, Case{700.f, 2400.f, 0}, Case{2400.f, 1600.f, 6}}) {
    auto* b = KR_NEW(krMEMCAT_DEFAULT, BoxBuilding);
    b->SetPrototype(entFindPrototype("Mill"), false);
    b->EnsureSceneNode();
    b->SetBox(c.width, c.depth);
    m_world.Manager().AddEntity(b);
    // The road point lies beyond the short side's middle when the building
    // is 1600 wide: the corners nearest to it are (-800, -1200), (800, -1200).
    b->RoadLink().state = entRoadLink::kBeside;
    b->RoadLink().point = kmPnt3<float>(-100.f, -5000.f, 0.f);
    b->StartConstruction();
    entConstructionSite* site = m_construction.FindSite(b);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->m_builderPositions.size(), c.builders) << c.width;
    EXPECT_EQ(site->m_builders.size(), c.builders);
    if (c.width == 1600.f) {
      // 2 columns along the short side, 3 rows towards the far side.
      EXPECT_FLOAT_EQ(site->m_nearCorner.x, -800.f);
      EXPECT_FLOAT_EQ(site->m_builderPositions[0].x, -400.f);
      EXPECT_FLOAT_EQ(site->m_builderPositions[0].y, -800.f);
      EXPECT_FLOAT_EQ(site->m_builderPositions[5].x, 400.f);
      EXPECT_FLOAT_EQ(site->m_builderPositions[5].y, 800.f);
    }
  }
}

TEST_F(entWorksTest, AConstructionRisesAndTheBuildingThenFillsItsPool) {
  LayRoad();
  entStanding& house = House(1000.f, 3);
  entBuilding& mill = Place("Mill", 0.f, 100.f);
  mill.ConnectToNearestRoad();
  const_cast<entPrototypeData*>(mill.GetPrototypeData())->stateModels = {"mill.sg", "mill_delabre.sg", "ruin.sg"};
  mill.StartConstruction();
  EXPECT_TRUE(mill.HasConstruction());
  EXPECT_TRUE(mill.GetSceneNode()->IsHidden());
  m_construction.Update(4.f, 0);
  EXPECT_FLOAT_EQ(mill.GetHitPoints(), 40.f);
  mill.UpdateDamageLOD(false);  // the looks' refresh while it rises
  EXPECT_EQ(mill.GetStateIndex(), entSTATE_DAMAGED);
  m_construction.Update(1.f, 0);
  EXPECT_TRUE(m_construction.GetConstructions().front()->m_bHalfWay);
  EXPECT_EQ(mill.GetWorkerPool()->GetMemberCount(), 0);  // not working yet
  m_construction.Update(5.f, 0);
  EXPECT_FALSE(mill.HasConstruction());
  EXPECT_TRUE(m_construction.GetConstructions().empty());
  EXPECT_FALSE(mill.GetSceneNode()->IsHidden());
  EXPECT_EQ(mill.GetStateIndex(), entSTATE_INTACT);  // it stands intact, not as last refreshed
  EXPECT_EQ(mill.GetWorkerPool()->GetMembers(), (std::vector<entBase*>{&house, &house}));

  // A house given back its hit points takes back its intact look.
  const_cast<entPrototypeData*>(house.GetPrototypeData())->stateModels = {"cottage.sg", "cottage.sg", "rubble.sg"};
  house.SetHitPoints(20.f);
  house.UpdateDamageLOD(false);
  EXPECT_EQ(house.GetStateIndex(), 2u);
  house.RestoreHitPoints();
  EXPECT_EQ(house.GetStateIndex(), 0u);
}

TEST_F(entWorksTest, DurationsOfZeroAndTheInstantSwitchEndAtTheFirstStep) {
  m_prototypes.Add("Hut", entCLASS_BUILDING, 50.f);  // "ConstructionDuration" 0
  entBuilding& hut = Place("Hut", 0.f, 0.f);
  hut.StartConstruction();
  m_construction.Update(0.016f, 0);
  EXPECT_FALSE(hut.HasConstruction());
  EXPECT_FLOAT_EQ(hut.GetHitPoints(), 50.f);
  m_construction.SetInstant(true);
  entBuilding& mill = Place("Mill", 0.f, 0.f);
  mill.StartConstruction();
  m_construction.Update(0.f, 0);
  EXPECT_FALSE(mill.HasConstruction());
}

TEST_F(entWorksTest, ADemolitionLastsItsShareOfTheConstructionAndLeavesDust) {
  TestSupport::LogCapture quiet({krLOG_FAILED});  // no dust effect file here
  entBuilding& mill = Place("Mill", 0.f, 0.f);
  mill.StartDemolition();
  const entConstructionSite* site = m_construction.GetDemolitions().front().get();
  ASSERT_NE(site->m_pSinkingCopy, nullptr);
  ASSERT_NE(site->m_pDust, nullptr);
  EXPECT_TRUE(site->m_pDust->IsKept());
  kmPnt3<float> before;
  site->m_pSinkingCopy->GetSceneNode()->GetLocalPosition(&before);
  m_construction.Update(0.25f, 0);  // 5 % of 10 s: half-way
  kmPnt3<float> after;
  site->m_pSinkingCopy->GetSceneNode()->GetLocalPosition(&after);
  EXPECT_FLOAT_EQ(before.z - after.z, 25.f);
  EXPECT_FALSE(mill.IsDestroyed());
  m_construction.Update(0.25f, 0);
  EXPECT_TRUE(mill.IsDestroyed());
  EXPECT_TRUE(m_construction.GetDemolitions().empty());
  EXPECT_EQ(m_particles.GetPending().size(), 1u);
  m_particles.Update(16);
  EXPECT_TRUE(m_particles.GetEntries().empty());
}

TEST_F(entWorksTest, UpgradesAndRepairsLastTheirDurationInSeconds) {
  EXPECT_EQ(entConstruction::TimedPercent(1000, 0, 10.f), 10);
  EXPECT_EQ(entConstruction::TimedPercent(9999, 0, 10.f), 99);
  EXPECT_EQ(entConstruction::TimedPercent(10000, 0, 10.f), 100);
  EXPECT_EQ(entConstruction::TimedPercent(5, 0, 0.f), 100);

  m_prototypes.Add("BigMill", entCLASS_BUILDING, 300.f);
  entBuilding& mill = Place("Mill", 0.f, 0.f);
  mill.QueueUpgrade("BigMill", 1000);
  m_construction.Update(0.f, 6000);
  EXPECT_EQ(mill.GetUpgradePercent(), 50);
  m_construction.Update(0.f, 11000);
  EXPECT_STREQ(mill.GetPrototypeData()->name.GetText(), "BigMill");
  EXPECT_TRUE(m_construction.GetUpgrades().empty());

  entBuilding& damaged = Place("Mill", 0.f, 0.f);
  damaged.SetHitPoints(50.f);  // half damaged: the repair lasts 5 s
  damaged.QueueRepair(0);
  m_construction.Update(0.f, 2500);
  EXPECT_EQ(damaged.GetRepairPercent(), 50);
  m_construction.Update(0.f, 5000);
  EXPECT_FLOAT_EQ(damaged.GetHitPoints(), 100.f);
  EXPECT_LT(damaged.GetRepairQueueIndex(), 0);
  entBuilding& intact = Place("Mill", 0.f, 0.f);
  intact.QueueRepair(0);
  m_construction.Update(0.f, 0);
  EXPECT_TRUE(m_construction.GetRepairs().empty());
}

TEST_F(entWorksTest, ErosionTakesHitPointsEverySecondAndReleasesWorkersAtHalfTime) {
  LayRoad();
  entBuilding& mill = Place("Mill", 0.f, 100.f);
  mill.ConnectToNearestRoad();
  House(1000.f, 2);
  m_workers.FillEmployer(&mill);
  ASSERT_EQ(mill.GetWorkerPool()->GetMemberCount(), 2);
  // A closed building calls for neither workers nor a granary.
  int icon = 0;
  static const int owner = 0;
  entGarrisonServices& display = entGarrisonServices::Get();
  display.addIcon.Set(&owner, [&](entBase*, const char*) { return static_cast<void*>(&icon); });
  mill.ShowWorkerShortage();
  mill.ShowGranaryShortage();
  ASSERT_NE(mill.GetShortageMarker(4), nullptr);
  mill.Close();  // 10 s x 5 % = 0.5 s in all: the whole damage per tick
  ASSERT_EQ(m_construction.GetErosions().size(), 1u);
  EXPECT_EQ(mill.GetShortageMarker(4), nullptr);
  EXPECT_EQ(mill.GetShortageMarker(3), nullptr);
  wdEmptyServicesOf(&owner);
  m_construction.Update(0.5f, 0);
  EXPECT_FLOAT_EQ(mill.GetHitPoints(), 100.f);
  m_construction.Update(0.5f, 0);
  EXPECT_FLOAT_EQ(mill.GetHitPoints(), 0.f);
  EXPECT_EQ(mill.GetWorkerPool()->GetMemberCount(), 0);
  EXPECT_TRUE(m_workers.IsWaiting(&mill));
  mill.Reopen();
  EXPECT_TRUE(m_construction.GetErosions().empty());
}

TEST_F(entWorksTest, TheModuleBlockReadsBackAndForgedCountsAreRefused) {
  entBuilding& rising = Place("Mill", 0.f, 0.f);
  entBuilding& falling = Place("Mill", 0.f, 0.f);
  entBuilding& eroding = Place("Mill", 0.f, 0.f);
  rising.StartConstruction();
  m_construction.Update(6.f, 0);
  {
    TestSupport::LogCapture quiet({krLOG_FAILED});
    falling.StartDemolition();
  }
  eroding.Close();
  g_pLinkTable->BeginSave();
  const std::string bytes = TestSupport::SaveRecord(m_construction);
  // Version, 1 demolition, 1 construction, 1 erosion record.
  ASSERT_EQ(bytes.size(), 4 + 4 + 22 + 4 + 22 + 4 + 28u);

  entConstruction& loaded = m_construction;
  ASSERT_TRUE(TestSupport::LoadRecord(loaded, bytes));
  ASSERT_EQ(loaded.GetConstructions().size(), 1u);
  ASSERT_EQ(loaded.GetDemolitions().size(), 1u);
  EXPECT_FLOAT_EQ(loaded.GetConstructions().front()->m_percent, 60.f);
  EXPECT_TRUE(loaded.GetConstructions().front()->m_bConstruction);
  EXPECT_FALSE(loaded.GetDemolitions().front()->m_bConstruction);
  ASSERT_EQ(loaded.GetErosions().size(), 1u);
  EXPECT_FLOAT_EQ(loaded.GetErosions().front().halfTime, 0.25f);

  TestSupport::LogCapture quiet({krLOG_FAILED});
  for (size_t at : {size_t{4}, size_t{4 + 4 + 22}, size_t{4 + 4 + 22 + 4 + 22}}) {
    std::string forged = bytes;
    TestSupport::Set32(forged, at, 0x10000000);
    EXPECT_FALSE(TestSupport::LoadRecord(loaded, forged)) << at;
    EXPECT_TRUE(loaded.GetConstructions().empty());
  }
  // Linking drops a site whose building the link table does not know.
  ASSERT_TRUE(TestSupport::LoadRecord(loaded, bytes));
  m_world.Links().Reset();
  loaded.Link();
  EXPECT_TRUE(loaded.GetConstructions().empty());
  EXPECT_TRUE(loaded.GetErosions().empty());
}

TEST(entConstructionCosts, RepairAndDemolitionCostsRoundSmallAmountsUp) {
  World world;
  Prototypes prototypes;
  entPrototypeData& data = prototypes.Add("Mill", entCLASS_BUILDING, 100.f);
  data.constructionCost = 200.f, data.destructionCost = 20.f;
  entBase* mill = entCreateEntity(entCLASS_BUILDING);
  mill->SetPrototype(Prototypes::Of(data), false);
  mill->SetHitPoints(25.f);
  EXPECT_FLOAT_EQ(entConstruction::GetRepairCost(*mill), 150.f);
  EXPECT_FLOAT_EQ(entConstruction::GetDemolitionCost(*mill), 10.f);
  mill->SetHitPoints(99.8f);
  EXPECT_FLOAT_EQ(entConstruction::GetRepairCost(*mill), 1.f);
  KR_DELETE(mill);
  EXPECT_EQ(entConstruction::SiteGaugeColour(66.f), 0xFFFF8C00u);
  EXPECT_EQ(entConstruction::SiteGaugeColour(66.5f), 0xFF00F67Au);
  u32 fill = 0, border = 0;
  entConstruction::TimedGaugeColours(33, fill, border);
  EXPECT_EQ(border, 0xFF8F0000u);
}

// The gauge picture is the texture manager's shared texture; without the
// file the module says so and holds none.
class entGaugeTextureTest : public kgEngineFixture {};

TEST_F(entGaugeTextureTest, TheGaugePictureIsSharedThroughTheTextureManager) {
  ASSERT_TRUE(Start());
  cVirtualTable table;
  cVirtualTable* const previous = g_pVirtualTable;
  g_pVirtualTable = &table;
  entConstruction construction;
  {
    TestSupport::LogCapture log({krLOG_FAILED});
    construction.LoadStagePrototypes();
    EXPECT_TRUE(log.Has(krLOG_FAILED, "Can't find texture file buildings_jauge.tga"));
  }
  EXPECT_FALSE(construction.GetGaugeTexture());
  const std::string path = (m_dir / "buildings_jauge.tga").string();
  TestSupport::WriteTga(path, 8, 4, 10, 20, 30);
  krString key;
  cVirtualTable::MakeKey(key, "buildings_jauge.tga");
  table.Insert(key, krString(path.c_str()));
  {
    TestSupport::LogCapture quiet({krLOG_FAILED});
    construction.LoadStagePrototypes();
  }
  ASSERT_TRUE(construction.GetGaugeTexture());
  EXPECT_EQ(construction.GetGaugeTexture(), m_engine->GetTextureCtrl()->Load(krString(path.c_str()), 0, false));
  g_pVirtualTable = previous;
}

// ---- barracks ----------------------------------------------------------------------------

TEST_F(entWorksTest, BarracksShootAfterTheirDelayAndKeepTheirRecord) {
  entPrototypeData& data = m_prototypes.Add("Barracks", entCLASS_SOLDIER, 100.f);
  data.delayToShoot = 3.f, data.efficacityShoot = -3;
  auto& barracks = Place<entSoldier>("Barracks", 10.f, 20.f, entCLASS_SOLDIER);
  EXPECT_TRUE(barracks.IsReadyToShoot());
  EXPECT_EQ(barracks.GetShotCount(), 0);
  const kmPnt3<float> start = barracks.Shoot(kmPnt3<float>(1000.f, 20.f, 0.f), nullptr);
  EXPECT_FLOAT_EQ(start.z, entSoldier::kDefaultShotHeight);
  EXPECT_FALSE(barracks.IsReadyToShoot());
  barracks.AdvanceShootTimer(2.9f);
  EXPECT_FALSE(barracks.IsReadyToShoot());
  barracks.AdvanceShootTimer(0.1f);
  EXPECT_TRUE(barracks.IsReadyToShoot());
  barracks.SetExtraFlag(true);
  EXPECT_FALSE(barracks.IsReadyToShoot());
  barracks.SetExtraFlag(false);

  const u32 situation = wdSituationVersion;
  wdSituationVersion = 20;
  barracks.SetTroopLeader(nullptr, true);
  const std::string bytes = Save(barracks);
  EXPECT_EQ(bytes.substr(0, 5), std::string("\x01\0\0\0\x01", 5));
  auto& copy = Place<entSoldier>("Barracks", 0.f, 0.f, entCLASS_SOLDIER);
  ASSERT_TRUE(TestSupport::LoadRecord(copy, bytes));
  EXPECT_TRUE(copy.IsMadeByLeader());
  EXPECT_FLOAT_EQ(copy.GetShotTimer(), 3.f);
  std::string future = bytes;
  future[0] = 2;
  {
    TestSupport::LogCapture quiet({krLOG_FAILED});
    EXPECT_FALSE(TestSupport::LoadRecord(copy, future));
  }
  // Before situation version 10 only the building's record is there.
  wdSituationVersion = 9;
  auto& old = Place<entSoldier>("Barracks", 0.f, 0.f, entCLASS_SOLDIER);
  ASSERT_TRUE(TestSupport::LoadRecord(old, bytes.substr(5, bytes.size() - 13)));
  EXPECT_TRUE(old.IsReadyToShoot());
  wdSituationVersion = situation;
  auto& worker = Place("Mill", 0.f, 0.f, entCLASS_WORKER);
  EXPECT_TRUE(worker.IsKindOf(entCLASS_BUILDING) && worker.IsKindOf(entCLASS_WORKER));
}

// A barracks a troop could not reach is reachable again once a wall falls;
// another building's fall changes nothing.
TEST_F(entWorksTest, AFallenWallMakesTheBarracksReachableAgain) {
  m_prototypes.Add("Barracks", entCLASS_SOLDIER, 100.f);
  auto& barracks = Place<entSoldier>("Barracks", 10.f, 20.f, entCLASS_SOLDIER);
  entFillCombatServices(&TestSupport::kServiceOwner);
  barracks.SetUnreachable(true);
  proCombatServices::Get().fallen(nullptr, false);
  EXPECT_TRUE(barracks.IsUnreachable());
  proCombatServices::Get().fallen(nullptr, true);
  EXPECT_FALSE(barracks.IsUnreachable());
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

// A shot is a stone ball of the barracks' side that the projectiles take
// when it reaches its point; landing by a barracks of the other side it
// takes "DamageShoot" from it, and its splinters (whose file is missing)
// leaves no empty entry behind.
TEST_F(entWorksTest, BarracksShootStoneBallsThatDamageTheOtherSide) {
  entPrototypeData& data = m_prototypes.Add("Barracks", entCLASS_SOLDIER, 100.f);
  data.efficacityShoot = 100, data.rangeShoot = 500.f, data.damageShoot = 30.f, data.artilleryPercentKill = 25.f;
  entBuilder builder;
  proProjectileManager projectiles;
  entConnectProjectiles();
  auto& barracks = Place<entSoldier>("Barracks", 0.f, 0.f, entCLASS_SOLDIER);
  auto& enemy = Place<entSoldier>("Barracks", 9000.f, 0.f, entCLASS_SOLDIER);
  enemy.SetActive(false);
  const f32 full = enemy.GetHitPoints();

  // Out of reach: nothing flies.
  barracks.Shoot(kmPnt3<float>(90000.f, 0.f, 0.f), nullptr);
  EXPECT_EQ(projectiles.GetCount(), 0u);
  barracks.Shoot(kmPnt3<float>(9000.f, 0.f, 0.f), &enemy);
  ASSERT_EQ(projectiles.GetCount(), 1u);
  const proProjectile& ball = *projectiles.GetProjectiles().front();
  EXPECT_EQ(ball.GetKind(), proProjectile::kStoneBall);
  EXPECT_EQ(ball.GetHitChance(), 100);
  EXPECT_FLOAT_EQ(ball.GetRadius(), 500.f);
  EXPECT_FLOAT_EQ(ball.GetBuildingDamage(), 30.f);
  EXPECT_FLOAT_EQ(ball.GetTroopDamage(), 25.f);
  EXPECT_EQ(ball.GetSide(), 1);
  EXPECT_FLOAT_EQ(ball.GetStart().z, entSoldier::kDefaultShotHeight);
  {
    TestSupport::LogCapture quiet({krLOG_FAILED});
    for (int i = 0; i < 200 && projectiles.GetDeleteQueue().empty(); ++i) projectiles.Step(0.1f);
  }
  ASSERT_EQ(projectiles.GetDeleteQueue().size(), 1u);
  EXPECT_FLOAT_EQ(enemy.GetHitPoints(), full - 30.f);
  EXPECT_FLOAT_EQ(barracks.GetHitPoints(), full);
  projectiles.PurgeDeleted();
  EXPECT_EQ(projectiles.GetCount(), 0u);
  m_particles.Update(0);
  EXPECT_TRUE(m_particles.GetEntries().empty());
  entDisconnectProjectiles();
}

// The entity manager files its towers and barracks with the defence chief;
// once their delay has passed they shoot at the nearest enemy unit in
// range: a tower's archers an arrow at the unit from high on the tower, a
// barracks a stone ball at the unit's place. A tower taken off the map
// shoots no more.
TEST_F(entWorksTest, TowersAndBarracksShootTheEnemyUnitsInTheirRange) {
  entPrototypeData& tower = m_prototypes.Add("Tower", entCLASS_TOWER, 100.f);
  tower.fireRangeMin = 300.f, tower.fireRangeMax = 4000.f, tower.delayToShoot = 2.f, tower.efficacityShoot = 40;
  entPrototypeData& barracks = m_prototypes.Add("Barracks", entCLASS_SOLDIER, 100.f);
  barracks.fireRangeMax = 4000.f, barracks.delayToShoot = 5.f, barracks.efficacityShoot = 100;
  proActionManager actions;
  proProjectileManager projectiles;
  proPuppetManager puppets;
  entConnectDefence();
  auto& archers = Place<entTower>("Tower", 0.f, 0.f, entCLASS_TOWER);
  Place<entSoldier>("Barracks", 20000.f, 0.f, entCLASS_SOLDIER);
  Place<entBuilding>("Mill", 1000.f, 0.f);
  const proGlobalChiefB& chief = actions.GetGlobalChiefB();
  ASSERT_EQ(chief.GetTowers().size(), 1u);
  ASSERT_EQ(chief.GetShooters().size(), 1u);

  proTaskChief raiders;
  raiders.SetPlayer(false);
  proPuppetIA* units[3] = {};
  const f32 xs[3] = {3500.f, 2500.f, 22500.f};
  for (int k = 0; k < 3; ++k) {
    units[k] = puppets.CreatePuppet(nullptr);
    units[k]->m_position[0] = xs[k];
    raiders.AddMember(units[k]);
  }
  actions.Step(0.1f);
  ASSERT_EQ(projectiles.GetCount(), 2u);
  const proProjectile& arrow = *projectiles.GetProjectiles().front();
  EXPECT_TRUE(arrow.IsArrow());
  EXPECT_EQ(arrow.GetTargetPuppet(), units[1]);
  EXPECT_EQ(arrow.GetHitChance(), 40);
  EXPECT_EQ(arrow.GetSide(), 1);
  EXPECT_FLOAT_EQ(arrow.GetStart().z, 1500.f);
  const proProjectile& ball = *projectiles.GetProjectiles().back();
  EXPECT_EQ(ball.GetKind(), proProjectile::kStoneBall);
  EXPECT_EQ(ball.GetTargetPuppet(), nullptr);
  EXPECT_EQ(ball.GetHitChance(), 100);

  actions.Step(1.f);
  EXPECT_EQ(projectiles.GetCount(), 2u);
  actions.Step(1.f);
  ASSERT_EQ(projectiles.GetCount(), 3u);
  EXPECT_EQ(projectiles.GetProjectiles().back()->GetTargetPuppet(), units[1]);

  m_world.Manager().RemoveEntity(&archers);
  EXPECT_TRUE(chief.GetTowers().empty());
  actions.Step(2.f);
  EXPECT_EQ(projectiles.GetCount(), 3u);
  EXPECT_EQ(chief.GetShotCount(), 3u);
  entDisconnectDefence();
}

// The troop leader comes back through the link table; an inactive barracks
// switches its leader off.
TEST_F(entWorksTest, BarracksFindTheirLeaderAgain) {
  m_prototypes.Add("Barracks", entCLASS_SOLDIER, 100.f);
  const u32 situation = wdSituationVersion;
  wdSituationVersion = 20;
  proTaskChief leader, loadedLeader;
  auto& barracks = Place<entSoldier>("Barracks", 10.f, 20.f, entCLASS_SOLDIER);
  barracks.SetTroopLeader(&leader, true);
  const std::string bytes = Save(barracks);
  krStreamBin chiefOut;
  chiefOut.SetSerializeMode(krSERIALIZE_SAVE);
  // A chief records itself as a chief of any kind.
  ASSERT_TRUE(g_pLinkTable->SerializeObjectAddress<proTaskChiefBase>(&chiefOut, &leader));

  g_pLinkTable->Reset();
  krStreamBin chiefIn;
  chiefIn.SetData(chiefOut.GetData(), chiefOut.GetSize());
  chiefIn.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(g_pLinkTable->SerializeObjectAddress<proTaskChiefBase>(&chiefIn, &loadedLeader));
  auto& copy = Place<entSoldier>("Barracks", 0.f, 0.f, entCLASS_SOLDIER);
  ASSERT_TRUE(TestSupport::LoadRecord(copy, bytes));
  copy.SetActive(false);
  ASSERT_TRUE(copy.Link());
  EXPECT_EQ(copy.GetTroopLeader(), &loadedLeader);
  EXPECT_FALSE(loadedLeader.IsActive());

  // A key that names nothing leaves the barracks without a leader.
  g_pLinkTable->Reset();
  auto& orphan = Place<entSoldier>("Barracks", 0.f, 0.f, entCLASS_SOLDIER);
  ASSERT_TRUE(TestSupport::LoadRecord(orphan, bytes));
  orphan.Link();
  EXPECT_EQ(orphan.GetTroopLeader(), nullptr);
  wdSituationVersion = situation;
}

// ---- particle effects --------------------------------------------------------------------

class linkParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pVirtualTable = &m_table;
    for (const char* name : {"smoke.SSPRAY", "dust.pcloud", "gravity_smoke.gravity", "smoke.txt"}) {
      TestSupport::WriteFile(m_folder / name, "not a real effect");
      krString key;
      cVirtualTable::MakeKey(key, name);
      m_table.Insert(key, krString((m_folder / name).c_str()));
    }
  }
  void TearDown() override { g_pVirtualTable = nullptr; }

  TestSupport::TempFolder m_folder;
  cVirtualTable m_table;
  TestSupport::LogCapture m_quiet{{krLOG_FAILED, static_cast<i32>(krLOG_FILE)}};
  linkParticle m_particles;
};

TEST_F(linkParticleTest, FormatsByExtensionAnyCaseAndGravityByTitle) {
  linkParticleEntry* spray = m_particles.AddEntry();
  ASSERT_TRUE(spray->Start("smoke.sspray", kmPnt3<float>(1.f, 2.f, 3.f), 500.f));
  ASSERT_NE(spray->GetSystem(), nullptr);
  EXPECT_EQ(spray->GetSystem()->GetTypeId(), sgTYPE_SUPER_SPRAY);
  EXPECT_EQ(spray->GetSystem()->GetForceNodes().size(), 1u);
  linkParticleEntry* cloud = m_particles.AddEntry();
  ASSERT_TRUE(cloud->Start("DUST.PCLOUD", kmPnt3<float>(), 500.f));
  EXPECT_EQ(cloud->GetSystem()->GetTypeId(), sgTYPE_PCLOUD);
  EXPECT_TRUE(cloud->GetSystem()->GetForceNodes().empty());

  // Failed starts leave an entry that draws nothing, with fixed values.
  for (const char* bad : {"smoke.txt", "missing.sspray"}) {
    linkParticleEntry* entry = m_particles.AddEntry();
    EXPECT_FALSE(entry->Start(bad, kmPnt3<float>(), 100.f));
    EXPECT_EQ(entry->GetSystem(), nullptr);
    EXPECT_EQ(entry->GetElapsed(), 0.f);
    EXPECT_EQ(entry->GetLife(), linkParticleEntry::kEndless);
  }
}

TEST_F(linkParticleTest, LifeKeepAndQueuedEntriesGoOnce) {
  linkParticleEntry* endless = m_particles.AddEntry();
  endless->Start("smoke.sspray", kmPnt3<float>(), linkParticleEntry::kEndless);
  linkParticleEntry* kept = m_particles.AddEntry();
  kept->Start("smoke.sspray", kmPnt3<float>(), 100.f);
  kept->SetKept(true);
  linkParticleEntry* brief = m_particles.AddEntry();
  brief->Start("smoke.sspray", kmPnt3<float>(), 100.f);
  m_particles.Update(60);
  EXPECT_EQ(m_particles.GetEntries().size(), 3u);
  m_particles.Update(60);  // the brief one queued itself and goes
  EXPECT_EQ(m_particles.GetEntries().size(), 2u);

  entBase owner;
  owner.SetParticleLink(endless);
  endless->SetOwner(&owner);
  m_particles.QueueRemove(endless);
  m_particles.QueueRemove(endless);
  m_particles.QueueRemove(nullptr);
  m_particles.Update(10);
  EXPECT_EQ(m_particles.GetEntries().size(), 1u);
  EXPECT_EQ(owner.GetParticleLink(), nullptr);
  m_particles.Reset();
  EXPECT_TRUE(m_particles.GetEntries().empty());
}

// An entity's effect hides with it and shows again with it.
TEST_F(linkParticleTest, AnEntitysEffectHidesAndShowsWithIt) {
  linkParticleEntry* smoke = m_particles.AddEntry();
  ASSERT_TRUE(smoke->Start("smoke.sspray", kmPnt3<float>(), linkParticleEntry::kEndless));
  entBase owner;
  owner.SetParticleLink(smoke);
  smoke->SetOwner(&owner);
  owner.Hide();
  EXPECT_TRUE(smoke->GetSystem()->IsHidden());
  owner.Show();
  EXPECT_FALSE(smoke->GetSystem()->IsHidden());
}

}  // namespace
