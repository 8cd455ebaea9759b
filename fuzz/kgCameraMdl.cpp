// The camera record read from arbitrary bytes, record after record into one
// description: a record that is refused leaves it as it was, and one that
// loaded writes a record that reads back to the same description.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "Graph3D/LowLevel/kgCameraMdl.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<u8> Saved(kgCameraMdl& camera) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  camera.Serialize(&out);
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFu) return 0;
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  kgCameraMdl camera;
  for (;;) {
    const u32 at = stream.Tell();
    const std::vector<u8> before = Saved(camera);
    if (!camera.Serialize(&stream)) {
      Check(Saved(camera) == before);
      break;
    }
    Check(stream.Tell() > at);
    const std::vector<u8> written = Saved(camera);
    kgCameraMdl again;
    krStreamBin back;
    back.SetData(written.data(), static_cast<u32>(written.size()));
    back.SetSerializeMode(krSERIALIZE_LOAD);
    Check(again.Serialize(&back));
    Check(back.Tell() == written.size());
    Check(Saved(again) == written);
  }
  return 0;
}
