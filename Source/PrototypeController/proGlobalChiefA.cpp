#include "PrototypeController/proGlobalChiefA.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/proGeneral.h"

bool proGlobalChiefA::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 tag = kTag;
  if (!krStreamMove(s, &tag, 4)) return false;
  if (loading && tag != kTag) {
    KR_LOG(krLOG_FAILED, "proGlobalChiefA: record of tag %u refused", tag);
    return false;
  }
  return krStreamMove(s, &m_bReleasePending, 1);
}
