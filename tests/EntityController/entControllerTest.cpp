// The controller's entry "entController.situation": the three blocks, byte
// for byte, the situation version's gates, the post-link fix-ups, and the
// pause rule of the frame.
#include <gtest/gtest.h>

#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entController.h"
#include "EntityController/entTerritoryLink.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityController/entWorkerPoolManager.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/proPuppetManager.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simTerritoryModule.h"
#include "SimulationController/simTerritoryServices.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

std::string Bytes(krStreamBin& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()); }

struct VersionGuard {
  u32 saved = wdSituationVersion;
  ~VersionGuard() { wdSituationVersion = saved; }
};

TEST(entController, EntryRoundTripsByteForByte) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  Prototypes prototypes;
  prototypes.Add("Chaumiere", entCLASS_STANDING, 300.f).stateModels = {krString("h.spt")};
  for (int i = 0; i < 3; ++i) {
    entBase* house = entCreateEntity(entCLASS_STANDING);
    house->SetPrototype(prototypes.Of(*reinterpret_cast<const entPrototypeData*>(entFindPrototype("chaumiere"))),
                        false);
    house->BuildGraphic();
    house->SetLocalPosition(kmPnt3<float>(100.f * i, 50.f, 0.f));
    world.Manager().AddEntity(house);
  }
  entController controller;
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  world.Links().BeginSave();
  ASSERT_TRUE(controller.WriteEntry(&out));
  const std::string first = Bytes(out);
  // The worker-pool and construction blocks close the entry.
  EXPECT_EQ(first.substr(first.size() - 12), std::string(12, '\0'));

  krStreamBin in;
  in.SetData(first.data(), static_cast<u32>(first.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  world.Links().Reset();
  ASSERT_TRUE(controller.ReadEntry(&in, wdCURRENT_SITUATION_VERSION));
  EXPECT_EQ(in.Tell(), in.GetSize());
  controller.SF_EntControllerLink();
  ASSERT_EQ(world.Manager().GetList(entLIST_HOUSES).size(), 3u);
  krStreamBin again;
  again.SetSerializeMode(krSERIALIZE_SAVE);
  world.Links().BeginSave();
  ASSERT_TRUE(controller.WriteEntry(&again));
  EXPECT_EQ(Bytes(again), first);

  // Version 1 has no construction block: the entry without it reads in full.
  const std::string old = first.substr(0, first.size() - 4);
  krStreamBin oldIn;
  oldIn.SetData(old.data(), static_cast<u32>(old.size()));
  oldIn.SetSerializeMode(krSERIALIZE_LOAD);
  EXPECT_TRUE(controller.ReadEntry(&oldIn, 1));
  EXPECT_EQ(oldIn.Tell(), oldIn.GetSize());
  krStreamBin cut;
  cut.SetData(old.data(), static_cast<u32>(old.size()));
  cut.SetSerializeMode(krSERIALIZE_LOAD);
  EXPECT_FALSE(controller.ReadEntry(&cut, 2));
}

TEST(entController, WorkerPoolCountBeyondTheEntryIsRefused) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  entController controller;
  std::string entry;
  TestSupport::Put32(entry, 0);           // no entity
  TestSupport::Put32(entry, 0);           // worker pools, version 0
  TestSupport::Put32(entry, 0x3FFFFFFF);  // count
  krStreamBin in;
  in.SetData(entry.data(), static_cast<u32>(entry.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  EXPECT_FALSE(controller.ReadEntry(&in, wdCURRENT_SITUATION_VERSION));
}

// A load starts from empty worker pools: a level without the entry keeps
// none of the employers of the world it replaces.
TEST(entController, ALoadEmptiesTheWorkerPools) {
  World world;
  entWorkerPoolManager pools;
  entBase* mill = entCreateEntity(entCLASS_BUILDING);
  ASSERT_NE(mill, nullptr);
  world.Manager().AddEntity(mill);
  pools.AddWaiting(mill);
  ASSERT_EQ(pools.GetWaiting().size(), 1u);
  entController controller;
  controller.m_bLoadSituation(nullptr);
  EXPECT_TRUE(pools.GetWaiting().empty());
  EXPECT_TRUE(pools.GetEmployers().empty());
}

// An old situation is mended after linking: below version 7 every wall
// run's chain is made again (its elements in order along it, each listing
// the run), below 17 every barracks without territory cells gets them.
TEST(entController, OldSituationFixUpsAndEnemiesAtOrigin) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  Prototypes prototypes;
  entBuilder builder;
  simTerritoryModule territories(nullptr);
  territories.SetMapFrame(40, 40, 100.f);
  territories.m_vReset();
  entFillTerritoryServices(&TestSupport::kServiceOwner);
  prototypes.Add("Brigand", entCLASS_ENEMY, 10.f).stateModels = {krString("b.spt")};
  const auto make = [&](const char* prototype, u32 classId, f32 x, f32 y) {
    entBase* e = entCreateEntity(classId);
    e->SetPrototype(entFindPrototype(prototype), false);
    e->BuildGraphic();
    e->SetLocalPosition(kmPnt3<float>(x, y, 0.f));
    world.Manager().AddEntity(e);
    return e;
  };
  entBase* enemy = make("Brigand", entCLASS_ENEMY, 0.f, 0.f);
  entPrototypeData& barracks = prototypes.Add("Caserne", entCLASS_SOLDIER, 100.f);
  barracks.stateModels = {krString("c.spt")};
  barracks.footprintWidth = barracks.footprintDepth = 300.f;
  entBase* soldier = make("Caserne", entCLASS_SOLDIER, 1000.f, 1000.f);
  prototypes.Add("Mur", entCLASS_WALL, 100.f).stateModels = {krString("m.spt")};
  entController controller;
  VersionGuard guard;
  struct Case {
    u32 version;
    bool walls, soldiers;
  };
  for (const Case c : {Case{6, true, true}, Case{16, false, true}, Case{17, false, false}}) {
    // A run whose elements were saved out of order and without their link
    // back to it.
    auto* run = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
    run->SetSegment(kmPnt3<float>(0.f, 2000.f, 0.f), kmPnt3<float>(2000.f, 2000.f, 0.f));
    world.Manager().AddEntity(run);
    auto* far = static_cast<entWall*>(make("Mur", entCLASS_WALL, 1500.f, 2000.f));
    auto* near = static_cast<entWall*>(make("Mur", entCLASS_WALL, 500.f, 2000.f));
    run->AddElement(far);
    run->AddElement(near);
    soldier->SetTerritoryCells({});
    wdSituationVersion = c.version;
    ASSERT_TRUE(controller.m_bPostLinkSituation());
    EXPECT_EQ(controller.RanWallChainRebuild(), c.walls) << c.version;
    EXPECT_EQ(controller.RanSoldierTerritories(), c.soldiers) << c.version;
    EXPECT_EQ(run->GetElements().front() == near, c.walls) << c.version;
    EXPECT_EQ(near->GetWallDefense() == run, c.walls) << c.version;
    EXPECT_EQ(soldier->GetTerritoryCells().empty(), !c.soldiers) << c.version;
  }
  EXPECT_FALSE(enemy->GetSceneNode()->IsVisible());
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

}  // namespace

namespace {

// Paused: deletions still happen, and puppets taken out of play go; the
// timed work (chimney smoke here) stands still. A reset lets every puppet go.
TEST(entController, PauseStopsOnlyTheTimedWork) {
  TestSupport::LogCapture quiet({krLOG_FAILED});
  World world;
  genModuleChrono clock(nullptr);
  proPuppetManager puppets;
  entController controller;
  puppets.CreatePuppet(nullptr);
  puppets.RemovePuppet(puppets.CreatePuppet(nullptr));
  for (int i = 0; i < 10; ++i) world.Manager().AddEntity(entCreateEntity(entCLASS_STANDING));
  world.Manager().UpdateChimneySmoke(5.f);  // 63 s: the next pass starts over
  entBase* doomed = world.Manager().GetEntities().back();
  world.Manager().RemoveEntity(doomed);
  clock.SetPaused(1);
  controller.m_vProcess();
  EXPECT_EQ(world.Manager().GetEntities().size(), 9u);
  EXPECT_EQ(puppets.GetPuppetCount(), 1u);
  EXPECT_EQ(puppets.GetRemovalCount(), 0u);
  EXPECT_FLOAT_EQ(world.Manager().GetSmokeTimer(), 63.f);
  clock.SetPaused(0);
  world.Manager().AddEntity(entCreateEntity(entCLASS_STANDING));
  controller.m_vProcess();
  EXPECT_FLOAT_EQ(world.Manager().GetSmokeTimer(), 0.f);
  controller.SF_EntControllerReset();
  EXPECT_EQ(puppets.GetPuppetCount(), 0u);
}

}  // namespace
