// The sample level's entities, as the build writes them: the entry reads
// whole, each entity names a prototype of the sample design folder with its
// class, and stands on the level's own ground (its foot at the lowest ground
// height around it, neither floating above it nor sunk deep into it).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Core/krFileZipDir.h"
#include "Core/krStreamBin.h"
#include "EntityController/entBase.h"
#include "EntityController/entController.h"
#include "EntityTestSupport.h"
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
                         {"pine", entCLASS_TREE},       {"keep", entCLASS_DUNGEON}};
  for (const Known& k : known) prototypes.Add(k.name, k.classId, 100.f);
  ASSERT_TRUE(Extract(level, entController::kEntryName, entities));
  entController controller;
  ASSERT_TRUE(controller.ReadEntry(&entities, wdCURRENT_SITUATION_VERSION));
  EXPECT_EQ(entities.Tell(), entities.GetSize());

  const auto& all = world.Manager().GetEntities();
  EXPECT_GE(all.size(), 6u);
  for (entBase* entity : all) {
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

}  // namespace
