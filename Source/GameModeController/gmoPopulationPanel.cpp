/*
 * Answers the clicks on the city's view buttons. OnViewButtonUp clears whatever is on through
 * Reset, then ShowView turns on the view whose number the button carries as its user id: a graph,
 * the territory map, a simulation map, or labels that CollectLabels gathers and the gameplay hooks
 * pin. While the root is shown, OnUpdateFocus lets RefreshMaps replay that same handler for a
 * pressed label button, so its numbers follow the city. BuildInterface has to come first, because
 * the other methods work on the widget pointers it stores and pass over null ones.
 */
#include "GameModeController/gmoPopulationPanel.h"

#include <cmath>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "D3D9/plD3D9Types.h"
#include "EntityController/entBase.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGranary.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTroopHooks.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoInterfacePanel.h"
#include "GameModeController/gmoPannelManager.h"
#include "GeneralController/genModuleChrono.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simRawSimulationMap.h"
#include "SimulationController/simTerritoryModule.h"
#include "SimulationController/simTimeModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

namespace {

// Opaque colours with alpha in the high byte, as gmoInfoLabel::colour expects: kRedColour is
// 0xFFFF0000.
constexpr u32 kPeopleColour = D3DCOLOR_ARGB(255, 255, 255, 225);
constexpr u32 kRedColour = D3DCOLOR_ARGB(255, 255, 0, 0);
constexpr u32 kTaxColour = D3DCOLOR_ARGB(255, 238, 178, 68);
constexpr u32 kFoodColour = D3DCOLOR_ARGB(255, 0, 200, 0);
constexpr u32 kResourceColour = D3DCOLOR_ARGB(255, 0, 255, 0);
// Resources of these kinds feed the city.
constexpr i32 kLastFoodResourceKind = 1;

// The label views rebuilt while their button is down, in the order the
// rebuild looks for one.
constexpr gmoPopulationPanel::View kRefreshedViews[] = {
    gmoPopulationPanel::kResidentLabels, gmoPopulationPanel::kUpkeepLabels, gmoPopulationPanel::kWorkerLabels,
    gmoPopulationPanel::kTaxLabels,      gmoPopulationPanel::kFoodLabels,   gmoPopulationPanel::kFoodStorage};

// The widget callbacks are static and receive no panel, so they find it through the manager. Null
// while there is no manager, which both callers test.
gmoPopulationPanel* PopulationPanelOfManager() {
  gmoPannelManager* manager = gmoPannelManager::GetInstance();
  return manager ? manager->GetPopulationPanel() : nullptr;
}

// Without a clock the time is 0, which can never pass the refresh interval in RefreshMaps, so no
// rebuild runs.
i64 GameTime() {
  const genModuleChrono* clock = genModuleChrono::GetInstance();
  return clock ? clock->GetGameTime() : 0;
}

krWString Wide(const char* text) {
  krWString out;
  StringToUnicodeInto(krString(text), out);
  return out;
}

krWString Number(i32 value) {
  // The longest value, -2147483648, takes 11 characters and the terminator, so 16 are enough.
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%d", value);
  return Wide(digits);
}

// An entity the maps count: finished, open, standing, in play.
bool Counts(const entBase& e) {
  return !e.HasConstruction() && e.IsOpen() && e.GetHitPoints() >= entBase::kMinOperatingHitPoints && !e.IsRemoved() &&
         !e.IsDestroyed() && e.IsActive();
}

// Collects the labels of one view; an entity without a scene node has no
// place to pin a label at and is counted apart.
class LabelList {
 public:
  void Add(const entBase& entity, const krWString& text, u32 colour) {
    sgGraphic* node = entity.GetSceneNode();
    if (!node) {
      ++m_unplaced;
      return;
    }
    gmoInfoLabel label;
    label.text = text;
    node->GetWorldPosition(&label.position);
    label.colour = colour;
    m_labels.push_back(label);
  }
  std::vector<gmoInfoLabel> Take() {
    if (m_unplaced > 0)
      KR_LOG(wdLOG_EDITOR_WARNING, "[gmoPopulationPanel] %u entities have no scene node: no label for them",
             m_unplaced);
    // The labels are moved out but m_unplaced is not reset, so a list serves for one Take.
    // CollectLabels makes a new one for each call.
    return std::move(m_labels);
  }

 private:
  std::vector<gmoInfoLabel> m_labels;
  u32 m_unplaced = 0;
};

void ResidentLabels(const entManager& entities, LabelList& out) {
  for (entBase* e : entities.GetList(entLIST_HOUSES)) {
    // The list holds plain entBase pointers. An entry that is not an entStanding casts to null and
    // gets no label.
    const auto* house = dynamic_cast<const entStanding*>(e);
    if (house && Counts(*house)) out.Add(*house, Number(house->GetPopulation()), kPeopleColour);
  }
}

void UpkeepLabels(const entManager& entities, LabelList& out) {
  entManager::EntityList paying;
  entities.CollectEntitiesWithMonthlyCost(paying);
  // Counts is not asked here: a building that is closed or still under construction keeps its
  // label as long as the manager reports a cost for it. The cost is cut toward zero, so 12.9 shows
  // as 12.
  for (entBase* e : paying)
    if (!e->IsRemoved()) out.Add(*e, Number(static_cast<i32>(std::trunc(e->GetMonthlyCost()))), kRedColour);
}

void WorkerLabels(const entManager& entities, LabelList& out) {
  for (entBase* e : entities.GetList(entLIST_WORKPLACES)) {
    // These are the tests of Counts without the ones for construction and opening, so a closed or
    // unfinished workplace still shows its staffing. An entity without a worker pool has no
    // figures to show.
    if (!e->GetWorkerPool() || e->GetHitPoints() < entBase::kMinOperatingHitPoints || e->IsRemoved() ||
        e->IsDestroyed() || !e->IsActive())
      continue;
    char text[40];
    std::snprintf(text, sizeof(text), "%d/%d", simCity::DisplayedPeople(static_cast<i32>(e->GetWorkerCount())),
                  simCity::DisplayedPeople(static_cast<i32>(e->GetMaxWorkers())));
    out.Add(*e, Wide(text), kPeopleColour);
  }
  // A second pass adds the free units of the houses in red, next to the workplaces' figures in the
  // people colour. A house with none gets no label.
  for (entBase* e : entities.GetList(entLIST_HOUSES)) {
    const auto* house = dynamic_cast<const entStanding*>(e);
    if (house && house->GetFreeUnits() > 0)
      out.Add(*house, Number(simCity::DisplayedPeople(house->GetFreeUnits())), kRedColour);
  }
}

void TaxLabels(const entManager& entities, LabelList& out) {
  for (entBase* e : entities.GetList(entLIST_HOUSES)) {
    const auto* house = dynamic_cast<const entStanding*>(e);
    // A house with a block delay of 1 or more gets no label, even if it passes Counts.
    if (house && Counts(*house) && house->GetBlockDelay() < 1)
      out.Add(*house, Number(house->GetMonthlyIncome()), kTaxColour);
  }
}

// Gives a producer at most one label. Production in the given month wins; only when it is exactly
// zero is the harvest shown, as an amount followed by the month's name. Production of 12.7 gives
// "12"; no production, a yield of 30 and harvest month 7 give "30 " and the text of MONTH8. The
// resources that feed the city follow in a second pass.
void FoodLabels(const entManager& entities, i32 month, LabelList& out) {
  entManager::EntityList producers;
  entities.CollectGranaryLinkedEntities(producers);
  for (const entBase* e : producers) {
    const f32 p = e->GetMonthFoodProduction(month);
    if (p != 0.f) {
      out.Add(*e, Number(static_cast<i32>(std::trunc(p))), kFoodColour);
      continue;
    }
    const f32 y = e->GetHarvestYield(month);
    // Written as a negation so that a yield that is not a number is skipped along with zero and
    // negative ones.
    if (!(y > 0.f)) continue;
    char amount[48];
    // The format rounds, while the production above is cut: a yield of 30.6 shows as 31, a
    // production of 30.6 as 30. The largest f32 has 39 digits before the point, which fits the
    // buffer with the space and the terminator.
    std::snprintf(amount, sizeof(amount), "%.0f ", static_cast<f64>(y));
    char key[24];
    // The text keys count months from 1, so month 0 becomes MONTH1 and month 11 becomes MONTH12.
    std::snprintf(key, sizeof(key), "MONTH%d", e->GetHarvestMonth(month) + 1);
    krWString text = Wide(amount);
    text.Append(gmoInterfacePanel::Localised(key));
    out.Add(*e, text, kFoodColour);
  }
  for (const entBase* e : entities.GetList(entLIST_RESOURCES)) {
    const entPrototypeData* data = e->GetPrototypeData();
    // Kinds 0 and 1 pass; a negative type is no food kind. The label is a fixed 1, a marker rather
    // than an amount.
    if (data && data->resourceType >= 0 && data->resourceType <= kLastFoodResourceKind)
      out.Add(*e, Number(1), kResourceColour);
  }
}

void StorageLabels(const entManager& entities, LabelList& out) {
  for (const entBase* e : entities.GetList(entLIST_GRANARIES))
    if (const auto* granary = dynamic_cast<const entGranary*>(e))
      out.Add(*granary, Number(static_cast<i32>(std::trunc(granary->GetStock()))), kFoodColour);
}

void ShowSoilMap() {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (tcTerrainModule* module = terrain ? terrain->GetTerrainModule() : nullptr) module->ShowSoilMap();
}

void ShowTerritory() {
  // The simulation map is taken down first, so that the territory map does not share the terrain
  // with it.
  if (simMapManagerModule* maps = simMapManagerModule::GetInstance()) maps->HideMap();
  if (simTerritoryModule* territories = simTerritoryModule::GetInstance()) territories->ShowTerritoryMap();
}

}  // namespace

// Touches no state of the panel. A view that has no labels, or a number beyond the enum, gives an
// empty vector; month matters to kFoodLabels alone.
std::vector<gmoInfoLabel> gmoPopulationPanel::CollectLabels(u32 view, const entManager& entities, i32 month) {
  LabelList labels;
  switch (view) {
    case kResidentLabels:
      ResidentLabels(entities, labels);
      break;
    case kUpkeepLabels:
      UpkeepLabels(entities, labels);
      break;
    case kWorkerLabels:
      WorkerLabels(entities, labels);
      break;
    case kTaxLabels:
      TaxLabels(entities, labels);
      break;
    case kFoodLabels:
      FoodLabels(entities, month, labels);
      break;
    case kFoodStorage:
      StorageLabels(entities, labels);
      break;
    default:
      break;
  }
  return labels.Take();
}

void gmoPopulationPanel::BuildInterface() {
  m_pRoot = gmoInterfacePanel::FindWidget(kRoot);
  if (m_pRoot)
    if (koWidgetCallbacks* callbacks = m_pRoot->CreateCallbackTable()) callbacks->OnUpdateFocus = OnUpdateFocus;
  for (u32 i = 0; i < kButtons; ++i) {
    m_pButtons[i] = gmoInterfacePanel::FindButton(kButtonNames[i]);
    if (!m_pButtons[i]) continue;
    // The index is the View value that OnViewButtonUp reads back, so kButtonNames, kMaps and the
    // View enum must keep the same order.
    m_pButtons[i]->SetUserId(static_cast<i32>(i));
    if (koWidgetCallbacks* callbacks = m_pButtons[i]->CreateCallbackTable()) callbacks->OnMouseUp = OnViewButtonUp;
  }
  for (gmoHistoryGraph& graph : m_graphs) graph.BuildInterface();
}

void gmoPopulationPanel::Open() {
  m_lastRefresh = GameTime();
  if (m_pRoot) m_pRoot->Show(true);
  // The button states are left alone here, since Close already puts them up through Reset.
  gmoHideMapOverlay();
}

void gmoPopulationPanel::Close() {
  Reset();
  if (m_pRoot) m_pRoot->Show(false);
}

// Puts up every button, including the one just clicked, so a caller that needs a button's state
// has to read it beforehand.
void gmoPopulationPanel::Reset() {
  for (koWidgetButton* button : m_pButtons)
    if (button) button->SetState(gmoBUTTON_UP);
  for (gmoHistoryGraph& graph : m_graphs) graph.Hide();
  gmoHideMapOverlay();
  gmoClearInfoLabels();
  if (simTerritoryModule* territories = simTerritoryModule::GetInstance()) territories->HideTerritoryMap();
}

bool gmoPopulationPanel::IsShown() const { return m_pRoot && m_pRoot->IsVisible(); }

void gmoPopulationPanel::ShowView(u32 view) {
  switch (view) {
    // The graphs are indexed by kind, so the initialisers of m_graphs must stand in the order of
    // gmoHistoryGraph::Kind.
    case kTreasureGraph:
      return m_graphs[gmoHistoryGraph::kTreasure].Show(m_pRoot);
    case kPopulationGraph:
      return m_graphs[gmoHistoryGraph::kPopulation].Show(m_pRoot);
    case kFoodGraph:
      return m_graphs[gmoHistoryGraph::kFood].Show(m_pRoot);
    case kTerritory:
      return ShowTerritory();
    default:
      break;
  }
  // The range test protects the index into kMaps. A null entry means a label view, which goes on
  // to the code below.
  if (view < kButtons && kMaps[view]) {
    simMapManagerModule* maps = simMapManagerModule::GetInstance();
    if (!maps) return;
    const simRawSimulationMap* shown = maps->GetDisplayedMap();
    // The null test keeps "no map displayed" from matching a failed search for the water map.
    if (shown && shown == maps->FindByName("MAP_WATER")) {
      maps->HideMap();
      return;
    }
    maps->ShowMap(kMaps[view]);
    return;
  }
  // This view has two parts: the soil map on the terrain and the stock labels pinned below.
  if (view == kFoodStorage) ShowSoilMap();
  const entManager* entities = entManager::GetInstance();
  const simTimeModule* calendar = simTimeModule::GetInstance();
  if (!entities) return;
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  // Without a calendar the labels are made for month 0.
  for (const gmoInfoLabel& label : CollectLabels(view, *entities, calendar ? calendar->GetDate().month : 0))
    hooks.addInfoLabel(label.text, label.position, label.colour);
}

// The limit is strict: after a refresh at 1000 the next one runs at 4001, not at 4000. When no
// label button is down, m_lastRefresh stays as it is, so the search repeats at each later call and
// a label view turned on late may be rebuilt at once.
bool gmoPopulationPanel::RefreshMaps(i64 gameTime) {
  if (!IsShown() || gameTime <= m_lastRefresh + kRefreshMs) return false;
  for (const View view : kRefreshedViews) {
    koWidgetButton* button = m_pButtons[view];
    if (!button || button->GetState() != gmoBUTTON_DOWN) continue;
    // The button is still down, so the handler takes this for switching on: it clears the old
    // labels, presses the button again and pins new ones. Calling ShowView alone would add labels
    // on top of the old. The handler ignores the code and the mouse, hence 0 and null.
    OnViewButtonUp(button, 0, nullptr);
    m_lastRefresh = gameTime;
    return true;
  }
  return false;
}

void gmoPopulationPanel::OnUpdateFocus(koWidget*, bool, bool) {
  if (gmoPopulationPanel* panel = PopulationPanelOfManager()) panel->RefreshMaps(GameTime());
}

bool gmoPopulationPanel::OnViewButtonUp(koWidget* widget, i32, const koMouseState*) {
  gmoPopulationPanel* panel = PopulationPanelOfManager();
  // The type test has to precede the cast to koWidgetButton below.
  if (!panel || !widget || widget->GetType() != koTYPE_BUTTON) return true;
  entTroopHooks::Get().clearSelection();
  koWidgetButton* button = static_cast<koWidgetButton*>(widget);
  // Read before Reset, which puts all the panel's buttons up and would make each click look like
  // switching off.
  const i32 state = button->GetState();
  panel->Reset();
  if (state == gmoBUTTON_UP) {
    button->SetState(gmoBUTTON_UP);
    return true;
  }
  // Reset has just put the button up, so it is pressed again; RefreshMaps later finds the active
  // view by this state.
  button->SetState(gmoBUTTON_DOWN);
  const i32 view = button->GetUserId();
  // A negative id would turn into a huge unsigned view number.
  if (view >= 0) panel->ShowView(static_cast<u32>(view));
  return true;
}
