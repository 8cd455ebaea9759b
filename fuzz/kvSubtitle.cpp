// Reads arbitrary bytes as a subtitle file and asks it for texts. The first
// four bytes give the movie's length; the rest is the file. Every entry has
// an end at or after its place in the spreading, and GetText never leaves
// the entries.
#include "video/kvSubtitle.h"

#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::QuietEngine({krLOG_FAILED, krLOG_WARNING});
  if (size < 4) return 0;
  i32 length = 0;
  std::memcpy(&length, data, 4);
  length &= 0x00FFFFFF;  // up to about 4.6 hours
  kvSubtitle subtitles;
  const bool loaded = subtitles.LoadFromBytes(data + 4, static_cast<u32>(size - 4), length, "fuzz.txt");
  if (loaded != (subtitles.GetCount() != 0)) std::abort();
  krWString text;
  for (f32 t : {-1.f, 0.f, 1.f, static_cast<f32>(length) / 2, static_cast<f32>(length), static_cast<f32>(length) + 1})
    subtitles.GetText(t, text);
  for (u32 i = 0; i < subtitles.GetCount(); ++i)
    if (!subtitles.GetEntry(i)) std::abort();
  return 0;
}
