/*
 * Runs a grid of building icons and a side area with the chosen building's details. BuildInterface
 * finds the widgets and has to come before Load, which reads one file per row, creates the icons
 * and gives each prototype a number. That number, stored as the widget's user id, is the link by
 * which a click finds its prototype again. Open recomputes the frames and drops the last
 * selection, and ShowPrototype fills the details and outlines the requirements. The widget
 * pointers, the grid and the numbered list belong together, so BuildInterface resets the grid and
 * the list as one.
 */
#include "GameModeController/gmoTechnoTreePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "EntityController/entManager.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoConstructionPanel.h"
#include "GameModeController/gmoInterfacePanel.h"
#include "GameModeController/gmoPannelManager.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleSound.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/Objects/koWidgetScrollBar.h"
#include "OverlayWidget/koWidgetManager.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proPrototype.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/proUnitPrototype.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"

namespace {

constexpr f32 kIconDepthFactor = 0.9f;
constexpr i32 kIconPriority = 50;
// The same value as kAvailable, so a new icon has that frame until Open computes its real one; the
// detail icons keep it.
constexpr i32 kIconFrame = 4;
constexpr u32 kIconsPerLine = 3;
// The requirements read from a building's record, of which the first few
// are shown.
constexpr u32 kMaxRequirements = 10;
// The info list shows this many lines without its scroll bar.
constexpr i32 kListLinesShown = 7;
// A user id answered as handled with nothing else done.
constexpr i32 kInertId = -1;
// The components go to SetBorderColor in this order. kCleared is zero throughout and serves to
// take an outline away.
constexpr i32 kSelected[4] = {255, 255, 0, 255};
constexpr i32 kRequired[4] = {255, 255, 255, 255};
constexpr i32 kCleared[4] = {0, 0, 0, 0};

// Accepts null, so callers can pass a widget whose lookup failed.
void SetBorder(koWidget* widget, const i32 (&colour)[4]) {
  if (widget) widget->SetBorderColor(colour[0], colour[1], colour[2], colour[3]);
}

void Show(koWidget* widget, bool on) {
  if (widget) widget->Show(on);
}

void PlayMenuClick() {
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) sound->PlaySound("CLIC_MENU_INGAME");
}

krWString DisplayName(const proPrototype& prototype) {
  krWString name;
  prototype.GetDisplayName(name);
  return name;
}

// Sixteen characters hold any 32-bit value: the longest, "-2147483648", takes 11 and the
// terminator.
void AppendNumber(krWString& out, i32 value) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%d", value);
  out.Append(gmoInterfacePanel::Widen(digits));
}

// The description, costs and troops of a building, as the tree shows it.
krWString InfoText(const proPrototype& prototype) {
  // The cast is unchecked: the prototype passed in must really be a proUnitPrototype.
  const auto& unit = static_cast<const proUnitPrototype&>(prototype);
  const i32 classId = prototype.GetClassID();
  // The name is appended unchanged, so "1_Carpenter_Workshop" is looked up as
  // "info_1_Carpenter_Workshop".
  krString key("info_");
  key.AppendText(prototype.GetName().GetText());
  // The description is shown as stored: its hint macros are the
  // construction panel's, not built yet.
  const krWString& description = gmoInterfacePanel::Localised(key.GetText());
  f32 cost = unit.m_constructionCost;
  const bool perUnit = classId == proCLASS_BRIDGE || classId == proCLASS_FIELD || classId == proCLASS_WALL ||
                       classId == proCLASS_ROAD || classId == proCLASS_SQUARE;
  // Only a field is multiplied by its area: a stored cost of 0.5 with an area of 100 is shown as
  // 50.
  if (classId == proCLASS_FIELD) cost *= unit.m_workerArea;
  // The cast drops the fraction, so an upkeep of 0.9 becomes 0 and its line is left out below.
  const i32 monthly = prototype.m_pTransmitter ? static_cast<i32>(prototype.m_pTransmitter->m_upkeepCost) : 0;
  krWString s = DisplayName(prototype);
  s.Append(gmoInterfacePanel::Widen("  \n"));
  s.Append(gmoInterfacePanel::Localised("PANEL_CONSTRUCTION_HINT_COST"));
  s.Append(gmoInterfacePanel::Widen(" : "));
  // Converting a float outside the range of i32 is undefined, so the cost is clamped to 2e9 either
  // way, inside the limit of 2147483647. A NaN or infinity shows as 0.
  AppendNumber(s, std::isfinite(cost) ? static_cast<i32>(std::clamp(cost, -2e9f, 2e9f)) : 0);
  s.Append(gmoInterfacePanel::Widen(" "));
  if (perUnit) s.Append(gmoInterfacePanel::Localised("PANEL_CONSTRUCTION_HINT_UNIT"));
  if (monthly >= 1) {
    s.Append(gmoInterfacePanel::Widen("\n"));
    s.Append(gmoInterfacePanel::Localised("PANEL_CONSTRUCTION_UPKEEP_COST"));
    s.Append(gmoInterfacePanel::Widen(" : "));
    AppendNumber(s, monthly);
  }
  s.Append(gmoInterfacePanel::Widen("\n"));
  s.Append(description);
  if (classId == proCLASS_WALL || classId == proCLASS_TOWER || classId == proCLASS_DOOR ||
      classId == proCLASS_DUNGEON) {
    s.Append(gmoInterfacePanel::Widen("\n"));
    s.Append(gmoInterfacePanel::Localised("TROOPSMAX"));
    s.Append(gmoInterfacePanel::Widen(" : "));
    AppendNumber(s, simCity::DisplayedPeople(unit.m_soldiersMaxShoot));
  }
  gmoConstructionPanel::AppendTechnologyLines(s, &prototype);
  return s;
}

// The text's lines into the list box, one line of it each.
void FillList(koWidget* widget, const krWString& text) {
  // The type test is what makes the cast to a list box valid.
  if (!widget || widget->GetType() != koTYPE_LIST) return;
  auto* list = static_cast<koWidgetListBox*>(widget);
  list->ClearLines();
  u32 from = 0;
  // The loop runs one step past the last character so that the final line, which has no newline
  // after it, is added too. "a\nb" gives two lines, and an empty text gives one empty line.
  for (u32 i = 0; i <= text.GetLength(); ++i) {
    if (i < text.GetLength() && text[i] != '\n') continue;
    krWString line;
    for (u32 k = from; k < i; ++k) line.AppendChar(text[k]);
    if (koWidgetListBoxLine* added = list->AddLine(0)) added->SetCellText(0, line);
    from = i + 1;
  }
  // The bar appears from the eighth line on.
  if (koWidgetScrollBar* bar = list->GetVScrollBar()) bar->Show(list->GetLineCount() > kListLinesShown);
}

}  // namespace

// Looks up the widgets by name and returns the panel to its unloaded state. The old icon pointers
// are only forgotten here, not destroyed, and the next Load creates new icons.
void gmoTechnoTreePanel::BuildInterface() {
  m_pTreeRoot = gmoInterfacePanel::FindWidget(kTreeRoot);
  m_pSideRoot = gmoInterfacePanel::FindWidget(kSideRoot);
  m_pOrigin = gmoInterfacePanel::FindWidget(kGridOrigin);
  for (u32 c = 0; c < kColumns; ++c) {
    m_pColumnHeaders[c] = gmoInterfacePanel::FindWidget(kColumnHeaders[c]);
    // The start header gets the callback as well, but its user id of 0 makes ShowPrototype answer
    // false.
    if (m_pColumnHeaders[c])
      if (koWidgetCallbacks* callbacks = m_pColumnHeaders[c]->CreateCallbackTable())
        callbacks->OnMouseDown = OnIconDown;
  }
  for (u32 r = 0; r < kRows; ++r) m_pRowHeaders[r] = gmoInterfacePanel::FindWidget(kRowHeaders[r]);
  m_pInfoList = gmoInterfacePanel::FindWidget(kInfoList);
  m_pInfoIcon = gmoInterfacePanel::FindWidget(kInfoIcon);
  m_pNeedTitle = gmoInterfacePanel::FindWidget(kNeedTitle);
  for (u32 i = 0; i < kNeeds; ++i) {
    char name[80];
    std::snprintf(name, sizeof(name), "LOW_SUP_DETAIL_TECHNO_TREE_ICON_NEED%u", i);
    m_pNeeds[i] = gmoInterfacePanel::FindWidget(name);
    std::snprintf(name, sizeof(name), "LOW_SUP_DETAIL_TECHNO_TREE_ICON_NEED%u_TITLE", i);
    m_pNeedTitles[i] = gmoInterfacePanel::FindWidget(name);
  }
  m_pHintMessage = gmoInterfacePanel::FindWidget(kHintMessage);
  for (auto& row : m_grid)
    for (std::vector<koWidget*>& cell : row) cell.clear();
  // User ids are positions in this list, so it may be emptied only together with the grid that
  // uses them.
  m_prototypes.clear();
  m_bLoaded = false;
}

// Asks for the keys in order and stops at the first gap: with Proto0 and Proto2 but no Proto1,
// only Proto0 is returned. The test for a valid name is passed in, so reading needs no prototype
// controller of its own.
std::vector<std::string> gmoTechnoTreePanel::ReadCell(krINI& ini, const char* section,
                                                      const std::function<bool(const char*)>& isPrototype) {
  std::vector<std::string> names;
  for (u32 i = 0; i < kCellIcons; ++i) {
    char key[16];
    std::snprintf(key, sizeof(key), "Proto%u", i);
    if (!ini.GetString(section, key, nullptr) || ini.GetCurrentValue().IsEmpty()) break;
    const char* name = ini.GetCurrentValue().GetText();
    if (!isPrototype(name)) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[gmoTechnoTreePanel] [%s] %s names no prototype: the cell ends there", section,
             name);
      break;
    }
    // The name is copied before the next GetString moves the current value on.
    names.emplace_back(name);
  }
  return names;
}

// Gives a prototype the same id each time: its position in the list plus one, adding it when it is
// new. The first one gets 1, which leaves 0 free to mean none.
i32 gmoTechnoTreePanel::IdOf(const proPrototype* prototype) {
  if (!prototype) return 0;
  auto found = std::find(m_prototypes.begin(), m_prototypes.end(), prototype);
  // The insertion may move the vector's storage, so the iterator it returns replaces the old one.
  if (found == m_prototypes.end()) found = m_prototypes.insert(m_prototypes.end(), prototype);
  return static_cast<i32>(found - m_prototypes.begin()) + 1;
}

// The inverse of IdOf: id 1 is element 0. Ids of 0, kInertId and numbers past the end of the list
// give null.
const proPrototype* gmoTechnoTreePanel::PrototypeOf(const koWidget* widget) const {
  const i32 id = widget ? widget->GetUserId() : 0;
  return id >= 1 && static_cast<size_t>(id) <= m_prototypes.size() ? m_prototypes[static_cast<size_t>(id) - 1]
                                                                   : nullptr;
}

const std::vector<koWidget*>& gmoTechnoTreePanel::GetCell(u32 row, u32 column) const {
  // Static, so the reference returned for a position outside the grid stays valid.
  static const std::vector<koWidget*> kNone;
  return row < kRows && column < kColumns ? m_grid[row][column] : kNone;
}

// Row "Water" reads "Techno_Tree_Water.ini", found through the virtual table. An absent file is
// passed over silently, an unreadable one is logged. Icons are appended to the row, so a second
// call for the same row would add them twice; the flag in Load prevents that.
void gmoTechnoTreePanel::LoadDomain(u32 row, const char* name) {
  if (row >= kRows || !name) return;
  char file[64];
  std::snprintf(file, sizeof(file), "Techno_Tree_%s.ini", name);
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(file) : nullptr;
  if (!path) return;
  krINI ini;
  if (!ini.Load(path->GetText())) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[gmoTechnoTreePanel] %s cannot be read: its row stays empty", path->GetText());
    return;
  }
  koWidgetManager* widgets = koWidgetManager::GetInstance();
  if (!widgets || !m_pOrigin) return;
  const auto isPrototype = [](const char* prototype) { return FindPrototype(prototype) != nullptr; };
  for (u32 c = 0; c < kColumns; ++c) {
    for (const std::string& prototypeName : ReadCell(ini, kSections[c], isPrototype)) {
      // Not null here, since ReadCell kept only names that the same lookup had found.
      const proPrototype* prototype = FindPrototype(prototypeName.c_str());
      koWidget* icon = widgets->GetWidget(widgets->CreateWidget(m_pOrigin));
      if (!icon) return;
      // A temporary place: LayOut sets the real one once the rows are read.
      icon->SetPosition(0.f, 0.f, true);
      icon->SetSize(kIconSize, kIconSize);
      icon->SetTexture(krString(prototypeName.c_str()));
      icon->SetTextureFrame(kIconFrame);
      icon->Show(true);
      icon->SetHint(DisplayName(*prototype));
      icon->SetZ(kIconDepthFactor * m_pOrigin->GetZ());
      icon->SetPriority(kIconPriority);
      icon->SetUserId(IdOf(prototype));
      if (koWidgetCallbacks* callbacks = icon->CreateCallbackTable()) callbacks->OnMouseDown = OnIconDown;
      m_grid[row][c].push_back(icon);
    }
  }
}

// Places each icon relative to the origin widget, at the crossing of its column header's x and its
// row header's y. Icon 4 of a cell has remainder 1 and quotient 1, so it stands 24 right and 24
// down from the cell's corner. Where a header is missing, the cell's icons stay where they were.
void gmoTechnoTreePanel::LayOut() {
  if (!m_pOrigin) return;
  for (u32 r = 0; r < kRows; ++r) {
    for (u32 c = 0; c < kColumns; ++c) {
      if (!m_pColumnHeaders[c] || !m_pRowHeaders[r]) continue;
      const f32 x = m_pColumnHeaders[c]->GetX() - m_pOrigin->GetX();
      const f32 y = m_pRowHeaders[r]->GetY() - m_pOrigin->GetY();
      const std::vector<koWidget*>& cell = m_grid[r][c];
      for (u32 k = 0; k < cell.size(); ++k)
        cell[k]->SetPosition(x + static_cast<f32>(k % kIconsPerLine) * kIconSize,
                             y + static_cast<f32>(k / kIconsPerLine) * kIconSize, false);
    }
  }
}

// A standing building counts first: one that exists is shown as built even if its technology check
// would now fail.
i32 gmoTechnoTreePanel::FrameOf(const proPrototype& prototype) {
  const entManager* entities = entManager::GetInstance();
  if (entities && entities->CountEntitiesOfPrototype(prototype.GetName().GetText(), nullptr, -1) > 0) return kBuilt;
  return prototype.CheckTechnology() ? kAvailable : kLocked;
}

void gmoTechnoTreePanel::ClearSelection() {
  for (const auto& row : m_grid)
    for (const std::vector<koWidget*>& cell : row)
      for (koWidget* icon : cell) SetBorder(icon, kCleared);
  // Starts at 1 because the start header stands for no prototype and so is never outlined.
  for (u32 c = 1; c < kColumns; ++c) SetBorder(m_pColumnHeaders[c], kCleared);
  for (koWidget* need : m_pNeeds) Show(need, false);
  for (koWidget* title : m_pNeedTitles) {
    if (title) title->SetText(krWString());
    Show(title, false);
  }
}

// Shows both roots and brings the grid up to date. The grid's frames are set here and not while
// the panel stays open, so a building finished meanwhile shows at the next opening.
void gmoTechnoTreePanel::Open() {
  gmoHideMapOverlay();
  koWidgetManager* widgets = koWidgetManager::GetInstance();
  // Keeps x and moves the side root to the bottom edge: a height of 200 on a screen of 768 gives y
  // 568.
  if (const koWidget* screen = widgets ? widgets->GetRootWidget() : nullptr; screen && m_pSideRoot)
    m_pSideRoot->SetScreenPosition(m_pSideRoot->GetX(), screen->GetHeight() - m_pSideRoot->GetHeight(), false);
  Show(m_pTreeRoot, true);
  Show(m_pSideRoot, true);
  if (genModuleChrono::IsScreenInPlay())
    if (gmoConstructionPanel* construction = gmoConstructionPanel::GetInstance()) {
      construction->HideAllSubPanels();
      construction->Show();
    }
  // The frames: each prototype counted once, however many icons show it.
  std::map<const proPrototype*, i32> frames;
  // Remembers the frames for this one opening, as FrameOf asks the entity manager for a count and
  // a workshop can stand in both a header and the grid.
  const auto frameOf = [&](const proPrototype* prototype) {
    auto found = frames.find(prototype);
    if (found == frames.end()) found = frames.emplace(prototype, FrameOf(*prototype)).first;
    return found->second;
  };
  for (u32 c = 1; c < kColumns; ++c)
    if (const proPrototype* workshop = PrototypeOf(m_pColumnHeaders[c]))
      m_pColumnHeaders[c]->SetTextureFrame(frameOf(workshop));
  for (const auto& row : m_grid)
    for (const std::vector<koWidget*>& cell : row)
      for (koWidget* icon : cell)
        if (const proPrototype* prototype = PrototypeOf(icon)) icon->SetTextureFrame(frameOf(prototype));
  // Opens with nothing chosen: the hint message takes the place of the details until an icon is
  // clicked.
  ClearSelection();
  Show(m_pHintMessage, true);
  for (koWidget* widget : {m_pInfoIcon, m_pInfoList, m_pNeedTitle}) Show(widget, false);
}

void gmoTechnoTreePanel::Close() {
  Show(m_pTreeRoot, false);
  Show(m_pSideRoot, false);
}

bool gmoTechnoTreePanel::IsShown() const { return m_pSideRoot && m_pSideRoot->IsVisible(); }

// Returns whether the click was handled. User id 0 is not; kInertId and an id without a prototype
// are, though nothing changes on screen.
bool gmoTechnoTreePanel::ShowPrototype(koWidget* widget) {
  if (!widget || widget->GetUserId() == 0) return false;
  if (widget->GetUserId() == kInertId) return true;
  const proPrototype* prototype = PrototypeOf(widget);
  if (!prototype) return true;
  PlayMenuClick();
  Show(m_pHintMessage, false);
  for (koWidget* shown : {m_pInfoIcon, m_pInfoList, m_pNeedTitle}) Show(shown, true);
  // Has to precede the outlining below, which would otherwise add to the marks of the previous
  // choice.
  ClearSelection();
  if (m_pInfoIcon) {
    m_pInfoIcon->SetTexture(prototype->GetName());
    m_pInfoIcon->SetTextureFrame(kIconFrame);
  }
  // The requirements: their icons outlined, the first four shown.
  const simTransmitter* record = prototype->m_pTransmitter;
  const u32 count = record ? std::min<u32>(static_cast<u32>(record->m_conditionNames.size()), kMaxRequirements) : 0;
  for (u32 i = 0; i < count; ++i) {
    const krString& name = record->m_conditionNames[i];
    // "NoName" ends the list, so names after it are not read.
    if (krString::StrICmp(name.GetText(), "NoName") == 0) break;
    // Entries from the fifth on have no slot and are passed over entirely, without an outline.
    if (i >= kNeeds) continue;
    const proPrototype* required = FindPrototype(name);
    if (!required) continue;
    for (const auto& row : m_grid)
      for (const std::vector<koWidget*>& cell : row)
        for (koWidget* icon : cell)
          if (PrototypeOf(icon) == required) SetBorder(icon, kRequired);
    // A house is outlined in the grid but gets no slot. Slots follow the entry's index, so with a
    // house second, slots 0 and 2 are filled and slot 1 stays hidden.
    if (krString::StrICmp(name.GetText(), "house") == 0) continue;
    for (u32 c = 1; c < kColumns; ++c)
      if (PrototypeOf(m_pColumnHeaders[c]) == required) SetBorder(m_pColumnHeaders[c], kRequired);
    if (m_pNeeds[i]) {
      m_pNeeds[i]->SetTexture(required->GetName());
      m_pNeeds[i]->SetTextureFrame(kIconFrame);
      m_pNeeds[i]->Show(true);
    }
    if (m_pNeedTitles[i]) {
      m_pNeedTitles[i]->SetText(DisplayName(*required));
      m_pNeedTitles[i]->Show(true);
    }
  }
  FillList(m_pInfoList, InfoText(*prototype));
  // Comes last so that the clicked widget keeps the selection colour even if it was outlined as a
  // requirement.
  SetBorder(widget, kSelected);
  return true;
}

bool gmoTechnoTreePanel::OnIconDown(koWidget* widget, i32, const koMouseState*) {
  gmoTechnoTreePanel* panel = GetInstance();
  return panel && panel->ShowPrototype(widget);
}

void gmoTechnoTreePanel::Load() {
  if (m_bLoaded) return;
  // Set before the reading, so a file that fails is not tried again until BuildInterface resets
  // the flag.
  m_bLoaded = true;
  for (u32 r = 0; r < kRows; ++r) LoadDomain(r, kRowNames[r]);
  // A workshop already met in the grid keeps the id it got there, so header and icon stand for the
  // same prototype. Column 0 has a null name and takes 0 without a lookup.
  for (u32 c = 0; c < kColumns; ++c)
    if (m_pColumnHeaders[c]) m_pColumnHeaders[c]->SetUserId(c == 0 ? 0 : IdOf(FindPrototype(kWorkshops[c])));
  // Needs the icons of all rows to exist, so it follows the loading.
  LayOut();
}

// The manager's entry to Load; does nothing while no panel instance exists.
void gmoPannelManager::LoadTechnoTree() {
  if (gmoTechnoTreePanel* tree = gmoTechnoTreePanel::GetInstance()) tree->Load();
}
