// What the entity layer answers for its gameplay actions: the city's
// treasury and demolition factor, and the sound module's emitted sounds of
// an entity, which follow it and stop when it goes.
#include <gtest/gtest.h>

#include <memory>

#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGameplayServices.h"
#include "EntityController/entManager.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPrototypeData.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/fwkSoundVideo.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleSound.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simHistoric.h"
#include "Sound/plSound.h"
#include "TestSupport.h"
#include "krSound/ksSoundTestSupport.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

class entGameplayServicesTest : public ::testing::Test {
 protected:
  ~entGameplayServicesTest() override { wdEmptyServicesOf(&TestSupport::kServiceOwner); }

  entBuilding* Building(const char* prototype) {
    auto* e = static_cast<entBuilding*>(entCreateEntity(entCLASS_BUILDING));
    e->SetPrototype(entFindPrototype(prototype), false);
    e->SetHitPoints(100.f);
    e->EnsureSceneNode();
    m_world.Manager().AddEntity(e);
    return e;
  }

  Prototypes m_prototypes;
  World m_world;
};

// A demolition pays its refund, times the city's factor, into the city's
// treasury; an entry the caller had filled is kept, and clearing takes back
// only what the layer filled.
TEST_F(entGameplayServicesTest, ADemolitionRefundGoesIntoTheCitysTreasuryTimesItsFactor) {
  simHistoric history(nullptr);
  simCity city;
  city.GetParams()->CoefDestruction = 2;
  city.AddGold(1000.f - city.GetGold());
  entPrototypeData& mill = m_prototypes.Add("mill", entCLASS_BUILDING, 100.f);
  mill.constructionCost = 400.f;
  mill.destructionCost = 50.f;
  entGameplayHooks& hooks = entGameplayHooks::Get();
  int played = 0;
  hooks.playSound.Set(&TestSupport::kServiceOwner, [&played](const char*) { ++played; });
  const char layer = 0;
  entFillGameplayHooks(hooks, &layer);
  entBuilding* building = Building("mill");
  ASSERT_TRUE(building->DoAction(entACTION_DESTROY));
  // 50 x 0.01 x 400, twice.
  EXPECT_FLOAT_EQ(city.GetGold(), 1000.f + 400.f);
  EXPECT_EQ(played, 1) << "the caller's sound entry stayed";
  wdEmptyServicesOf(&layer);
  EXPECT_FALSE(hooks.demolitionCostFactor || hooks.attachEntitySound);
  EXPECT_TRUE(hooks.playSound);
}

// Without a city the factor is one.
TEST_F(entGameplayServicesTest, WithoutACityAFactorOfOne) {
  entGameplayHooks hooks;
  entFillGameplayHooks(hooks, &TestSupport::kServiceOwner);
  EXPECT_EQ(hooks.demolitionCostFactor(), 1);
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

// The entity's prototype names its sound; the sound module's queue holds it
// at the entity's place, and it leaves the queue with the entity.
TEST_F(entGameplayServicesTest, AnEntitysEmittedSoundFollowsItAndStopsWhenItGoes) {
  TestSupport::TempFolder dir;
  TestSupport::CurrentFolder current{dir.Path()};
  plSound::ResetMachine();
  plSound::Machine().output = plSound::Output::Loopback;
  plSound::Machine().manualRendering = true;
  std::unique_ptr<krInstruction> decoder;
  if (!krInstruction::Instance()) decoder = std::make_unique<krInstruction>();
  ksTest::WriteFile(dir / "hens.wav", ksTest::ToneWav(22050, 1, 16, 440, 0.5));
  TestSupport::WriteFile(dir / "SoundDB.ini", "[HENS]\nFILENAME=hens.wav\nUSE_3D=1\nLOOP=1\n");
  krINI global;
  global.LoadFromText(krString("[SOUND]\nuse_sound=1\n"), false);
  wdGlobalIni = &global;
  fwkSoundVideo::StartSound();
  auto general = std::make_unique<genGeneralController>();
  general->m_vIgnite("");
  genModuleSound* sound = genGeneralController::GetModuleSound();
  ASSERT_NE(sound, nullptr);

  m_prototypes.Add("Poultry_Farm", entCLASS_BUILDING, 100.f).emitSounds[0].key.Assign("HENS");
  entGameplayHooks& hooks = entGameplayHooks::Get();
  entFillGameplayHooks(hooks, &TestSupport::kServiceOwner);
  entBuilding* farm = Building("Poultry_Farm");
  farm->SetLocalPosition(kmPnt3<float>(700.f, 300.f, 0.f));
  hooks.attachEntitySound(farm);
  ASSERT_EQ(sound->GetQueue().size(), 1u);
  EXPECT_EQ(sound->GetQueue().front()->m_pLink->m_pOwner, farm);
  EXPECT_FLOAT_EQ(sound->GetQueue().front()->m_position.x, 700.f);
  hooks.stopEntitySounds(farm);
  EXPECT_TRUE(sound->GetQueue().empty());
  hooks.attachEntitySound(farm);
  ASSERT_EQ(sound->GetQueue().size(), 1u);
  m_world.Manager().RemoveEntity(farm);
  EXPECT_TRUE(sound->GetQueue().empty()) << "a removed entity falls silent at once";
  m_world.Manager().ProcessDeletionQueue();
  EXPECT_TRUE(sound->GetQueue().empty()) << "no sound outlives its entity";

  wdEmptyServicesOf(&TestSupport::kServiceOwner);
  entDisconnectGameplaySounds();
  general->m_vKill();
  general.reset();
  fwkSoundVideo::StopSound();
  wdGlobalIni = nullptr;
  plSound::ResetMachine();
}

// A removal asks the city for its wall feeling again at once when what
// goes guarded the town: a tower, a wall, a wall run, a keep, or whatever
// gives safety.
TEST_F(entGameplayServicesTest, ARemovedGuardAsksForTheWallFeelingAtOnce) {
  simCity city;
  simTransmitter watch;
  watch.m_safety = 0.4f;
  struct Case {
    const char* what;
    u32 classId;
    const simTransmitter* transmitter;
    bool invalidates;
  };
  const Case cases[] = {
      {"a tower", entCLASS_TOWER, nullptr, true},           {"a wall", entCLASS_WALL, nullptr, true},
      {"a wall run", entCLASS_WALL_DEFENSE, nullptr, true}, {"a keep", entCLASS_DUNGEON, nullptr, true},
      {"a watch house", entCLASS_BUILDING, &watch, true},   {"a mill", entCLASS_BUILDING, nullptr, false}};
  for (const Case& c : cases) {
    entPrototypeData& data = m_prototypes.Add(c.what, static_cast<i32>(c.classId), 100.f);
    data.transmitter = c.transmitter;
    entBase* e = entCreateEntity(c.classId);
    e->SetPrototype(entFindPrototype(c.what), false);
    m_world.Manager().AddEntity(e);
    city.ClearRecomputeFlag(simCity::kWallFeelingFlag);
    m_world.Manager().RemoveEntity(e);
    EXPECT_EQ(city.IsRecomputeFlagSet(simCity::kWallFeelingFlag), c.invalidates) << c.what;
  }
  m_world.Manager().ProcessDeletionQueue();
}

}  // namespace
