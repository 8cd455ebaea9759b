#include "OverlayWidgetController/ovwOverlayWidgetController.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdLogChannels.h"
#include "OverlayWidgetController/ovwCursor.h"
#include "OverlayWidgetController/ovwLightmessageModule.h"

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
  LoadInterface(kInterfaceFolder, static_cast<i32>(g_DisplaySettings.m_current.m_width),
                static_cast<i32>(g_DisplaySettings.m_current.m_height));
  m_pLightmessages = std::make_unique<ovwLightmessageModule>(this);
  m_pLightmessages->m_vIgnite("");
}

void ovwOverlayWidgetController::m_vProcess() {
  if (m_pLightmessages) m_pLightmessages->m_vProcess();
}

bool ovwOverlayWidgetController::m_bLoadSituation(krFileZipDir* archive) {
  const bool result = wdControllerBase::m_bLoadSituation(archive);
  if (m_pLightmessages) m_pLightmessages->m_vReset();
  return result;
}

namespace {

constexpr f32 kLayoutWidth = 800.f;
constexpr f32 kLayoutHeight = 600.f;
constexpr f32 kRightPart = 0.65f;

}  // namespace

bool ovwOverlayWidgetController::LoadInterface(const char* folder, i32 screenWidth, i32 screenHeight) {
  const std::string base = folder ? folder : "";
  koWidget* root = m_widgetManager.GetRootWidget();
  if (!root || !koWidgetManager::LoadGraphicsFile((base + "overlay_graphics.ini").c_str())) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[ovwOverlayWidgetController] no in-game interface in %s", base.c_str());
    return false;
  }
  if (!koWidgetManager::LoadTextFile((base + "texts/overlay_uk.ini").c_str()))
    KR_LOG(wdLOG_EDITOR_WARNING, "[ovwOverlayWidgetController] no texts for the in-game interface in %s", base.c_str());
  const std::vector<koWidget*> before = root->GetChildWidgets();
  // The pictures are drawn from their own files: no texture pages are kept
  // beside the data, so new pictures never meet old pages.
  if (!m_widgetManager.LoadWidgetFile((base + "overlay.ini").c_str(), nullptr)) return false;
  const f32 w = static_cast<f32>(screenWidth), h = static_cast<f32>(screenHeight);
  if (w <= 0.f || h <= 0.f) return true;
  for (koWidget* widget : root->GetChildWidgets()) {
    if (std::find(before.begin(), before.end(), widget) != before.end()) continue;
    if (strncasecmp(widget->GetName().GetText(), "LEFT_", 5) == 0) continue;
    f32 x = widget->GetX(), y = widget->GetY();
    if (y > kLayoutHeight / 2.f) y += h - kLayoutHeight;
    if (x > kRightPart * kLayoutWidth) x += w - kLayoutWidth;
    widget->SetPosition(x, y, false);
  }
  return true;
}

void ovwOverlayWidgetController::m_vKill() {
  if (m_pLightmessages) {
    m_pLightmessages->m_vKill();
    m_pLightmessages.reset();
  }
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
