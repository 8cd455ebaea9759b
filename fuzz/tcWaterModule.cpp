// Reads a water module entry from arbitrary bytes. Whatever it holds, the
// module answers true, keeps a level it can save again, and the entry it
// writes reads back to the same level.
#include "TERRAINCONTROLLER/tcWaterModule.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  tcWaterModule water(nullptr);
  krStreamBin in;
  in.SetData(data, static_cast<u32>(size));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  if (!water.m_bSerializeSituation(&in)) std::abort();
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  water.m_bSerializeSituation(&out);
  tcWaterModule back(nullptr);
  krStreamBin again;
  again.SetData(out.GetData(), out.GetSize());
  again.SetSerializeMode(krSERIALIZE_LOAD);
  back.m_bSerializeSituation(&again);
  if (back.GetWaterLevel() != water.GetWaterLevel()) std::abort();
  return 0;
}
