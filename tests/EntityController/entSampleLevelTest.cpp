// The sample level's entities, as the build writes them: the entry reads
// whole, each entity names a prototype of the sample design folder with its
// class, and stands on the level's own ground (its foot at the lowest ground
// height around it, neither floating above it nor sunk deep into it).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krStreamBin.h"
#include "EntityController/entBase.h"
#include "EntityController/entController.h"
#include "EntityController/entForest.h"
#include "EntityController/entGranary.h"
#include "EntityController/entPosing.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "SceneGraph/sgGraphic.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainSize.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

bool Extract(krFileZipDir& level, const char* name, krStreamBin& out) {
  out.Allocate(0);
  out.SetSerializeMode(krSERIALIZE_SAVE);
  if (!level.ExtractFile(name, &out)) return false;
  out.Seek(0, 0);
  out.SetSerializeMode(krSERIALIZE_LOAD);
  return true;
}

TEST(entSampleLevel, TheEntitiesStandOnTheGround) {
  krFileZipDir level;
  ASSERT_TRUE(level.Open((std::string(WENDREL_SAMPLE_DATA) + "/Newlandscape.zip").c_str(), "rb"));
  // The ground: the size record, then the terrain module's entry (its
  // situation version, then the height block).
  krStreamBin sizeEntry, terrainEntry, entities;
  ASSERT_TRUE(Extract(level, "TerrainController.situation", sizeEntry));
  tcTerrainSize size;
  ASSERT_EQ(sizeEntry.Serialize(&size, sizeof(size), 1), 1u);
  ASSERT_TRUE(Extract(level, "tcTerrainModule.situation.auto", terrainEntry));
  u32 version = 0;
  ASSERT_EQ(terrainEntry.Serialize(&version, 4, 1), 1u);
  tcHeightMap heights(&size);
  ASSERT_TRUE(heights.Serialize(&terrainEntry));

  World world;
  Prototypes prototypes;
  struct Known {
    const char* name;
    i32 classId;
  };
  const Known known[] = {{"house", entCLASS_STANDING},  {"house2", entCLASS_STANDING}, {"house3", entCLASS_STANDING},
                         {"granary", entCLASS_GRANARY}, {"stone", entCLASS_RESOURCE},  {"oak", entCLASS_TREE},
                         {"pine", entCLASS_TREE},       {"bush", entCLASS_TREE},       {"wall", entCLASS_WALL},
                         {"gate", entCLASS_DOOR},       {"tower", entCLASS_TOWER},     {"keep", entCLASS_DUNGEON},
                         {"farm", entCLASS_WORKER},     {"field", entCLASS_FIELD},     {"sheaf", entCLASS_DECOR},
                         {"campfire", entCLASS_BASE},   {"well", entCLASS_BUILDING},   {"raiders", entCLASS_ENEMY},
                         {"objective", entCLASS_BASE}};
  constexpr f32 kGranarySurface = 200.f;  // "Surface" of the sample's granary.ini
  for (const Known& k : known) {
    entPrototypeData& data = prototypes.Add(k.name, k.classId, 100.f);
    if (k.classId == entCLASS_GRANARY) data.surface = kGranarySurface;
  }
  ASSERT_TRUE(Extract(level, entController::kEntryName, entities));
  entController controller;
  ASSERT_TRUE(controller.ReadEntry(&entities, wdCURRENT_SITUATION_VERSION));
  EXPECT_EQ(entities.Tell(), entities.GetSize());

  // The forest grid's entry names the forests among the entities.
  krStreamBin forestEntry;
  ASSERT_TRUE(Extract(level, "entForestModule.situation.auto", forestEntry));
  ASSERT_EQ(forestEntry.Serialize(&version, 4, 1), 1u);
  entForestModule forests(nullptr);
  ASSERT_TRUE(forests.m_bSerializeSituation(&forestEntry));
  EXPECT_EQ(forestEntry.Tell(), forestEntry.GetSize());
  world.Manager().LinkEntities();
  ASSERT_TRUE(forests.m_bLinkSituation());
  const entForestGrid& grid = forests.GetGrid();
  EXPECT_EQ(grid.GetWidth(), size.Width / entForestGrid::kDefaultCellFactor);
  EXPECT_FLOAT_EQ(grid.GetCellSize(), size.CellSize * entForestGrid::kDefaultCellFactor);

  const auto& all = world.Manager().GetEntities();
  EXPECT_GE(all.size(), 6u);
  std::vector<const entPrototypeData*> trees;
  u32 forestCount = 0;
  for (entBase* entity : all) {
    if (!entity->IsKindOf(entCLASS_FOREST)) continue;
    auto* forest = static_cast<entForest*>(entity);
    ++forestCount;
    // Filed in the cell its box covers, every tree inside that box.
    const f32* box = forest->GetStoredBox();
    const u32 column = static_cast<u32>(box[0] / grid.GetCellSize()),
              row = static_cast<u32>(box[1] / grid.GetCellSize());
    EXPECT_EQ(grid.GetCell(column + static_cast<size_t>(row) * grid.GetWidth()), forest);
    EXPECT_GT(forest->GetMemberCount(), 0u);
    for (u32 m = 0; m < forest->GetMemberCount(); ++m) {
      const entPrototypeData* data = entPrototypeDataOf(forest->GetMemberPrototype(m));
      ASSERT_NE(data, nullptr);
      trees.push_back(data);
      kmPnt3<float> p;
      forest->GetMember(m)->GetLocalPosition(&p);
      EXPECT_GE(p.x, box[0]);
      EXPECT_LT(p.x, box[3]);
      EXPECT_GE(p.y, box[1]);
      EXPECT_LT(p.y, box[4]);
    }
  }
  EXPECT_GE(forestCount, 3u);
  // The three sample tree kinds all grow there.
  for (const char* kind : {"oak", "pine", "bush"})
    EXPECT_TRUE(std::any_of(trees.begin(), trees.end(), [&](const entPrototypeData* d) {
      return std::string(d->name.GetText()) == kind;
    })) << kind;
  for (entBase* entity : all) {
    if (entity->IsKindOf(entCLASS_FOREST)) continue;
    // A wall run is its elements: it has no prototype or foot of its own.
    if (entity->GetClassID() == entCLASS_WALL_DEFENSE) continue;
    const entPrototypeData* data = entity->GetPrototypeData();
    ASSERT_NE(data, nullptr) << "an entity of class " << entity->GetClassID() << " names no sample prototype";
    EXPECT_EQ(static_cast<i32>(entity->GetClassID()), data->classId) << data->name.GetText();
    kmPnt3<float> p;
    entity->GetSceneNode()->GetLocalPosition(&p);
    // The ground around the entity's sample.
    const u32 i = static_cast<u32>(p.x / size.CellSize), j = static_cast<u32>(p.y / size.CellSize);
    ASSERT_LT(i + 1, size.Width) << data->name.GetText();
    ASSERT_LT(j + 1, size.Height) << data->name.GetText();
    f32 lowest = 1e9f, highest = -1e9f;
    for (u32 y = j - 1; y <= j + 1; ++y)
      for (u32 x = i - 1; x <= i + 1; ++x) {
        lowest = std::min(lowest, heights.GetRaw(x, y) * size.HeightScale);
        highest = std::max(highest, heights.GetRaw(x, y) * size.HeightScale);
      }
    EXPECT_FLOAT_EQ(p.z, lowest) << data->name.GetText();
    // Above the water and on open ground: the neighbourhood is nearly flat.
    EXPECT_LT(highest - lowest, 200.f) << data->name.GetText();
    // The granary starts with food, no more than it holds.
    if (const auto* granary = dynamic_cast<const entGranary*>(entity); granary && !entity->IsKindOf(entCLASS_DUNGEON)) {
      EXPECT_GT(granary->GetStock(), 0.f);
      EXPECT_LE(granary->GetStock(), kGranarySurface);
    }
  }
}

// The sample wall read and linked: one run of five elements, the middle one
// a gate, with a tower at its end; walking along the run from its first
// element passes every element in order and ends on the tower.
TEST(entSampleLevel, TheWallRunsThroughItsGateToItsTower) {
  krFileZipDir level;
  ASSERT_TRUE(level.Open((std::string(WENDREL_SAMPLE_DATA) + "/Newlandscape.zip").c_str(), "rb"));
  World world;
  Prototypes prototypes;
  prototypes.Add("wall", entCLASS_WALL, 300.f);
  prototypes.Add("gate", entCLASS_DOOR, 400.f);
  prototypes.Add("tower", entCLASS_TOWER, 800.f);
  krStreamBin entities;
  ASSERT_TRUE(Extract(level, entController::kEntryName, entities));
  entController controller;
  ASSERT_TRUE(controller.ReadEntry(&entities, wdCURRENT_SITUATION_VERSION));
  controller.SF_EntControllerLink();
  const auto& runs = world.Manager().GetList(entLIST_WALL_DEFENCES);
  ASSERT_EQ(runs.size(), 1u);
  auto* run = static_cast<entWallDefense*>(runs.front());
  ASSERT_EQ(run->GetElements().size(), 5u);
  ASSERT_EQ(run->GetTowers().size(), 1u);
  std::vector<u32> classes;
  for (const entWall* element : run->GetElements()) {
    classes.push_back(element->GetClassID());
    EXPECT_EQ(element->GetWallDefense(), run);
  }
  EXPECT_EQ(classes, (std::vector<u32>{entCLASS_WALL, entCLASS_WALL, entCLASS_DOOR, entCLASS_WALL, entCLASS_WALL}));
  EXPECT_EQ(run->GetTowers().front()->GetWallDefense(), run);
  entWallDefense::Walker walker{run, run->GetElements().front(), entWallDefense::kUp};
  std::vector<entWall*> walked;
  while (entWallDefense::FindNextAlong(&walker)) walked.push_back(walker.current);
  std::vector<entWall*> expected(run->GetElements().begin() + 1, run->GetElements().end());
  expected.push_back(run->GetTowers().front());
  EXPECT_EQ(walked, expected);

  // Saved and read again, the level keeps every entity.
  const size_t count = world.Manager().GetEntities().size();
  krStreamBin again;
  again.Allocate(0);
  again.SetSerializeMode(krSERIALIZE_SAVE);
  g_pLinkTable->BeginSave();
  ASSERT_TRUE(controller.WriteEntry(&again));
  again.Seek(0, 0);
  again.SetSerializeMode(krSERIALIZE_LOAD);
  world.Links().Reset();
  ASSERT_TRUE(controller.ReadEntry(&again, wdCURRENT_SITUATION_VERSION));
  EXPECT_EQ(world.Manager().GetEntities().size(), count);
  // The run's picture in the running program comes with the drawing of
  // entities; until then the saved level is what is checked.
}

// The level's ground as the placement tests read it.
class LevelGround final : public FootprintTerrain {
 public:
  LevelGround() : heights(&size), soils(&size) {}
  bool Read(krFileZipDir& level) {
    krStreamBin sizeEntry, terrainEntry;
    u32 version = 0;
    return Extract(level, "TerrainController.situation", sizeEntry) &&
           sizeEntry.Serialize(&size, sizeof(size), 1) == 1 &&
           Extract(level, "tcTerrainModule.situation.auto", terrainEntry) &&
           terrainEntry.Serialize(&version, 4, 1) == 1 && heights.Serialize(&terrainEntry) &&
           soils.Serialize(&terrainEntry);
  }
  f32 CellSize() const override { return size.CellSize; }
  i32 Columns() const override { return static_cast<i32>(size.Width); }
  i32 Rows() const override { return static_cast<i32>(size.Height); }
  f32 HeightScale() const override { return size.HeightScale; }
  i32 WaterLevel() const override { return tcWaterModule::kDefaultWaterLevel; }
  i32 Height(i32 i, i32 j) const override { return heights.GetRaw(u32(i), u32(j)); }
  void SetHeight(i32 i, i32 j, i32 value) override {
    heights.SetRaw(u32(i), u32(j), static_cast<u16>(std::clamp(value, 0, 65535)));
  }
  u8 Lock(i32, i32) const override { return 0; }
  void SetLock(i32, i32, u8) override {}
  u8 SoilLayer1(i32 i, i32 j) const override { return soils.Classes().At(u32(i), u32(j)); }
  u8 SoilLayer2(i32 i, i32 j) const override { return soils.Soils().At(u32(i), u32(j)); }
  f32 NormalZ(i32 i, i32 j) const override {
    return heights.GetVertexNormal(size.CellSize, size.HeightScale, u32(i), u32(j)).z;
  }
  f32 Slope(i32 i, i32 j) const override { return heights.Slope().At(u32(i), u32(j)); }
  f32 WalkableSlopeMax() const override { return tcHeightMap::GetSlopeMax(); }
  void OnHeightsChanged(const i32*, const i32*) override { heights.RecomputeSlope(); }

  tcTerrainSize size;
  tcHeightMap heights;
  tcSoilMap soils;
};

// Ten world units a pixel: the placement's cursor lands where the test says.
bool TenUnitsAPixel(i32 x, i32 y, kmPnt3<float>& out) {
  out = kmPnt3<float>(10.f * static_cast<f32>(x), 10.f * static_cast<f32>(y), 0.f);
  return true;
}

// The granary of the design folder on the level's own ground: the open
// ground by the lake where the editor's panel check places it takes it; a
// hill raised there first (as that check's hill brush does) refuses it for
// its slope, which is why the check places the granary before it drags the
// hill.
TEST(entSampleLevel, TheGranaryStandsOnTheOpenGroundButNotOnARaisedHill) {
  krFileZipDir level;
  ASSERT_TRUE(level.Open((std::string(WENDREL_SAMPLE_DATA) + "/Newlandscape.zip").c_str(), "rb"));
  LevelGround ground;
  ASSERT_TRUE(ground.Read(level));
  World world;
  Prototypes prototypes;
  // "granary.ini" over "building_base.ini": river and swamp refused, a
  // slope of 20 degrees at most; the footprint of its model (mkmesh).
  entPrototypeData& granary = prototypes.Add("granary", entCLASS_GRANARY, 100.f);
  granary.invalidSoils = {entSOIL_RIVER, entSOIL_SWAMP};
  granary.slopeTolerance = 20.f * 0.017453292f;
  granary.footprintWidth = 1300.f;
  granary.footprintDepth = 1200.f;
  granary.stateModels = {krString("m.spt"), krString(""), krString("r.spt")};
  entPosing posing;
  posing.SF_PosingIgnite(nullptr);
  posing.SetTerrain(&ground);
  posing.SetGroundPick(TenUnitsAPixel);
  posing.StartPosing(entPOSE_ENTITY, true);
  posing.SetPosingPrototype(Prototypes::Of(granary));
  // Where the editor's first view shows the check's first spot.
  const i32 spot[2] = {1832, 1964};
  posing.UpdateCursor(spot, false);
  EXPECT_TRUE(posing.IsValid()) << "error " << posing.GetError();

  // A hill 4000 units high and six cells wide rises under it.
  const i32 ci = static_cast<i32>(10.f * spot[0] / ground.size.CellSize);
  const i32 cj = static_cast<i32>(10.f * spot[1] / ground.size.CellSize);
  constexpr i32 kRadius = 6;
  for (i32 j = cj - kRadius; j <= cj + kRadius; ++j)
    for (i32 i = ci - kRadius; i <= ci + kRadius; ++i) {
      const f32 d = std::hypot(static_cast<f32>(i - ci), static_cast<f32>(j - cj)) / kRadius;
      if (d < 1.f) ground.SetHeight(i, j, ground.Height(i, j) + static_cast<i32>(16000.f * (1.f - d)));
    }
  ground.heights.RecomputeSlope();
  const i32 flank[2] = {spot[0] + 240, spot[1]};
  posing.UpdateCursor(flank, false);
  EXPECT_FALSE(posing.IsValid());
  EXPECT_EQ(posing.GetError(), entPOSERR_SLOPETOOHIGH);
  posing.StopPosing(true, false);
}

}  // namespace
