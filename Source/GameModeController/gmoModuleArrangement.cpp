/*
 * Records the first widget press reported by the overlay and keeps a placeholder value in the
 * saved situation. The slot's callback captures this module, so the destructor empties the
 * services registered under it.
 */
#include "GameModeController/gmoModuleArrangement.h"

#include "Core/krStreamIO.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"

gmoModuleArrangement::gmoModuleArrangement(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this) {}

gmoModuleArrangement::~gmoModuleArrangement() { wdEmptyServicesOf(this); }

void gmoModuleArrangement::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  ovwOverlayWidgetController::WidgetPressedSlot().Set(this, [this](koWidget* widget) { OnWidgetPressed(widget); });
}

// SetWidgetCallbackSeen sets the same flag, so a call to it before any press leaves the pressed
// widget null for good.
void gmoModuleArrangement::OnWidgetPressed(koWidget* widget) {
  if (m_bWidgetCallbackSeen) return;
  m_bWidgetCallbackSeen = 1;
  m_pPressedWidget = widget;
}

bool gmoModuleArrangement::m_bSerializeSituation(krStreamIO* stream) {
  u32 value = 0;
  if (stream) stream->Serialize(&value, sizeof value, 1);
  return true;
}
