// Reads arbitrary bytes as the script module's situation entry. A refused
// entry leaves the module as it was; an accepted one writes back and reads
// again to the same bytes.
#include "GeneralController/genModuleScript.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

namespace {

std::vector<u8> SaveScriptEntry(genModuleScript& module) {
  krStreamBin s;
  s.SetSerializeMode(krSERIALIZE_SAVE);
  if (!module.m_bSerializeSituation(&s)) std::abort();
  return std::vector<u8>(s.GetData(), s.GetData() + s.GetSize());
}

bool LoadScriptEntry(genModuleScript& module, const u8* data, size_t size) {
  krStreamBin s;
  s.SetData(data, static_cast<u32>(size));
  s.SetSerializeMode(krSERIALIZE_LOAD);
  return module.m_bSerializeSituation(&s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  genModuleScript module(nullptr);
  module.RunList.emplace_back("kept.spj");
  if (!LoadScriptEntry(module, data, size)) {
    if (module.RunList.size() != 1 || std::strcmp(module.RunList[0].GetText(), "kept.spj") != 0) std::abort();
    return 0;
  }
  const std::vector<u8> first = SaveScriptEntry(module);
  genModuleScript again(nullptr);
  if (!LoadScriptEntry(again, first.data(), first.size())) std::abort();
  if (SaveScriptEntry(again) != first) std::abort();
  return 0;
}
