/*
 * Runs the city bar and the budget account under it. BuildInterface must come first, as it finds
 * the widgets and installs the button handler; Open and Close then show or hide the bar, and the
 * budget button's look follows the account's state.
 */
#include "GameModeController/gmoCityPanel.h"

#include "GameModeController/gmoInterfacePanel.h"
#include "GameModeController/gmoPannelManager.h"
#include "OverlayWidget/Objects/koWidgetButton.h"

namespace {

gmoCityPanel* CityPanelOfManager() {
  gmoPannelManager* manager = gmoPannelManager::GetInstance();
  return manager ? manager->GetCityPanel() : nullptr;
}

}  // namespace

void gmoCityPanel::BuildInterface() {
  m_pRoot = gmoInterfacePanel::FindWidget(kRoot);
  m_pBudgetButton = gmoInterfacePanel::FindButton(kBudgetButton);
  if (m_pBudgetButton)
    if (koWidgetCallbacks* callbacks = m_pBudgetButton->CreateCallbackTable()) callbacks->OnMouseUp = OnBudgetUp;
  m_budget.BuildInterface();
}

void gmoCityPanel::Open() {
  gmoHideMapOverlay();
  if (m_pRoot) m_pRoot->Show(true);
  OnBudgetUp(m_pBudgetButton, 0, nullptr);
}

void gmoCityPanel::Close() {
  CloseBudget();
  if (m_pRoot) m_pRoot->Show(false);
}

void gmoCityPanel::CloseBudget() {
  m_budget.Close();
  gmoClearInfoLabels();
  if (m_pBudgetButton) m_pBudgetButton->SetState(gmoBUTTON_UP);
}

bool gmoCityPanel::IsShown() const { return m_pRoot && m_pRoot->IsVisible(); }

// The state is read before CloseBudget because the close changes it; an account that was open
// therefore stays closed. The handler is static and reaches its panel through the manager.
bool gmoCityPanel::OnBudgetUp(koWidget*, i32, const koMouseState*) {
  gmoCityPanel* panel = CityPanelOfManager();
  if (!panel) return true;
  const bool open = panel->IsBudgetShown();
  panel->CloseBudget();
  if (open) return true;
  if (panel->m_pBudgetButton) panel->m_pBudgetButton->SetState(gmoBUTTON_DOWN);
  panel->m_budget.Open();
  return true;
}
