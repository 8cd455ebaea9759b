// The editor's "ShowDebugInfo" command in the running editor: over the
// generated sample level, the territories' names appear in their colours at
// the projected centres of their territories, and go again when the command
// runs a second time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/krInstruction.h"
#include "D3D9/plD3D9Screenshot.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"
#include "User32/plUser32.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "Wendrel/wkWorldInstance.h"
#include "wkWorldFixture.h"

namespace {

using wkTest::EditorWorldTest;

// Where a territory's name should stand, as the test projects it itself.
struct NameSpot {
  u32 colour = 0;
  f32 x = 0.f, y = 0.f;
  bool inView = false;
};

// The pixels near the territories' colours, and how many of them lie
// in a box from each name's spot (a name of up to 20 characters).
struct Count {
  int total = 0;
  int atNames = 0;
};

// Each channel within 80 of the colour's (the font's edges are blended).
bool Near(u32 rgb, u32 colour) {
  constexpr int kTolerance = 80;
  for (int shift : {0, 8, 16}) {
    const int a = static_cast<int>((rgb >> shift) & 0xFFu), b = static_cast<int>((colour >> shift) & 0xFFu);
    if (a - b > kTolerance || b - a > kTolerance) return false;
  }
  return true;
}

class DebugInfoFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    wkEditorFrameWnd::m_vOnIdle();
    if (!GetWorld() || !g_pEngine || wkWorldInstance::IsWorldHidden() || counts.size() == 3) return;
    Project();
    counts.push_back(Measure());
    // Every frame toggles the switch: off, on, off.
    krInstruction::Instance()->Execute("ShowDebugInfo");
  }

  void Project() {
    const simTerritoryModule* module = simTerritoryModule::GetInstance();
    if (!module) return;
    spots.clear();
    const f32* v = g_pEngine->GetViewMatrix().m;
    const f32* p = g_pEngine->GetProjectionMatrix().m;
    const f32 width = static_cast<f32>(g_pEngine->GetViewport().Width);
    const f32 height = static_cast<f32>(g_pEngine->GetViewport().Height);
    for (const simTerritory* t : module->Territories()) {
      const kmPnt3<f32> c = t->GetCentre();
      const f32 in[4] = {c.x, c.y, c.z + 40.f, 1.f};
      f32 eye[4], clip[4];
      for (int k = 0; k < 4; ++k) eye[k] = in[0] * v[k] + in[1] * v[4 + k] + in[2] * v[8 + k] + in[3] * v[12 + k];
      for (int k = 0; k < 4; ++k) clip[k] = eye[0] * p[k] + eye[1] * p[4 + k] + eye[2] * p[8 + k] + eye[3] * p[12 + k];
      NameSpot spot;
      spot.colour = t->colour & 0xFFFFFFu;
      spot.x = (clip[0] / clip[3] + 1.f) * 0.5f * width;
      spot.y = (1.f - clip[1] / clip[3]) * 0.5f * height;
      spot.inView = clip[3] > 0.f && spot.x >= 0.f && spot.y >= 0.f && spot.x < width && spot.y < height;
      spots.push_back(spot);
    }
  }

  Count Measure() const {
    constexpr int kNameWidth = 20 * 16, kNameHeight = 32;
    Count count;
    const plD3D9::PresentedFrame& frame = plD3D9::LastPresentedFrame();
    for (UINT y = 0; y < frame.height; ++y)
      for (UINT x = 0; x < frame.width; ++x) {
        const u32 rgb = frame.pixels[static_cast<size_t>(y) * frame.width + x] & 0xFFFFFFu;
        for (const NameSpot& spot : spots) {
          if (!Near(rgb, spot.colour)) continue;
          ++count.total;
          const f32 dx = static_cast<f32>(x) - spot.x, dy = static_cast<f32>(y) - spot.y;
          if (dx >= -2.f && dx < kNameWidth && dy >= -2.f && dy < kNameHeight) ++count.atNames;
          break;
        }
      }
    return count;
  }

  std::vector<NameSpot> spots;
  std::vector<Count> counts;
};

using wkTest::SampleDataWorldTest;

TEST_F(SampleDataWorldTest, ShowDebugInfoWritesTheTerritoriesNamesOverTheLevel) {
  // The level seen from high above, both territories in view.
  const std::filesystem::path level = m_tree.Root() / "data" / "Newlandscape.zip";
  const std::string make = std::string(MKLEVEL) + " '" + level.string() +
                           "' -data '" WENDREL_SAMPLE_DATA
                           "' -noentities -camera 60000 0 200000 "
                           "60000 50000 0";
  ASSERT_EQ(std::system(make.c_str()), 0);
  g_pSituationPath = KR_NEW(krMEMCAT_DEFAULT, krString, level.string().c_str());

  const plD3D9::FrameKeeper keeper;
  DebugInfoFrame frame;
  plUser32::SetIdleFrameLimit(8);
  g_bDeveloperMode = 1;  // the load ends in the landscape editor
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  g_bDeveloperMode = 0;
  ASSERT_EQ(frame.spots.size(), 2u);
  for (const NameSpot& spot : frame.spots) EXPECT_TRUE(spot.inView) << spot.x << ", " << spot.y;
  EXPECT_NE(frame.spots[0].colour, frame.spots[1].colour);
  ASSERT_EQ(frame.counts.size(), 3u);
  // Off: no pixel of either colour; on: the names' ink, all of it at the
  // names; off again: gone.
  EXPECT_EQ(frame.counts[0].total, 0);
  EXPECT_GE(frame.counts[1].atNames, 40);
  EXPECT_EQ(frame.counts[1].atNames, frame.counts[1].total);
  EXPECT_EQ(frame.counts[2].total, 0);
}

}  // namespace
