/*
 * Creates a DirectDraw 7 object and checks its video memory answers against the figures of
 * plD3D9::Machine(). The test changes that shared machine description as it goes, so the order
 * matters: full figures first, then one figure missing, then no DirectDraw at all.
 */
#include "D3D9/plDDraw7.h"
#include "plD3D9Fixture.h"

namespace {

using DirectDraw = plD3D9Fixture;

TEST_F(DirectDraw, VideoMemoryFigures) {
  void* object = nullptr;
  EXPECT_EQ(DirectDrawCreateEx(nullptr, &object, IID_IUnknown, nullptr), DDERR_INVALIDPARAMS);
  ASSERT_EQ(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr), DD_OK);
  IDirectDraw7* dd = static_cast<IDirectDraw7*>(object);

  // Plain texture memory is the sum of the local and non-local pools: 256 + 64 = 320 MB in total
  // and 224 + 60 = 284 MB free.
  struct {
    DWORD caps;
    DWORD total;
    DWORD free;
  } const cases[] = {
      {DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM, 256u << 20, 224u << 20},
      {DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM, 64u << 20, 60u << 20},
      {DDSCAPS_TEXTURE, 320u << 20, 284u << 20},
  };
  for (const auto& c : cases) {
    DDSCAPS2 caps{};
    caps.dwCaps = c.caps;
    DWORD total = 0, free = 0;
    ASSERT_EQ(dd->GetAvailableVidMem(&caps, &total, &free), DD_OK) << c.caps;
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(free, c.free);
  }

  // A figure the machine does not give leaves the answers alone.
  plD3D9::Machine().nonLocalVideoMemory.available = false;
  DDSCAPS2 caps{};
  caps.dwCaps = DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM;
  DWORD total = 0, free = 0;
  EXPECT_TRUE(FAILED(dd->GetAvailableVidMem(&caps, &total, &free)));
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(free, 0u);
  caps.dwCaps = 0;
  EXPECT_EQ(dd->GetAvailableVidMem(&caps, &total, &free), DDERR_INVALIDCAPS);
  EXPECT_EQ(dd->Release(), 0u);

  plD3D9::Machine().directDrawAvailable = false;
  // Starts non-null so that the last check proves a failed creation clears the pointer.
  object = reinterpret_cast<void*>(1);
  EXPECT_TRUE(FAILED(DirectDrawCreateEx(nullptr, &object, IID_IDirectDraw7, nullptr)));
  EXPECT_EQ(object, nullptr);
}

}  // namespace
