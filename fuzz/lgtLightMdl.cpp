// The light file record read from arbitrary bytes, record after record into
// one light: a record that is refused leaves the light as it was, and a
// light that loaded writes a record that reads back to the same light.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "Graph3D/Light/lgtLightMdl.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<u8> Saved(lgtLightMdl& light) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  light.Serialize(&out);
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
  lgtLightMdl light;
  for (;;) {
    const u32 at = stream.Tell();
    const std::vector<u8> before = Saved(light);
    if (!light.Serialize(&stream)) {
      Check(Saved(light) == before);
      break;
    }
    Check(stream.Tell() > at);
    const std::vector<u8> written = Saved(light);
    lgtLightMdl again;
    krStreamBin back;
    back.SetData(written.data(), static_cast<u32>(written.size()));
    back.SetSerializeMode(krSERIALIZE_LOAD);
    Check(again.Serialize(&back));
    Check(back.Tell() == written.size());
    Check(Saved(again) == written);
  }
  return 0;
}
