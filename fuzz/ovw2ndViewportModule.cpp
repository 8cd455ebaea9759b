// Reads a second viewport entry from arbitrary bytes. Whatever it holds, the
// module answers true, its enabled flag stays 0 or 1, the entry it writes is
// version 0 and the flag, and that entry reads back to the same flag.
#include "OverlayWidgetController/ovw2ndViewportModule.h"

#include <cstdint>
#include <cstdlib>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  ovw2ndViewportModule view(nullptr);
  krStreamBin in;
  in.SetData(data, static_cast<u32>(size));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  if (!view.m_bSerializeSituation(&in)) std::abort();
  if (view.IsEnabled() > 1) std::abort();
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  if (!view.m_bSerializeSituation(&out) || out.GetSize() != 5) std::abort();
  ovw2ndViewportModule back(nullptr);
  back.SetEnabled(view.IsEnabled() ? 0 : 1);
  krStreamBin again;
  again.SetData(out.GetData(), out.GetSize());
  again.SetSerializeMode(krSERIALIZE_LOAD);
  back.m_bSerializeSituation(&again);
  if (back.IsEnabled() != view.IsEnabled()) std::abort();
  return 0;
}
