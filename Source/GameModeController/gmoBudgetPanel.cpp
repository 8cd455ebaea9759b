/*
 * Runs the city's monthly budget display: a month table with a header, and three rows that each
 * open a sub-panel above it. BuildInterface must run first, as it finds or creates the widgets and
 * attaches static callbacks, which reach the live panel through the panel manager. Update
 * callbacks read the history, city and troop managers and write the figures into the widgets; the
 * tax rate is the one setting sent back to the city. Opening a row first closes the others, so one
 * sub-panel shows at a time, and refresh flags force a redraw after opening or paging.
 */
#include "GameModeController/gmoBudgetPanel.h"

#include <cmath>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krStringUtf8.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entManager.h"
#include "EntityController/entTroopHooks.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoCityPanel.h"
#include "GameModeController/gmoInterfacePanel.h"
#include "GameModeController/gmoPannelManager.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleSound.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koGraphicCtrl.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwLightmessageModule.h"
#include "PrototypeController/proPrototype.h"
#include "PrototypeController/proPrototypeController.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityParams.h"
#include "SimulationController/simHistoric.h"
#include "SimulationController/simTimeModule.h"

namespace {

constexpr const char* kClick = "CLIC_MENU_INGAME";
constexpr const char* kCoin = "GFX_LOW_INFOVIEW_COIN_GOLD";
// The camera looks at a building from this far along each axis.
constexpr f32 kCameraOffset = 5000.f;
// The generated entries: frames in a row above the header.
constexpr f32 kEntryStep = 111.f;
// Entry n starts at 111 * n + 21, so the first three stand at 21, 132 and 243; with frames 90
// wide, a gap of 21 is left between neighbours.
constexpr f32 kEntryLeft = 21.f;
// With frames 45 high, the built row spans 30 to 75 and the destroyed row 110 to 155, so they do
// not overlap. The upkeep list has a single row and uses this top as well.
constexpr f32 kBuiltTop = 30.f;
constexpr f32 kDestroyedTop = 110.f;
constexpr f32 kFrameWidth = 90.f;
constexpr f32 kFrameHeight = 45.f;
constexpr i32 kFrameBack[4] = {42, 37, 44, 150};
constexpr i32 kWhite[4] = {255, 255, 255, 255};
constexpr i32 kIconFrame = 4;
constexpr i32 kJustifyLeft = 1;
constexpr i32 kJustifyRight = 2;
constexpr i32 kJustifyCentre = 3;
// The upkeep list redraws every five days.
constexpr i32 kUpkeepDays = 5;
// The city's tax rate without a city.
constexpr i32 kDefaultTaxRate = 2;

// Building types whose list picture is another's.
constexpr const char* kIconAliases[][2] = {{"house", "houses"},
                                           {"house2", "houses"},
                                           {"house3", "houses"},
                                           {"stakes_door", "Stakes"},
                                           {"advanced_palisades_door", "Advanced_Palisades"},
                                           {"stone_wall_door", "Stone_Wall"},
                                           {"wall_with_roof_door", "Wall_With_Roof"}};
constexpr const char* kNoIcon = "ENNEMI_ICON_NOTHING";
// The houses of every level share one picture.
constexpr u32 kHouseAliases = 3;

// Looks only at the first kHouseAliases rows of the alias table, so the house rows must stay at
// its head. The comparison ignores case: "House2" gives "houses", while "stakes_door" comes back
// unchanged.
krString ConstructionIconOf(const char* prototype) {
  for (u32 i = 0; i < kHouseAliases; ++i)
    if (krString::StrICmp(prototype, kIconAliases[i][0]) == 0) return krString(kIconAliases[i][1]);
  return krString(prototype);
}

// Widget callbacks are static and carry no object, so they find the panel here. The result is null
// while the manager or its city panel is missing, and callers must test for that.
gmoBudgetPanel* BudgetOfManager() {
  gmoPannelManager* manager = gmoPannelManager::GetInstance();
  gmoCityPanel* city = manager ? manager->GetCityPanel() : nullptr;
  return city ? &city->GetBudget() : nullptr;
}

void SetSigned(koWidget* widget, f64 value) {
  if (widget) widget->SetText(gmoSignedAmount(value));
}

// Accepts null, so a widget lookup can be passed in directly even when it found nothing.
void SetMouseUp(koWidget* widget, bool (*handler)(koWidget*, i32, const koMouseState*)) {
  if (!widget) return;
  if (koWidgetCallbacks* callbacks = widget->CreateCallbackTable()) callbacks->OnMouseUp = handler;
}

// The handler goes into the OnUpdateFocus slot, which is how the panels get their regular refresh
// without being called by their owner.
void SetUpdate(koWidget* widget, void (*handler)(koWidget*, bool, bool)) {
  if (!widget) return;
  if (koWidgetCallbacks* callbacks = widget->CreateCallbackTable()) callbacks->OnUpdateFocus = handler;
}

void PlayMenuClick() {
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) sound->PlaySound(kClick);
}

// The camera's goals: the point seen from above one corner.
void LookAt(const f32 (&p)[3]) {
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (!camera) return;
  // The same offset on all three axes keeps the viewing direction equal for all buildings: a
  // target at (100, 0, 200) puts the camera at (5100, 5000, 5200).
  camera->SetPosition(kmPnt3<float>(p[0] + kCameraOffset, p[1] + kCameraOffset, p[2] + kCameraOffset), 0);
  camera->SetTarget(kmPnt3<float>(p[0], p[1], p[2]), 0);
}

// A sub-panel's root placed above the header, its right edges on the
// header's.
void PlaceAbove(koWidget* root, const koWidget* header) {
  // For a header at x 600 with width 300 and a root 400 wide, the root's x is 600 + 300 - 400 =
  // 500, so both end at 900. If either widget is null, the position is left alone.
  if (root && header)
    root->SetScreenPosition(header->GetX() + header->GetWidth() - root->GetWidth(), header->GetY() - root->GetHeight(),
                            true);
}

// A generated child: placed, sized, with the user id and the click.
koWidget* MakeChild(koWidget* parent, f32 x, f32 y, f32 w, f32 h, i32 userId,
                    bool (*click)(koWidget*, i32, const koMouseState*)) {
  // A null parent gives a null child. One failed frame therefore turns its icon and texts into
  // nulls too, and the building loops need no tests of their own.
  koWidgetManager* widgets = koWidgetManager::GetInstance();
  koWidget* widget = widgets && parent ? widgets->GetWidget(widgets->CreateWidget(parent)) : nullptr;
  if (!widget) return nullptr;
  widget->SetPosition(x, y, false);
  widget->SetSize(w, h);
  // Frame, icon and texts of an entry carry the same id and handler, so a click on any of them
  // counts as a click on the entry.
  widget->SetUserId(userId);
  SetMouseUp(widget, click);
  return widget;
}

koWidget* MakeFrame(koWidget* root, f32 x, f32 y, i32 userId, bool (*click)(koWidget*, i32, const koMouseState*)) {
  koWidget* frame = MakeChild(root, x, y, kFrameWidth, kFrameHeight, userId, click);
  if (!frame) return nullptr;
  frame->SetBackColor(kFrameBack[0], kFrameBack[1], kFrameBack[2], kFrameBack[3]);
  // Frames start hidden while their children are shown, so a refresh reveals or hides a whole
  // entry through its frame alone.
  frame->Show(false);
  return frame;
}

koWidget* MakeText(koWidget* frame, f32 x, f32 y, f32 w, f32 h, i32 justify, i32 userId,
                   bool (*click)(koWidget*, i32, const koMouseState*)) {
  koWidget* text = MakeChild(frame, x, y, w, h, userId, click);
  if (!text) return nullptr;
  text->SetTextJustify(justify);
  gmoInterfacePanel::SetTextColour(text, kWhite);
  text->Show(true);
  return text;
}

koWidget* MakeImage(koWidget* frame, f32 x, f32 y, f32 size, const char* image, i32 textureFrame, i32 userId,
                    bool (*click)(koWidget*, i32, const koMouseState*)) {
  koWidget* icon = MakeChild(frame, x, y, size, size, userId, click);
  if (!icon) return nullptr;
  // List icons are created without a picture; the refresh sets it once the entry's prototype is
  // known.
  if (image) icon->SetTexture(krString(image));
  icon->SetTextureFrame(textureFrame);
  icon->Show(true);
  return icon;
}

// An unknown prototype leaves the name as the empty string it starts with.
krWString DisplayName(const char* prototype) {
  krWString name;
  if (const proPrototype* p = FindPrototype(prototype)) p->GetDisplayName(name);
  return name;
}

// Day 0 stands for a missing calendar. That equals the initial m_daySeen, so the construction list
// then redraws only when its flag is set.
i32 DayOfMonth() {
  const simTimeModule* calendar = simTimeModule::GetInstance();
  return calendar ? calendar->GetDate().day : 0;
}

}  // namespace

krWString gmoSignedAmount(f64 value) {
  // A zero reads "+0" whatever its sign.
  if (value == 0.0) value = 0.0;
  char text[48];
  // Rounds to whole units and writes the plus sign itself, as printf adds only the minus: 12.6
  // reads "+13" and -12.6 reads "-13". Negative zero also passes the >= test, so without the reset
  // above it would come out as "+-0".
  std::snprintf(text, sizeof(text), value >= 0.0 ? "+%0.f" : "%0.f", value);
  return gmoInterfacePanel::Widen(text);
}

// Takes a snapshot from three managers. Where one is missing, its figures keep the values the
// struct starts with, so the result can still be displayed.
gmoBudgetFigures gmoBudgetFigures::OfCity() {
  gmoBudgetFigures f;
  if (const simHistoric* history = simHistoric::GetInstance()) {
    f.construction = history->GetSpending();
    f.lastConstruction = history->GetLastSpending();
    f.upkeep = history->GetCostEstimate();
    f.lastUpkeep = history->GetLastUpkeep();
    f.income = history->GetCensusTaxes();
    f.lastIncome = history->GetLastTaxes();
    f.startTroopsUpkeep = history->GetTroopUpkeep();
    f.startTreasury = history->GetMonthGold();
  }
  if (const simCity* city = simCity::GetInstance()) f.treasury = city->GetGold();
  // This is the troops' cost as it stands now, while startTroopsUpkeep comes from the history; the
  // month table shows the two in separate columns.
  if (const TroopsPackageManager* troops = TroopsPackageManager::GetInstance())
    f.troopsUpkeep = troops->TotalGoldUpkeep();
  return f;
}

// ---- the month's constructions ---------------------------------------------------------

void gmoBuildDestroyPanel::BuildInterface() {
  m_daySeen = 0;
  m_bRefresh = false;
  m_pRoot = gmoInterfacePanel::FindWidget(kRoot);
  for (u32 n = 0; n < kEntries; ++n) {
    const f32 x = kEntryStep * static_cast<f32>(n) + kEntryLeft;
    const i32 id = static_cast<i32>(n);
    // Column n holds a built entry above a destroyed one, both with id n. The different click
    // handlers decide which of the two arrays that id indexes.
    for (const bool built : {true, false}) {
      Entry& e = built ? m_built[n] : m_destroyed[n];
      const auto click = built ? OnBuiltUp : OnDestroyedUp;
      e.frame = MakeFrame(m_pRoot, x, built ? kBuiltTop : kDestroyedTop, id, click);
      e.icon = MakeImage(e.frame, 5.f, 5.f, 32.f, nullptr, kIconFrame, id, click);
      e.amount = MakeText(e.frame, 55.f, 20.f, 30.f, 15.f, kJustifyCentre, id, click);
      e.coin = MakeImage(e.frame, 45.f, 18.f, 16.f, kCoin, 0, id, click);
    }
  }
  SetUpdate(m_pRoot, OnRefresh);
  SetMouseUp(m_pRoot, OnRootUp);
}

void gmoBuildDestroyPanel::Open(const koWidget* header) {
  PlaceAbove(m_pRoot, header);
  if (m_pRoot) m_pRoot->Show(true);
  // Makes the next update redraw the list even if the day has not changed since it was last shown.
  m_bRefresh = true;
}

void gmoBuildDestroyPanel::Close() {
  if (m_pRoot) m_pRoot->Show(false);
}

bool gmoBuildDestroyPanel::IsOpen() const { return m_pRoot && m_pRoot->IsVisible(); }

bool gmoBuildDestroyPanel::Refresh(i32 day) {
  // Skips the work while the day is the same and nobody asked for a redraw. Opened on day 12, the
  // list is filled once and then left alone until day 13.
  if (day == m_daySeen && !m_bRefresh) return false;
  m_daySeen = day;
  m_bRefresh = false;
  const simHistoric* history = simHistoric::GetInstance();
  for (const bool built : {true, false}) {
    for (u32 i = 0; i < kEntries; ++i) {
      Entry& e = built ? m_built[i] : m_destroyed[i];
      simHistoric::Record record;
      // The same index is looked up in two separate records, constructions for the upper row and
      // actions for the lower one. Without a history nothing is found, and both rows are hidden.
      const bool found =
          history && (built ? history->GetConstructionRecord(i, record) : history->GetActionRecord(i, record));
      if (!found) {
        if (e.frame) e.frame->Show(false);
        continue;
      }
      gmoInterfacePanel::SetNumberText(e.amount, record.amount);
      if (e.icon) {
        e.icon->SetHint(DisplayName(record.name.GetText()));
        e.icon->SetTexture(ConstructionIconOf(record.name.GetText()));
      }
      // The position is kept in the entry so that a later click can aim the camera without asking
      // the history again.
      for (u32 k = 0; k < 3; ++k) e.position[k] = record.position[k];
      if (e.frame) e.frame->Show(true);
    }
  }
  return true;
}

void gmoBuildDestroyPanel::OnRefresh(koWidget*, bool, bool) {
  if (gmoBudgetPanel* budget = BudgetOfManager()) budget->GetConstruction().Refresh(DayOfMonth());
}

// The root's own click closes the sub-panels, unlike a click on an entry, which moves the camera
// and leaves the panel open.
bool gmoBuildDestroyPanel::OnRootUp(koWidget*, i32, const koMouseState*) {
  if (gmoBudgetPanel* budget = BudgetOfManager()) budget->CloseSubPanels();
  return true;
}

bool gmoBuildDestroyPanel::OnBuiltUp(koWidget* widget, i32, const koMouseState*) {
  gmoBudgetPanel* budget = BudgetOfManager();
  if (!budget || !widget) return true;
  // The unsigned cast turns a negative id into a very large number, so the single range test below
  // rejects ids on both sides.
  const u32 i = static_cast<u32>(widget->GetUserId());
  if (i >= kEntries) return true;
  PlayMenuClick();
  LookAt(budget->GetConstruction().m_built[i].position);
  return true;
}

bool gmoBuildDestroyPanel::OnDestroyedUp(koWidget* widget, i32, const koMouseState*) {
  gmoBudgetPanel* budget = BudgetOfManager();
  if (!budget || !widget) return true;
  const u32 i = static_cast<u32>(widget->GetUserId());
  if (i >= kEntries) return true;
  PlayMenuClick();
  LookAt(budget->GetConstruction().m_destroyed[i].position);
  return true;
}

// ---- the upkeep list --------------------------------------------------------------------

krString gmoUpkeepListPanel::IconOf(const char* prototype) {
  const char* name = prototype ? prototype : "";
  // Unlike ConstructionIconOf, this goes through the whole alias table, doors included. An alias
  // is returned at once, without checking that its picture exists.
  for (const auto& alias : kIconAliases)
    if (krString::StrICmp(name, alias[0]) == 0) return krString(alias[1]);
  const koWidgetManager* widgets = koWidgetManager::GetInstance();
  const koGraphicCtrl* graphics = widgets ? widgets->GetGraphicCtrl() : nullptr;
  // An index of -1 means there is no picture under that name. The substitute icon is used then,
  // and also when the graphics controller cannot be reached.
  return krString(graphics && graphics->GetImageIndex(name) != -1 ? name : kNoIcon);
}

void gmoUpkeepListPanel::BuildInterface() {
  m_refreshKey = 0;
  m_cycle = 0;
  m_bRefresh = false;
  // Index of the first cost entry on the page. The methods below move it by kEntries or set it to
  // 0, so it stays a multiple of kEntries, and Refresh relies on that to match entries to slots.
  m_first = 0;
  m_pRoot = gmoInterfacePanel::FindWidget(kRoot);
  for (u32 n = 0; n < kEntries; ++n) {
    const i32 id = static_cast<i32>(n);
    Entry& e = m_entries[n];
    e.frame = MakeFrame(m_pRoot, kEntryStep * static_cast<f32>(n) + kEntryLeft, kBuiltTop, id, OnEntryUp);
    e.icon = MakeImage(e.frame, 4.f, 5.f, 32.f, nullptr, kIconFrame, id, OnEntryUp);
    // The "X" between icon and count does not change after this, so no pointer to it is kept; the
    // same goes for the coin below.
    if (koWidget* sign = MakeText(e.frame, 49.f, 5.f, 20.f, 15.f, kJustifyLeft, id, OnEntryUp))
      sign->SetText(gmoInterfacePanel::Widen("X"));
    e.count = MakeText(e.frame, 50.f, 5.f, 30.f, 10.f, kJustifyRight, id, OnEntryUp);
    MakeImage(e.frame, 45.f, 18.f, 16.f, kCoin, 0, id, OnEntryUp);
    e.total = MakeText(e.frame, 50.f, 20.f, 30.f, 15.f, kJustifyRight, id, OnEntryUp);
  }
  m_pClose = gmoInterfacePanel::FindWidget(kClose);
  m_pLeft = gmoInterfacePanel::FindWidget(kLeft);
  m_pRight = gmoInterfacePanel::FindWidget(kRight);
  SetUpdate(m_pRoot, OnRefresh);
  SetMouseUp(m_pClose, OnCloseUp);
  SetMouseUp(m_pLeft, OnLeftUp);
  SetMouseUp(m_pRight, OnRightUp);
}

void gmoUpkeepListPanel::Open(const koWidget* header) {
  // Kept because Refresh places the root again each time it redraws, so the header has to outlive
  // its use here.
  m_pHeader = header;
  PlaceAbove(m_pRoot, header);
  if (m_pRoot) m_pRoot->Show(true);
  m_bRefresh = true;
}

void gmoUpkeepListPanel::Close() {
  if (m_pRoot) m_pRoot->Show(false);
}

bool gmoUpkeepListPanel::IsOpen() const { return m_pRoot && m_pRoot->IsVisible(); }

bool gmoUpkeepListPanel::Refresh(i32 day) {
  const i32 key = day % kUpkeepDays;
  // The flag gets past this test. Open and the paging methods set it, and so does the step back to
  // the first page at the end of this method.
  if (key == m_refreshKey && !m_bRefresh) return false;
  m_bRefresh = false;
  m_refreshKey = key;
  const simHistoric* history = simHistoric::GetInstance();
  u32 filled = 0;
  for (u32 i = m_first; i < m_first + kEntries; ++i) {
    Entry& e = m_entries[i % kEntries];
    // Frames are hidden first and shown again only after the root has been placed, so a slot
    // without an entry stays hidden.
    if (e.frame) e.frame->Show(false);
    simHistoric::CostEntry entry;
    i32 total = 0;
    if (!history || !history->GetCostEntry(i, entry, total)) continue;
    gmoInterfacePanel::SetNumberText(e.count, entry.count);
    gmoInterfacePanel::SetNumberText(e.total, total);
    // Stored for GoToEntry, which receives only the slot number and needs the prototype's name to
    // find the buildings.
    m_names[i % kEntries] = entry.name.GetText();
    if (e.icon) {
      e.icon->SetTexture(IconOf(entry.name.GetText()));
      e.icon->SetHint(DisplayName(entry.name.GetText()));
    }
    ++filled;
  }
  simHistoric::CostEntry next;
  i32 nextTotal = 0;
  if (m_pLeft) m_pLeft->Show(m_first > 0);
  // Looks up the entry just past this page; its amounts are not used, only whether it exists. The
  // arrow to the next page is hidden when there is none.
  if (m_pRight) m_pRight->Show(history && history->GetCostEntry(m_first + kEntries, next, nextTotal));
  PlaceAbove(m_pRoot, m_pHeader);
  // Shows the first slots up to the number filled, which relies on the found entries standing at
  // the front of the page without gaps.
  for (u32 i = 0; i < filled; ++i)
    if (m_entries[i].frame) m_entries[i].frame->Show(true);
  // The list can get shorter while a later page is open. An empty page then falls back to the
  // first one, which the next update draws; the test on m_first stops an empty first page from
  // asking for redraws forever.
  if (filled == 0 && m_first != 0) {
    m_first = 0;
    m_bRefresh = true;
  }
  return true;
}

void gmoUpkeepListPanel::PageBack() {
  PlayMenuClick();
  // The test keeps the unsigned index from wrapping below 0 on the first page.
  if (m_first >= kEntries) m_first -= kEntries;
  m_bRefresh = true;
}

void gmoUpkeepListPanel::PageForward() {
  PlayMenuClick();
  // No upper limit is needed here: Refresh hides the right arrow on the last page and returns from
  // an empty page to the first.
  m_first += kEntries;
  m_bRefresh = true;
}

// Moves the camera to one building of the entry's prototype, and to the next one at each further
// click. Returns false, with no sound or camera movement, when the slot is out of range or no
// building with a scene node turns up.
bool gmoUpkeepListPanel::GoToEntry(u32 entry) {
  const entManager* entities = entManager::GetInstance();
  if (!entities || entry >= kEntries) return false;
  const char* name = m_names[entry].c_str();
  entManager::EntityList found;
  for (const entList list : {entLIST_BUILDINGS, entLIST_FIXED_FIELDS, entLIST_FIELDS, entLIST_TOWERS, entLIST_BRIDGES,
                             entLIST_WALLS, entLIST_SQUARES, entLIST_WALL_DEFENCES})
    if (entities->CollectOfPrototype(list, name, found, true)) break;
  // Fallback for prototypes that none of the lists above holds.
  if (found.empty()) entities->CollectActiveEntitiesOfPrototype(name, found);
  if (found.empty()) return false;
  // One counter serves all entries, so it may exceed this list: a counter of 5 with 3 buildings
  // becomes 2. The empty test above has to come first, as a modulo by 0 is undefined.
  m_cycle %= static_cast<u32>(found.size());
  sgGraphic* node = found[m_cycle]->GetSceneNode();
  if (!node) return false;
  kmPnt3<float> p;
  node->GetWorldPosition(&p);
  PlayMenuClick();
  const f32 position[3] = {p.x, p.y, p.z};
  LookAt(position);
  // Advances only after a successful move. With 3 buildings the clicks visit 0, 1 and 2, and the
  // modulo then brings the counter back to 0.
  ++m_cycle;
  return true;
}

void gmoUpkeepListPanel::OnRefresh(koWidget*, bool, bool) {
  if (gmoBudgetPanel* budget = BudgetOfManager()) budget->GetUpkeep().GetList().Refresh(DayOfMonth());
}

bool gmoUpkeepListPanel::OnCloseUp(koWidget*, i32, const koMouseState*) {
  if (gmoBudgetPanel* budget = BudgetOfManager()) budget->GetUpkeep().GetList().Close();
  return true;
}

bool gmoUpkeepListPanel::OnLeftUp(koWidget*, i32, const koMouseState*) {
  if (gmoBudgetPanel* budget = BudgetOfManager()) budget->GetUpkeep().GetList().PageBack();
  return true;
}

bool gmoUpkeepListPanel::OnRightUp(koWidget*, i32, const koMouseState*) {
  if (gmoBudgetPanel* budget = BudgetOfManager()) budget->GetUpkeep().GetList().PageForward();
  return true;
}

bool gmoUpkeepListPanel::OnEntryUp(koWidget* widget, i32, const koMouseState*) {
  gmoBudgetPanel* budget = BudgetOfManager();
  if (budget && widget) budget->GetUpkeep().GetList().GoToEntry(static_cast<u32>(widget->GetUserId()));
  return true;
}

// ---- the upkeep sub-panel -----------------------------------------------------------------

void gmoUpkeepPanel::BuildInterface() {
  m_pRoot = gmoInterfacePanel::FindWidget(kRoot);
  for (u32 i = 0; i < kButtons; ++i) {
    m_pButtons[i] = gmoInterfacePanel::FindButton(kButtonNames[i]);
    if (!m_pButtons[i]) continue;
    m_pButtons[i]->SetUserId(static_cast<i32>(i));
    SetMouseUp(m_pButtons[i], OnCategoryUp);
  }
  m_list.BuildInterface();
  // There is one category widget fewer than there are buttons, because button 0 opens the list
  // instead. Button i belongs to category i - 1.
  for (u32 i = 0; i + 1 < kButtons; ++i) m_pCategories[i] = gmoInterfacePanel::FindWidget(kCategoryNames[i]);
}

// Resets the buttons, the list and the categories but leaves the root visible, so that switching
// category does not close the sub-panel itself.
void gmoUpkeepPanel::CloseAll() {
  for (koWidgetButton* button : m_pButtons)
    if (button) button->SetState(gmoBUTTON_UP);
  m_list.Close();
  for (koWidget* category : m_pCategories)
    if (category) category->Show(false);
}

void gmoUpkeepPanel::Close() {
  CloseAll();
  if (m_pRoot) m_pRoot->Show(false);
}

bool gmoUpkeepPanel::OnCategoryUp(koWidget* widget, i32, const koMouseState*) {
  gmoBudgetPanel* budget = BudgetOfManager();
  if (!budget || !widget) return true;
  gmoUpkeepPanel& panel = budget->GetUpkeep();
  const u32 i = static_cast<u32>(widget->GetUserId());
  if (i >= kButtons) return true;
  // Must come before the chosen button is pressed, since it lifts all of them. Button 0 then opens
  // the list, and button 2, for example, shows m_pCategories[1].
  panel.CloseAll();
  if (panel.m_pButtons[i]) panel.m_pButtons[i]->SetState(gmoBUTTON_DOWN);
  if (i == 0)
    panel.m_list.Open(budget->GetHeader());
  else if (panel.m_pCategories[i - 1])
    panel.m_pCategories[i - 1]->Show(true);
  return true;
}

// ---- the incomes sub-panel ----------------------------------------------------------------

void gmoIncomePanel::BuildInterface() {
  m_pRoot = gmoInterfacePanel::FindWidget(kRoot);
  SetUpdate(m_pRoot, OnRefresh);
  m_pClose = gmoInterfacePanel::FindWidget(kClose);
  SetMouseUp(m_pClose, [](koWidget*, i32, const koMouseState*) { return true; });
  for (u32 i = 0; i < kTexts; ++i) m_pTexts[i] = gmoInterfacePanel::FindWidget(kTextNames[i]);
  static constexpr const char* kTitles[kRates] = {
      "MONTHBUDGET_INCOME_TAXRATE_VERY_LOW_TITLE", "MONTHBUDGET_INCOME_TAXRATE_LOW_TITLE",
      "MONTHBUDGET_INCOME_TAXRATE_MIDDLE_TITLE", "MONTHBUDGET_INCOME_TAXRATE_HIGH_TITLE",
      "MONTHBUDGET_INCOME_TAXRATE_VERY_HIGH_TITLE"};
  const simCity* city = simCity::GetInstance();
  const simCityParams* params = city ? city->GetParams() : nullptr;
  // The hints are composed once, here, from the city parameters present at this moment. Without
  // them both effects read "+0 %".
  for (u32 i = 0; i < kRates; ++i) {
    m_pRates[i] = gmoInterfacePanel::FindButton(kRateNames[i]);
    if (!m_pRates[i]) continue;
    m_pRates[i]->SetUserId(static_cast<i32>(i));
    SetMouseUp(m_pRates[i], OnRateUp);
    const auto percent = [](f32 effect) {
      // Cuts towards zero instead of rounding: 0.256 gives "+25 %" and -0.075 gives "-7 %".
      const i32 value = static_cast<i32>(std::trunc(100.f * effect));
      char text[24];
      std::snprintf(text, sizeof(text), value >= 0 ? "+%d %%" : "%d %%", value);
      return gmoInterfacePanel::Widen(text);
    };
    krWString hint = gmoInterfacePanel::Localised(kTitles[i]);
    hint.Append(gmoInterfacePanel::Widen("\n"));
    hint.Append(gmoInterfacePanel::Localised("TEXT_SELECTION_STANDING_FAITH_PREVISION"));
    hint.Append(gmoInterfacePanel::Widen(" "));
    hint.Append(percent(params ? params->Wisdom[i] : 0.f));
    hint.Append(gmoInterfacePanel::Widen("\n"));
    hint.Append(gmoInterfacePanel::Localised("TEXT_SELECTION_STANDING_LEISURE_PREVISION"));
    hint.Append(gmoInterfacePanel::Widen(" "));
    hint.Append(percent(params ? params->Leisure[i] : 0.f));
    m_pRates[i]->SetHint(hint);
  }
}

void gmoIncomePanel::Open(const koWidget* header) {
  PlaceAbove(m_pRoot, header);
  if (m_pRoot) m_pRoot->Show(true);
  const simCity* city = simCity::GetInstance();
  // Sets the current rate again on purpose of its side effects: the rate buttons are brought in
  // line and a new census is taken, so the panel opens on current figures.
  ChooseRate(city ? city->GetTaxRateIndex() : kDefaultTaxRate);
}

void gmoIncomePanel::Close() {
  SyncRateButtons();
  if (m_pRoot) m_pRoot->Show(false);
}

bool gmoIncomePanel::IsOpen() const { return m_pRoot && m_pRoot->IsVisible(); }

void gmoIncomePanel::SyncRateButtons() {
  for (koWidgetButton* button : m_pRates)
    if (button) button->SetState(gmoBUTTON_UP);
  const simCity* city = simCity::GetInstance();
  const i32 rate = city ? city->GetTaxRateIndex() : kDefaultTaxRate;
  // The buttons act as a group in which only the city's rate is pressed. A rate outside the table
  // leaves them all up.
  if (rate >= 0 && rate < static_cast<i32>(kRates) && m_pRates[rate]) m_pRates[rate]->SetState(gmoBUTTON_DOWN);
}

// Has no day test, unlike the two lists, so the texts are rewritten at each update callback.
void gmoIncomePanel::Refresh() {
  const simHistoric* history = simHistoric::GetInstance();
  // Starts at zero, so without a history the texts show 0 and not leftover values.
  i32 values[simHistoric::kCensusValues] = {};
  if (history)
    for (u32 i = 0; i < simHistoric::kCensusValues; ++i) values[i] = history->GetCensus(i);
  // Text i shows census value i, so the first names in kTextNames must keep the order of the
  // census values.
  for (u32 i = 0; i < simHistoric::kCensusValues; ++i) gmoInterfacePanel::SetNumberText(m_pTexts[i], values[i]);
  // The total is not read from the history but added up from the three tax values: 120, 60 and 20
  // show as 200.
  gmoInterfacePanel::SetNumberText(
      m_pTexts[kTotal],
      values[simHistoric::kHighTaxes] + values[simHistoric::kMiddleTaxes] + values[simHistoric::kLowTaxes]);
}

// The order matters. SyncRateButtons reads the rate back from the city, and the census should be
// taken under the new rate, so the city has to be set first.
void gmoIncomePanel::ChooseRate(i32 rate) {
  if (simCity* city = simCity::GetInstance()) city->SetTaxRateIndex(rate);
  if (gmoBudgetPanel* budget = BudgetOfManager()) budget->GetIncome().SyncRateButtons();
  if (simHistoric* history = simHistoric::GetInstance()) history->TakeCensus();
}

void gmoIncomePanel::OnRefresh(koWidget*, bool, bool) {
  if (gmoBudgetPanel* budget = BudgetOfManager()) budget->GetIncome().Refresh();
}

bool gmoIncomePanel::OnRateUp(koWidget* widget, i32, const koMouseState*) {
  if (widget) ChooseRate(widget->GetUserId());
  return true;
}

// ---- the month ----------------------------------------------------------------------------

namespace {

// The row is a template argument, so the button, title and value widgets of a row can share a
// handler without needing a user id.
template <gmoBudgetPanel::Row R>
bool OnRow(koWidget*, i32, const koMouseState*) {
  if (gmoBudgetPanel* budget = BudgetOfManager()) budget->ToggleRow(R);
  return true;
}

// Indexed by row number together with kRowButtons and kRowPrefixes, so the order here must follow
// the Row values.
constexpr bool (*kRowHandlers[gmoBudgetPanel::kRows])(koWidget*, i32, const koMouseState*) = {
    OnRow<gmoBudgetPanel::kConstructionRow>, OnRow<gmoBudgetPanel::kUpkeepRow>, OnRow<gmoBudgetPanel::kIncomesRow>};

}  // namespace

void gmoBudgetPanel::BuildInterface() {
  m_construction.BuildInterface();
  m_upkeep.BuildInterface();
  m_income.BuildInterface();
  m_pMonth = gmoInterfacePanel::FindWidget(kMonth);
  SetUpdate(m_pMonth, OnRefresh);
  m_pHeader = gmoInterfacePanel::FindWidget(kHeader);
  for (u32 r = 0; r < kRows; ++r) {
    m_pRowButtons[r] = gmoInterfacePanel::FindButton(kRowButtons[r]);
    SetMouseUp(m_pRowButtons[r], kRowHandlers[r]);
    // A click anywhere on the row: its title and both values.
    char name[96];
    for (const char* form : {"LOW_SUP_DETAIL_BUDGET_MONTH_%s_TITLE", "LOW_SUP_DETAIL_BUDGET_MONTH_%s_VALUE",
                             "LOW_SUP_DETAIL_BUDGET_MONTH_PAST_%s_VALUE"}) {
      // The row's prefix goes into the %s of the form to give the widget's name. Names longer than
      // 95 characters would be cut and then not be found.
      std::snprintf(name, sizeof(name), form, kRowPrefixes[r]);
      SetMouseUp(gmoInterfacePanel::FindWidget(name), kRowHandlers[r]);
    }
  }
  for (u32 i = 0; i < kTexts; ++i) m_pTexts[i] = gmoInterfacePanel::FindWidget(kTextNames[i]);
  // No calendar month has this value, so the first refresh counts as a month change.
  m_lastMonth = -1;
}

void gmoBudgetPanel::Open() {
  gmoHideMapOverlay();
  // The header sits on top of the month table with their right edges in line. The sub-panels are
  // placed from the header in turn, so it has to be in position before one of them opens.
  if (m_pMonth && m_pHeader)
    m_pHeader->SetScreenPosition(m_pMonth->GetX() + m_pMonth->GetWidth() - m_pHeader->GetWidth(),
                                 m_pMonth->GetY() - m_pHeader->GetHeight(), true);
  if (m_pMonth) m_pMonth->Show(true);
  if (m_pHeader) m_pHeader->Show(true);
}

void gmoBudgetPanel::Close() {
  CloseSubPanels();
  if (m_pMonth) m_pMonth->Show(false);
  if (m_pHeader) m_pHeader->Show(false);
}

bool gmoBudgetPanel::IsOpen() const { return m_pMonth && m_pMonth->IsVisible(); }

// Closes all three without asking which is open, and lifts the row buttons so that none stays
// pressed for a closed sub-panel.
void gmoBudgetPanel::CloseSubPanels() {
  gmoHideMapOverlay();
  m_construction.Close();
  m_upkeep.Close();
  m_income.Close();
  for (koWidgetButton* button : m_pRowButtons)
    if (button) button->SetState(gmoBUTTON_UP);
  gmoClearInfoLabels();
}

// The default branch stands for the incomes row; ToggleRow has already turned away values from
// kRows upwards.
bool gmoBudgetPanel::IsRowOpen(Row row) const {
  switch (row) {
    case kConstructionRow:
      return m_construction.IsOpen();
    case kUpkeepRow:
      return m_upkeep.IsOpen();
    default:
      return m_income.IsOpen();
  }
}

void gmoBudgetPanel::ToggleRow(Row row) {
  if (row >= kRows) return;
  // A second click on an open row closes it. This must be tested before CloseSubPanels runs, after
  // which no row would count as open.
  if (IsRowOpen(row)) return CloseSubPanels();
  entTroopHooks::Get().clearSelection();
  gmoClearInfoLabels();
  CloseSubPanels();
  // Comes after CloseSubPanels, which lifts all the row buttons and would undo the press.
  if (m_pRowButtons[row]) m_pRowButtons[row]->SetState(gmoBUTTON_DOWN);
  switch (row) {
    case kConstructionRow:
      return m_construction.Open(m_pHeader);
    case kUpkeepRow:
      return m_upkeep.Open(m_pHeader);
    default:
      return m_income.Open(m_pHeader);
  }
}

// Writes the figures into the month table and returns true when a gold shortage is to be
// announced, whether or not the message module exists.
bool gmoBudgetPanel::Refresh(const gmoBudgetFigures& f, i32 month) {
  const bool monthChanged = month != m_lastMonth;
  m_lastMonth = month;
  SetSigned(m_pTexts[kConstruction], f.construction);
  // The troops' share is taken out of the upkeep because it has a text of its own: with an upkeep
  // of 500, 120 of it for troops, this row reads -380 and the troops' row -120.
  SetSigned(m_pTexts[kUpkeep], static_cast<f64>(f.troopsUpkeep) - f.upkeep);
  SetSigned(m_pTexts[kIncomes], f.income);
  // Forecast from treasury, upkeep and income; construction is not part of it. A treasury of 300
  // with 500 upkeep and 150 income gives -50. Truncation makes 0.9 a 0, which counts as a
  // shortfall below.
  const i32 goldEnd = static_cast<i32>(std::trunc(static_cast<f64>(f.treasury) - f.upkeep + f.income));
  bool shortage = false;
  if (goldEnd > 0) {
    gmoInterfacePanel::SetTextColour(m_pTexts[kGoldEnd], gmoInterfacePanel::kGoodColour);
  } else {
    gmoInterfacePanel::SetTextColour(m_pTexts[kGoldEnd], gmoInterfacePanel::kBadColour);
    // Limits the warning to the first refresh of a month, and to a treasury that still holds gold.
    // A forecast that turns bad later in the month changes the colour but sends no message.
    shortage = monthChanged && f.treasury > 0.f;
    ovwLightmessageModule* adviser = ovwLightmessageModule::GetInstance();
    if (shortage && adviser)
      adviser->AddMessageByKey("MESSAGE_GOLD_SHORTAGE", ovwLightmessageModule::kPicture,
                               ovwLightmessageModule::kHintDisplayMs, ovwLightmessageModule::kHintWaitingMs);
  }
  gmoInterfacePanel::SetNumberText(m_pTexts[kGoldEnd], goldEnd);
  // Negating a zero gives -0.0, which gmoSignedAmount turns into "+0".
  SetSigned(m_pTexts[kTroopsUpkeep], -static_cast<f64>(f.troopsUpkeep));
  SetSigned(m_pTexts[kTroopsPastUpkeep], -static_cast<f64>(f.startTroopsUpkeep));
  SetSigned(m_pTexts[kPastConstruction], f.lastConstruction);
  SetSigned(m_pTexts[kPastUpkeep], static_cast<f64>(f.startTroopsUpkeep) - f.lastUpkeep);
  SetSigned(m_pTexts[kPastIncomes], f.lastIncome);
  gmoInterfacePanel::SetNumberText(m_pTexts[kPastGold], f.startTreasury);
  // Construction is added with its own sign while upkeep is subtracted: construction -200, income
  // 150 and upkeep 100 give -150.
  const i64 profit = static_cast<i64>(f.construction) + f.income - f.upkeep;
  gmoInterfacePanel::SetNumberText(m_pTexts[kProfit], static_cast<i32>(profit));
  // A result of exactly 0 takes the bad colour, just as a forecast of 0 does above.
  gmoInterfacePanel::SetTextColour(m_pTexts[kProfit],
                                   profit < 1 ? gmoInterfacePanel::kBadColour : gmoInterfacePanel::kGoodColour);
  gmoInterfacePanel::SetNumberText(
      m_pTexts[kPastProfit], static_cast<i32>(static_cast<i64>(f.lastConstruction) + f.lastIncome - f.lastUpkeep));
  // Has to stay after the updates, because LogTexts reads the texts back from the widgets.
  if (monthChanged) LogTexts(month);
  return shortage;
}

void gmoBudgetPanel::LogTexts(i32 month) const {
  for (u32 i = 0; i < kTexts; ++i) {
    // Logging the widgets' own text records what is on display, signs and rounding included.
    // Widgets that were not found are passed over.
    const krWString* text = m_pTexts[i] ? m_pTexts[i]->GetText() : nullptr;
    if (!text) continue;
    KR_LOG(wdLOG_EDITOR_INFO, "[gmoBudgetPanel] month %d: %s = %s", month, kTextNames[i],
           UnicodeToUtf8(*text).GetText());
  }
}

void gmoBudgetPanel::OnRefresh(koWidget*, bool, bool) {
  gmoBudgetPanel* budget = BudgetOfManager();
  const simTimeModule* calendar = simTimeModule::GetInstance();
  // Month 0 replaces a missing calendar. It still differs from the initial -1, so the first
  // refresh is treated as a new month in that case too.
  if (budget) budget->Refresh(gmoBudgetFigures::OfCity(), calendar ? calendar->GetDate().month : 0);
}
