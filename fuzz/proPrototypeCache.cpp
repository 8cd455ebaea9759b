// Reads arbitrary bytes as the prototype cache file "Prototype.dat": the
// whole file is read aside and refused unless every record reads through;
// whatever it holds, reading ends inside the bytes given.
#include <cstdint>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"
#include "PrototypeController/proAnimation.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proPrototypeController.h"

namespace {

FuzzSupport::MemoryFile g_file;
cLinkTable g_links;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  g_file.Create("Prototype.dat");
  g_pLinkTable = &g_links;
  proGetEntityHooks().m_pFindIDByName = proEntityClassIdOfTable;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFu || !g_file.Fill(data, size)) return 0;
  proPrototypeController::ReadPrototypeCache(g_file.Path().c_str());
  // The same bytes as one animation table.
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  proAnimation table;
  const bool read = table.Serialize(stream);
  FuzzSupport::Check(stream.Tell() <= size);
  FuzzSupport::Check(read || table.GetSlotCount() == 0);
  for (i32 i = -1; i <= 8; ++i)
    if (const proAnimationEntry* entry = table.GetEntry(i))
      FuzzSupport::Check(entry->m_categories.size() == entry->GetEventCount() &&
                         entry->m_soundNames.size() == entry->GetEventCount() &&
                         entry->GetEventCount() <= proMAX_SOUND_EVENTS);
  return 0;
}
