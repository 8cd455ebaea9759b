/*
 * Fills the in-game information bar from the city, the calendar and the census history, and
 * switches between the four detail panels that its buttons open. BuildInterface has to run first:
 * it looks the widgets up by name, hooks the static callbacks onto them and makes the panels. From
 * then on the bar root's callback drives RefreshInfoBar, and button clicks reach OnBarButton
 * through the manager's process-wide instance. HideDetailPanels is the common way back to the
 * closed state, and opening a panel passes through it so that one bar panel at a time is open.
 * Widgets and panels may be null throughout, so each use is guarded.
 */
#include "GameModeController/gmoPannelManager.h"

#include <cmath>
#include <cstdio>

#include "Core/krMem.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entTroopHooks.h"
#include "GameModeController/gmoCityPanel.h"
#include "GameModeController/gmoFoodPanel.h"
#include "GameModeController/gmoInterfacePanel.h"
#include "GameModeController/gmoPopulationPanel.h"
#include "GameModeController/gmoTechnoTreePanel.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidgetManager.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simHistoric.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simTimeModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

// Text of the engine's 8-bit set as wide text, unit by unit.
krWString Widen(const char* text) {
  // The bytes are read as unsigned so that characters above 127 widen to 128..255 instead of
  // turning negative. The text must not be null.
  krWString out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) out.AppendChar(*p);
  return out;
}

// The result is cut at 63 characters by the buffer, which is ample for the bar's short figures but
// not for free text.
template <class... Args>
krWString Format(const char* format, Args... args) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, args...);
  return Widen(buffer);
}

void SetText(koWidget* widget, const krWString& text) {
  if (widget) widget->SetText(text);
}

// An empty hint takes the widget's present hint away, so a hint from an earlier state does not
// linger.
void SetHint(koWidget* widget, const krWString& hint) {
  if (!widget) return;
  if (hint.IsEmpty()) {
    widget->ClearHint();
  } else {
    widget->SetHint(hint);
  }
}

void ShowNamed(const char* name, bool on) {
  if (koWidget* widget = koWidgetManager::FindNamed(name)) widget->Show(on);
}

void OnRefreshBar(koWidget*, bool, bool) {
  if (gmoPannelManager* manager = gmoPannelManager::GetInstance()) manager->RefreshInfoBar();
}

// The clicked widget is matched against the bound buttons to find its index, which is also its
// BarButton value.
bool OnBarButtonUp(koWidget* widget, i32, const koMouseState*) {
  gmoPannelManager* manager = gmoPannelManager::GetInstance();
  if (!manager || !widget) return false;
  for (u32 i = 0; i < gmoPannelManager::kBarButtons; ++i)
    if (manager->GetBarButton(i) == widget) manager->OnBarButton(i);
  return false;
}

// The set's number travels in the widget's user id, which BuildInterface assigns. The range check
// keeps an id outside 0..2 from reaching the shader module.
bool OnTextureSet(koWidget* widget, i32, const koMouseState*) {
  tcTerrainController* terrain = GetTerrainController();
  tcTerrainShaderModule* shader = terrain ? terrain->GetShaderModule() : nullptr;
  const i32 set = widget->GetUserId();
  if (shader && set >= 0 && set < static_cast<i32>(gmoPannelManager::kTextureSets))
    shader->OnSetMenu(static_cast<u32>(set));
  return true;
}

}  // namespace

// The second figure returned is the soldiers plus the places still free, not the free places
// alone. With 10 soldiers, 100 inhabitants, a share of 25 and factor 5, the room is 25 - 10 = 15
// and the result is 50 and 125. With 30 soldiers the share of 30 is over the maximum, so the room
// stays 0 and both figures are 150.
gmoSoldierFigures gmoComputeSoldierFigures(i32 soldiers, i32 inhabitants, f32 maximumShare, i32 factor) {
  const f32 share = inhabitants != 0 ? static_cast<f32>(soldiers) * 100.f / static_cast<f32>(inhabitants) : 0.f;
  i32 room = 0;
  if (share <= maximumShare) {
    room =
        static_cast<i32>(std::trunc(maximumShare * static_cast<f32>(inhabitants) * 0.01f - static_cast<f32>(soldiers)));
    // Without inhabitants the share counts as 0 and passes the test above, yet the room comes out
    // as minus the soldiers; it is raised to 0 here.
    if (room < 0) room = 0;
  }
  return {soldiers * factor, (soldiers + room) * factor};
}

void gmoHideMapOverlay() {
  if (simMapManagerModule* maps = simMapManagerModule::GetInstance()) maps->HideMap();
}

void gmoClearInfoLabels() { entGameplayHooks::Get().clearInfoLabels(); }

gmoPannelManager::gmoPannelManager() : krProcessInstance(this) {}

// Only the four panels are owned. The widget pointers were merely looked up and are not freed
// here.
gmoPannelManager::~gmoPannelManager() {
  if (m_pCityPanel) KR_DELETE(m_pCityPanel);
  if (m_pFoodPanel) KR_DELETE(m_pFoodPanel);
  if (m_pTechnoTree) KR_DELETE(m_pTechnoTree);
  if (m_pPopulationPanel) KR_DELETE(m_pPopulationPanel);
}

void gmoPannelManager::BuildInterface() {
  using P = gmoInterfacePanel;
  m_pPopulationIcon = P::FindWidget("LOW_INFO_POPULATION");
  m_pTreasureIcon = P::FindWidget("LOW_INFO_TREASURE");
  m_pFoodIcon = P::FindWidget("LOW_INFO_FOOD");
  m_pPopulationText = P::FindWidget("LOW_INFO_POPULATION_TEXT");
  m_pWorkersText = P::FindWidget("LOW_INFO_UNEMPLOYED_TEXT");
  m_pSoldiersText = P::FindWidget("LOW_INFO_SOLDIERS_TEXT");
  m_pTreasureText = P::FindWidget("LOW_INFO_TREASURE_TEXT");
  m_pFoodText = P::FindWidget("LOW_INFO_FOOD_TEXT");
  m_pDateText = P::FindWidget("LOW_INFO_DATE_TEXT");
  m_pCityLevelText = P::FindWidget("LOW_INFO_CITYLEVEL_TEXT");
  m_pBarRoot = P::FindWidget("LOW_INFO_DATE");
  if (m_pBarRoot)
    if (koWidgetCallbacks* callbacks = m_pBarRoot->CreateCallbackTable()) callbacks->OnUpdateFocus = OnRefreshBar;
  // The names stand in the order of BarButton, since the index found on a click is handed to
  // OnBarButton as that value.
  const char* const buttons[kBarButtons] = {"LOW_BUTTON_POPULATION", "LOW_BUTTON_FOOD", "LOW_BUTTON_CITY",
                                            "LOW_BUTTON_TRANSPORT"};
  for (u32 i = 0; i < kBarButtons; ++i) {
    m_pBarButtons[i] = P::FindButton(buttons[i]);
    if (m_pBarButtons[i])
      if (koWidgetCallbacks* callbacks = m_pBarButtons[i]->CreateCallbackTable()) callbacks->OnMouseUp = OnBarButtonUp;
  }
  m_populationHint = gmoInterfacePanel::Localised("TEXT_DETAIL_POPULATION_CITY_POP");
  m_treasureHint = gmoInterfacePanel::Localised("TEXT_TREASURE_CITY");
  m_foodHint = gmoInterfacePanel::Localised("OVW_INGAME_FOOD");
  // The text keys count from 1 and the array from 0: A__MONTH1 fills entry 0 and A__MONTH12 entry
  // 11.
  for (u32 m = 0; m < kMonths; ++m) {
    char key[16];
    std::snprintf(key, sizeof(key), "A__MONTH%u", m + 1);
    m_monthNames[m] = gmoInterfacePanel::Localised(key);
  }
  m_yearWord = gmoInterfacePanel::Localised("YEARNAME");
  // A second call keeps the panels that exist and only has them bind their widgets again.
  if (!m_pPopulationPanel) m_pPopulationPanel = KR_NEW(krMEMCAT_DEFAULT, gmoPopulationPanel);
  if (!m_pFoodPanel) m_pFoodPanel = KR_NEW(krMEMCAT_DEFAULT, gmoFoodPanel);
  if (!m_pCityPanel) m_pCityPanel = KR_NEW(krMEMCAT_DEFAULT, gmoCityPanel);
  if (!m_pTechnoTree) m_pTechnoTree = KR_NEW(krMEMCAT_DEFAULT, gmoTechnoTreePanel);
  if (m_pPopulationPanel) m_pPopulationPanel->BuildInterface();
  if (m_pFoodPanel) m_pFoodPanel->BuildInterface();
  if (m_pCityPanel) m_pCityPanel->BuildInterface();
  if (m_pTechnoTree) m_pTechnoTree->BuildInterface();
  // Closed from the start: a panel defined hidden but enabled would take
  // the mouse and the keys from the view beneath it.
  HideDetailPanels();
  m_pEditFoodInfo = P::FindWidget("EDIT_INFO_FOOD");
  m_pEditGoldInfo = P::FindWidget("EDIT_INFO_GOLD");
  for (koWidget* info : {m_pEditFoodInfo, m_pEditGoldInfo})
    if (info) info->Show(false);
  m_pEditFood = P::FindWidget("EDIT_FOOD");
  m_pEditGold = P::FindWidget("EDIT_GOLD");
  for (u32 i = 0; i < kTextureSets; ++i) {
    char name[16];
    std::snprintf(name, sizeof(name), "TEXTURE_SET%u", i);
    m_pTextureSets[i] = P::FindWidget(name);
    if (!m_pTextureSets[i]) continue;
    // OnTextureSet reads this id back to know which set was clicked.
    m_pTextureSets[i]->SetUserId(static_cast<i32>(i));
    if (koWidgetCallbacks* callbacks = m_pTextureSets[i]->CreateCallbackTable()) callbacks->OnMouseUp = OnTextureSet;
    m_pTextureSets[i]->Show(false);
  }
}

void gmoPannelManager::ShowInfoBar() {
  if (m_pBarRoot) m_pBarRoot->Show(true);
  ShowNamed("LOW_LIST_ADVISERS", true);
  ShowNamed("WID_NAVIGATION", true);
  gmoHideMapOverlay();
}

// Hiding the bar also closes the detail panels, and ShowInfoBar does not reopen them.
void gmoPannelManager::HideInfoBar() {
  if (m_pBarRoot) m_pBarRoot->Show(false);
  ShowNamed("LOW_LIST_ADVISERS", false);
  ShowNamed("WID_NAVIGATION", false);
  HideDetailPanels();
}

void gmoPannelManager::HideDetailPanels() {
  for (koWidgetButton* button : m_pBarButtons)
    if (button) button->SetState(gmoBUTTON_UP);
  if (m_pPopulationPanel) m_pPopulationPanel->Close();
  if (m_pFoodPanel) m_pFoodPanel->Close();
  if (m_pCityPanel) m_pCityPanel->Close();
  if (m_pTechnoTree) m_pTechnoTree->Close();
  gmoHideMapOverlay();
}

bool gmoPannelManager::IsPopulationPanelShown() const { return m_pPopulationPanel && m_pPopulationPanel->IsShown(); }
bool gmoPannelManager::IsFoodPanelShown() const { return m_pFoodPanel && m_pFoodPanel->IsShown(); }
bool gmoPannelManager::IsCityPanelShown() const { return m_pCityPanel && m_pCityPanel->IsShown(); }
bool gmoPannelManager::IsTechnoTreeShown() const { return m_pTechnoTree && m_pTechnoTree->IsShown(); }

void gmoPannelManager::OnBarButton(u32 button) {
  // The states are taken before anything is closed, in the order of BarButton, so that a click on
  // an open panel's button can be told from one that should open it.
  const bool open[kBarButtons] = {IsPopulationPanelShown(), IsFoodPanelShown(), IsCityPanelShown(),
                                  IsTechnoTreeShown()};
  if (button >= kBarButtons) return;
  if (open[button]) {
    HideDetailPanels();
    return;
  }
  gmoClearInfoLabels();
  // The last bar button opens the technology tree, with nothing selected.
  if (button == kTransport) entTroopHooks::Get().clearSelection();
  HideDetailPanels();
  switch (button) {
    case kPopulation:
      if (m_pPopulationPanel) m_pPopulationPanel->Open();
      break;
    case kFood:
      if (m_pFoodPanel) m_pFoodPanel->Open();
      break;
    case kCity:
      if (m_pCityPanel) m_pCityPanel->Open();
      break;
    // The range check above leaves only kTransport for this case.
    default:
      if (m_pTechnoTree) m_pTechnoTree->Open();
      break;
  }
  // This must follow HideDetailPanels, which puts every bar button up.
  if (m_pBarButtons[button]) m_pBarButtons[button]->SetState(gmoBUTTON_DOWN);
}

// OnBarButton closes a panel that is already open, so an open city panel is closed first to make
// the call open it afresh.
void gmoPannelManager::ReopenCityPanel() {
  if (IsCityPanelShown()) HideDetailPanels();
  OnBarButton(kCity);
}

void gmoPannelManager::ResetPopulationPanel() {
  if (m_pPopulationPanel) m_pPopulationPanel->Reset();
}

void gmoPannelManager::RefreshInfoBar() {
  // Without a city the bar keeps the texts it last showed.
  simCity* city = simCity::GetInstance();
  if (!city) return;
  const i32 factor = city->PeopleOf(1);
  SetText(m_pTreasureText, Format("%.0f", static_cast<double>(city->GetGold())));
  SetText(m_pPopulationText, Format("%u", city->GetDisplayedPopulation()));
  SetText(m_pFoodText, Format("%u/%u", city->GetFoodTotal(), city->GetGranaryCapacity()));
  if (const simTimeModule* time = simTimeModule::GetInstance()) {
    const simTimeModule::Date& date = time->GetDate();
    // The calendar's day counts from 0, so day 4 is shown as "05". A month outside 0..11 leaves
    // its name out rather than reading past the array.
    krWString text = Format("%02d ", date.day + 1);
    if (date.month >= 0 && date.month < static_cast<i32>(kMonths)) text.Append(m_monthNames[date.month]);
    text.Append(Widen(", "));
    text.Append(m_yearWord);
    text.Append(Format(" %04d", date.year));
    SetText(m_pDateText, text);
  }
  SetText(m_pWorkersText, Format("%u", city->CountWorkers()));
  const i32 soldierCount = static_cast<i32>(simCityServices::Get().playerTroopUnits());
  // The soldiers are counted in troop units here; the factor, the people that one unit stands for,
  // scales both figures after the room is worked out.
  const gmoSoldierFigures soldiers =
      gmoComputeSoldierFigures(soldierCount, static_cast<i32>(city->GetResidents()), kDefaultSoldierShare, factor);
  SetText(m_pSoldiersText, Format("%d/%d", soldiers.soldiers, soldiers.room));
  const simHistoric* history = simHistoric::GetInstance();
  // Without a history the population does not count as falling, and the treasury is judged by its
  // gold alone.
  const bool falling = history && history->IsPopulationFalling();
  if (m_pPopulationIcon) m_pPopulationIcon->SetTextureFrame(falling ? 1 : 0);
  SetHint(m_pPopulationText, falling ? m_populationWarningHint : m_populationHint);
  // The treasure warns of a treasury below 0, and of a last census whose
  // taxes fall short of the month's estimated cost.
  const bool poor = city->GetGold() < 0.f || (history && static_cast<u32>(history->GetCensusTaxes()) <
                                                             static_cast<u32>(history->GetCostEstimate()));
  if (m_pTreasureIcon) m_pTreasureIcon->SetTextureFrame(poor ? 1 : 0);
  SetHint(m_pTreasureText, poor ? m_treasureWarningHint : m_treasureHint);
  // The food warns when the next twelve months' harvests fall short of
  // twelve months of the city's need.
  const i64 yearBalance =
      static_cast<i64>(city->GetYearProduction()) - 12 * static_cast<i64>(city->GetMonthlyConsumption());
  // The balance is taken in signed 64 bits so that a shortfall stays negative: a harvest of 1000
  // against a monthly need of 100 gives 1000 - 1200 = -200 and warns, while an exact 1200 does
  // not.
  const bool hungry = yearBalance < 0;
  if (m_pFoodIcon) m_pFoodIcon->SetTextureFrame(hungry ? 1 : 0);
  SetHint(m_pFoodText, hungry ? m_foodWarningHint : m_foodHint);
  SetText(m_pCityLevelText, gmoInterfacePanel::Localised(city->GetCityLevelNameKey().c_str()));
}
