// The camera record read from arbitrary bytes, record after record into one
// description: a record that is refused leaves it as it was, and one that
// loaded writes a record that reads back to the same description.
#include "Graph3D/LowLevel/kgCameraMdl.h"

#include <cstdint>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::RecordsRoundTrip<kgCameraMdl>(data, size);
  return 0;
}
