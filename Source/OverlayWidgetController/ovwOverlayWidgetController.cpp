#include "OverlayWidgetController/ovwOverlayWidgetController.h"

namespace {

ovwOverlayWidgetController* g_pController = nullptr;

}  // namespace

ovwOverlayWidgetController::ovwOverlayWidgetController() { g_pController = this; }

ovwOverlayWidgetController::~ovwOverlayWidgetController() {
  if (g_pController == this) g_pController = nullptr;
}

bool ovwOverlayWidgetController::HitTestWidgets(koWidget*& widget) {
  widget = nullptr;
  return false;
}

ovwOverlayWidgetController* GetOverlayWidgetController() { return g_pController; }
