#include "GameModeController/gmoModuleArrangement.h"

#include "Core/krStreamIO.h"

gmoModuleArrangement::gmoModuleArrangement(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this) {}

gmoModuleArrangement::~gmoModuleArrangement() = default;

void gmoModuleArrangement::m_vIgnite(const char* name) { wdModuleBase::m_vIgnite(name); }

bool gmoModuleArrangement::m_bSerializeSituation(krStreamIO* stream) {
  u32 value = 0;
  if (stream) stream->Serialize(&value, sizeof value, 1);
  return true;
}
