/*
 * Shows the end of a game as victory or defeat, with a title, a 3D scene and a jingle, and leads
 * back to the menus. Show picks the three by m_bVictory, which therefore has to be set before it;
 * Hide stops the sound and unloads the scene. While the screen exists, the sound module can ask
 * through a registered function whether the panel is visible.
 */
#include "GameModeController/gmoVictoryEndModule.h"

#include "FrameworkBase/cVirtualTable.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genModuleSound.h"
#include "OverlayWidget/koGraphicCtrl.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwMenuScenes.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "SimulationController/simCity.h"

namespace {

constexpr i32 kNoMission = -1;

ovwMenuScenes* EndScreenScenes() {
  ovwOverlayWidgetController* overlay = GetOverlayWidgetController();
  return overlay ? overlay->GetMenuScenes() : nullptr;
}

}  // namespace

gmoVictoryEndModule::gmoVictoryEndModule(wdControllerBase* controller)
    : gmoScreenModule(controller), krProcessInstance(this) {
  genModuleSound::SetEndScreenQuery(IsPanelShown);
}

gmoVictoryEndModule::~gmoVictoryEndModule() { genModuleSound::SetEndScreenQuery(nullptr); }

// Succeeds even without the panel, so the other methods test m_pPanel before using it.
bool gmoVictoryEndModule::BuildWidgets() {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  m_pPanel = manager ? manager->FindWidget(kRootWidget, nullptr) : nullptr;
  if (m_pPanel) BindButton(kBackButton, OnBack);
  return true;
}

bool gmoVictoryEndModule::IsPanelShown() {
  const gmoVictoryEndModule* screen = GetInstance();
  return screen && screen->m_pPanel && screen->m_pPanel->IsVisible();
}

void gmoVictoryEndModule::Show() {
  gmoScreenModule::Show();
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (!manager) return;
  if (koFontList* fonts = manager->GetFontList()) s_titleFont = fonts->GetFontIndex(kTitleFont, kTitleFontSize);
  const char* titleKey = m_bVictory ? "TEXT_BOX_VICTORY_TITLE" : "TEXT_BOX_DEFEAT_TITLE";
  const char* scene = m_bVictory ? "victory.sg" : "defeat.sg";
  if (koWidget* title = manager->FindWidget(kTitleWidget, nullptr)) {
    title->SetFont(s_titleFont);
    title->SetText(genModuleScript::LocalisedText(titleKey));
  }
  // Without the scene file or the panel, the method ends here: the panel is not shown and the
  // music plays on, though the title is already set.
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(scene) : nullptr;
  if (!path || !m_pPanel) return;
  // The panel's scene entry is named as the scene file.
  if (ovwMenuScenes* scenes = EndScreenScenes()) scenes->LoadVictoryScene(scene, m_pPanel);
  m_pPanel->Show(true);
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) {
    // The stops precede the jingle, which StopAllSounds would otherwise silence too.
    sound->StopMusic();
    sound->StopAllSounds();
    s_jingle = sound->PlaySound(m_bVictory ? "GAME_VICTORY" : "GAME_DEFEAT");
  }
}

void gmoVictoryEndModule::Hide() {
  gmoScreenModule::Hide();
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) {
    sound->StopAllSounds();
    sound->StopSound(s_jingle);
  }
  // Forgets the jingle, so a second Hide does not pass on an old handle.
  s_jingle = 0;
  if (m_pPanel) m_pPanel->Show(false);
  if (ovwMenuScenes* scenes = EndScreenScenes(); scenes && scenes->IsVictoryLoaded()) scenes->UnloadVictoryScene();
}

bool gmoVictoryEndModule::OnBack(koWidget*, i32, const koMouseState*) {
  const simCity* city = simCity::GetInstance();
  // Read before the return to the main menu, which may end the game that the city belongs to. With
  // mission 3 the campaign screen is then requested; with no city or an id of -1 the player stays
  // at the main menu.
  const i32 mission = city ? city->GetMissionId(0) : kNoMission;
  gmoInGameScreenModule::ReturnToMainMenu();
  if (mission != kNoMission) RequestState(gmoSCREEN_STATE_CAMPAIGN);
  return true;
}
