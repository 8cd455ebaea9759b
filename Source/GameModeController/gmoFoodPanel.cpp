/*
 * Fills a panel of monthly and yearly food figures and lets a button open and close it. The detail
 * root's focus-update callback gathers the figures from the city, the troops and the clock, then
 * hands them to Refresh, which writes the texts and may raise a shortage message. Both static
 * callbacks reach the panel through the panel manager and do nothing while it has none.
 * BuildInterface has to come first, as it finds the widgets and attaches the callbacks.
 */
#include "GameModeController/gmoFoodPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "EntityController/TroopsPackageManager.h"
#include "GameModeController/gmoInterfacePanel.h"
#include "GameModeController/gmoPannelManager.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidgetController/ovwLightmessageModule.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simTimeModule.h"

namespace {

// A widget that was not found is skipped, so a layout lacking one of the texts still refreshes the
// others.
void SetNumber(koWidget* widget, const char* format, double value) {
  if (!widget) return;
  char buffer[48];
  std::snprintf(buffer, sizeof(buffer), format, value);
  widget->SetText(gmoInterfacePanel::Widen(buffer));
}

gmoFoodPanel* FoodPanelOfManager() {
  gmoPannelManager* manager = gmoPannelManager::GetInstance();
  return manager ? manager->GetFoodPanel() : nullptr;
}

}  // namespace

void gmoFoodDetailPanel::BuildInterface() {
  m_pRoot = gmoInterfacePanel::FindWidget(kRoot);
  if (m_pRoot)
    if (koWidgetCallbacks* callbacks = m_pRoot->CreateCallbackTable()) callbacks->OnUpdateFocus = OnRefresh;
  for (u32 i = 0; i < kTexts; ++i) m_pTexts[i] = gmoInterfacePanel::FindWidget(kTextNames[i]);
  // No calendar month matches -1, so the first Refresh after a build counts as a month change.
  m_lastMonth = -1;
}

bool gmoFoodDetailPanel::Refresh(const gmoFoodFigures& f, f32 treasury, i32 month) {
  const bool monthChanged = month != m_lastMonth;
  m_lastMonth = month;
  // The need includes the troops, so their share is taken off to leave the inhabitants' part; the
  // troops have their own text.
  gmoInterfacePanel::SetNumberText(m_pTexts[kNeed], f.need - f.troopsNeed);
  SetNumber(m_pTexts[kProduction], "%0.f", f.production);
  // Stock and production together are capped by the capacity before the whole need is taken off:
  // stock 80, production 50, capacity 100 and need 30 give min(130, 100) - 30 = 70.
  f32 result =
      std::min(f.production + static_cast<f32>(f.stock), static_cast<f32>(f.capacity)) - static_cast<f32>(f.need);
  bool shortage = false;
  if (result <= 0.f) {
    result = 0.f;
    // Refresh runs again and again within a month, so the month change keeps the message to one
    // per month. A result of exactly zero counts as a shortage too.
    shortage = monthChanged && treasury > 0.f;
    ovwLightmessageModule* adviser = ovwLightmessageModule::GetInstance();
    if (shortage && adviser)
      adviser->AddMessageByKey("MESSAGE_FOOD_SHORTAGE", ovwLightmessageModule::kPicture,
                               ovwLightmessageModule::kHintDisplayMs, ovwLightmessageModule::kHintWaitingMs);
  }
  SetNumber(m_pTexts[kResult], "%0.f", result);
  gmoInterfacePanel::SetNumberText(m_pTexts[kTroopsNeed], f.troopsNeed);
  gmoInterfacePanel::SetNumberText(m_pTexts[kTroopsYearNeed], 12 * f.troopsNeed);
  SetNumber(m_pTexts[kYearProduction], "%0.f", f.yearProduction);
  gmoInterfacePanel::SetNumberText(m_pTexts[kYearNeed], 12 * (f.need - f.troopsNeed));
  const i32 yearProduction = static_cast<i32>(std::trunc(f.yearProduction));
  // Here the cap is twelve times the capacity: capacity 100, stock 50, year production 600 and
  // need 40 give min(1200, 650) - 480 = 170.
  i32 yearResult = std::min(12 * f.capacity, f.stock + yearProduction) - 12 * f.need;
  if (yearResult > 0) {
    gmoInterfacePanel::SetTextColour(m_pTexts[kYearResult], gmoInterfacePanel::kGoodColour);
  } else {
    yearResult = 0;
    gmoInterfacePanel::SetTextColour(m_pTexts[kYearResult], gmoInterfacePanel::kBadColour);
  }
  gmoInterfacePanel::SetNumberText(m_pTexts[kYearResult], yearResult);
  // Unlike the results above, the balances leave out stock and capacity and may go negative:
  // production 50.7 against a need of 60 shows -10.
  gmoInterfacePanel::SetNumberText(m_pTexts[kBalance], static_cast<i32>(std::trunc(f.production)) - f.need);
  const i32 yearBalance = yearProduction - 12 * f.need;
  gmoInterfacePanel::SetNumberText(m_pTexts[kYearBalance], yearBalance);
  gmoInterfacePanel::SetTextColour(m_pTexts[kYearBalance],
                                   yearBalance < 0 ? gmoInterfacePanel::kBadColour : gmoInterfacePanel::kGoodColour);
  return shortage;
}

void gmoFoodDetailPanel::OnRefresh(koWidget*, bool, bool) {
  gmoFoodPanel* panel = FoodPanelOfManager();
  const simCity* city = simCity::GetInstance();
  const simTimeModule* time = simTimeModule::GetInstance();
  if (!panel || !city) return;
  gmoFoodFigures figures;
  figures.stock = static_cast<i32>(city->GetFoodTotal());
  figures.capacity = static_cast<i32>(city->GetGranaryCapacity());
  figures.production = city->GetNextMonthProduction();
  figures.yearProduction = city->GetYearProduction();
  figures.need = static_cast<i32>(city->GetMonthlyConsumption());
  if (const TroopsPackageManager* troops = TroopsPackageManager::GetInstance())
    figures.troopsNeed = troops->TotalFoodUpkeep();
  // Without a clock the month is always 0, so only the first refresh can raise the message.
  panel->GetDetail().Refresh(figures, city->GetGold(), time ? time->GetDate().month : 0);
}

void gmoFoodPanel::BuildInterface() {
  m_pRoot = gmoInterfacePanel::FindWidget(kRoot);
  m_pAdviser = gmoInterfacePanel::FindButton(kAdviser);
  if (m_pAdviser)
    if (koWidgetCallbacks* callbacks = m_pAdviser->CreateCallbackTable()) callbacks->OnMouseUp = OnAdviserUp;
  m_detail.BuildInterface();
}

void gmoFoodPanel::Open() {
  gmoHideMapOverlay();
  if (m_pRoot) m_pRoot->Show(true);
  // Runs the button's own toggle, which ignores its arguments, so a hidden detail opens along with
  // the bar.
  OnAdviserUp(m_pAdviser, 0, nullptr);
}

void gmoFoodPanel::Close() {
  CloseDetail();
  if (m_pRoot) m_pRoot->Show(false);
}

void gmoFoodPanel::CloseDetail() {
  gmoHideMapOverlay();
  if (m_pAdviser) m_pAdviser->SetState(gmoBUTTON_UP);
  if (koWidget* root = m_detail.GetRoot()) root->Show(false);
  gmoClearInfoLabels();
}

bool gmoFoodPanel::IsShown() const { return m_pRoot && m_pRoot->IsVisible(); }

bool gmoFoodPanel::OnAdviserUp(koWidget*, i32, const koMouseState*) {
  gmoFoodPanel* panel = FoodPanelOfManager();
  if (!panel) return true;
  koWidget* detail = panel->m_detail.GetRoot();
  // Visibility has to be read before CloseDetail hides the root; read afterwards, an open detail
  // would look closed and open again on each press.
  const bool open = detail && detail->IsVisible();
  panel->CloseDetail();
  if (open) return true;
  if (panel->m_pAdviser) panel->m_pAdviser->SetState(gmoBUTTON_DOWN);
  if (detail) detail->Show(true);
  return true;
}
