#include <gtest/gtest.h>

#include "../krGraph3D/kgEngineFixture.h"
#include "BackBuffer.h"
#include "Game/Profiler/kgRasterManager.h"
#include "Game/Profiler/proEngineDrawSink.h"
#include "Game/Profiler/proProfiler.h"

namespace {

class EngineDrawSinkTest : public kgEngineFixture {
 protected:
  // The back buffer's pixel, without alpha.
  u32 Pixel(u32 x, u32 y) {
    return TestSupport::BackBufferRgb(m_engine->GetDevice(), static_cast<int>(x), static_cast<int>(y));
  }
};

// The raster scale's blocks reach the back buffer in their colours: blue
// 0x64 first, then red 0x64, 8 pixels high from y = 8.
TEST_F(EngineDrawSinkTest, TheRasterScaleIsDrawnIntoTheBackBuffer) {
  ASSERT_TRUE(Start());
  m_engine->ClearBackground();
  m_engine->BeginFrame();
  kgRasterManager raster(1.f);
  raster.GetChrono(0)->m_startTicks = plWin32::ReadTimeStampCounter() - static_cast<u64>(160.0 / raster.GetScale());
  raster.Draw(&proEngineDrawSink::Get());
  m_engine->EndFrame();
  const u32 step = static_cast<u32>(800.f / raster.GetLastBlocks());
  EXPECT_EQ(Pixel(4, 11), 0x000064u);
  EXPECT_EQ(Pixel(1 + step + 4, 11), 0x640000u);
  EXPECT_NE(Pixel(4, 4), 0x000064u);  // above the scale
}

}  // namespace
