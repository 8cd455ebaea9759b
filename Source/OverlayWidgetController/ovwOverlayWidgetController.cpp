#include "OverlayWidgetController/ovwOverlayWidgetController.h"

#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "OverlayWidgetController/ovwCursor.h"

ovwOverlayWidgetController::ovwOverlayWidgetController() : krProcessInstance(this) {
  fwkFrameWnd::SetCursorSource(this);
}

void ovwOverlayWidgetController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  if (g_pLevelPackage) g_pLevelPackage->SetTextManager(&m_textManager);
}

void ovwOverlayWidgetController::m_vKill() {
  if (g_pLevelPackage) g_pLevelPackage->SetTextManager(nullptr);
  wdControllerBase::m_vKill();
}

ovwOverlayWidgetController::~ovwOverlayWidgetController() {
  if (g_pLevelPackage) g_pLevelPackage->SetTextManager(nullptr);
  if (fwkFrameWnd::GetCursorSource() == this) fwkFrameWnd::SetCursorSource(nullptr);
}

bool ovwOverlayWidgetController::OnSetCursor() { return m_pCursor && m_pCursor->OnSetCursor(); }

void ovwOverlayWidgetController::m_vPrepareRender() {
  if (m_viewportProcess) m_viewportProcess(m_pViewportUser);
}

bool ovwOverlayWidgetController::HitTestWidgets(koWidget*& widget) {
  widget = nullptr;
  return false;
}

ovwOverlayWidgetController* GetOverlayWidgetController() { return ovwOverlayWidgetController::GetInstance(); }
