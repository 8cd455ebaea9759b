// The unit controller: each module is timed by its own rasters; a click
// that places a house goes on with a house drawn by the C runtime's rand,
// any other object keeps its preview; the debug keys wake on C and D
// pressed together and then pause and play the game while F1 or F2 is held.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "EntityController/EntityTestSupport.h"
#include "EntityController/entBase.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPrototypeData.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleProfiler.h"
#include "PrototypeController/proPrototypeController.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simSimulationController.h"
#include "TestSupport.h"
#include "UnitController/uniSelectionModule.h"
#include "UnitController/uniUnitController.h"
#include "User32/plUser32.h"
#include "Win32/plCrt.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

// Every pixel (x, y) lies at (10 x, 10 y, 0).
bool FlatGround(i32 x, i32 y, kmPnt3<float>& out) {
  // The test's pixel (30, 40) therefore lands on (300, 400, 0), and no pick misses the ground.
  out = kmPnt3<float>(10.f * static_cast<f32>(x), 10.f * static_cast<f32>(y), 0.f);
  return true;
}

// Gives an empty string for a null entity or one without prototype data, so a comparison fails
// with a readable text instead of a crash.
const char* PrototypeName(const entBase* entity) {
  const entPrototypeData* data = entity ? entPrototypeDataOf(entity->GetPrototype()) : nullptr;
  return data ? data->name.GetText() : "";
}

// The general controller is ignited first, since it owns the profiler the unit controller's
// rasters are counted in, and it is killed last.
TEST(UnitController, EachModuleIsTimedByItsOwnRasters) {
  genGeneralController general;
  general.m_vIgnite("");
  uniUnitController unit;
  unit.m_vIgnite("");
  genModuleProfiler* profiler = genGeneralController::GetModuleProfiler();
  ASSERT_NE(profiler, nullptr);
  unit.m_vProcess();
  unit.m_vPrepareRender();
  unit.m_vRender();
  std::set<i32> seen;
  for (u32 m = 0; m < uniUnitController::kModuleCount; ++m) {
    const auto module = static_cast<uniUnitController::Module>(m);
    for (i32 raster : {unit.GetProcessRaster(module), unit.GetRenderRaster(module), unit.GetDrawRaster(module)}) {
      // Each module runs once in each of the three passes above, so a count other than 1 means a
      // pass was timed twice, not at all, or under another module's raster.
      EXPECT_EQ(profiler->GetRasterCalls(raster), 1u) << m;
      seen.insert(raster);
    }
  }
  // The set drops duplicates, so reaching three times the module count proves that no two modules
  // or passes share a raster.
  EXPECT_EQ(seen.size(), 3u * uniUnitController::kModuleCount);
  unit.m_vKill();
  general.m_vKill();
}

TEST(UnitController, PlacingAHouseGoesOnWithAHouseDrawnAtRandom) {
  World world;
  Prototypes prototypes;
  // All the house names are needed, because the draw after a placement can land on whichever of
  // them.
  for (const char* house : proHouseNames) prototypes.Add(house, entCLASS_STANDING, 100.f);
  prototypes.Add("well", entCLASS_BUILDING, 100.f);
  entPosing posing;
  posing.SetGroundPick(FlatGround);
  entPosing::SetInstance(&posing);
  // The controller answers the placement's commit while it lives.
  uniUnitController unit;
  unit.m_vIgnite("");

  struct Case {
    const char* prototype;
    u32 seed;
  };
  size_t placed = 0;
  // "HOUSE3" checks that house names are recognised whatever their case; "well" is the object that
  // is no house and must keep its preview.
  for (const Case& c : {Case{"house", 1}, Case{"house2", 7}, Case{"HOUSE3", 12345}, Case{"well", 3}}) {
    posing.StartPosing(entPOSE_ENTITY, false);
    posing.SetPosingPrototype(entFindPrototype(c.prototype));
    const entBase* preview = posing.GetPlacingEntity();
    ASSERT_NE(preview, nullptr) << c.prototype;
    const i32 at[2] = {30, 40};
    posing.UpdateCursor(at, false);
    // The expected house is drawn with the same seed the click will use, and the seed is then set
    // again. The click's draw must be the first Rand after it: one more call in between would
    // shift the result.
    plCrt::Srand(c.seed);
    const char* drawn = proHouseNames[plCrt::Rand() % proHouseNameCount];
    plCrt::Srand(c.seed);
    posing.Click(at, false);
    // The world keeps the entities of the earlier cases, so the count grows by exactly one per
    // click.
    ASSERT_EQ(world.Manager().GetEntities().size(), ++placed) << c.prototype;
    const entBase* made = world.Manager().GetEntities().back();
    EXPECT_STRCASEEQ(PrototypeName(made), c.prototype);
    EXPECT_STRNE(made->GetName().GetText(), "") << c.prototype;
    const entBase* next = posing.GetPlacingEntity();
    ASSERT_NE(next, nullptr) << c.prototype;
    if (proIsHouseName(c.prototype)) {
      EXPECT_STREQ(PrototypeName(next), drawn) << c.prototype;
      // The new preview stands where the old one stood.
      kmPnt3<float> where;
      next->GetSceneNode()->GetLocalMatrix().GetTranslation(&where);
      EXPECT_EQ(where, kmPnt3<float>(300.f, 400.f, 0.f)) << c.prototype;
    } else {
      // The very same entity, compared by address, not just another one of the same prototype.
      EXPECT_EQ(next, preview) << c.prototype;
    }
    EXPECT_EQ(uniSelectionModule::GetPlacingEntity(), next) << c.prototype;
    // Ends the posing, so the next case starts with a preview of its own.
    posing.StopPosing(true, false);
  }
  // Every placed entity has a name of its own.
  const auto& entities = world.Manager().GetEntities();
  for (size_t i = 0; i < entities.size(); ++i)
    for (size_t j = i + 1; j < entities.size(); ++j)
      EXPECT_STRNE(entities[i]->GetName().GetText(), entities[j]->GetName().GetText());
  unit.m_vKill();
}

TEST(UnitController, DebugKeysWakeOnCAndDThenPauseAndPlayWhileHeld) {
  genGeneralController general;
  general.m_vIgnite("");
  genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  ASSERT_NE(chrono, nullptr);
  chrono->SetSpeed(genModuleChrono::kNormal, 1);
  u8 keys[256] = {}, previous[256] = {};
  // Moves one frame on: the last state becomes the previous one, and only the codes listed are
  // down now, so an empty list releases all of them.
  const auto frame = [&](std::initializer_list<u32> down) {
    std::memcpy(previous, keys, sizeof(keys));
    std::memset(keys, 0, sizeof(keys));
    for (u32 code : down) keys[code] = 1;
    uniSelectionModule::ProcessDebugKeys(keys, previous);
  };
  const u32 c = uniSelectionModule::kKeyC, d = uniSelectionModule::kKeyD;
  // The function keys are read through the User32 layer, while C and D come from the arrays of the
  // frame; F1 stays held until it is released below.
  plUser32::InjectKey(VK_F1, true);
  frame({});
  EXPECT_EQ(chrono->GetSpeed(), genModuleChrono::kNormal) << "asleep: F1 does nothing";
  // C held before D went down: not together.
  frame({c});
  frame({c, d});
  EXPECT_FALSE(uniSelectionModule::AreDebugKeysEnabled());
  // Both keys have to be up for a frame, so that the next one sees both go down at once.
  frame({});
  // F1 is still held, so the frame that wakes the keys also pauses the game.
  frame({c, d});
  EXPECT_TRUE(uniSelectionModule::AreDebugKeysEnabled());
  EXPECT_EQ(chrono->GetSpeed(), genModuleChrono::kPause);
  plUser32::InjectKey(VK_F1, false);
  frame({});
  EXPECT_EQ(chrono->GetSpeed(), genModuleChrono::kPause) << "released: the game stays paused";
  plUser32::InjectKey(VK_F2, true);
  frame({});
  EXPECT_TRUE(uniSelectionModule::AreDebugKeysEnabled());
  EXPECT_EQ(chrono->GetSpeed(), genModuleChrono::kNormal);
  plUser32::InjectKey(VK_F2, false);
  // F3 and F4: the trailer mode on, the interface hidden, and back.
  std::vector<bool> hidden;
  // Notes each order to hide or show the interface, so the order and number of calls can be
  // checked: F3 gives true, F4 gives false, once each.
  simCityServices::Get().trailerInterface.Set(&TestSupport::kServiceOwner, [&hidden](bool h) { hidden.push_back(h); });
  plUser32::InjectKey(VK_F3, true);
  frame({});
  EXPECT_TRUE(simSimulationController::IsTrailerMode());
  plUser32::InjectKey(VK_F3, false);
  plUser32::InjectKey(VK_F4, true);
  frame({});
  plUser32::InjectKey(VK_F4, false);
  EXPECT_FALSE(simSimulationController::IsTrailerMode());
  EXPECT_EQ(hidden, (std::vector<bool>{true, false}));
  // The function refers to the local vector, so its slot is emptied before the test returns.
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
  general.m_vKill();
}

}  // namespace
