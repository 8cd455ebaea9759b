// The ground under working buildings: the ground carpet by LOD, the
// levelling of the footprint and its undoing, and the simulation maps a
// building listens to.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Core/krINI.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassRegistry.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/simTransmitter.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secCarpetModule.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simMapManagerModule.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

class GroundBuilding : public entBuilding {
 public:
  void SetBox(f32 width, f32 depth) {
    const f32 box[6] = {-width * 0.5f, -depth * 0.5f, 0.f, width * 0.5f, depth * 0.5f, 100.f};
    SetStoredBox(box);
  }
  void SetLod(u32 lod) { SetStateIndexOnly(lod); }
};

// A 64 x 64 terrain rising along x and y under the carpet layers.
class entBuildingGroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_terrain.m_vIgnite("");
    m_terrain.ResetTerrainSize(64);
    m_terrain.m_bPostIgnite();
    tcHeightMap* heights = m_terrain.GetTerrainModule()->GetHeightMap();
    for (u32 j = 0; j < 64; ++j)
      for (u32 i = 0; i < 64; ++i) heights->SetRaw(i, j, static_cast<u16>(0x4000 + i * 37 + j * 23 + (i * j) % 11 * 9));
    m_sectors.m_vIgnite("");
    m_ground = GetWorldFootprintTerrain();
    ASSERT_NE(m_ground, nullptr);
    m_cell = m_ground->CellSize();
  }

  GroundBuilding& Place(entPrototypeData& data, f32 x, f32 y) {
    auto* building = KR_NEW(krMEMCAT_DEFAULT, GroundBuilding);
    building->SetPrototype(Prototypes::Of(data), false);
    building->EnsureSceneNode();
    building->SetBox(8.f * m_cell, 6.f * m_cell);
    kmMatrix4 m;
    m[12] = x, m[13] = y;
    building->SetLocalMatrix(m);
    m_world.Manager().AddEntity(building);
    return *building;
  }
  std::vector<i32> Heights() const {
    std::vector<i32> out;
    for (i32 j = 0; j < m_ground->Rows(); ++j)
      for (i32 i = 0; i < m_ground->Columns(); ++i) out.push_back(m_ground->Height(i, j));
    return out;
  }
  // The heights of the cells at least two cells inside the building's box
  // (the smoothing of the levelling reaches the first one).
  std::vector<i32> HeightsUnder(const GroundBuilding& building) const {
    kmPnt3<float> at;
    building.GetSceneNode()->GetWorldPosition(&at);
    const f32* box = building.GetStoredBox();
    std::vector<i32> out;
    for (i32 j = 0; j < m_ground->Rows(); ++j)
      for (i32 i = 0; i < m_ground->Columns(); ++i) {
        const f32 x = static_cast<f32>(i) * m_cell - at.x, y = static_cast<f32>(j) * m_cell - at.y;
        const f32 in = 2.f * m_cell;
        if (x >= box[0] + in && x <= box[3] - in && y >= box[1] + in && y <= box[4] - in)
          out.push_back(m_ground->Height(i, j));
      }
    return out;
  }
  static bool AllEqual(const std::vector<i32>& v) {
    return !v.empty() && std::all_of(v.begin(), v.end(), [&](i32 h) { return h == v.front(); });
  }
  secCarpetLayer& Layer(u32 type) { return *GetSecCarpetModule()->GetLayer(type); }

  // The terrain and the carpets start without their data files.
  TestSupport::LogCapture m_quiet{{krLOG_FAILED, wdLOG_EDITOR_WARNING}};
  tcTerrainController m_terrain;
  secSectorController m_sectors;
  Prototypes m_prototypes;
  World m_world;
  FootprintTerrain* m_ground = nullptr;
  f32 m_cell = 0.f;
};

TEST(entBuildingGround, CarpetTypeOfALod) {
  const std::vector<entCarpetStep> table{{0, 2}, {4, 5}, {8, 7}};
  struct Case {
    i32 lod, type;
  };
  for (const Case& c : {Case{-1, -1}, Case{0, 2}, Case{3, 2}, Case{4, 5}, Case{7, 5}, Case{8, 7}, Case{40, 7}})
    EXPECT_EQ(entBuilding::CarpetTypeForLod(table, c.lod), c.type) << c.lod;
  EXPECT_EQ(entBuilding::CarpetTypeForLod({}, 3), -1);
}

// The carpet lies in the layer of the building's LOD, widened by its extra
// width, moves when the LOD changes its layer, stays when it does not, and
// goes with the building.
TEST_F(entBuildingGroundTest, TheCarpetFollowsTheLod) {
  entPrototypeData& data = m_prototypes.Add("Forge", entCLASS_BUILDING, 100.f);
  data.carpets = {{0, 2}, {4, 5}};
  data.carpetExtraWidth = 100.f;
  GroundBuilding& forge = Place(data, 20.f * m_cell, 20.f * m_cell);
  forge.OnPlaced();
  ASSERT_NE(forge.GetCarpetId(), -1);
  EXPECT_EQ(forge.GetCarpetLod(), 0);
  const secCarpetPolygon* carpet = Layer(2).FindPolygon(static_cast<u32>(forge.GetCarpetId()));
  ASSERT_NE(carpet, nullptr);
  f32 minX = 1e9f, maxX = -1e9f;
  for (const auto& p : carpet->GetPositions()) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
  EXPECT_NEAR(minX, 20.f * m_cell - 4.f * m_cell - 100.f, 1.f);
  EXPECT_NEAR(maxX, 20.f * m_cell + 4.f * m_cell + 100.f, 1.f);

  forge.SetLod(4);
  forge.RefreshGroundCarpet();
  EXPECT_EQ(Layer(2).GetPolygonCount(), 0u);
  ASSERT_EQ(Layer(5).GetPolygonCount(), 1u);
  const i32 id = forge.GetCarpetId();
  forge.SetLod(6);
  forge.RefreshGroundCarpet();
  EXPECT_EQ(forge.GetCarpetId(), id);
  EXPECT_EQ(forge.GetCarpetLod(), 4);

  forge.Destroy();
  EXPECT_EQ(Layer(5).GetPolygonCount(), 0u);
  EXPECT_EQ(forge.GetCarpetId(), -1);
  EXPECT_EQ(forge.GetCarpetLod(), -1);
}

TEST_F(entBuildingGroundTest, NoCarpetWithoutATableOrOnASquare) {
  entPrototypeData& bare = m_prototypes.Add("Well", entCLASS_BUILDING, 100.f);
  GroundBuilding& well = Place(bare, 20.f * m_cell, 20.f * m_cell);
  well.RefreshGroundCarpet();
  EXPECT_EQ(well.GetCarpetId(), -1);
  entPrototypeData& data = m_prototypes.Add("Stall", entCLASS_BUILDING, 100.f);
  data.carpets = {{0, 2}};
  GroundBuilding& stall = Place(data, 40.f * m_cell, 20.f * m_cell);
  stall.RoadLink().state = entRoadLink::kSquare;
  stall.RefreshGroundCarpet();
  EXPECT_EQ(stall.GetCarpetId(), -1);
  EXPECT_EQ(Layer(2).GetPolygonCount(), 0u);
}

// Levelling flattens the footprint only for LargeFlatten; undoing it gives
// the ground back, and a neighbour that levels its ground levels it again.
TEST_F(entBuildingGroundTest, LevellingIsUndoneAndNeighboursLevelAgain) {
  const std::vector<i32> before = Heights();
  entPrototypeData& plain = m_prototypes.Add("Hut", entCLASS_BUILDING, 100.f);
  GroundBuilding& hut = Place(plain, 20.f * m_cell, 20.f * m_cell);
  EXPECT_FALSE(hut.LevelTerrain());
  EXPECT_EQ(Heights(), before);

  entPrototypeData& large = m_prototypes.Add("Cathedral", entCLASS_BUILDING, 100.f);
  large.largeFlatten = true;
  GroundBuilding& cathedral = Place(large, 20.f * m_cell, 20.f * m_cell);
  ASSERT_TRUE(cathedral.LevelTerrain());
  EXPECT_TRUE(AllEqual(HeightsUnder(cathedral)));
  cathedral.RestoreTerrain();
  EXPECT_EQ(Heights(), before);

  // A neighbour whose footprint the first one's levelling reaches: it
  // levels its ground again when the first one gives the ground back.
  GroundBuilding& abbey = Place(large, 27.f * m_cell, 20.f * m_cell);
  cathedral.LevelTerrain();
  abbey.LevelTerrain();
  ASSERT_TRUE(AllEqual(HeightsUnder(abbey)));
  cathedral.RestoreTerrain();
  EXPECT_TRUE(AllEqual(HeightsUnder(abbey)));
  EXPECT_FALSE(AllEqual(HeightsUnder(cathedral)));
  // Beyond both the ground is as it was.
  EXPECT_EQ(m_ground->Height(60, 60), before[60 * 64 + 60]);
}

// A building listens to the maps of the impacts its transmitter emits while
// it is in the world, and no map keeps it once it leaves or is deleted.
TEST_F(entBuildingGroundTest, BuildingsListenToTheMapsOfTheirImpacts) {
  simMapManagerModule maps(nullptr);
  krINI config;
  config.LoadFromText(krString("[MAP_FAITH]\nID = 0\n[MAP_HEALTH]\nID = 9\n[MAP_FOOD]\nID = 7\n"), true);
  maps.LoadMaps(&config);
  krINI ini;
  ini.LoadFromText(krString("[SIM]\nFaithImpact = 0.4\nHealthImpact = 0.3\n"), false);
  simTransmitter chapel;
  chapel.ReadIni(ini);
  entPrototypeData& data = m_prototypes.Add("Chapel", entCLASS_BUILDING, 100.f);
  data.transmitter = &chapel;
  const auto listens = [&](const char* map, const entBase* e) {
    const auto& l = maps.FindByName(map)->m_listeners;
    return std::count(l.begin(), l.end(), e);
  };

  GroundBuilding& chapelBuilding = Place(data, 20.f * m_cell, 20.f * m_cell);
  EXPECT_EQ(listens("MAP_FAITH", &chapelBuilding), 1);
  EXPECT_EQ(listens("MAP_HEALTH", &chapelBuilding), 1);
  EXPECT_EQ(listens("MAP_FOOD", &chapelBuilding), 0);
  chapelBuilding.ReleaseWorkerPool();
  EXPECT_EQ(listens("MAP_FAITH", &chapelBuilding), 0);

  auto* outside = KR_NEW(krMEMCAT_DEFAULT, GroundBuilding);
  outside->SetInWorld(false);
  outside->SetPrototype(Prototypes::Of(data), false);
  EXPECT_EQ(listens("MAP_FAITH", outside), 0);
  KR_DELETE(outside);

  auto* gone = KR_NEW(krMEMCAT_DEFAULT, GroundBuilding);
  gone->SetPrototype(Prototypes::Of(data), false);
  EXPECT_EQ(listens("MAP_HEALTH", gone), 1);
  KR_DELETE(gone);
  EXPECT_TRUE(maps.FindByName("MAP_HEALTH")->m_listeners.empty());
}

}  // namespace
