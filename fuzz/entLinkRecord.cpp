// Reads arbitrary bytes as a run of granary and market link records, each
// re-linked through a link table that knows one granary and one market:
// a link ends on that entity or on nothing.
#include <cstdint>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entGranary.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entMarket.h"
#include "EntityController/entMarketLink.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"

namespace {

cLinkTable g_links;
entGranary* g_granary = nullptr;
entMarket* g_market = nullptr;

// Puts an entity in the table under a chosen key. The key is written as four bytes, then the
// stream is rewound and switched to loading, because entRecordLinked takes the key from a stream
// as it would from a saved record.
void Record(entBase* entity, u32 key) {
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  stream.Serialize(&key, 4, 1);
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  entRecordLinked(g_links, &stream, entity);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  g_pLinkTable = &g_links;
  g_granary = KR_NEW(krMEMCAT_DEFAULT, entGranary);
  g_market = KR_NEW(krMEMCAT_DEFAULT, entMarket);
  // Reset goes before both Record calls, so that keys 1 and 2 are in the table when the inputs
  // run. The two entities are shared by all inputs.
  g_links.Reset();
  Record(g_granary, 1);
  Record(g_market, 2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFu) return 0;
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  // Even turns read a granary link and odd turns a market link, 64 records at most.
  for (int i = 0; i < 64 && stream.Tell() < size; ++i) {
    const u32 before = stream.Tell();
    if (i % 2 == 0) {
      entGranaryLink link;
      link.Serialize(&stream);
      link.Relink();
      FuzzSupport::Check(!link.GetServingGranary() || link.GetServingGranary() == g_granary);
    } else {
      entMarketLink link;
      link.Serialize(&stream);
      link.Relink();
      // Null is a valid end. A granary field holding key 2 must not end up pointing at the market.
      FuzzSupport::Check(!link.m_pGranary || link.m_pGranary == g_granary);
      FuzzSupport::Check(!link.m_pMarket || link.m_pMarket == g_market);
    }
    FuzzSupport::Check(stream.Tell() <= size);
    // A record that took no bytes ends the run, as the position no longer advances.
    if (stream.Tell() == before) break;
  }
  return 0;
}
