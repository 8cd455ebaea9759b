#include "GameModeController/gmoInGameScreenModule.h"

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoMainPanel.h"
#include "OverlayWidget/koWidgetManager.h"
#include "SimulationController/simCity.h"

namespace {

f32 g_loadProgress = 0.f;

}  // namespace

gmoInGameScreenModule::gmoInGameScreenModule(wdControllerBase* controller)
    : gmoScreenModule(controller), krProcessInstance(this) {}

gmoInGameScreenModule::~gmoInGameScreenModule() {
  DeleteMainPanel();
  if (m_pCity) KR_DELETE(m_pCity);
}

void gmoInGameScreenModule::DeleteMainPanel() {
  if (m_pMainPanel) KR_DELETE(m_pMainPanel);
  m_pMainPanel = nullptr;
}

void gmoInGameScreenModule::m_vIgnite(const char* name) {
  if (!simCity::GetInstance()) m_pCity = KR_NEW(krMEMCAT_DEFAULT, simCity);
  gmoScreenModule::m_vIgnite(name);
}

bool gmoInGameScreenModule::BuildWidgets() {
  koWidgetManager* widgets = koWidgetManager::GetInstance();
  if (m_pMainPanel || !widgets || !widgets->FindWidget(gmoMainPanel::kRootWidget, nullptr)) return true;
  m_pMainPanel = KR_NEW(krMEMCAT_DEFAULT, gmoMainPanel);
  if (!m_pMainPanel) return true;
  m_pMainPanel->Create();
  m_pMainPanel->BuildInterface();
  return true;
}

void gmoInGameScreenModule::Hide() {
  gmoScreenModule::Hide();
  if (!m_pMainPanel) return;
  m_pMainPanel->Hide();
  SetInGameInterfaceHidden(true);
}

void gmoInGameScreenModule::Show() {
  gmoScreenModule::Show();
  if (m_pMainPanel) m_pMainPanel->Show();
}

void gmoInGameScreenModule::m_vProcess() {
  if (m_pMainPanel) m_pMainPanel->Process();
  simCity* city = simCity::GetInstance();
  if (city && GetScreenState() == gmoSCREEN_STATE_PLAY) city->RunMapScheduler();
}

void gmoInGameScreenModule::m_vKill() {
  DeleteMainPanel();
  if (m_pCity) KR_DELETE(m_pCity);
  m_pCity = nullptr;
  gmoScreenModule::m_vKill();
}

bool gmoInGameScreenModule::m_bSerializeSituation(krStreamIO* stream) {
  simCity* city = simCity::GetInstance();
  if (!stream || !city) return false;
  u32 version = 0;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  if (version != 0) {
    KR_LOG(krLOG_WARNING_FILE, "[gmoInGameScreenModule] entry version %u refused", version);
    return false;
  }
  return city->Serialize(stream);
}

bool gmoInGameScreenModule::m_bLinkSituation() {
  if (simCity* city = simCity::GetInstance()) city->ApplyStartGold();
  return true;
}

void gmoInGameScreenModule::SetLoadProgress(f32 percent) { g_loadProgress = percent > 100.f ? 100.f : percent; }

f32 gmoInGameScreenModule::GetLoadProgress() { return g_loadProgress; }
