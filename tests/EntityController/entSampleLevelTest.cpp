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
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "SceneGraph/sgGraphic.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcTerrainSize.h"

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
                         {"campfire", entCLASS_BASE}};
  for (const Known& k : known) prototypes.Add(k.name, k.classId, 100.f);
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

}  // namespace
