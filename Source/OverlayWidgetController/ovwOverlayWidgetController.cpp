#include "OverlayWidgetController/ovwOverlayWidgetController.h"

#include "FrameworkBase/fwkFrameWnd.h"
#include "OverlayWidgetController/ovwCursor.h"

ovwOverlayWidgetController::ovwOverlayWidgetController() : krProcessInstance(this) {
  fwkFrameWnd::SetCursorSource(this);
}

ovwOverlayWidgetController::~ovwOverlayWidgetController() {
  if (fwkFrameWnd::GetCursorSource() == this) fwkFrameWnd::SetCursorSource(nullptr);
}

bool ovwOverlayWidgetController::OnSetCursor() { return m_pCursor && m_pCursor->OnSetCursor(); }

bool ovwOverlayWidgetController::HitTestWidgets(koWidget*& widget) {
  widget = nullptr;
  return false;
}

ovwOverlayWidgetController* GetOverlayWidgetController() { return ovwOverlayWidgetController::GetInstance(); }
