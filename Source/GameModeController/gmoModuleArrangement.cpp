#include "GameModeController/gmoModuleArrangement.h"

#include "Core/krStreamIO.h"

namespace {

gmoModuleArrangement* g_pArrangement = nullptr;

}  // namespace

gmoModuleArrangement::gmoModuleArrangement(wdControllerBase* controller) : wdModuleBase(controller) {}

gmoModuleArrangement::~gmoModuleArrangement() {
  if (g_pArrangement == this) g_pArrangement = nullptr;
}

gmoModuleArrangement* gmoModuleArrangement::GetInstance() { return g_pArrangement; }

void gmoModuleArrangement::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  g_pArrangement = this;
}

bool gmoModuleArrangement::m_bSerializeSituation(krStreamIO* stream) {
  u32 value = 0;
  if (stream) stream->Serialize(&value, sizeof value, 1);
  return true;
}
