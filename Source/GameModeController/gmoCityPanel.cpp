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
  m_pMonth = gmoInterfacePanel::FindWidget(kMonth);
  m_pHeader = gmoInterfacePanel::FindWidget(kHeader);
  // Not built yet: the month's figures, the construction, upkeep and
  // incomes rows with their sub-panels and the tax rate.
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
  gmoHideMapOverlay();
  if (m_pMonth) m_pMonth->Show(false);
  if (m_pHeader) m_pHeader->Show(false);
  if (m_pBudgetButton) m_pBudgetButton->SetState(gmoBUTTON_UP);
}

void gmoCityPanel::OpenBudget() {
  gmoHideMapOverlay();
  if (m_pMonth && m_pHeader)
    m_pHeader->SetScreenPosition(m_pMonth->GetX() + m_pMonth->GetWidth() - m_pHeader->GetWidth(),
                                 m_pMonth->GetY() - m_pHeader->GetHeight(), true);
  if (m_pMonth) m_pMonth->Show(true);
  if (m_pHeader) m_pHeader->Show(true);
}

bool gmoCityPanel::IsShown() const { return m_pRoot && m_pRoot->IsVisible(); }

bool gmoCityPanel::IsBudgetShown() const { return m_pMonth && m_pMonth->IsVisible(); }

bool gmoCityPanel::OnBudgetUp(koWidget*, i32, const koMouseState*) {
  gmoCityPanel* panel = CityPanelOfManager();
  if (!panel) return true;
  const bool open = panel->IsBudgetShown();
  panel->CloseBudget();
  if (open) return true;
  if (panel->m_pBudgetButton) panel->m_pBudgetButton->SetState(gmoBUTTON_DOWN);
  panel->OpenBudget();
  return true;
}
