// The in-game screen makes the city of a game and keeps its record in its
// situation entry; a level opens with its clock's speed state telling
// whether it runs.
#include <gtest/gtest.h>

#include <string>

#include "Core/krStreamBin.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"

namespace {

TEST(gmoInGameScreenTest, TheScreenMakesTheCityAndSavesItsRecord) {
  std::string entry;
  {
    gmoInGameScreenModule screen(nullptr);
    screen.m_vIgnite("");
    ASSERT_NE(simCity::GetInstance(), nullptr);
    simCity::GetInstance()->SetGold(777.f);
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    ASSERT_TRUE(screen.m_bSerializeSituation(&out));
    entry.assign(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
    screen.m_vKill();
    EXPECT_EQ(simCity::GetInstance(), nullptr);
  }
  ASSERT_GE(entry.size(), 8u);
  EXPECT_EQ(entry.substr(0, 8), std::string("\0\0\0\0\x14\0\0\0", 8));  // its version 0, the city's 20

  // A city that exists already is the one the screen keeps.
  simCity city;
  gmoInGameScreenModule screen(nullptr);
  screen.m_vIgnite("");
  EXPECT_EQ(simCity::GetInstance(), &city);
  krStreamBin in;
  in.SetData(entry.data(), static_cast<u32>(entry.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(screen.m_bSerializeSituation(&in));
  EXPECT_FLOAT_EQ(city.GetGold(), 777.f);
  // Another version of the entry is refused.
  entry[0] = 1;
  city.SetGold(1.f);
  in.SetData(entry.data(), static_cast<u32>(entry.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  EXPECT_FALSE(screen.m_bSerializeSituation(&in));
  EXPECT_FLOAT_EQ(city.GetGold(), 1.f);
  screen.m_vKill();
  EXPECT_EQ(simCity::GetInstance(), &city);
}

// The clock is made paused with the normal speed state; entering either
// face's level says so with the pause state (the pause button down, the
// play button able to start), and a clock saved running keeps its speed.
TEST(gmoInGameScreenTest, ALevelOpensPausedUnlessItsClockWasSavedRunning) {
  const i32 before = GetScreenState();
  genModuleChrono clock(nullptr);
  ASSERT_TRUE(clock.IsPaused());
  ASSERT_EQ(clock.GetSpeed(), genModuleChrono::kNormal);
  for (i32 face : {gmoSCREEN_STATE_LANDSCAPE_EDITOR, gmoSCREEN_STATE_PLAY}) {
    clock.SetPaused(1);
    RequestScreenState(face);
    EXPECT_TRUE(clock.IsPaused()) << face;
    EXPECT_EQ(clock.GetSpeed(), genModuleChrono::kPause) << face;
    clock.SetSpeed(genModuleChrono::kFastest, 1);
    RequestScreenState(face);
    EXPECT_FALSE(clock.IsPaused()) << face;
    EXPECT_EQ(clock.GetSpeed(), genModuleChrono::kFastest) << face;
  }
  RequestScreenState(before);
}

}  // namespace
