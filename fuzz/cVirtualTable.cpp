// Loads arbitrary bytes as the virtual file table "virtual.vit", asks it for
// names, and checks that what loaded survives a save and a reload unchanged.
#include "FrameworkBase/cVirtualTable.h"

#include <cstdint>
#include <cstdlib>

#include "Core/krStringBasic.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!FuzzSupport::WriteFile(cVirtualTable::kCacheFile, std::string_view(reinterpret_cast<const char*>(data), size)))
    return 0;
  cVirtualTable table;
  if (!table.Load(cVirtualTable::kCacheFile)) return 0;

  krString resolved;
  table.Resolve("data\\missing.ini", resolved);
  for (const auto& [key, path] : table.GetMap()) {
    table.Lookup(key.GetText());
    table.Resolve(key.GetText(), resolved);
  }

  if (!table.Save("copy.vit")) std::abort();
  cVirtualTable again;
  if (!again.Load("copy.vit")) std::abort();
  if (again.GetCount() != table.GetCount()) std::abort();
  for (const auto& [key, path] : table.GetMap()) {
    auto other = again.GetMap().find(key);
    if (other == again.GetMap().end() || !krString::StrEqual(other->second.GetText(), path.GetText())) std::abort();
  }
  return 0;
}
