/*
 * Builds the construction menu as a tree of nodes from the menu file, each with a button and, for
 * categories, a column of sub-entries. Buildings are attached later through service hooks. A click
 * travels from the button's user id to its node, then either opens a column or starts a placement
 * in entPosing. Evaluation greys out what is forbidden, unaffordable or lacks technology, and
 * writes the hints. Widgets that are not defined yet are created and recorded in an editable INI,
 * saved when the panel is destroyed. The cheat, destruction and refresh flags are shared by the
 * whole process.
 */
#include "GameModeController/gmoConstructionPanel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStringArray.h"
#include "EntityController/entBase.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entTroopHooks.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoHintMacros.h"
#include "GameModeController/gmoPannelManager.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genModuleSound.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwModuleConsole.h"
#include "PrototypeController/proConstructionMenu.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/proUnitPrototype.h"
#include "PrototypeController/simTransmitter.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simModuleRoad.h"

namespace {

// These flags live outside the panel object, so they keep their values when a panel is destroyed
// and another is created.
bool g_freePrice = false;
bool g_freeTechno = false;
bool g_destructionMode = false;
bool g_refreshRequested = false;

constexpr f32 kDefaultColumn = 42.f;
// The depth and the priority are also written as the texts "0.0099" and "50" in
// CreateConstructionPanelWidget. Change them together, or a column read back from its definition
// will differ from one just created.
constexpr f32 kColumnZ = 0.0099f;
constexpr i32 kColumnPriority = 50;
constexpr f32 kTopColumnOffset = 50.f;
constexpr f32 kBonusButton = 36.f;
constexpr u32 kMaxRequirements = 10;
constexpr u32 kMaxTidySteps = 1000;
constexpr i32 kFoodBonusLevels = 5;
constexpr const char* kRoadPrototype = "Ground_Road";
// Half the side of the screen square a destruction click removes roads under.
constexpr i32 kDestructionSquare = 5;
constexpr const char* kNavigation = "WID_NAVIGATION";
// Names from the menu file and the prototypes become widget ids and INI
// sections: longer names, control characters and the INI's own marks are
// refused. The menu is at most this deep.
constexpr u32 kMaxMenuName = 100;
constexpr const char* kIniMarks = "[]=;\"";
constexpr i32 kMaxMenuDepth = 16;

gmoConstructionPanel* Panel() { return gmoConstructionPanel::GetInstance(); }

koWidgetManager* Widgets() { return koWidgetManager::GetInstance(); }

// The type tag is checked before the static_cast, so any other widget, or null, gives null.
// SetState relies on this to do nothing for a plain column.
koWidgetButton* AsButton(koWidget* widget) {
  return widget && widget->GetType() == koTYPE_BUTTON ? static_cast<koWidgetButton*>(widget) : nullptr;
}

void SetState(koWidget* widget, i32 state) {
  if (koWidgetButton* button = AsButton(widget)) button->SetState(state);
}

void ShowWidget(koWidget* widget, bool on) {
  if (widget) widget->Show(on);
}

bool IsUsableName(const krString& name, bool allowEmpty) {
  if (name.IsEmpty()) return allowEmpty;
  if (name.GetLength() > kMaxMenuName) return false;
  for (u32 i = 0; i < name.GetLength(); ++i) {
    // The control character test also catches a zero byte, for which strchr would return the
    // terminator and report a match. The cast to unsigned keeps accented letters out of the range
    // below 0x20.
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || std::strchr(kIniMarks, c)) return false;
  }
  return true;
}

// Whether an entry read from the menu file may join the menu: a name and an
// icon that can name widgets, within the depth, and a name the menu does not
// hold yet (a name met again, such as an entry among its own descendants,
// would share the first one's widgets).
bool AcceptMenuEntry(const krString& name, const krString& icon, i32 level) {
  // The first reason that applies is the one logged. Level 16 is still accepted and level 17
  // refused. The name comparison ignores case, as widget ids are upper-cased and "Mill" and "mill"
  // would share one.
  const char* why = nullptr;
  if (!IsUsableName(name, false) || !IsUsableName(icon, true)) {
    why = "its name or icon cannot name a widget";
  } else if (level > kMaxMenuDepth) {
    why = "the menu is too deep there";
  } else if (Panel() && Panel()->GetNodeCount() >= gmoConstructionPanel::kMaxMenuEntries) {
    why = "the menu is full";
  } else if (Panel() && Panel()->FindNodeNamed(name.GetText())) {
    why = "the menu holds that name already";
  }
  if (!why) return true;
  KR_LOG(krLOG_WARNING_FILE, "[gmoConstructionPanel] menu entry \"%.*s\" left out: %s", static_cast<int>(kMaxMenuName),
         name.GetText(), why);
  return false;
}

// A widget id from a name: upper case, spaces as underscores.
krString WidgetId(const char* format, const char* name) {
  char buffer[256];
  std::snprintf(buffer, sizeof(buffer), format, name ? name : "");
  for (char* p = buffer; *p; ++p) {
    if (*p == ' ') {
      *p = '_';
    } else if (*p >= 'a' && *p <= 'z') {
      *p = static_cast<char>(*p - 'a' + 'A');
    }
  }
  return krString(buffer);
}

// The hint key of an entry: its name with spaces as underscores.
krString HintKey(const krString& name) {
  // Case is kept here, unlike in WidgetId: "Stone wall" looks up the text "Stone_wall".
  std::string key(name.GetText());
  std::replace(key.begin(), key.end(), ' ', '_');
  return krString(key.c_str());
}

krWString WideText(const char* text) {
  krWString out;
  StringToUnicodeInto(krString(text), out);
  return out;
}

// Wide formatting of the hints: the texts go in as wide strings, numbers as
// ints; a longer text is cut.
void AppendWide(krWString& out, const krWString& text) { out.Append(text); }
void AppendNumber(krWString& out, i32 value) {
  char buffer[24];
  std::snprintf(buffer, sizeof(buffer), "%d", value);
  out.Append(WideText(buffer));
}

const krWString& Text(const char* key) { return gmoInterfacePanel::Localised(key); }

proUnitPrototype* AsUnit(proPrototype* prototype) {
  // Every prototype that a menu node holds is a building (a unit prototype).
  return static_cast<proUnitPrototype*>(prototype);
}

proPrototype* FindBuildingPrototype(const char* name) { return FindPrototype(name); }

// A field's price is its construction cost times its worker area, and the fraction is dropped at
// the end: 12.5 times 3 is shown as 37. The prototype must not be null.
i32 Cost(proPrototype* prototype) {
  proUnitPrototype* unit = AsUnit(prototype);
  f32 cost = unit->m_constructionCost;
  if (prototype->GetClassID() == proCLASS_FIELD) cost *= unit->m_workerArea;
  return static_cast<i32>(cost);
}

i32 Upkeep(const proPrototype* prototype) {
  return prototype->m_pTransmitter ? static_cast<i32>(prototype->m_pTransmitter->m_upkeepCost) : 0;
}

// These classes get the unit text after their price in the short hint.
bool HasUnit(i32 classId) {
  return classId == proCLASS_BRIDGE || classId == proCLASS_FIELD || classId == proCLASS_WALL ||
         classId == proCLASS_ROAD || classId == proCLASS_SQUARE;
}

// The placement type a building of the class id starts, -1 for none.
i32 PlacementOfClass(i32 classId) {
  switch (classId) {
    case proCLASS_BRIDGE:
      return entPOSE_BRIDGE;
    case proCLASS_FIELD:
      return entPOSE_FIELD;
    case proCLASS_WALL:
      return entPOSE_WALL;
    case proCLASS_ROAD:
      return entPOSE_ROAD;
    case proCLASS_SQUARE:
      return entPOSE_SQUARE;
    case proCLASS_SOLDIER:
    case proCLASS_TREE:
    case proCLASS_WORKER:
    case proCLASS_STANDING:
    case proCLASS_GRANARY:
    case proCLASS_FIXEDFIELD:
    case proCLASS_TOWER:
    case proCLASS_MARKET:
    case proCLASS_ENEMY:
    case proCLASS_DOOR:
    case proCLASS_DUNGEON:
    case proCLASS_TRAININGCAMP:
      return entPOSE_ENTITY;
    default:
      return -1;
  }
}

// A menu button: released, shown and enabled or neither, the node's key
// as user id, the menu's callbacks.
void SetUpMenuButton(gmoConstructionNode* node, bool shown) {
  // The user id is the way back from a clicked widget to its node, through NodeOfButton. The node
  // must already be registered, because registration is what gives it its key.
  koWidget* button = node->m_pButton;
  SetState(button, gmoBUTTON_UP);
  button->Show(shown);
  button->SetEnable(shown);
  button->SetUserId(node->m_key);
  if (koWidgetCallbacks* callbacks = button->CreateCallbackTable()) {
    callbacks->OnMouseDown = gmoConstructionPanel::OnMenuButtonDown;
    callbacks->OnFocus = gmoConstructionPanel::OnMenuButtonFocus;
  }
}

// A node that could not take its widgets leaves the menu again.
void LeaveOut(gmoConstructionNode* node) {
  // For nodes that are not yet in their parent's list: the delete would leave a dangling pointer
  // there. The destructor empties the node's slot in the panel, but the widgets are not destroyed,
  // which is why callers hide a button they had already set up. The log comes first because it
  // reads the name.
  KR_LOG(krLOG_WARNING_FILE, "[gmoConstructionPanel] menu entry \"%s\" left out: its widgets are not its own",
         node->m_name.GetText());
  KR_DELETE(node);
}

void StartPlacement(i32 type, proPrototype* prototype) {
  entPosing* posing = entPosing::GetInstance();
  // The prototype is handed over after StartPosing has set the type. Road destruction passes null,
  // as it places nothing.
  if (!posing) return;
  posing->StartPosing(type, false);
  if (prototype) posing->SetPosingPrototype(prototype);
}

void StopPlacement(bool refreshPanel) {
  if (entPosing* posing = entPosing::GetInstance()) posing->StopPosing(false, refreshPanel);
}

// A menu click leaves the unit selection.
void ClearSelection() { entTroopHooks::Get().clearSelection(); }

void PlayClick() {
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) sound->PlaySound("CLIC01");
}

bool IsForbidden(const proPrototype* prototype) {
  // Without a script module nothing is forbidden.
  const genModuleScript* script = genGeneralController::GetModuleScript();
  return script && script->IsForbiddenPrototype(prototype->GetName());
}

template <class Visit>
void ForEachNode(gmoConstructionNode* node, const Visit& visit) {
  // Visits a node before its children, so the visitor must not delete the node it is given.
  visit(node);
  for (gmoConstructionNode* child : node->m_children) ForEachNode(child, visit);
}

// The short hint's first part: the name and the cost, then the upkeep.
krWString ShortHint(const gmoConstructionNode& node, proPrototype* prototype) {
  krWString hint;
  const i32 upkeep = Upkeep(prototype);
  // The house entry covers several houses, so it shows a general text in place of a prototype's
  // name and gets no unit. The upkeep line appears from 1 upwards, after the fraction has been
  // dropped.
  if (node.IsHouseEntry()) {
    AppendWide(hint, Text("PANEL_CONSTRUCTION_HINT_HOUSE_COST"));
  } else {
    krWString name;
    prototype->GetDisplayName(name);
    AppendWide(hint, name);
  }
  hint.Append(WideText("  \n"));
  AppendWide(hint, Text("PANEL_CONSTRUCTION_HINT_COST"));
  hint.Append(WideText(" : "));
  AppendNumber(hint, Cost(prototype));
  if (!node.IsHouseEntry()) {
    hint.Append(WideText(" "));
    if (HasUnit(prototype->GetClassID())) AppendWide(hint, Text("PANEL_CONSTRUCTION_HINT_UNIT"));
  }
  if (upkeep > 0) {
    hint.Append(WideText("\n"));
    AppendWide(hint, Text("PANEL_CONSTRUCTION_UPKEEP_COST"));
    hint.Append(WideText(" : "));
    AppendNumber(hint, upkeep);
  }
  return hint;
}

// What the building gives its surroundings: per impact its name, its
// strength in percent (signed) and its reach in metres.
void AppendInfluenceHint(krWString& hint, proPrototype* prototype) {
  krVector<u32> kinds, values, ranges;
  proStringList names;
  prototype->GetTransmitterLists(kinds, values, ranges, names);
  // The lists run in parallel and the loop stops at the shortest. Strengths arrive as unsigned and
  // are read back as signed: 15 prints as " +15%", while 0xFFFFFFF6 becomes -10 and prints as "
  // -10%", the minus coming from the number itself.
  if (names.empty()) return;
  hint.Append(WideText("\n"));
  AppendWide(hint, Text("HINT_BUILDING_INFLUENCE"));
  for (u32 i = 0; i < names.size() && i < values.size() && i < ranges.size(); ++i) {
    const i32 impact = static_cast<i32>(values[i]);
    hint.Append(WideText("\n    "));
    AppendWide(hint, WideText(names[i].GetText()));
    hint.Append(WideText(impact < 0 ? " " : " +"));
    AppendNumber(hint, impact);
    hint.Append(WideText("%, "));
    AppendWide(hint, Text("RANGE_IMPACT"));
    hint.Append(WideText(" "));
    AppendNumber(hint, static_cast<i32>(ranges[i]));
    hint.Append(WideText(" "));
    AppendWide(hint, Text("METER"));
  }
}

// The buildings whose food the building raises: the reach once, then per
// building the people its bonus feeds.
void AppendFoodBonusHint(krWString& hint, const proUnitPrototype* prototype) {
  const u32 count = static_cast<u32>(prototype->m_foodBonusTargets.size());
  bool first = true;
  for (u32 i = 0; i < count; ++i) {
    // A target that names no unit prototype is skipped without ending the list. Ranges and levels
    // are matched by index and may be shorter: a missing range counts as 0, and a missing level or
    // one outside 0 to 4 gives a bonus of 0.
    const auto* target = dynamic_cast<const proUnitPrototype*>(FindPrototype(prototype->m_foodBonusTargets[i]));
    if (!target) continue;
    const i32 range = i < prototype->m_foodBonusRanges.size() ? prototype->m_foodBonusRanges[i] : 0;
    const i32 level = i < prototype->m_foodBonusLevels.size() ? prototype->m_foodBonusLevels[i] : -1;
    const i32 bonus = level >= 0 && level < kFoodBonusLevels ? target->m_foodBonusReceiverLevels[level] : 0;
    // The heading is written once, with the range of the first target found. Ranges are divided by
    // 100 for display, so 2500 reads as 25.
    if (first) {
      first = false;
      hint.Append(WideText("\n"));
      AppendWide(hint, Text("TEXT_BOX_BUILDING_BONUS_FOOD_TARGET"));
      hint.Append(WideText(" : "));
      AppendNumber(hint, range / 100);
      hint.Append(WideText(" "));
      AppendWide(hint, Text("METER"));
    }
    krWString name;
    target->GetDisplayName(name);
    hint.Append(WideText("\n    "));
    AppendWide(hint, name);
    hint.Append(WideText(" : +"));
    AppendNumber(hint, bonus);
    hint.Append(WideText(" /"));
    AppendNumber(hint, simCity::DisplayedPeople(1));
    hint.Append(WideText(" "));
    AppendWide(hint, Text("TEXT_DETAIL_POPULATION_CITY_WORKERS"));
  }
}

// The technology needs of the building record: at most ten, up to a
// "NoName" entry; an entry naming no prototype is left out.
void AppendTechnologyHint(krWString& hint, const proPrototype* prototype) {
  const simTransmitter* record = prototype->m_pTransmitter;
  if (!record) return;
  // Counts and levels are matched to the names by index, and a missing one counts as 0. A count is
  // shown from 2 upwards. Levels are stored from 0 but shown from 1, so a stored 2 reads as 3.
  const u32 count = std::min<u32>(static_cast<u32>(record->m_conditionNames.size()), kMaxRequirements);
  for (u32 i = 0; i < count; ++i) {
    const krString& name = record->m_conditionNames[i];
    if (krString::StrICmp(name.GetText(), "NoName") == 0) break;
    const proPrototype* required = FindPrototype(name);
    if (!required) continue;
    hint.Append(WideText("\n"));
    AppendWide(hint, Text("HINT_ACTION_NEEDTECHNO"));
    krWString requiredName;
    required->GetDisplayName(requiredName);
    hint.Append(WideText("\n    "));
    AppendWide(hint, requiredName);
    const i32 number = i < record->m_conditionCounts.size() ? record->m_conditionCounts[i] : 0;
    if (number > 1) {
      hint.Append(WideText(", "));
      AppendWide(hint, Text("HINT_REQUIRED_NUMBER"));
      hint.Append(WideText(" "));
      AppendNumber(hint, number);
    }
    if (required->GetClassID() == proCLASS_STANDING) {
      const i32 level = i < record->m_conditionLevels.size() ? record->m_conditionLevels[i] : 0;
      hint.Append(WideText(", "));
      AppendWide(hint, Text("HINT_REQUIRED_LEVEL"));
      hint.Append(WideText(" "));
      AppendNumber(hint, level + 1);
    }
  }
}

// While the destruction mode lasts, the road under a screen rectangle goes:
// the road module removes the ownerless links at the road point nearest to
// the ground under the rectangle's centre, within its demolition reach.
void RemoveRoadInRect(i32 x0, i32 y0, i32 x1, i32 y1) {
  // The event callbacks stay registered whatever the mode, so the mode is tested here on each
  // event. The rectangle matters through its centre alone: a click at (400, 300) spans 395 to 405
  // and 295 to 305, which leads back to (400, 300), while a drag from x 100 to 200 acts at 150.
  if (!IsDestructionMode()) return;
  const genCameraModule* camera = genCameraModule::GetInstance();
  simModuleRoad* roads = simModuleRoad::GetInstance();
  if (!camera || !camera->GetCurrentCamera() || !roads) return;
  roads->DeleteRoadAtScreen((x0 + x1) / 2, (y0 + y1) / 2);
}

void OnDestructionTargetSelected(const genEventArgs& args, void*) {
  if (!args.position) return;
  const i32 x = args.position[0], y = args.position[1];
  RemoveRoadInRect(x - kDestructionSquare, y - kDestructionSquare, x + kDestructionSquare, y + kDestructionSquare);
}

void OnDestructionTargetDrag(const genEventArgs& args, void*) {
  if (!args.position) return;
  // Without a drag start the rectangle shrinks to the current point.
  const i32* start = args.dragStart ? args.dragStart : args.position;
  RemoveRoadInRect(start[0], start[1], args.position[0], args.position[1]);
}

}  // namespace

// ---- the menu entries ----------------------------------------------------------

gmoConstructionNode::gmoConstructionNode(gmoConstructionNode* parent, const char* name, i32 level, i32 index)
    : m_pParent(parent), m_name(name ? name : ""), m_level(level), m_index(index) {
  // Registration gives the node its key and makes its name known to the duplicate test before any
  // widget exists. Joining the parent's list is left to the caller, once the node has its widgets.
  if (gmoConstructionPanel* panel = Panel()) panel->RegisterNode(this);
}

gmoConstructionNode::~gmoConstructionNode() {
  // A node owns its children. Each of them clears its own slot in the panel as it goes, so no key
  // leads to a deleted node.
  for (gmoConstructionNode* child : m_children) KR_DELETE(child);
  m_children.clear();
  if (gmoConstructionPanel* panel = Panel()) panel->ForgetNode(this);
}

// Recognised by place, not by name: the first child of the second top-level entry. The next child
// is the road destruction entry. Moving these entries in the menu file, or having an earlier one
// refused, changes which button does what.
bool gmoConstructionNode::IsRoadEntry() const {
  return m_pParent && !m_pParent->m_pParent && m_pParent->m_index == 1 && m_index == 0;
}

bool gmoConstructionNode::IsRoadDestructionEntry() const {
  return m_pParent && !m_pParent->m_pParent && m_pParent->m_index == 1 && m_index == 1;
}

// ReleasePlaceableMenuButtons uses this to tell which buttons come up when a placement ends;
// pressed categories are not among them.
bool gmoConstructionNode::IsPlaceable() const {
  if (IsHouseEntry()) return FindBuildingPrototype("house") != nullptr;
  if (IsRoadEntry()) return FindPrototype(kRoadPrototype) != nullptr;
  if (IsRoadDestructionEntry()) return true;
  return m_kind == kBuilding && m_pPrototype;
}

// The house entry holds no prototype of its own, so "house" stands in for its price and
// technology, although a click places a house chosen at random.
proPrototype* gmoConstructionNode::GetEvaluatedPrototype() const {
  if (m_pPrototype) return m_pPrototype;
  return IsHouseEntry() ? FindBuildingPrototype("house") : nullptr;
}

void gmoConstructionNode::LoadChildren(krINI& menu) {
  const f32 size = static_cast<f32>(GetButtonHeight());
  for (i32 k = 0;; ++k) {
    char key[24];
    std::snprintf(key, sizeof(key), "child%d", k);
    // The children end at the first missing or empty key: child0, child1 and child3 give two
    // entries.
    if (!menu.GetString(m_name.GetText(), key, "") || menu.GetCurrentValue().IsEmpty()) break;
    // Copied before the next GetString, after which GetCurrentValue holds the icon. A missing icon
    // comes back as the empty default, which is accepted.
    const krString childName = menu.GetCurrentValue();
    menu.GetString(childName.GetText(), "icon", "");
    const krString icon = menu.GetCurrentValue();
    if (!AcceptMenuEntry(childName, icon, m_level + 1)) continue;
    // Places among the children kept: an entry left out leaves no gap.
    const i32 d = static_cast<i32>(m_children.size());
    gmoConstructionNode* child =
        KR_NEW(krMEMCAT_DEFAULT, gmoConstructionNode, this, childName.GetText(), m_level + 1, d);
    if (!child) break;
    if (m_pPanel) {
      // Each row takes the button height plus one pixel. With a height of 40, the second child (d
      // = 1) sits at y 41 in a column 82 high. The column grows before the button is made and is
      // then moved up if it reaches the navigation bar.
      m_pPanel->SetSize(size, (1.f + size) * static_cast<f32>(d + 1));
      ClampAboveNavigation(m_pPanel);
    }
    child->m_pButton = CreateConstructionButtonWidget(icon.GetText(), size, m_pPanel, 0.f,
                                                      (1.f + size) * static_cast<f32>(d), childName.GetText());
    // Two names can pass the duplicate test and still share an id, such as "a b" and "a_b". The
    // create function then returns the first one's button, and the second entry has to go.
    if (!child->m_pButton || Panel()->IsWidgetTaken(child->m_pButton, child)) {
      LeaveOut(child);
      continue;
    }
    SetUpMenuButton(child, false);
    child->m_pButton->SetHint(Text(HintKey(childName).GetText()));
    const f32 bx = child->m_pButton->GetX();
    const f32 by = child->m_pButton->GetY();
    child->m_pPanel =
        CreateConstructionPanelWidget(childName.GetText(), bx + size + GetButtonMargin(), by, size, 0.f, false);
    if (!child->m_pPanel || Panel()->IsWidgetTaken(child->m_pPanel, child)) {
      // The button outlives the node, so it is hidden here; otherwise it could be seen without a
      // node behind it.
      child->m_pButton->Show(false);
      LeaveOut(child);
      continue;
    }
    ClampAboveNavigation(child->m_pPanel);
    // The whole branch is read before the child joins the list. Its name is already known through
    // its registration, so a descendant cannot repeat it.
    child->LoadChildren(menu);
    m_children.push_back(child);
  }
  // A single sub-entry of a top-level entry opens beside the top-level
  // button itself.
  if (m_level == 0 && m_children.size() == 1) {
    gmoConstructionNode* only = m_children.front();
    const f32 x = only->m_pButton ? only->m_pButton->GetX() : 0.f;
    const f32 y = only->m_pButton ? only->m_pButton->GetY() : 0.f;
    // The zero sizes are a signal as well as a look: SetChildrenVisible takes a column of height 0
    // as flat and leaves its buttons hidden, and OnMenuButtonDown presses the single sub-entry
    // itself. The sub-entry's position is read before its size is changed.
    if (only->m_pButton) only->m_pButton->SetSize(0.f, 0.f);
    if (m_pPanel) m_pPanel->SetSize(0.f, 0.f);
    if (only->m_pPanel) only->m_pPanel->SetPosition(x, y, false);
  }
}

// Adds a building as the last button of this column. The new node gets no column of its own, and
// the caller receives null when the building is left out.
gmoConstructionNode* gmoConstructionNode::AttachPrototype(proPrototype* prototype) {
  if (!prototype) return nullptr;
  if (!IsUsableName(prototype->GetName(), false)) {
    KR_LOG(krLOG_WARNING_FILE,
           "[gmoConstructionPanel] building \"%.*s\" left out of the menu: its name cannot name a widget",
           static_cast<int>(kMaxMenuName), prototype->GetName().GetText());
    return nullptr;
  }
  const f32 size = static_cast<f32>(GetButtonHeight());
  const i32 index = static_cast<i32>(m_children.size());
  gmoConstructionNode* node =
      KR_NEW(krMEMCAT_DEFAULT, gmoConstructionNode, this, prototype->GetName().GetText(), m_level + 1, index);
  if (!node) return nullptr;
  node->m_pPrototype = prototype;
  node->m_kind = kBuilding;
  if (m_pPanel) {
    m_pPanel->SetSize(size, (1.f + size) * static_cast<f32>(index + 1));
    ClampAboveNavigation(m_pPanel);
  }
  // With an empty name the prototype's name serves both as icon and as label of the widget id.
  // Attaching the same building a second time finds the first button again, and the check below
  // refuses it.
  node->m_pButton = CreateConstructionButtonWidget(prototype->GetName().GetText(), size, m_pPanel, 0.f,
                                                   (1.f + size) * static_cast<f32>(index), "");
  if (!node->m_pButton || Panel()->IsWidgetTaken(node->m_pButton, node)) {
    KR_LOG(krLOG_WARNING_FILE, "[gmoConstructionPanel] building \"%s\" left out of the menu: no button of its own",
           prototype->GetName().GetText());
    LeaveOut(node);
    return nullptr;
  }
  SetUpMenuButton(node, false);
  m_children.push_back(node);
  // Comes after the prototype and the kind are set, as the hint is worked out from the prototype.
  node->BuildShortHint();
  return node;
}

// Hands the places the buildings already occupy out again by menu order; sub-categories keep their
// own places and sort their own columns. With orders 3, 1, 1 at y 0, 41, 82, the two with order 1
// take 0 and 41 in their former sequence and the 3 takes 82. Running it again changes nothing.
void gmoConstructionNode::ArrangeByOrder() {
  struct Place {
    gmoConstructionNode* node;
    f32 y;
  };
  std::vector<Place> buildings;
  u32 maxOrder = 0;
  for (gmoConstructionNode* child : m_children) {
    if (child->m_kind != kBuilding) {
      child->ArrangeByOrder();
      continue;
    }
    if (!child->m_pPrototype || !child->m_pButton) continue;
    maxOrder = std::max(maxOrder, static_cast<u32>(child->m_pPrototype->m_menuOrder));
    const koWidget* parent = child->m_pButton->GetParentWidget();
    // The parent's Y is taken off because the place is written back through SetPosition with an x
    // of 0 within the column.
    buildings.push_back({child, child->m_pButton->GetY() - (parent ? parent->GetY() : 0.f)});
  }
  if (buildings.size() < 2) return;
  std::vector<f32> places;
  for (const Place& place : buildings) places.push_back(place.y);
  std::sort(places.begin(), places.end());
  // The orders present, walked from 0 up; a negative order counts as the
  // large unsigned value it reads as, so it comes last.
  std::vector<gmoConstructionNode*> ordered;
  std::vector<u32> orders;
  for (const Place& place : buildings) orders.push_back(static_cast<u32>(place.node->m_pPrototype->m_menuOrder));
  std::vector<u32> distinct(orders);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  for (u32 order : distinct)
    for (size_t i = 0; i < buildings.size(); ++i)
      if (orders[i] == order) ordered.push_back(buildings[i].node);
  // Each building has exactly one of the distinct orders, so ordered and places have the same
  // length and share the index.
  for (size_t k = 0; k < ordered.size(); ++k) ordered[k]->m_pButton->SetPosition(0.f, places[k], false);
}

gmoConstructionNode* gmoConstructionNode::FindChild(const char* name) const {
  for (gmoConstructionNode* child : m_children)
    if (krString::StrICmp(child->m_name.GetText(), name) == 0) return child;
  return nullptr;
}

// Depth first: a child is compared before its own branch, and the node itself is not compared at
// all.
gmoConstructionNode* gmoConstructionNode::FindDescendant(const char* name) const {
  for (gmoConstructionNode* child : m_children) {
    if (krString::StrICmp(child->m_name.GetText(), name) == 0) return child;
    if (gmoConstructionNode* found = child->FindDescendant(name)) return found;
  }
  return nullptr;
}

void gmoConstructionNode::ShowWithPanel(bool on) {
  // A column without entries stays hidden even when the node is shown.
  ShowWidget(m_pPanel, on && !m_children.empty());
  ShowWidget(m_pButton, on);
}

void gmoConstructionNode::SetChildrenVisible(bool on) {
  ShowWithPanel(on);
  const bool flat = !m_pPanel || m_pPanel->GetHeight() == 0.f;
  for (gmoConstructionNode* child : m_children) ShowWidget(child->m_pButton, on && !flat);
}

// Reaches one level down, which is enough for closing a sibling column. CollapseAll does the same
// for the whole branch, and both leave the node's own button as it is.
void gmoConstructionNode::HideChildren() {
  for (gmoConstructionNode* child : m_children) ShowWidget(child->m_pButton, false);
  ShowWidget(m_pPanel, false);
}

void gmoConstructionNode::CollapseAll() {
  for (gmoConstructionNode* child : m_children) {
    ShowWidget(child->m_pButton, false);
    child->CollapseAll();
  }
  ShowWidget(m_pPanel, false);
}

// Hides buttons as well as columns, except the top-level buttons, which have no parent and must
// stay reachable. The branch of keep is left untouched; with null nothing below the top level
// stays visible.
void gmoConstructionNode::HideOtherBranches(const gmoConstructionNode* keep) {
  for (gmoConstructionNode* child : m_children)
    if (child != keep) child->HideOtherBranches(keep);
  if (m_pParent) ShowWidget(m_pButton, false);
  ShowWidget(m_pPanel, false);
}

void gmoConstructionNode::Press() {
  m_bPressed = true;
  SetState(m_pButton, gmoBUTTON_DOWN);
  if (m_children.empty()) ShowWidget(m_pPanel, false);
}

void gmoConstructionNode::Release() {
  m_bPressed = false;
  SetState(m_pButton, gmoBUTTON_UP);
}

// Keeps the path from the top-level entry down to the clicked one pressed after all the buttons
// have been released.
void gmoConstructionNode::PressAncestors() {
  for (gmoConstructionNode* node = m_pParent; node; node = node->m_pParent) node->Press();
}

void gmoConstructionNode::ReleaseAll() {
  ForEachNode(this, [](gmoConstructionNode* node) { node->Release(); });
}

void gmoConstructionNode::Evaluate() {
  // A node without a prototype, such as a category, leaves with its technology and money flags
  // unchanged, and its button is not updated.
  m_bForbidden = false;
  proPrototype* prototype = GetEvaluatedPrototype();
  if (!prototype) return;
  if (IsForbidden(prototype)) {
    // Technology is set to false so that the click handler refuses the entry, since that handler
    // does not look at m_bForbidden.
    m_bTechnology = false;
    m_bAffordable = true;
    m_bForbidden = true;
  } else {
    m_bTechnology = IsFreeTechno() || prototype->CheckTechnology();
    m_bAffordable = simCity::CanAfford(AsUnit(prototype)->m_constructionCost);
  }
  UpdateButton();
}

void gmoConstructionNode::UpdateButton() {
  if (!m_pButton) return;
  // A button disabled by an earlier evaluation is first restored, then judged afresh below. An
  // enabled button keeps its state, so a pressed entry stays pressed while it can still be built.
  if (!m_pButton->IsEnabled()) {
    SetState(m_pButton, gmoBUTTON_UP);
    m_pButton->SetEnable(true);
  }
  if (m_bForbidden) {
    Release();
    SetState(m_pButton, gmoBUTTON_DOWN);
    m_pButton->SetEnable(false);
    m_pButton->SetHint(Text("BUILDING_FORBIDDEN"));
    return;
  }
  // Two different looks: missing technology leaves the button down and disabled, missing money
  // alone leaves it up and disabled. Either way the full hint is written at once, so that it can
  // show what is required.
  if (m_bTechnology && m_bAffordable) return;
  Release();
  SetState(m_pButton, m_bTechnology ? gmoBUTTON_UP : gmoBUTTON_DOWN);
  m_pButton->SetEnable(false);
  BuildFullHint();
}

void gmoConstructionNode::EvaluateTree() {
  // Buildings in a closed column are not evaluated. Opening a column must therefore be followed by
  // a refresh, as OnMenuButtonDown does after SetChildrenVisible. The house entry is judged
  // whether a column is open or not.
  const bool columnOpen = m_pParent && m_pParent->m_pPanel && m_pParent->m_pPanel->IsVisible();
  if (IsHouseEntry() || (m_kind == kBuilding && m_pPrototype && columnOpen)) {
    Evaluate();
    return;
  }
  for (gmoConstructionNode* child : m_children) child->EvaluateTree();
}

void gmoConstructionNode::BuildShortHint() {
  if (!m_pButton) return;
  // The road entry has no prototype, so its price is added to the text already on the button. Each
  // call adds another price line, unlike the other branch, which replaces the hint; the first-show
  // setup that calls this runs once per panel.
  if (IsRoadEntry()) {
    proPrototype* road = FindPrototype(kRoadPrototype);
    if (!road) return;
    krWString hint;
    if (const krWString* current = m_pButton->GetHint()) hint.Append(*current);
    hint.Append(WideText("  \n"));
    AppendWide(hint, Text("PANEL_CONSTRUCTION_HINT_COST"));
    hint.Append(WideText(" : "));
    AppendNumber(hint, Cost(road));
    hint.Append(WideText(" "));
    AppendWide(hint, Text("PANEL_CONSTRUCTION_HINT_UNIT"));
    m_pButton->SetHint(hint);
    return;
  }
  proPrototype* prototype = GetEvaluatedPrototype();
  if (!prototype) return;
  m_pButton->SetHint(ShortHint(*this, prototype));
}

void gmoConstructionNode::BuildFullHint() {
  if (!m_pButton) return;
  proPrototype* prototype = GetEvaluatedPrototype();
  if (!prototype || IsRoadEntry()) return;
  krWString hint = ShortHint(*this, prototype);
  // The description is a localised text found by name, such as "info_house" for the house entry.
  // Its macros are expanded before the empty test, so a text that expands to nothing adds no blank
  // line.
  krString key("info_");
  key.AppendText(IsHouseEntry() ? "house" : prototype->GetName().GetText());
  krWString description(Text(key.GetText()));
  ExpandHintMacros(description);
  if (!description.IsEmpty()) {
    hint.Append(WideText("\n"));
    hint.Append(description);
  }
  const i32 classId = prototype->GetClassID();
  if (classId == proCLASS_WALL || classId == proCLASS_TOWER || classId == proCLASS_DOOR ||
      classId == proCLASS_DUNGEON) {
    hint.Append(WideText("\n"));
    AppendWide(hint, Text("TROOPSMAX"));
    hint.Append(WideText(" : "));
    // The soldier count goes through the same conversion as the other population figures shown to
    // the player.
    AppendNumber(hint, simCity::DisplayedPeople(AsUnit(prototype)->m_soldiersMaxShoot));
  }
  AppendInfluenceHint(hint, prototype);
  AppendTechnologyHint(hint, prototype);
  AppendFoodBonusHint(hint, AsUnit(prototype));
  // Tidied last, as any of the parts above may have ended the text with line breaks.
  TidyHintText(hint);
  m_pButton->SetHint(hint);
}

// ---- the panel ---------------------------------------------------------------------

void gmoConstructionPanel::AppendTechnologyLines(krWString& hint, const proPrototype* prototype) {
  if (prototype) AppendTechnologyHint(hint, prototype);
}

gmoConstructionPanel::gmoConstructionPanel() : krProcessInstance(this) {}

gmoConstructionPanel::~gmoConstructionPanel() {
  // Done first, so that no service still bound to this panel can be called while its nodes are
  // being deleted.
  ClearServices();
  ClearHintMacroCache();
  if (m_pDefinitions) {
    // The definitions are written when at least one widget had to be created; otherwise the file
    // is not touched.
    if (m_bGenerated) m_pDefinitions->Save();
    KR_DELETE(m_pDefinitions);
    m_pDefinitions = nullptr;
  }
  for (gmoConstructionNode* node : m_entries) KR_DELETE(node);
  m_entries.clear();
}

void gmoConstructionPanel::RegisterNode(gmoConstructionNode* node) {
  // The key is the slot number plus one, so 0 never names a node. Slots are emptied but not
  // reused, which keeps the keys of the remaining nodes valid: with three nodes and the second
  // deleted, the third still has key 3.
  m_nodes.push_back(node);
  node->m_key = static_cast<i32>(m_nodes.size());
}

void gmoConstructionPanel::ForgetNode(const gmoConstructionNode* node) {
  if (node->m_key >= 1 && static_cast<size_t>(node->m_key) <= m_nodes.size() &&
      m_nodes[static_cast<size_t>(node->m_key - 1)] == node)
    m_nodes[static_cast<size_t>(node->m_key - 1)] = nullptr;
}

// Climbs from the node to its top-level ancestor and returns that one's index. A top-level name
// gives its own index, and an unknown or null name gives -1.
i32 gmoConstructionPanel::CategoryOf(const char* name) const {
  const gmoConstructionNode* node = name ? FindNodeNamed(name) : nullptr;
  while (node && node->m_pParent) node = node->m_pParent;
  return node ? node->m_index : -1;
}

gmoConstructionNode* gmoConstructionPanel::FindNodeNamed(const char* name) const {
  for (gmoConstructionNode* node : m_nodes)
    if (node && krString::StrICmp(node->m_name.GetText(), name) == 0) return node;
  return nullptr;
}

// The create functions return an existing widget when its id is already defined, so a new node may
// be handed one that belongs to another node. The owner itself is left out of the comparison
// because it already holds the widget.
bool gmoConstructionPanel::IsWidgetTaken(const koWidget* widget, const gmoConstructionNode* owner) const {
  if (widget == m_pMainColumn) return true;
  for (const gmoConstructionNode* node : m_nodes)
    if (node && node != owner && (node->m_pButton == widget || node->m_pPanel == widget)) return true;
  return false;
}

gmoConstructionNode* gmoConstructionPanel::NodeOfButton(const koWidget* button) const {
  if (!button) return nullptr;
  // The user id is just a number on the widget, so its range is checked and the node must also
  // name this very button before it is trusted.
  const i32 key = button->GetUserId();
  if (key < 1 || static_cast<size_t>(key) > m_nodes.size()) return nullptr;
  gmoConstructionNode* node = m_nodes[static_cast<size_t>(key - 1)];
  return node && node->m_pButton == button ? node : nullptr;
}

bool gmoConstructionPanel::Create() {
  // A negative result means the action has no callback yet; the test keeps a second Create from
  // registering the handlers twice. They get no panel pointer and so do not depend on this
  // instance.
  if (genModuleEvent* events = genGeneralController::GetModuleEvent()) {
    if (events->FindCallback("DesctructionTargetSelected") < 0)
      events->AddActionCallbackKind2("DesctructionTargetSelected", OnDestructionTargetSelected, nullptr);
    if (events->FindCallback("DesctructionTargetDrag") < 0)
      events->AddActionCallbackKind3("DesctructionTargetDrag", OnDestructionTargetDrag, nullptr);
  }
  FillServices();
  return gmoInterfacePanel::Create();
}

void gmoConstructionPanel::FillServices() {
  // Each hook is registered with this as its owner, which is how ClearServices can drop them all
  // in one call. The lambdas capture nothing and ask for the current panel when they run, so they
  // also have to cope with having none.
  proConstructionMenuHooks& menu = proConstructionMenuHooks::Get();
  menu.attach.Set(this, [](const krString& entry, proPrototype* prototype) -> gmoConstructionNode* {
    return AttachPrototypeToMenu(entry.GetText(), prototype);
  });
  menu.addBonusButton.Set(this, [](proPrototype* prototype) {
    if (gmoConstructionPanel* panel = Panel()) panel->AddBonusBuildingButton(prototype);
  });
  menu.arrange.Set(this, [] {
    // The prototypes were read again: the hints read their files afresh.
    ClearHintMacroCache();
    if (gmoConstructionPanel* panel = Panel()) panel->ArrangeMenus();
    RefreshConstructionPanel();
  });
  menu.freeTechno.Set(this, [] { return IsFreeTechno(); });
  entPosingServices& posing = entPosingServices::Get();
  posing.panelHoldsPrototype.Set(this, [] { return Panel() && Panel()->GetForcedPrototype(); });
  // A forced placement that ends gives the menu back; without one the
  // menu stays as it is.
  posing.releasePanelPrototype.Set(this, [] {
    if (gmoConstructionPanel* panel = Panel(); panel && panel->GetForcedPrototype()) panel->ForcePlacement(nullptr);
  });
  // A placement that stops releases the menu's buttons and ends the road
  // destruction.
  posing.releasePanelButtons.Set(this, [] {
    ReleasePlaceableMenuButtons();
    SetDestructionMode(false);
  });
  genModuleScript::ConstructionForcer().Set(this, [](const char* name) {
    gmoConstructionPanel* panel = Panel();
    if (proPrototype* prototype = FindBuildingPrototype(name); panel && prototype) panel->ForcePlacement(prototype);
  });
  simCityServices::Get().refreshConstructionPanel.Set(this, RefreshConstructionPanel);
  simCityServices::Get().freePriceCheat.Set(this, IsFreePrice);
  simCityServices::Get().requestConstructionRefresh.Set(this, RequestConstructionRefresh);
}

void gmoConstructionPanel::ClearServices() {
  // A panel that is no longer the current instance leaves the services alone.
  if (Panel() != this) return;
  wdEmptyServicesOf(this);
}

bool gmoConstructionPanel::BuildInterface() {
  if (!m_pDefinitions) {
    m_pDefinitions = KR_NEW(krMEMCAT_DEFAULT, krIniEditable);
    const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kDefinitionsFile) : nullptr;
    // When the definitions cannot be read, the object is dropped, so the destructor has nothing to
    // save and cannot replace the unreadable file by a partial one. The menu itself is still
    // built.
    if (m_pDefinitions && path && !m_pDefinitions->Load(path->GetText())) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[gmoConstructionPanel] %s cannot be read: no definitions are written",
             path->GetText());
      KR_DELETE(m_pDefinitions);
      m_pDefinitions = nullptr;
    }
  }
  // The menu is built once: a later call finds the column or the entries and goes straight to the
  // base class. The root id is set before that call.
  if (m_entries.empty() && !m_pMainColumn) BuildMenu();
  if (m_pMainColumn) SetRootWidgetId(m_pMainColumn->GetId());
  return gmoInterfacePanel::BuildInterface();
}

void gmoConstructionPanel::BuildMenu() {
  m_pMainColumn = CreateConstructionPanelWidget("CONSTRUCTION", kMainX, kMainY, 0.f, 0.f, true);
  if (!m_pMainColumn) {
    KR_LOG(krLOG_WARNING_FILE, "[gmoConstructionPanel] no main column: the menu stays empty");
    return;
  }
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kMenuFile) : nullptr;
  if (!path) return;
  krINI menu;
  if (!menu.Load(path->GetText())) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[gmoConstructionPanel] %s cannot be read: the menu stays empty", path->GetText());
    return;
  }
  // Follows the same rule as the children: root0, root1 and so on up to the first missing or empty
  // key. A refused entry is skipped and the reading goes on.
  for (i32 k = 0;; ++k) {
    char key[24];
    std::snprintf(key, sizeof(key), "root%d", k);
    if (!menu.GetString("ROOT", key, "") || menu.GetCurrentValue().IsEmpty()) break;
    const krString name = menu.GetCurrentValue();
    menu.GetString(name.GetText(), "icon", "");
    const krString icon = menu.GetCurrentValue();
    if (AcceptMenuEntry(name, icon, 0)) AddTopLevelEntry(menu, name.GetText(), icon.GetText());
  }
}

gmoConstructionNode* gmoConstructionPanel::AddTopLevelEntry(krINI& menu, const char* name, const char* icon) {
  const i32 index = static_cast<i32>(m_entries.size());
  gmoConstructionNode* node = KR_NEW(krMEMCAT_DEFAULT, gmoConstructionNode, nullptr, name, 0, index);
  if (!node) return nullptr;
  if (m_pMainColumn) {
    // The column is sized for all kTopSlots places from the first entry on, so it does not grow
    // with the entries as the sub-columns do.
    m_pMainColumn->SetSize(kTopButton, kTopPitch * static_cast<f32>(kTopSlots));
    ClampAboveNavigation(m_pMainColumn);
  }
  node->m_pButton =
      CreateConstructionButtonWidget(icon, kTopButton, m_pMainColumn, 0.f, static_cast<f32>(index) * kTopPitch, name);
  if (!node->m_pButton || IsWidgetTaken(node->m_pButton, node)) {
    LeaveOut(node);
    return nullptr;
  }
  SetUpMenuButton(node, true);
  node->m_pButton->SetHint(Text(HintKey(krString(name)).GetText()));
  const f32 bx = node->m_pButton->GetX();
  const f32 by = node->m_pButton->GetY();
  node->m_pPanel = CreateConstructionPanelWidget(name, bx + kTopColumnOffset, by, 0.f, 0.f, false);
  if (!node->m_pPanel || IsWidgetTaken(node->m_pPanel, node)) {
    node->m_pButton->Show(false);
    LeaveOut(node);
    return nullptr;
  }
  node->ShowWithPanel(true);
  // The index was taken from the size of this list, so a refused entry leaves no gap and the next
  // one takes its place.
  m_entries.push_back(node);
  node->LoadChildren(menu);
  return node;
}

void gmoConstructionPanel::ArrangeMenus() {
  for (gmoConstructionNode* entry : m_entries) entry->ArrangeByOrder();
}

void gmoConstructionPanel::Show() {
  gmoInterfacePanel::Show();
  // Hides the main column too, so the column has to be shown after it, not before.
  HideAllSubPanels();
  ShowWidget(m_pMainColumn, true);
  // The setup needs the prototypes, so it waits for the first Show at which their controller
  // exists. The flag is set before the call, which makes it a single attempt.
  if (!m_bSetUpDone && proPrototypeController::GetInstance()) {
    m_bSetUpDone = true;
    FirstShowSetup();
  }
}

void gmoConstructionPanel::ReleaseAllMenuButtons() {
  for (gmoConstructionNode* entry : m_entries) entry->ReleaseAll();
}

void gmoConstructionPanel::HideAllSubPanels() {
  ReleaseAllMenuButtons();
  gmoInterfacePanel::HideAllSubPanels();
  for (gmoConstructionNode* entry : m_entries) entry->CollapseAll();
  // The main column goes too; Show brings it back.
  ShowWidget(m_pMainColumn, false);
}

void gmoConstructionPanel::FirstShowSetup() {
  if (m_entries.empty()) return;
  if (FindBuildingPrototype("house")) m_entries.front()->BuildShortHint();
  if (gmoConstructionNode* roads = FindMenuEntry("ROADS")) roads->BuildShortHint();
  RegisterInstruction("FreePrice", [](krStringArray&) { ToggleFreePrice(); });
  RegisterInstruction("FreeTechno", [](krStringArray&) { ToggleFreeTechno(); });
  if (wdGlobalIni) {
    // The flags are set directly instead of through the toggles, which would refresh the panel
    // each time; the refresh at the end covers both. They must be read before it, as the
    // evaluation depends on them.
    g_freePrice = wdGlobalIni->GetBool("CHEATS", "FreePrice", false);
    g_freeTechno = wdGlobalIni->GetBool("CHEATS", "FreeTechno", false);
  }
  if (g_freePrice) ovwModuleConsole::Printf("CheatFreePrice : %d", 1);
  if (g_freeTechno) ovwModuleConsole::Printf("CheatFreeTechno : %d", 1);
  if (m_pMainColumn)
    if (koWidgetCallbacks* callbacks = m_pMainColumn->CreateCallbackTable())
      callbacks->OnUpdateFocus = OnConstructionPanelFrame;
  if (gmoPannelManager* manager = gmoPannelManager::GetInstance()) manager->LoadTechnoTree();
  ArrangeMenus();
  RefreshConstructionPanel();
}

void gmoConstructionPanel::ForcePlacement(proPrototype* prototype) {
  // While a prototype is forced, OnMenuButtonDown ignores clicks. Null lifts that and starts no
  // placement. The former placing entity is cleared before the new placement begins.
  m_pForced = prototype;
  HideAllSubPanels();
  if (entPosing* posing = entPosing::GetInstance()) posing->SetPlacingEntity(nullptr);
  if (prototype) StartPlacement(entPOSE_ENTITY, prototype);
}

void gmoConstructionPanel::AddBonusBuildingButton(proPrototype* prototype) {
  koWidgetManager* widgets = Widgets();
  koWidget* viewport = widgets ? widgets->FindWidget("VIEWPORT", nullptr) : nullptr;
  if (!prototype || !widgets || !viewport) return;
  koWidgetButton* button = AsButton(widgets->GetWidget(widgets->CreateButton(viewport)));
  if (!button) return;
  // The buttons form a row under the viewport: the first at x 36, the second at x 72, both at y
  // 36.
  const f32 n = static_cast<f32>(m_bonusButtons.size() + 1);
  button->SetName(WidgetId("BUTTON_BONUSBUILD_%s", prototype->GetName().GetText()));
  button->SetSubType(koWidgetButton::kNormal);
  button->SetStartState(gmoBUTTON_UP);
  button->SetState(gmoBUTTON_UP);
  krWString name;
  prototype->GetDisplayName(name);
  button->SetText(name);
  button->SetZ(kColumnZ);
  button->SetPriority(kColumnPriority);
  button->SetSize(kBonusButton, kBonusButton);
  button->SetPosition(n * kBonusButton, kBonusButton, false);
  if (koWidgetCallbacks* callbacks = button->CreateCallbackTable()) callbacks->OnMouseUp = OnBonusButtonUp;
  // The user id names the prototype by its place in the bonus list.
  button->SetUserId(static_cast<i32>(m_bonusButtons.size()));
  // Pushed together with the button further down, so both lists keep the same length and the user
  // id set above is the index into either. A return between the two would break that match.
  m_bonusPrototypes.push_back(prototype);
  button->Show(false);
  button->SetBorderColor(0, 255, 0, 255);
  m_bonusButtons.push_back(button);
}

bool gmoConstructionPanel::OnBonusButtonUp(koWidget* button, i32, const koMouseState*) {
  gmoConstructionPanel* panel = Panel();
  if (!panel || !button) return true;
  const i32 index = button->GetUserId();
  // Checked because the index comes from the widget; outside the list the click is swallowed
  // without effect.
  if (index < 0 || static_cast<size_t>(index) >= panel->m_bonusPrototypes.size()) return true;
  ClearSelection();
  StartPlacement(entPOSE_ENTITY, panel->m_bonusPrototypes[static_cast<size_t>(index)]);
  return true;
}

bool gmoConstructionPanel::OnMenuButtonDown(koWidget* button, i32, const koMouseState*) {
  gmoConstructionPanel* panel = Panel();
  if (!panel) return true;
  if (gmoPannelManager* manager = gmoPannelManager::GetInstance(); manager && manager->IsTechnoTreeShown())
    manager->HideDetailPanels();
  PlayClick();
  // A forced placement cannot be left through the menu: the click is heard but does nothing more.
  if (panel->m_pForced) return true;
  // The running placement is stopped before the new choice is looked at, so even a click on a
  // refused entry ends it. The stop also reaches ReleasePlaceableMenuButtons through the posing
  // service.
  StopPlacement(true);
  gmoConstructionNode* node = panel->NodeOfButton(button);
  if (!node) return true;
  if (!node->m_bAffordable || !node->m_bTechnology) {
    node->Release();
    return true;
  }
  // Read before Press, which hides the column of an entry without children. A click on an entry
  // whose column was open closes it and ends there, so the same button opens and shuts its column.
  const bool wasOpen = node->m_pPanel && node->m_pPanel->IsVisible();
  panel->ReleaseAllMenuButtons();
  node->PressAncestors();
  node->Press();
  if (wasOpen) {
    node->CollapseAll();
    node->Release();
    return true;
  }
  RefreshConstructionPanel();
  if (node->IsHouseEntry()) {
    // The house is picked anew for each click, so the placed building may differ from the "house"
    // prototype whose price the entry shows.
    proPrototype* house = FindBuildingPrototype(proRandomHouseName());
    if (!house) return true;
    ClearSelection();
    StartPlacement(entPOSE_ENTITY, house);
    for (gmoConstructionNode* entry : panel->m_entries) entry->HideOtherBranches(nullptr);
    // Pressed again at the end, so the button is down whatever starting the placement did to the
    // placeable buttons.
    node->Press();
    return true;
  }
  if (node->IsRoadEntry()) {
    proPrototype* road = FindPrototype(kRoadPrototype);
    if (!road) return true;
    ClearSelection();
    StartPlacement(entPOSE_ROAD, road);
    for (gmoConstructionNode* sibling : node->m_pParent->m_children) sibling->CollapseAll();
    node->Press();
    return true;
  }
  if (node->IsRoadDestructionEntry()) {
    ClearSelection();
    StartPlacement(entPOSE_DESTRUCTION, nullptr);
    for (gmoConstructionNode* sibling : node->m_pParent->m_children) sibling->CollapseAll();
    node->Press();
    // Set after StartPlacement, because a placement that stops switches the mode off through the
    // posing service.
    SetDestructionMode(true);
    return true;
  }
  if (node->m_kind == gmoConstructionNode::kBuilding) {
    if (!node->m_pPrototype) return true;
    ClearSelection();
    // A class without a placement type still clears the selection but starts nothing.
    const i32 type = PlacementOfClass(node->m_pPrototype->GetClassID());
    if (type >= 0) StartPlacement(type, node->m_pPrototype);
    return true;
  }
  // A category: its column opens, the others close.
  if (node->m_pParent) {
    // Within a column the neighbouring buttons stay and just their sub-columns close; at the top
    // level every other open branch is hidden down to its buttons.
    for (gmoConstructionNode* sibling : node->m_pParent->m_children) sibling->HideChildren();
  } else {
    for (gmoConstructionNode* entry : panel->m_entries) entry->HideOtherBranches(nullptr);
  }
  node->SetChildrenVisible(true);
  // The second refresh is needed because evaluation skips closed columns, and this one has just
  // been opened.
  RefreshConstructionPanel();
  // A category with a single entry is passed through as if the player had clicked that entry too.
  // The call repeats while each level has one child, and the depth limit of the menu bounds it.
  if (node->m_children.size() == 1 && node->m_children.front()->m_pButton)
    OnMenuButtonDown(node->m_children.front()->m_pButton, 0, nullptr);
  return true;
}

void gmoConstructionPanel::OnMenuButtonFocus(koWidget* button, i32 state) {
  gmoConstructionPanel* panel = Panel();
  if (!panel) return;
  gmoConstructionNode* node = panel->NodeOfButton(button);
  // Gaining the focus puts the short hint on the button and starts the clock for the full one.
  // Entries without a prototype, other than the house, have no longer hint and go the same way as
  // losing the focus.
  if (state && node && (node->m_pPrototype || node->IsHouseEntry())) {
    panel->m_pHintFocus = node;
    panel->m_hintFocusTime = genModuleChrono::GetApplicationTime();
    node->BuildShortHint();
    return;
  }
  // An entry left before its delay was over gets its short hint again; after the full hint was
  // built, the pointer is already null.
  if (panel->m_pHintFocus) panel->m_pHintFocus->BuildShortHint();
  panel->m_pHintFocus = nullptr;
  panel->m_hintFocusTime = 0;
}

void gmoConstructionPanel::OnConstructionPanelFrame(koWidget*, bool, bool) {
  gmoConstructionPanel* panel = Panel();
  if (!panel || !panel->m_pHintFocus || panel->m_hintFocusTime == 0) return;
  // The focus is cleared once the full hint is written, so it is built a single time per visit and
  // not on each frame. A stored time of 0 means that nothing is waiting.
  if (genModuleChrono::GetApplicationTime() - panel->m_hintFocusTime > kFullHintDelay) {
    panel->m_pHintFocus->BuildFullHint();
    panel->m_pHintFocus = nullptr;
    panel->m_hintFocusTime = 0;
  }
  if (g_refreshRequested) {
    g_refreshRequested = false;
    RefreshConstructionPanel();
  }
}

// ---- process-wide operations ----------------------------------------------------------

gmoConstructionNode* AttachPrototypeToMenu(const char* entry, proPrototype* prototype) {
  // The entry must lie below a top-level one, as FindMenuEntry does not compare the top-level
  // names. An unknown entry gives null and the building stays out of the menu.
  gmoConstructionNode* node = FindMenuEntry(entry);
  return node ? node->AttachPrototype(prototype) : nullptr;
}

gmoConstructionNode* FindMenuEntry(const char* name) {
  gmoConstructionPanel* panel = Panel();
  if (!panel || !name || !*name) return nullptr;
  for (gmoConstructionNode* entry : panel->GetTopLevelEntries())
    if (gmoConstructionNode* found = entry->FindDescendant(name)) return found;
  return nullptr;
}

// Unlike CategoryOf, this searches below the top-level entries, so the name of a top-level entry
// does not match itself.
i32 GetTopLevelIndexOf(const char* name) {
  gmoConstructionPanel* panel = Panel();
  if (!panel || !name) return -1;
  const auto& entries = panel->GetTopLevelEntries();
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i]->FindDescendant(name)) return static_cast<i32>(i);
  return -1;
}

koWidget* CreateConstructionPanelWidget(const char* name, f32 x, f32 y, f32 width, f32 height, bool enabled) {
  koWidgetManager* widgets = Widgets();
  if (!widgets) return nullptr;
  const krString id = WidgetId("CONSTRUCTION_PANEL_%s", name);
  if (koWidget* defined = widgets->FindWidget(id.GetText(), nullptr)) {
    if (defined->GetType() != koTYPE_WIDGET) {
      KR_LOG(krLOG_WARNING_FILE, "[gmoConstructionPanel] %s is defined as another kind of widget than a column",
             id.GetText());
      return nullptr;
    }
    // A column that is already defined is moved to the requested place but keeps its own size,
    // whatever width and height were passed.
    defined->SetPosition(x, y, false);
    return defined;
  }
  if (width == 0.f) width = kDefaultColumn;
  if (height == 0.f) height = kDefaultColumn;
  gmoConstructionPanel* panel = Panel();
  // Marks the definitions as changed, which is what makes the destructor save them. It is set even
  // when there is no definitions object to write to.
  if (panel) panel->SetGenerated();
  if (krIniEditable* ini = panel ? panel->GetDefinitions() : nullptr) {
    const char* section = id.GetText();
    ini->AddSection(section);
    ini->AddKey(section, "ZPRIORITY", "0.0099");
    ini->AddKey(section, "PRIORITY", "50");
    ini->AddKey(section, "ENABLE", enabled ? "1" : "0");
    ini->AddKey(section, "VISIBLE", enabled ? "1" : "0");
    ini->AddKey(section, "BACK_COLOR", "0 0 0 0");
    char number[24];
    const f32 values[4] = {height, width, y, x};
    const char* keys[4] = {"HEIGHT", "WIDTH", "Y", "X"};
    for (int k = 0; k < 4; ++k) {
      // Positions and sizes lose their fraction in the definition: an x of 42.7 is written as 42,
      // while the widget created below keeps 42.7.
      std::snprintf(number, sizeof(number), "%d", static_cast<i32>(values[k]));
      ini->AddKey(section, keys[k], number);
    }
    ini->AddKey(section, "PARENT", "VIEWPORT");
    ini->AddKey(section, "TYPE", "WIDGET");
  }
  koWidget* viewport = widgets->FindWidget("VIEWPORT", nullptr);
  // Without a viewport the column hangs under the root widget, although its definition still names
  // VIEWPORT as parent.
  if (!viewport) viewport = widgets->GetRootWidget();
  koWidget* widget = widgets->GetWidget(widgets->CreateWidget(viewport));
  if (!widget) return nullptr;
  widget->SetName(id);
  widget->SetPosition(x, y, false);
  widget->SetSize(width, height);
  widget->SetZ(kColumnZ);
  widget->SetPriority(kColumnPriority);
  widget->SetEnable(enabled);
  widget->Show(enabled);
  widget->SetBackColor(0, 0, 0, 0);
  return widget;
}

koWidget* CreateConstructionButtonWidget(const char* icon, f32 size, koWidget* parent, f32 x, f32 y, const char* name) {
  koWidgetManager* widgets = Widgets();
  if (!widgets) return nullptr;
  // The id comes from the name when there is one, else from the icon. An entry's name therefore
  // decides which defined button it gets.
  const char* label = name && *name ? name : icon;
  const krString id = WidgetId("CONSTRUCTION_BUTTON_%s", label);
  if (koWidget* defined = widgets->FindWidget(id.GetText(), nullptr)) {
    // A button that is already defined is returned as it is; the icon, size, parent and position
    // passed in are ignored.
    if (AsButton(defined)) return defined;
    KR_LOG(krLOG_WARNING_FILE, "[gmoConstructionPanel] %s is defined as another kind of widget than a button",
           id.GetText());
    return nullptr;
  }
  gmoConstructionPanel* panel = Panel();
  if (panel) panel->SetGenerated();
  if (krIniEditable* ini = panel ? panel->GetDefinitions() : nullptr) {
    const char* section = id.GetText();
    ini->AddSection(section);
    // The texture name is written between quotes; IsUsableName refuses a quote inside an icon, so
    // the value cannot end early.
    krString quoted("\"");
    quoted.AppendText(icon ? icon : "");
    quoted.AppendText("\"");
    ini->AddKey(section, "TEXTURE", quoted.GetText());
    char number[24];
    const f32 values[4] = {size, size, y, x};
    const char* keys[4] = {"HEIGHT", "WIDTH", "Y", "X"};
    for (int k = 0; k < 4; ++k) {
      std::snprintf(number, sizeof(number), "%d", static_cast<i32>(values[k]));
      ini->AddKey(section, keys[k], number);
    }
    ini->AddKey(section, "PARENT", parent ? parent->GetName().GetText() : "VIEWPORT");
    ini->AddKey(section, "BTN_SUB_TYPE", "SWITCH");
    ini->AddKey(section, "TYPE", "BUTTON");
  }
  koWidget* under = parent ? parent : widgets->GetRootWidget();
  koWidgetButton* button = AsButton(widgets->GetWidget(widgets->CreateButton(under)));
  if (!button) return nullptr;
  button->SetSubType(koWidgetButton::kSwitch);
  button->SetName(id);
  if (icon && *icon) button->SetTexture(krString(icon));
  button->SetSize(size, size);
  button->SetPosition(x, y, false);
  return button;
}

void ClampAboveNavigation(koWidget* widget) {
  koWidgetManager* widgets = Widgets();
  const koWidget* navigation = widgets ? widgets->FindWidget(kNavigation, nullptr) : nullptr;
  if (!widget || !navigation) return;
  const bool main = krString::StrICmp(widget->GetName().GetText(), gmoConstructionPanel::kMainColumn) == 0;
  // The main column may reach 1 below the top of the navigation bar, while the others stop 2 above
  // it. With the bar at y 700, a sub-column at y 600 with height 120 would end at 720, past the
  // limit of 698, and is moved to 578. Nothing is resized, so a very tall column may start above
  // the screen.
  const f32 limit = navigation->GetY() + (main ? 1.f : -2.f);
  if (widget->GetY() + widget->GetHeight() > limit)
    widget->SetScreenPosition(widget->GetX(), limit - widget->GetHeight(), false);
}

void RefreshConstructionPanel() {
  gmoConstructionPanel* panel = Panel();
  if (!panel) return;
  // Evaluation comes first, then the running placement is judged by technology alone; a lack of
  // money does not stop it. The refresh argument of StopPosing is false because this function is
  // already the refresh.
  for (gmoConstructionNode* entry : panel->GetTopLevelEntries()) entry->EvaluateTree();
  // A placement whose technology was lost stops.
  entPosing* posing = entPosing::GetInstance();
  const entBase* placing = posing ? posing->GetPlacingEntity() : nullptr;
  const proPrototype* prototype = placing ? placing->GetPrototype() : nullptr;
  if (prototype && !g_freeTechno && !prototype->CheckTechnology()) posing->StopPosing(false, false);
}

void ReleasePlaceableMenuButtons() {
  gmoConstructionPanel* panel = Panel();
  if (!panel) return;
  for (gmoConstructionNode* entry : panel->GetTopLevelEntries())
    ForEachNode(entry, [](gmoConstructionNode* node) {
      // Categories keep their pressed state, so the open path through the menu stays marked after
      // a placement ends.
      if (node->IsPlaceable()) node->Release();
    });
}

void RequestConstructionRefresh() { g_refreshRequested = true; }
bool IsConstructionRefreshRequested() { return g_refreshRequested; }

bool IsFreePrice() { return g_freePrice; }
bool IsFreeTechno() { return g_freeTechno; }

void ToggleFreePrice() {
  // Flipped before the refresh, so that the buttons are judged by the new value.
  g_freePrice = !g_freePrice;
  RefreshConstructionPanel();
  ovwModuleConsole::Printf("CheatFreePrice : %d", g_freePrice ? 1 : 0);
}

void ToggleFreeTechno() {
  g_freeTechno = !g_freeTechno;
  RefreshConstructionPanel();
  ovwModuleConsole::Printf("CheatFreeTechno : %d", g_freeTechno ? 1 : 0);
}

void EnableFreeTechno() {
  // Calling it twice is harmless: it goes through the toggle just when the cheat is off, which
  // also refreshes the panel and prints the state.
  if (!g_freeTechno) ToggleFreeTechno();
}

bool IsDestructionMode() { return g_destructionMode; }
void SetDestructionMode(bool on) { g_destructionMode = on; }

void TidyHintText(krWString& text) {
  krWString tidy;
  const u32 length = text.GetLength();
  for (u32 i = 0; i < length; ++i) {
    const unsigned short c = text.GetText()[i];
    // Drops a carriage return that is followed by a line feed; a lone one is kept unless it ends
    // the text.
    if (c == '\r' && i + 1 < length && text.GetText()[i + 1] == '\n') continue;
    tidy.AppendChar(c);
  }
  // Trailing breaks and spaces go one at a time: "ab\r\n \n" is "ab\n \n" after the loop above and
  // ends as "ab". At least one character is left, so a text of three spaces becomes one space. At
  // most kMaxTidySteps characters are removed.
  for (u32 step = 0; step < kMaxTidySteps && tidy.GetLength() >= 2; ++step) {
    const unsigned short last = tidy.GetText()[tidy.GetLength() - 1];
    if (last != '\r' && last != '\n' && last != ' ') break;
    tidy.Truncate(tidy.GetLength() - 1);
  }
  text = tidy;
}
