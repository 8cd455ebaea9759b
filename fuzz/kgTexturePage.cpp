// Reads arbitrary bytes as a stored texture page over a page that already
// holds an entry. A page that is refused must be left as it was; one that
// is taken must save as bytes that read back and save the same, give
// look-ups inside the page and, when small, pack without overlaps.
#include "Graph3D/LowLevel/kgTexturePage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

namespace {

std::vector<u8> Saved(kgTexturePage& page) {
  krStreamBin s;
  s.SetSerializeMode(krSERIALIZE_SAVE);
  FuzzSupport::Check(page.Serialize(&s));
  return std::vector<u8>(s.GetData(), s.GetData() + s.GetSize());
}

bool Load(kgTexturePage& page, const void* data, size_t size) {
  krStreamBin s;
  s.SetData(data, static_cast<u32>(size));
  s.SetSerializeMode(krSERIALIZE_LOAD);
  return page.Serialize(&s);
}

bool Overlap(const kgTextureRect& a, const kgTextureRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// A page of one 8 x 8 entry ("abc", second name "xyz") on a 16 x 16 page.
const u32 kStart[] = {101, 1, 102, 4, 0x00636261, 0, 0, 8, 8, 4, 0x007A7978, 100, 16, 16, 4};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  kgTexturePage page;
  FuzzSupport::Check(Load(page, kStart, sizeof(kStart)));
  const std::vector<u8> before = Saved(page);
  if (!Load(page, data, size)) {
    FuzzSupport::Check(Saved(page) == before);
    return 0;
  }
  const std::vector<u8> saved = Saved(page);
  kgTexturePage again;
  FuzzSupport::Check(Load(again, saved.data(), saved.size()));
  FuzzSupport::Check(Saved(again) == saved);
  // A stream that carries the page size keeps every entry inside it.
  u32 version = 0;
  std::memcpy(&version, data, 4);  // a stream taken holds its version
  const bool sized = version >= 101;
  for (const auto& [key, entry] : page.GetEntries()) {
    FuzzSupport::Check(entry.m_rect.width > 0 && entry.m_rect.height > 0);
    f32 uv[4];
    if (sized && page.GetUV(entry.m_name, uv))
      FuzzSupport::Check(uv[0] >= 0.f && uv[0] + uv[2] <= 1.0001f && uv[1] + uv[3] <= 1.0001f);
  }
  if (page.GetEntries().size() > 4) return 0;
  page.Build(kgCT_A8R8G8B8, false);
  std::vector<kgTextureRect> placed;
  for (const auto& [key, entry] : page.GetEntries())
    if (entry.m_placed) placed.push_back(entry.m_rect);
  for (size_t i = 0; i < placed.size(); ++i) {
    const kgTextureRect& r = placed[i];
    FuzzSupport::Check(static_cast<u64>(r.x) + r.width <= page.GetWidth() &&
                       static_cast<u64>(r.y) + r.height <= page.GetHeight());
    for (size_t j = 0; j < i; ++j) FuzzSupport::Check(!Overlap(r, placed[j]));
  }
  return 0;
}
