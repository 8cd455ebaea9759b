// The light file record read from arbitrary bytes, record after record into
// one light: a record that is refused leaves the light as it was, and a
// light that loaded writes a record that reads back to the same light.
#include "Graph3D/Light/lgtLightMdl.h"

#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::RecordsRoundTrip<lgtLightMdl>(data, size);
  return 0;
}
