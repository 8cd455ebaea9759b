// Granary, market and house records read from arbitrary bytes as a run of
// entities of those three kinds (each record's class chosen by the input),
// then linked: every link that survives joins live entities on both sides.
#include <cstdint>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entGranary.h"
#include "EntityController/entManager.h"
#include "EntityController/entMarket.h"
#include "EntityController/entMarketLink.h"
#include "EntityController/entStanding.h"
#include "EntityFuzzWorld.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"

using FuzzSupport::Check;

namespace {

bool IsListed(const entManager& manager, const entBase* entity) {
  for (const entBase* e : manager.GetEntities())
    if (e == entity) return true;
  return false;
}

void CheckLinks(const entManager& manager) {
  for (entBase* e : manager.GetEntities()) {
    if (e->GetClassID() == entCLASS_MARKET) {
      const auto* market = static_cast<const entMarket*>(e);
      for (const entMarketLink* link : market->GetLinks()) {
        Check(link->m_pMarket == market && IsListed(manager, link->m_pGranary));
        bool listed = false;
        for (const entMarketLink* back : link->m_pGranary->GetMarketLinks()) listed = listed || back == link;
        Check(listed);
      }
      for (const entStanding* house : market->GetHouses()) Check(IsListed(manager, house));
    } else if (e->IsKindOf(entCLASS_GRANARY)) {
      const auto* granary = static_cast<const entGranary*>(e);
      for (const entStanding* house : granary->GetSuppliedHouses()) Check(IsListed(manager, house));
      for (const entStanding* house : granary->GetDistributionHouses()) Check(IsListed(manager, house));
      for (const entBase* producer : granary->GetProducers()) Check(IsListed(manager, producer));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT, krLOG_FAILED, krLOG_WARNING_FILE});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  EntityFuzzWorld world;
  entManager* manager = world.Manager();
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  static const u32 kKinds[] = {entCLASS_GRANARY, entCLASS_MARKET, entCLASS_STANDING};
  for (u32 i = 0; i < 16 && stream.Tell() < size; ++i) {
    u8 kind = 0;
    stream.Serialize(&kind, 1, 1);
    entBase* entity = entCreateEntity(kKinds[kind % 3]);
    if (!entity) break;
    const u32 before = stream.Tell();
    if (!entity->Serialize(&stream)) {
      KR_DELETE(entity);
      break;
    }
    Check(stream.Tell() > before && stream.Tell() <= size);
    manager->AddEntity(entity);
  }
  manager->LinkEntities();
  CheckLinks(*manager);
  return 0;
}
