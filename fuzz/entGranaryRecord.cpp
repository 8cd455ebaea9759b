// Granary, market and house records read from arbitrary bytes as a run of
// entities of those three kinds (each record's class chosen by the input),
// then linked: every link that survives joins live entities on both sides.
#include <cstdint>

#include "Core/krStreamBin.h"
#include "EntityController/entGranary.h"
#include "EntityController/entManager.h"
#include "EntityController/entMarket.h"
#include "EntityController/entMarketLink.h"
#include "EntityController/entStanding.h"
#include "EntityFuzzWorld.h"
#include "FuzzSupport.h"

using FuzzSupport::Check;

namespace {

// Walks the manager's entities after linking. A market link is checked from both ends: it must
// name the market that lists it and a listed granary, and that granary must list the link in turn.
// House and producer lists are checked one way only, for live entries.
void CheckLinks(const EntityFuzzWorld& world) {
  for (entBase* e : world.Manager()->GetEntities()) {
    if (e->GetClassID() == entCLASS_MARKET) {
      const auto* market = static_cast<const entMarket*>(e);
      for (const entMarketLink* link : market->GetLinks()) {
        // The granary must be known to be listed before the loop below reads through its pointer.
        Check(link->m_pMarket == market && world.IsListed(link->m_pGranary));
        bool listed = false;
        // Compares addresses, so a second link object with equal fields would not count as the way
        // back.
        for (const entMarketLink* back : link->m_pGranary->GetMarketLinks()) listed = listed || back == link;
        Check(listed);
      }
      for (const entStanding* house : market->GetHouses()) Check(world.IsListed(house));
    } else if (e->IsKindOf(entCLASS_GRANARY)) {
      const auto* granary = static_cast<const entGranary*>(e);
      for (const entStanding* house : granary->GetSuppliedHouses()) Check(world.IsListed(house));
      for (const entStanding* house : granary->GetDistributionHouses()) Check(world.IsListed(house));
      for (const entBase* producer : granary->GetProducers()) Check(world.IsListed(producer));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT, krLOG_FAILED, krLOG_WARNING_FILE});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // At most 1,048,575 bytes, so the cast to u32 below loses nothing.
  if (size > 0xFFFFFu) return 0;
  EntityFuzzWorld world;
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  world.ReadEntityRun(stream, size, {entCLASS_GRANARY, entCLASS_MARKET, entCLASS_STANDING});
  // Linking waits until the whole run is read, so that a record can name an entity that comes
  // after it.
  world.Manager()->LinkEntities();
  CheckLinks(world);
  return 0;
}
