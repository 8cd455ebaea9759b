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
  if (!m_widgetManager.GetRootWidget()) m_widgetManager.Init();
  koWidget* root = m_widgetManager.GetRootWidget();
  if (!root || m_widgetManager.FindWidget("VIEWPORT", root)) return;
  if (koWidget* viewport = m_widgetManager.GetWidget(m_widgetManager.CreateWidget(root))) {
    viewport->SetName(krString("VIEWPORT"));
    viewport->SetRawPosition(0.f, 0.f);
    viewport->Show(true);
  }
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
  m_widgetManager.Process();
  m_widgetManager.Render();
}

bool ovwOverlayWidgetController::HitTestWidgets(koWidget*& widget) {
  widget = nullptr;
  return false;
}

ovwOverlayWidgetController* GetOverlayWidgetController() { return ovwOverlayWidgetController::GetInstance(); }
