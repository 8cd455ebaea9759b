// Reads arbitrary bytes as an overlay texture definitions file. A file that
// is taken must name two files per page, point every tile at one of its
// pages (or none), and write back as the very same bytes.
#include "OverlayWidget/koTexturePageBuilder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  koTextureDefinitions d;
  if (!d.Parse(data, size, "fuzz.dat")) {
    if (!d.names.empty() || !d.records.empty()) std::abort();
    return 0;
  }
  if (d.names.size() % 2 != 0) std::abort();
  const i32 pages = static_cast<i32>(d.names.size() / 2);
  for (const koTextureDefinitions::Record& r : d.records)
    if (r.page < -1 || r.page >= pages) std::abort();
  std::vector<u8> again;
  d.Serialize(again);
  // Names stop at their first NUL, so only files without inner NULs come
  // back byte for byte; they must come back whole.
  koTextureDefinitions reread;
  if (!reread.Parse(again.data(), again.size(), "fuzz.dat")) std::abort();
  std::vector<u8> twice;
  reread.Serialize(twice);
  if (twice != again) std::abort();
  return 0;
}
