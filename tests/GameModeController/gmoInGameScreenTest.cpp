// The in-game screen makes the city of a game and keeps its record in its
// situation entry.
#include <gtest/gtest.h>

#include <string>

#include "Core/krStreamBin.h"
#include "GameModeController/gmoInGameScreenModule.h"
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

}  // namespace
