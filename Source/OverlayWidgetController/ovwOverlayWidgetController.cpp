#include "OverlayWidgetController/ovwOverlayWidgetController.h"

#include "FrameworkBase/fwkFrameWnd.h"
#include "OverlayWidgetController/ovwCursor.h"

namespace {

ovwOverlayWidgetController* g_pController = nullptr;

}  // namespace

ovwOverlayWidgetController::ovwOverlayWidgetController() {
  g_pController = this;
  fwkFrameWnd::SetCursorSource(this);
}

ovwOverlayWidgetController::~ovwOverlayWidgetController() {
  if (g_pController == this) g_pController = nullptr;
  if (fwkFrameWnd::GetCursorSource() == this) fwkFrameWnd::SetCursorSource(nullptr);
}

bool ovwOverlayWidgetController::OnSetCursor() { return m_pCursor && m_pCursor->OnSetCursor(); }

bool ovwOverlayWidgetController::HitTestWidgets(koWidget*& widget) {
  widget = nullptr;
  return false;
}

ovwOverlayWidgetController* GetOverlayWidgetController() { return g_pController; }
