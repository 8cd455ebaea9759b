// Reads arbitrary bytes as a chunked stream: a versioned header, then records
// of a tag and a payload (a 32-bit value, a string, a string list, or a
// counted run of 32-bit values whose count is checked against the stream),
// each followed by a few bytes skipped.
#include <cstdint>
#include <vector>

#include "Core/krStreamBin.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFu) return 0;
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  u32 version = 0;
  if (!stream.SerializeHeader(&version, 1, 'F', 'U', 'Z', 'Z', "FuzzChunks")) return 0;
  for (;;) {
    u32 tag = 0;
    if (stream.SerializeInt32(&tag) != 1) break;
    bool ok = true;
    switch (tag % 4) {
      case 0: {
        u32 value = 0;
        ok = stream.SerializeInt32(&value) == 1;
        break;
      }
      case 1: {
        krString text;
        ok = text.Serialize(stream);
        break;
      }
      case 2: {
        krStringArray list;
        ok = list.Serialize(stream);
        break;
      }
      default: {
        u32 count = 0;
        if (stream.SerializeInt32(&count) != 1) return 0;
        if (static_cast<u64>(count) * 4 > stream.GetSize() - stream.Tell()) return 0;  // more than remains
        std::vector<u32> values(count);
        ok = count == 0 || stream.Serialize(values.data(), 4, count) == count;
        break;
      }
    }
    if (!ok) break;
    stream.Seek(static_cast<i32>(tag >> 28), 1);  // skip ahead a little (never back)
  }
  return 0;
}
