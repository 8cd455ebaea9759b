// The rasteriser's workers: as many as the process may use, and drawing
// still works when the system gives none.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "D3D9/plD3D9Raster.h"
#include "D3D9/plD3D9Surface.h"
#include "ForkChild.h"
#include "plD3D9Fixture.h"

namespace {

struct TLVertex {
  float x, y, z, rhw;
  DWORD color;
};

}  // namespace

class plD3D9WorkersTest : public plD3D9Fixture {};

TEST_F(plD3D9WorkersTest, WorkersFollowTheCoresTheProcessMayUse) {
  const ForkChildResult child = RunInForkedChild([](int fd) {
    if (!UseFirstCores(2)) return Say(fd, "skip");
    plD3D9Rasterizer rasterizer;
    Say(fd, std::to_string(rasterizer.Threads()));
  });
  ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
  if (child.output == "skip") GTEST_SKIP() << "fewer than two processors";
  EXPECT_EQ(child.output, "2");
}

TEST_F(plD3D9WorkersTest, WithoutWorkerThreadsTheCallingThreadDrawsEverything) {
  const ForkChildResult child = RunInForkedChild([this](int fd) {
    if (!RefuseNewThreads()) return Say(fd, "no default");
    {
      plD3D9Rasterizer rasterizer(4);
      if (rasterizer.Threads() != 1) return Say(fd, "threads " + std::to_string(rasterizer.Threads()));
    }
    if (Create(Windowed(320, 240)) != D3D_OK) return Say(fd, "no device");
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    const DWORD colour = 0xFF3366CC;
    const TLVertex quad[4] = {
        {0, 0, 0.5f, 1, colour}, {320, 0, 0.5f, 1, colour}, {0, 240, 0.5f, 1, colour}, {320, 240, 0.5f, 1, colour}};
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
    m_device->BeginScene();
    m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TLVertex));
    m_device->EndScene();
    IDirect3DSurface9* back = nullptr;
    m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT locked{};
    if (!back || back->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) return Say(fd, "no lock");
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
      const DWORD* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
      for (int x = 0; x < 320; ++x) wrong += (row[x] & 0xFFFFFF) != (colour & 0xFFFFFF);
    }
    back->UnlockRect();
    Say(fd, "wrong " + std::to_string(wrong));
  });
  ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.output;
  EXPECT_EQ(child.output, "wrong 0");
}

// The rasteriser's way of sharing a job among its threads: units 0 to
// units - 1 taken by the threads that run the job, from a counter of the
// job's.
class plD3D9RasterizerJobs {
 public:
  static void Run(plD3D9Rasterizer& r, unsigned units, const std::function<void(unsigned)>& unit) {
    std::atomic<unsigned> next{0};
    r.RunBands([&] {
      for (unsigned u = next.fetch_add(1); u < units; u = next.fetch_add(1)) unit(u);
    });
  }
};

// Jobs one after the other, large and small in turn, on more workers than
// most machines have cores: every unit of each job runs exactly once, and
// none after the call has returned, as a draw's bands need (a band filled
// twice blends twice; one filled after the call reads a frame that is
// gone). A worker that wakes late, after its job is over, must neither take
// a unit of the next job nor let that one return early.
TEST(plD3D9Workers, EveryUnitRunsOnceBeforeTheJobReturns) {
  plD3D9Rasterizer rasterizer(16);
  constexpr unsigned kMostUnits = 64;
  std::vector<std::atomic<int>> runs(kMostUnits);
  std::atomic<int> returned{-1};
  std::atomic<int> late{0};
  int wrongRounds = 0;
  for (int round = 0; round < 20000; ++round) {
    const unsigned units = round % 2 ? 2 + round % 7 : 40 + round % 24;
    for (auto& r : runs) r.store(0);
    plD3D9RasterizerJobs::Run(rasterizer, units, [&, round](unsigned u) {
      runs[u].fetch_add(1);
      if (returned.load() >= round) late.fetch_add(1);
    });
    returned.store(round);
    for (unsigned u = 0; u < kMostUnits; ++u)
      if (runs[u].load() != (u < units ? 1 : 0)) {
        ++wrongRounds;
        break;
      }
  }
  EXPECT_EQ(wrongRounds, 0);
  EXPECT_EQ(late.load(), 0);
}
