/*
 * Fills and lays out the selection window for the selected entity. Process runs a refresh at a
 * fixed period of game time; a refresh hides every box, writes the title, then lets the entity's
 * class decide at which stage the filling starts, and finally stacks the boxes left visible. The
 * boxes are shared state: whatever a step fills becomes visible, and the layout sees nothing else.
 * Widgets must have been looked up before anything is filled, so both entry points try that first.
 * The callbacks on the back widget draw the curves and update a house's needs between refreshes.
 */
#include "UnitController/uniSelectionInterface.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "Core/krCharClass.h"
#include "Core/krINI.h"
#include "Core/krMem.h"
#include "Core/krStringArray.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entDungeon.h"
#include "EntityController/entEnemyCamp.h"
#include "EntityController/entField.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "EntityController/entTrainingCamp.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityController/entWorkerPool.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwModuleConsole.h"
#include "OverlayWidgetController/ovwOverlayWidgetManager.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simMapManagerModule.h"
#include "UnitController/uniSelectionModule.h"
#include "UnitController/uniSelectionWindowHooks.h"
#include "UnitController/uniShowInfo.h"

namespace {

// The colour layer's fixed tint; only its alpha changes, with the flash.
constexpr u8 kColourRed = 42, kColourGreen = 37, kColourBlue = 44;
// The highest index into the population table, not the highest level: FillHouse subtracts 1 first.
constexpr i32 kLevelMax = 9;
// The screen state of the landscape editor, where every prototype shows.
constexpr i32 kEditorScreen = genModuleChrono::kScreenLandscapeEditor;

// Indexed by construction category, so the order matters: 0 is the houses' entry and 8 the last.
// Each entry holds the back colour, then the text colour, which is black on the light backs 1, 5
// and 6.
constexpr uniSelectionInterface::TitleColours kCategories[] = {
    {{219, 102, 255, 180}, {215, 210, 225, 255}}, {{242, 168, 0, 180}, {0, 0, 0, 255}},
    {{93, 165, 255, 180}, {215, 210, 225, 255}},  {{0, 180, 61, 180}, {215, 210, 225, 255}},
    {{0, 45, 255, 180}, {215, 210, 225, 255}},    {{230, 230, 0, 180}, {0, 0, 0, 255}},
    {{255, 255, 255, 180}, {0, 0, 0, 255}},       {{168, 0, 255, 180}, {215, 210, 225, 255}},
    {{117, 76, 36, 180}, {215, 210, 225, 255}},
};
// Opaque, unlike the categories' backs, whose alpha is 180.
constexpr uniSelectionInterface::TitleColours kNoCategory = {{100, 100, 100, 255}, {215, 210, 225, 255}};

// Without a chrono the time stays 0, so the periodic refresh never comes due.
i64 GameTime() {
  const genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  return chrono ? chrono->GetGameTime() : 0;
}

// Answers an empty string instead of null, so callers can compare the name without a test. The
// pointer belongs to the prototype's data and must not outlive it.
const char* NameOf(const proPrototype* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  return data ? data->name.GetText() : "";
}

krWString DisplayName(const proPrototype* prototype) {
  krWString out;
  if (prototype) entPrototypeDisplayName(prototype, out);
  return out;
}

// Only data that says so hides the window; a prototype without data is shown.
bool ShowsInfo(const proPrototype* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  return !data || data->showInfo;
}

i32 MaxTroops(const proPrototype* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  return data ? data->soldiersMaxShoot : 0;
}

// Units to people: with a factor of 10, 7 units show as 70. The count is narrowed to 32 bits
// before the product.
i32 Scaled(i64 units) { return static_cast<i32>(units) * uniWindow::Factor(); }

// The construction category of a prototype name: houses of any level count
// as "house", of category 0.
i32 CategoryOf(const char* prototypeName) {
  std::string name(prototypeName);
  std::transform(name.begin(), name.end(), name.begin(), krToLowerAscii<char>);
  // "House2" becomes "house2", then "house", and answers 0 without asking the hook. Any other name
  // reaches the hook in lower case.
  if (name == "house1" || name == "house2" || name == "house3") name = "house";
  if (name == "house") return 0;
  return uniSelectionWindowHooks::Get().constructionCategory(name.c_str());
}

// Null unless the entity is an enemy camp that has a territory and the generals' manager exists.
// The general is found through the territory, not through the camp itself.
proGeneralArmy* GeneralOf(const entBase& entity) {
  const auto* camp = dynamic_cast<const entEnemyCamp*>(&entity);
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  if (!camp || !camp->GetTerritory() || !generals) return nullptr;
  return generals->FindGeneralByTerritory(camp->GetTerritory());
}

simMapManagerModule* Maps() { return simMapManagerModule::GetInstance(); }

// The impacts' text keys and the maps that show them, in the order names
// are matched.
struct ImpactMap {
  // The key is not compared directly: MapOfImpact turns it into the transmitter's name for the
  // impact and compares that with the entity's.
  const char* key;
  const char* map;
};
constexpr ImpactMap kImpactMaps[] = {
    {"FAITH", "MAP_FAITH"}, {"LEISURE", "MAP_LEISURE"}, {"SAFETY", uniSelectionModule::kDefensiveFeelingMap},
    {"WATER", "MAP_WATER"}, {"ENVIRONMENT", "MAP_ENV"}, {"HEALTH", "MAP_HEALTH"},
};

bool SameTextNoCase(const krWString& a, const krWString& b) {
  const auto* x = a.GetText();
  const auto* y = b.GetText();
  // Given both ends of both texts, std::equal also compares the lengths, so a text never matches a
  // longer one that begins with it.
  return std::equal(x, x + a.GetLength(), y, y + b.GetLength(), [](auto p, auto q) { return krEqualNoCase(p, q); });
}

}  // namespace

// Where FillStages enters: the entity gets this stage and those after it. With kNone it gets no
// stage at all, only the title and the troops line.
uniSelectionInterface::Stage uniSelectionInterface::FirstStage(u32 classId) {
  switch (classId) {
    case entCLASS_STANDING:
      return Stage::kHouse;
    case entCLASS_BASE:
    case entCLASS_ENEMY_CAMP:
      return Stage::kCommon;
    case entCLASS_GRANARY:
    case entCLASS_DUNGEON:
      return Stage::kFoodStock;
    case entCLASS_RESOURCE:
    case entCLASS_ENEMY:
    case entCLASS_DECOR:
      return Stage::kEdit;
    case entCLASS_BUILDING:
      return Stage::kWorker;
    case entCLASS_FOREST:
      return Stage::kNone;
    default:
      // Relies on the order of the class ids: any id between the two ends that has no case above
      // starts at the second entity, anything outside gets nothing.
      return classId >= entCLASS_BASE && classId <= entCLASS_ENEMY_CAMP ? Stage::kSecondEntity : Stage::kNone;
  }
}

uniSelectionInterface::TitleColours uniSelectionInterface::ColoursOfCategory(i32 category) {
  // Tested at both ends, as the category may come from a hook: -1 or 9 gives the grey title, 8 is
  // still in the table.
  if (category < 0 || category >= static_cast<i32>(std::size(kCategories))) return kNoCategory;
  return kCategories[category];
}

// Only creates the boxes; their widgets are looked up later by LookUpWidgets.
uniSelectionInterface::uniSelectionInterface()
    : krProcessInstance(this),
      m_pInfo(std::make_unique<uniBoxEntInfo>()),
      m_pHouseNeed(std::make_unique<uniBoxHouseNeed>()),
      m_pCamp(std::make_unique<uniBoxTrainingCamp>()),
      m_pAction(std::make_unique<uniBoxEntAction>()),
      m_pEdits(std::make_unique<uniBoxEntEdits>()),
      m_pImpact(std::make_unique<uniBoxImpact>()),
      m_pTitle(std::make_unique<uniBoxBuildingTitle>()),
      m_pMoral(std::make_unique<uniBoxCurveMoral>()),
      m_pFoodStock(std::make_unique<uniBoxCurveFoodStock>()),
      m_pFoodProd(std::make_unique<uniBoxCurveFoodProd>()),
      m_pFoodBonus(std::make_unique<uniBoxFoodBonus>()),
      m_pRepair(std::make_unique<uniBoxSpecialRepair>()),
      m_pHouse800(std::make_unique<uniBoxHouseInfo800>()),
      m_pTax(std::make_unique<uniBoxHouseInfoTax>()) {}

uniSelectionInterface::~uniSelectionInterface() = default;

void uniSelectionInterface::Init() {
  // Without the ini the shifts keep the values they had.
  if (wdGlobalIni) {
    m_xShift = wdGlobalIni->GetFloat("SELECTION_WINDOW", "XShift", kDefaultShift);
    m_yShift = wdGlobalIni->GetFloat("SELECTION_WINDOW", "YShift", kDefaultShift);
  }
  // Cleared so that a repeated Init looks all widgets up again.
  m_bLookedUp = false;
  LookUpWidgets();
  m_nextRefresh = GameTime() + kRefreshPeriodMs;
  RegisterInstruction("DoDamage", &DoDamage);
  RegisterInstruction("SetHp", &SetHp);
}

void uniSelectionInterface::LookUpWidgets() {
  // The game loads its widget definitions after the selection module
  // ignites: the boxes look their widgets up once the definitions are there.
  if (m_bLookedUp) return;
  const ovwOverlayWidgetManager* game = ovwOverlayWidgetManager::GetInstance();
  const koWidgetManager* manager = koWidgetManager::GetInstance();
  // Waits only when the manager in place is the game's own and not yet running; another manager is
  // used at once. The flag stays unset, so the next Process or Refresh tries again.
  if (!manager || (game && manager == game && !game->IsRunning())) return;
  // Set before the lookups: a missing widget does not cause another round. The reports are reset
  // next, so that this round can name what it misses.
  m_bLookedUp = true;
  uniWindow::ResetReports();
  m_pBackWidget = uniWindow::Find("BOX_SELECTION_ENT_BACK");
  m_pColourWidget = uniWindow::Find("BOX_SELECTION_ENT_BACK_COLOR");
  if (m_pBackWidget) {
    // The back widget gives the window its own turns: focus updates the house needs, process draws
    // the curves, and both mouse events go to a handler that only answers true.
    koWidgetCallbacks* callbacks = m_pBackWidget->CreateCallbackTable();
    callbacks->OnUpdateFocus = &OnBackFocus;
    callbacks->OnProcess = &OnBackProcess;
    callbacks->OnMouseDown = &OnBackClick;
    callbacks->OnMouseUp = &OnBackClick;
  }
  m_pInfo->Init();
  m_pCamp->Init();
  m_pHouseNeed->Init();
  m_pAction->Init();
  m_pEdits->Init();
  m_pImpact->Init();
  m_pTitle->Init();
  m_pMoral->Init();
  m_pFoodStock->Init();
  m_pFoodProd->Init();
  m_pFoodBonus->Init();
  m_pRepair->Init();
  m_pHouse800->Init();
  m_pTax->Init();
}

void uniSelectionInterface::Process() {
  LookUpWidgets();
  const i64 now = GameTime();
  if (now > m_nextRefresh) {
    // Counted from now and not from the missed date, so a long gap leads to one refresh instead of
    // a series.
    m_nextRefresh = now + kRefreshPeriodMs;
    Refresh(uniSelectionModule::GetSelectedEntity(), uniSelectionModule::GetSecondEntity());
  }
  // The flash is counted in calls of Process, not in game time.
  if (m_flash > 0) --m_flash;
  SetColourBack(FlashAlpha(m_flash));
}

void uniSelectionInterface::SetColourBack(u8 alpha) {
  if (m_pColourWidget) m_pColourWidget->SetBackColor(kColourRed, kColourGreen, kColourBlue, alpha);
}

f32 uniSelectionInterface::ScreenWidth() { return static_cast<f32>(g_DisplaySettings.m_current.m_width); }

f32 uniSelectionInterface::ScreenHeight() { return static_cast<f32>(g_DisplaySettings.m_current.m_height); }

// The clean start of each refresh. A box not hidden here would keep its place in the stack,
// because Layout takes whatever is visible.
void uniSelectionInterface::HideAll() {
  uniWindow::Show(m_pBackWidget, false);
  uniWindow::Show(m_pColourWidget, false);
  m_pInfo->Hide();
  m_pCamp->Hide();
  m_pHouseNeed->Hide();
  m_pAction->Hide();
  m_pEdits->Hide();
  m_pImpact->Hide();
  m_pTitle->Hide();
  m_pMoral->Hide();
  m_pFoodStock->Hide();
  m_pFoodProd->Hide();
  m_pFoodBonus->Hide();
  m_pRepair->Hide();
  m_pHouse800->Hide();
  m_pTax->Hide();
}

// Must be called when an entity leaves the game. The shown pointer is only compared, but a new
// entity at the same address would pass for the old one and get no flash. The repair box keeps its
// own pointer and is told too.
void uniSelectionInterface::ForgetEntity(const entBase* entity) {
  if (entity && m_pShown == entity) m_pShown = nullptr;
  m_pRepair->Forget(entity);
}

// Rebuilds the whole window from the current state, so it may be called as often as wanted; only
// the block for a changed selection has effects that must not repeat.
void uniSelectionInterface::Refresh(entBase* selected, entBase* second) {
  LookUpWidgets();
  // An entity that is its own second would otherwise be treated twice, as selection and as second.
  if (second == selected) second = nullptr;
  if (selected != m_pShown) {
    if (m_pShown || selected) {
      // Popups belong to the previous selection. A new one also hides the information panels,
      // while an empty selection hides the map.
      if (uniShowInfo* info = uniShowInfo::GetInstance()) info->ClearPopups();
      if (selected)
        uniSelectionWindowHooks::Get().hideInfoPanels();
      else if (simMapManagerModule* maps = Maps())
        maps->HideMap();
    }
    m_pShown = selected;
    // Starts the flash only when the selection changes; the periodic refresh of the same entity
    // leaves the count alone.
    m_flash = kFlashFrames;
  }
  HideAll();
  // Everything is hidden by now, so returning here leaves no window. A destroyed entity is treated
  // like an empty selection.
  if (!selected || selected->IsDestroyed()) {
    if (uniShowInfo* info = uniShowInfo::GetInstance()) info->ClearTransfers();
    return;
  }
  // Outside the landscape editor a prototype may opt out of the window.
  if (genModuleChrono::GetScreenState() != kEditorScreen && !ShowsInfo(selected->GetPrototype())) return;
  // The back covers the whole screen while the boxes are filled; Layout then gives it its real
  // size and place.
  if (m_pBackWidget) {
    m_pBackWidget->Show(true);
    m_pBackWidget->SetPosition(0.f, 0.f, false);
    m_pBackWidget->SetSize(ScreenWidth(), ScreenHeight());
  }
  uniWindow::Show(m_pColourWidget, true);

  const proPrototype* prototype = selected->GetPrototype();
  // A wall defense without a prototype borrows one from its first wall element, or else from its
  // first tower. If both fail it stays null and the window has no title.
  if (!prototype && selected->GetClassID() == entCLASS_WALL_DEFENSE) {
    const auto* chain = static_cast<const entWallDefense*>(selected);
    if (!chain->GetElements().empty() && chain->GetElements().front())
      prototype = chain->GetElements().front()->GetPrototype();
    else if (!chain->GetTowers().empty() && chain->GetTowers().front())
      prototype = chain->GetTowers().front()->GetPrototype();
  }
  TroopsPackage* troops = selected->GetTroopPackage();
  // The selection's own troops come first; the second entity's are used only when it has none.
  if (!troops && second) troops = second->GetTroopPackage();
  if (prototype) FillTitle(*selected, prototype, troops != nullptr);
  if (troops) {
    // With a factor of 10, 12 units of 20 read "120/200".
    const krWString key = uniWindow::Text("TEXT_TROOPSINBUILDING");
    m_pInfo->AddLine(uniWindow::Format("%ls:  %d/%d ", key.GetText(), Scaled(troops->GetUnitCount()),
                                       Scaled(troops->GetNominalCount())),
                     false);
  }
  if (!selected->IsActive()) {
    FillInactive(*selected);
    // Before the game has started an inactive entity shows no more than this. Afterwards the
    // stages below still add their lines under the warning.
    if (!uniSelectionWindowHooks::Get().gameStarted()) {
      Layout();
      return;
    }
  }
  // While it recovers, one red line stands in for all the stages.
  if (selected->GetBlockDelay() >= 1) {
    m_pInfo->AddLine(uniWindow::Text("SELECTION_RECOVERING_FROM_LOOT"), true);
    Layout();
    return;
  }
  FillStages(*selected, second, prototype);
  // Last, because the boxes get their final heights and visibility only while being filled.
  Layout();
}

void uniSelectionInterface::FillTitle(entBase& selected, const proPrototype* prototype, bool hasTroops) {
  krWString text = DisplayName(prototype);
  // Fetched again from the selection: the flag may also be set by the second entity's troops,
  // which must not rename this building.
  TroopsPackage* troops = selected.GetTroopPackage();
  // The same barrack prototype serves both arms, so the kind of its troops decides the title.
  if (hasTroops && troops && strcasecmp(NameOf(prototype), "Soldiers_Barrack") == 0 && troops->GetKind() == 1)
    text = uniWindow::Text("Cavalry_Barrack");
  // A camp with a known general gets its caption from the general in place of the prototype's
  // name.
  if (selected.IsKindOf(entCLASS_ENEMY_CAMP))
    if (const proGeneralArmy* general = GeneralOf(selected)) general->GetCaption(text);
  // Chosen from the prototype's name, so a replaced title keeps its colour.
  const TitleColours colours = ColoursOfCategory(CategoryOf(NameOf(prototype)));
  m_pTitle->Fill(text, colours.back, colours.text);
}

void uniSelectionInterface::FillInactive(entBase& selected) {
  // Only a dungeon class entity can carry a reward. With one, its name stands above the red
  // warning and the figures follow; without one, the warning is the only line.
  const auto* keep = selected.IsKindOf(entCLASS_DUNGEON) ? static_cast<const entDungeon*>(&selected) : nullptr;
  const entDungeon::Reward* reward = keep ? keep->GetReward() : nullptr;
  if (reward) m_pInfo->AddLine(uniWindow::Text(reward->nameKey.GetText()), false);
  m_pInfo->AddLine(uniWindow::Text("SELECTION_NOT_PLAYERCONNECTED"), true);
  if (!reward) return;
  const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  const i32 territoryTroops = troops ? Scaled(troops->CountEnemyUnitsInTerritory(reward->territory)) : 0;
  // People are scaled, goods are not: with a factor of 10, a population of 3 reads 30 while 3 gold
  // stays 3.
  const std::pair<const char*, i32> figures[] = {{"NAME_REWARDFOOD", reward->food},
                                                 {"NAME_REWARDGOLD", reward->gold},
                                                 {"NAME_REWARDPOPULATION", Scaled(reward->population)},
                                                 {"NAME_TROOPSTERRITORY", territoryTroops}};
  for (const auto& [key, value] : figures)
    m_pInfo->AddLine(uniWindow::Format("%ls:%d", uniWindow::Text(key).GetText(), value), false);
  // A null item, or one without a display name, is left out so that no blank line appears.
  for (const proPrototype* item : reward->items) {
    const krWString name = DisplayName(item);
    if (item && !name.IsEmpty()) m_pInfo->AddLine(name, false);
  }
}

void uniSelectionInterface::FillHouse(entBase& selected) {
  auto* house = dynamic_cast<entStanding*>(&selected);
  // Shown even before the house is known to be one. Its gauges are not filled here but by
  // OnBackFocus.
  m_pHouseNeed->Show();
  if (!house) return;
  const i32 level = house->GetLevelNumber();
  m_pInfo->AddLineWithValue(uniWindow::Text("BOX_HOUSE_TEXT_STANDING"), uniWindow::Format("%d/9", level), false);
  const simCity* city = simCity::GetInstance();
  const i32 capacity = Scaled(house->GetFoodUnits());
  // Level 4 uses entry 3; a level of 0 is held at entry 0 instead of reaching before the table.
  const i32 levelIndex = std::clamp(level - 1, 0, kLevelMax);
  const i32 maximum = city ? Scaled(city->GetParams()->MaxPopulation[levelIndex]) : 0;
  m_pInfo->AddLineWithValue(uniWindow::Text("TEXT_BOX_HOUSE_TEXT1"), uniWindow::Format("%d/%d", capacity, maximum),
                            capacity == 0);
  // The places still free: with a factor of 10, 8 food units and 5 residents give 80 - 50 = 30.
  // More residents than capacity give a negative number.
  m_pInfo->AddLineWithNumber(uniWindow::Text("TEXT_BOX_HOUSE_TEXT2"), capacity - Scaled(house->GetResidentCount()),
                             false);
  const krWString month = uniWindow::Text("UNITSELECTION_MONTH");
  m_pInfo->AddLineWithValue(uniWindow::Text("UNITSELECTION_TAXINCOMES"),
                            uniWindow::Format("%d/%ls", house->GetMonthlyIncome(), month.GetText()), false);
  // The moral and tax boxes are for active houses only.
  if (!house->IsActive()) return;
  // Compared for the exact width: there one compact box replaces the moral and tax boxes.
  if (ScreenWidth() == kSmallScreenWidth) {
    m_pHouse800->Fill(*house);
  } else {
    m_pMoral->Fill(*house);
    m_pTax->Fill(*house);
  }
}

void uniSelectionInterface::FillWorkers(entBase& selected) {
  const auto* building = dynamic_cast<const entBuilding*>(&selected);
  // A bonus building gets neither the workers line nor the upkeep line; its team has a box of its
  // own.
  if (building && building->IsBonusBuilding()) return;
  if (const entWorkerPool* pool = selected.GetWorkerPool()) {
    const i32 workers = pool->GetMemberCount();
    // The line turns red when nobody works here.
    m_pInfo->AddLineWithValue(uniWindow::Text("GRAPHS_WORKERS_TEXT"),
                              uniWindow::Format("%d/%d", Scaled(workers), Scaled(pool->GetCapacity())), workers == 0);
  }
  const f32 upkeep = selected.GetMonthlyCost();
  // Free entities get no line. The cost is truncated, so 12.9 reads 12.
  if (upkeep > 0.f)
    m_pInfo->AddLineWithNumber(uniWindow::Text("UNITSELECTION_UPKEEPCOST"), static_cast<i32>(upkeep), false);
}

void uniSelectionInterface::FillFieldBonus(entBase& selected) {
  const auto* field = selected.IsKindOf(entCLASS_FIELD) ? dynamic_cast<const entField*>(&selected) : nullptr;
  if (!field) return;
  // The bonus buildings in reach, by bonus kind, with what each kind gives
  // the field.
  std::vector<krWString> names;
  std::vector<i32> values;
  field->GetFoodBonusTexts(names, values);
  // The two lists are filled together, but the loop stops at the shorter one, so neither is read
  // past its end.
  for (size_t i = 0; i < names.size() && i < values.size(); ++i)
    m_pFoodBonus->AddWorkersLine(names[i], values[i], false);
}

void uniSelectionInterface::FillGranaryLink(entBase& selected, const proPrototype* prototype) {
  if (!selected.IsKindOf(entCLASS_FIELD) && !selected.IsKindOf(entCLASS_BUILDING)) return;
  const entGranaryLink* link = selected.GetGranaryLink();
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  if (!link || !data) return;
  // The ground is mentioned only when it matters, that is when either factor differs from 1.
  if (data->foodPoorGround != 1.f || data->foodRichGround != 1.f) {
    // An unknown share counts as no rich ground, so the line says 100 % poor; a rich share of 0.25
    // says 75 %.
    const f32 rich = selected.GetRichGroundShare().value_or(0.f);
    const krWString key = uniWindow::Text("TEXT_BOX_PROD_FOOD_PERCENTAGE_POOR");
    m_pFoodBonus->AddLine(uniWindow::Format("%ls %d%%", key.GetText(), static_cast<i32>((1.f - rich) * 100.f)), false);
  }
  // A link without granaries gives a red warning.
  if (link->GetGranaries().empty()) m_pFoodBonus->AddLine(uniWindow::Text("TEXT_WARNING_NO_GRANARY_NEAR"), true);
}

// Answers an index, or -1 for an empty list. Starting from -1 instead of a value lets a list of
// negatives work: -5, -2 gives index 1. The comparison is strict, so the first of equals wins: 3,
// 7, 7 also gives 1.
i32 uniSelectionInterface::StrongestImpact(const std::vector<entImpact>& impacts, bool underConstruction) {
  i32 strongest = -1;
  for (size_t i = 0; i < impacts.size(); ++i) {
    const auto valueOf = [&](size_t at) {
      return underConstruction ? impacts[at].valueUnderConstruction : impacts[at].value;
    };
    if (strongest < 0 || valueOf(i) > valueOf(static_cast<size_t>(strongest))) strongest = static_cast<i32>(i);
  }
  return strongest;
}

const char* uniSelectionInterface::MapOfImpact(const krWString& name) {
  // The impact's name comes localised or not as the transmitter gives it, so each key is passed
  // through the transmitter before comparing. Null when no entry matches.
  for (const ImpactMap& entry : kImpactMaps)
    if (SameTextNoCase(name, StringToUnicode(simTransmitter::ImpactName(entry.key)))) return entry.map;
  return nullptr;
}

void uniSelectionInterface::FillImpacts(entBase& selected) {
  std::vector<entImpact> impacts;
  selected.GetImpacts(impacts);
  for (const entImpact& impact : impacts) m_pImpact->AddImpact(impact.frame, impact.name, impact.value, impact.range);
  simMapManagerModule* maps = Maps();
  // A map already on display is left alone, so the periodic refresh does not replace it.
  if (!maps || maps->GetDisplayedMap()) return;
  const i32 strongest = StrongestImpact(impacts, selected.HasConstruction());
  const bool placing = uniSelectionModule::GetPlacingEntity() != nullptr;
  // With no impact to show, or while something is being placed, a wall defense still gets its
  // defensive map. For others the map is hidden, except while placing, when it is not touched.
  if (strongest < 0 || placing) {
    if (selected.IsKindOf(entCLASS_WALL_DEFENSE))
      maps->ShowMap(uniSelectionModule::kDefensiveFeelingMap);
    else if (!placing)
      maps->HideMap();
    return;
  }
  // An impact without a map of its own hides the map instead of falling back to the next
  // strongest.
  if (const char* map = MapOfImpact(impacts[static_cast<size_t>(strongest)].name))
    maps->ShowMap(map);
  else
    maps->HideMap();
}

void uniSelectionInterface::FillState(entBase& selected, bool troop) {
  const u32 id = selected.GetClassID();
  if (id == entCLASS_DECOR) return;
  // A troop shows its strength instead of hit points, and only when its linked resource is a tower
  // or a dungeon that has a package. Otherwise it gets no line.
  if (troop) {
    entBase* home = selected.GetLinkedResource();
    TroopsPackage* package = home && (home->IsKindOf(entCLASS_TOWER) || home->IsKindOf(entCLASS_DUNGEON))
                                 ? home->GetTroopPackage()
                                 : nullptr;
    if (package)
      m_pInfo->AddLineWithValue(
          uniWindow::Text("UNITSELECTION_STATETROOPS"),
          uniWindow::Format("%d/%d", Scaled(package->GetUnitCount()), Scaled(package->GetNominalCount())), false);
    return;
  }
  if (id == entCLASS_ENEMY_CAMP) return;
  // Printed without decimals and rounded, so 99.6 reads 100.
  const krWString key = uniWindow::Text("UNITSELECTION_STATEPOINTS");
  m_pInfo->AddLine(
      uniWindow::Format("%ls               %.0f/%.0f", key.GetText(), static_cast<f64>(selected.GetHitPoints()),
                        static_cast<f64>(selected.GetMaxHitPoints())),
      false);
}

void uniSelectionInterface::FillBonusTargets(const proPrototype* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  if (!data) return;
  // The heading with the range waits for the first target that can be found, so a list of unknown
  // names adds no lines at all.
  bool first = true;
  for (size_t j = 0; j < data->foodBonusTargets.size(); ++j) {
    const proPrototype* target = entFindPrototype(data->foodBonusTargets[j].GetText());
    const entPrototypeData* values = entPrototypeDataOf(target);
    if (!values) continue;
    if (first) {
      // Whole division: 2550 reads 25 metres. Only the first range is shown, 0 without any.
      const i32 range = data->foodBonusRanges.empty() ? 0 : data->foodBonusRanges[0] / 100;
      const krWString key = uniWindow::Text("TEXT_BOX_BUILDING_BONUS_FOOD_TARGET");
      const krWString meter = uniWindow::Text("METER");
      m_pInfo->AddLine(uniWindow::Format("%ls %d %ls", key.GetText(), range, meter.GetText()), false);
      first = false;
    }
    // Keeps the index within 0 to 4; a target without a level of its own uses 0. A receiver value
    // of 5 with a factor of 10 then reads "+5 /10" before the word for workers.
    const i32 kind = j < data->foodBonusLevels.size() ? std::clamp(data->foodBonusLevels[j], 0, 4) : 0;
    const krWString workers = uniWindow::Text("TEXT_DETAIL_POPULATION_CITY_WORKERS");
    const krWString bonus =
        uniWindow::Format("+%d /%d %ls", values->foodBonusReceiverLevels[kind], uniWindow::Factor(), workers.GetText());
    const krWString name = DisplayName(target);
    m_pInfo->AddLine(uniWindow::Format("    %ls : %ls", name.GetText(), bonus.GetText()), false);
  }
}

void uniSelectionInterface::FillStages(entBase& selected, entBase* second, const proPrototype* prototype) {
  const Stage first = FirstStage(selected.GetClassID());
  if (first == Stage::kNone) return;
  // Depends on the order in which the stages are declared: a stage runs when the first one is the
  // same or earlier. Moving an entry of the enumeration changes what entities show.
  const auto from = [first](Stage stage) { return static_cast<int>(first) <= static_cast<int>(stage); };
  bool troop = false;
  // Tested for equality, as this stage is for houses alone; they then go on through the later
  // ones.
  if (first == Stage::kHouse) FillHouse(selected);
  if (from(Stage::kCommon)) {
    if (selected.GetClassID() == entCLASS_BASE && strcasecmp(NameOf(prototype), "troops") == 0) {
      m_pEdits->Fill(selected);
      // Remembered for FillState, which shows a troop's strength in place of its hit points.
      troop = true;
    }
    if (selected.IsKindOf(entCLASS_ENEMY_CAMP) && strcasecmp(NameOf(prototype), "camp_chief") == 0)
      if (const proGeneralArmy* general = GeneralOf(selected)) {
        // A count of 0 adds no line.
        if (const i32 infantry = general->GetInfantryCount())
          m_pInfo->AddLineWithNumber(uniWindow::Text("UNITSELECTION_ENEMY_INFANTRY"), Scaled(infantry), false);
        if (const i32 cavalry = general->GetCavalryCount())
          m_pInfo->AddLineWithNumber(uniWindow::Text("UNITSELECTION_ENEMY_CAVALRY"), Scaled(cavalry), false);
        std::vector<krString> models;
        general->GetArtilleryModels(models);
        for (const krString& model : models) {
          const krWString name = DisplayName(entFindPrototype(model.GetText()));
          if (name.GetLength() != 0) m_pInfo->AddLine(name, false);
        }
      }
  }
  // Other classes pass through this stage too, so the kind is tested again.
  if (from(Stage::kFoodStock) && selected.IsKindOf(entCLASS_GRANARY)) m_pFoodStock->Fill(selected);
  if (from(Stage::kEdit)) m_pEdits->Fill(selected);
  if (from(Stage::kSecondEntity)) {
    // The actions of a wall given as second entity go in before the selection's own, which share
    // the same buttons.
    if (second && second->IsKindOf(entCLASS_WALL)) m_pAction->FillWallActions(*second);
    if (selected.IsKindOf(entCLASS_DUNGEON) || selected.IsKindOf(entCLASS_WALL)) {
      const krWString key = uniWindow::Text("TROOPSMAX");
      m_pInfo->AddLine(uniWindow::Format("%ls: %d", key.GetText(), Scaled(MaxTroops(prototype))), false);
    }
    m_pAction->Fill(selected);
  }
  // From here on the stages no longer count: each step decides by itself whether the entity
  // concerns it.
  FillWorkers(selected);
  FillFieldBonus(selected);
  FillGranaryLink(selected, prototype);
  FillImpacts(selected);
  if ((selected.IsKindOf(entCLASS_FIELD) || selected.IsKindOf(entCLASS_BUILDING)) && selected.ProducesFood())
    m_pFoodProd->Fill(selected);
  FillState(selected, troop);
  if (selected.IsKindOf(entCLASS_TRAINING_CAMP)) m_pCamp->Fill(static_cast<entTrainingCamp&>(selected));
  // The repair box is for a bonus building whose restoration is paid and not finished; at a
  // progress of 1 it no longer appears.
  if (auto* building = dynamic_cast<entBuilding*>(&selected))
    if (building->IsBonusBuilding() && building->GetRestorationProgress() < 1.f && building->IsRestorationPaid())
      m_pRepair->Fill(*building);
  FillBonusTargets(prototype);
}

// Stacks the visible boxes under the title and fits the back around them. With a title 30 high and
// boxes of 100 and 50, the total is 180, and the colour layer starts at 30 and is 150 high.
void uniSelectionInterface::Layout() {
  m_pTitle->Place(5.f, 0.f, false);
  const bool titleShown = m_pTitle->IsVisible();
  f32 w = titleShown && m_pTitle->GetWidth() > 0.f ? m_pTitle->GetWidth() : 0.f;
  const f32 titleHeight = titleShown ? m_pTitle->GetHeight() : 0.f;
  f32 y = titleHeight;
  struct Entry {
    uniBoxBack* box;
    bool keepInside;
  };
  // This is the order on screen, from top to bottom.
  const Entry order[] = {{m_pInfo.get(), false},     {m_pImpact.get(), false},    {m_pHouseNeed.get(), false},
                         {m_pCamp.get(), false},     {m_pMoral.get(), false},     {m_pHouse800.get(), false},
                         {m_pTax.get(), true},       {m_pFoodBonus.get(), false}, {m_pFoodStock.get(), false},
                         {m_pFoodProd.get(), false}, {m_pEdits.get(), false},     {m_pAction.get(), false},
                         {m_pRepair.get(), true}};
  for (const Entry& entry : order) {
    // Hidden boxes are placed as well, but add neither width nor height, so they leave no gap.
    entry.box->Place(5.f, y, entry.keepInside);
    if (!entry.box->IsVisible()) continue;
    w = std::max(w, entry.box->GetWidth());
    y += entry.box->GetHeight();
  }
  // Without any width there is nothing to frame, so the back and its colour go too.
  if (w == 0.f) {
    uniWindow::Show(m_pBackWidget, false);
    uniWindow::Show(m_pColourWidget, false);
    return;
  }
  // Hidden and shrunk to a point while the back changes size; it gets its real place below.
  if (m_pColourWidget) {
    m_pColourWidget->Show(false);
    m_pColourWidget->SetPosition(0.f, 0.f, true);
    m_pColourWidget->SetSize(1.f, 1.f);
  }
  if (m_pBackWidget) {
    m_pBackWidget->SetSize(w, y);
    // Hangs from the right edge: a screen of 1024, a shift of 10 and a width of 260 put the left
    // side at 754.
    m_pBackWidget->SetPosition(ScreenWidth() - m_xShift - w, m_yShift, false);
  }
  if (m_pColourWidget) {
    // Starts below the title, which keeps its category's colour.
    m_pColourWidget->SetPosition(0.f, titleHeight, false);
    m_pColourWidget->SetSize(w, y - titleHeight);
    SetColourBack(FlashAlpha(m_flash));
    m_pColourWidget->Show(true);
  }
}

// Runs the selection's action 0 under the same conditions that let the window show it. True only
// when the action was started.
bool uniSelectionInterface::DoDefaultAction() {
  entBase* selected = uniSelectionModule::GetSelectedEntity();
  if (!selected || selected->IsDestroyed()) return false;
  if (genModuleChrono::GetScreenState() != kEditorScreen && !ShowsInfo(selected->GetPrototype())) return false;
  if (!selected->IsActive() && !uniSelectionWindowHooks::Get().gameStarted()) return false;
  // Stricter than Refresh, which needs a delay of at least 1: any delay above 0 refuses here. The
  // action must be both possible and enabled.
  if (selected->GetBlockDelay() > 0 || !selected->CanDoAction(0) || !selected->IsActionEnabled(0)) return false;
  selected->DoAction(0);
  return true;
}

// ---- back widget -----------------------------------------------------------------------------

void uniSelectionInterface::OnBackFocus(koWidget*, bool, bool) {
  entBase* selected = uniSelectionModule::GetSelectedEntity();
  uniSelectionInterface* window = GetInstance();
  // The exact class is checked before the cast, since only a house has needs to update.
  if (!window || !selected || selected->GetClassID() != entCLASS_STANDING) return;
  if (const auto* house = dynamic_cast<const entStanding*>(selected)) window->m_pHouseNeed->Update(*house);
}

void uniSelectionInterface::OnBackProcess(koWidget*) {
  entBase* selected = uniSelectionModule::GetSelectedEntity();
  uniSelectionInterface* window = GetInstance();
  if (!window || !selected) return;
  // The curves are drawn on each process of the back, not by the refresh, which only stores their
  // values. A hidden box is skipped.
  if (window->m_pFoodProd->IsVisible()) window->m_pFoodProd->Draw();
  if (selected->GetClassID() == entCLASS_STANDING && window->m_pMoral->IsVisible()) window->m_pMoral->Draw();
}

bool uniSelectionInterface::OnBackClick(koWidget*, i32, const koMouseState*) { return true; }

// ---- console ---------------------------------------------------------------------------------

void uniSelectionInterface::DoDamage(krStringArray& words) {
  // The first word is the instruction itself, so a value needs two.
  if (words.size() < 2) return;
  entBase* selected = uniSelectionModule::GetSelectedEntity();
  if (!selected) return;
  // Text that is not a number gives 0 and so no damage. The sign is turned below: 25 takes 25
  // points, -25 asks for 25 more.
  const f32 value = static_cast<f32>(std::atof(words[1].GetText()));
  selected->ModifyHitPoints(-value, true);
}

void uniSelectionInterface::SetHp(krStringArray& words) {
  if (words.size() < 2) return;
  // The second entity comes first here, unlike in DoDamage, which only knows the selection.
  entBase* target = uniSelectionModule::GetSecondEntity();
  if (!target) target = uniSelectionModule::GetSelectedEntity();
  if (!target) return;
  const f32 value = static_cast<f32>(std::atof(words[1].GetText()));
  // Hit points change by a difference: from 80, a value of 50 gives -30. Text that is not a number
  // counts as 0.
  target->ModifyHitPoints(value - target->GetHitPoints(), true);
  // After the change, so that it works from the new hit points.
  target->UpdateDamageLOD(false);
}
