#include "GameModeController/gmoPopulationPanel.h"

#include "EntityController/entTroopHooks.h"
#include "GameModeController/gmoInterfacePanel.h"
#include "GameModeController/gmoPannelManager.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simRawSimulationMap.h"

namespace {

gmoPopulationPanel* PopulationPanelOfManager() {
  gmoPannelManager* manager = gmoPannelManager::GetInstance();
  return manager ? manager->GetPopulationPanel() : nullptr;
}

}  // namespace

void gmoPopulationPanel::BuildInterface() {
  m_pRoot = gmoInterfacePanel::FindWidget(kRoot);
  for (u32 i = 0; i < kButtons; ++i) {
    m_pButtons[i] = gmoInterfacePanel::FindButton(kButtonNames[i]);
    if (!m_pButtons[i]) continue;
    m_pButtons[i]->SetUserId(static_cast<i32>(i));
    if (koWidgetCallbacks* callbacks = m_pButtons[i]->CreateCallbackTable()) callbacks->OnMouseUp = OnViewButtonUp;
  }
  // Not built yet: the labels' periodic rebuild and the three history
  // graphs of the treasure, population and food views.
}

void gmoPopulationPanel::Open() {
  if (m_pRoot) m_pRoot->Show(true);
  gmoHideMapOverlay();
}

void gmoPopulationPanel::Close() {
  Reset();
  if (m_pRoot) m_pRoot->Show(false);
}

void gmoPopulationPanel::Reset() {
  for (koWidgetButton* button : m_pButtons)
    if (button) button->SetState(gmoBUTTON_UP);
  gmoHideMapOverlay();
  // Not built yet: the information labels above the buildings, removed here.
}

bool gmoPopulationPanel::IsShown() const { return m_pRoot && m_pRoot->IsVisible(); }

void gmoPopulationPanel::ShowView(u32 view) {
  simMapManagerModule* maps = simMapManagerModule::GetInstance();
  if (!maps || view >= kButtons || !kMaps[view]) {
    // Not built yet: the label maps, the food-storage and territory
    // overlays and the graphs; their buttons stay down with nothing shown.
    return;
  }
  const simRawSimulationMap* shown = maps->GetDisplayedMap();
  if (shown && shown == maps->FindByName("MAP_WATER")) {
    maps->HideMap();
    return;
  }
  maps->ShowMap(kMaps[view]);
}

bool gmoPopulationPanel::OnViewButtonUp(koWidget* widget, i32, const koMouseState*) {
  gmoPopulationPanel* panel = PopulationPanelOfManager();
  if (!panel || !widget || widget->GetType() != koTYPE_BUTTON) return true;
  entTroopHooks::Get().clearSelection();
  koWidgetButton* button = static_cast<koWidgetButton*>(widget);
  const i32 state = button->GetState();
  panel->Reset();
  if (state == gmoBUTTON_UP) {
    button->SetState(gmoBUTTON_UP);
    return true;
  }
  button->SetState(gmoBUTTON_DOWN);
  const i32 view = button->GetUserId();
  if (view >= 0) panel->ShowView(static_cast<u32>(view));
  return true;
}
