// The construction menu of the play screen: a column of square buttons at
// the left of the screen whose entries open columns to their right, down to
// the buttons that start the placement of one building. The categories come
// from "tree_root.ini"; the building prototypes attach their own buttons to
// the entry their [MENU] PanelID names. The panel makes the menu's widgets at
// run time unless the loaded widget definitions already hold them, and
// writes what it made into the editable "ConstructionPanel.ini", where a
// designer can fix positions and images. The buttons follow the city's gold
// and the technology: a building that cannot be paid or lacks its
// requirements is disabled, with a hint that says why.
#pragma once

#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "GameModeController/gmoInterfacePanel.h"

class krINI;
class krIniEditable;
class koWidget;
class proPrototype;

// One entry of the menu: a category, the house, road or road destruction
// entry, or a building.
class gmoConstructionNode {
 public:
  static constexpr i32 kCategory = 0;
  static constexpr i32 kBuilding = 1;

  gmoConstructionNode(gmoConstructionNode* parent, const char* name, i32 level, i32 index);
  ~gmoConstructionNode();
  gmoConstructionNode(const gmoConstructionNode&) = delete;
  gmoConstructionNode& operator=(const gmoConstructionNode&) = delete;

  // The child entries of the node's section of the menu file, with their
  // buttons and columns, recursively.
  void LoadChildren(krINI& menu);
  // A building node for the prototype under this entry.
  gmoConstructionNode* AttachPrototype(proPrototype* prototype);
  // Deals the building buttons of every column to their places by the
  // prototypes' [MENU] Order.
  void ArrangeByOrder();

  // Lookups by name, case ignored: among the direct children, or depth
  // first (the node itself excluded).
  gmoConstructionNode* FindChild(const char* name) const;
  gmoConstructionNode* FindDescendant(const char* name) const;

  void ShowWithPanel(bool on);
  void SetChildrenVisible(bool on);
  void HideChildren();
  void CollapseAll();
  void HideOtherBranches(const gmoConstructionNode* keep);
  // Pressed: state 2 (a node without children also hides its column).
  void Press();
  // Released: state 1.
  void Release();
  void PressAncestors();
  void ReleaseAll();

  // The fixed entries, recognised by their place alone.
  bool IsHouseEntry() const { return !m_pParent && m_index == 0; }
  bool IsRoadEntry() const;
  bool IsRoadDestructionEntry() const;
  bool IsPlaceable() const;
  // The prototype the node places: its own, or "house" for the house entry.
  proPrototype* GetEvaluatedPrototype() const;

  void Evaluate();
  void UpdateButton();
  void EvaluateTree();
  void BuildShortHint();
  void BuildFullHint();

  i32 GetButtonHeight() const { return m_level == 0 ? 36 : 32; }
  static f32 GetButtonSpacing() { return 1.f; }
  static f32 GetButtonMargin() { return 6.f; }

  gmoConstructionNode* m_pParent = nullptr;
  krString m_name;
  koWidget* m_pButton = nullptr;
  koWidget* m_pPanel = nullptr;
  std::vector<gmoConstructionNode*> m_children;  // owned
  i32 m_level = 0;
  i32 m_kind = kCategory;
  proPrototype* m_pPrototype = nullptr;
  i32 m_index = 0;
  bool m_bAffordable = true;
  bool m_bTechnology = true;
  bool m_bPressed = false;
  bool m_bForbidden = false;
  // The key under which the panel finds the node from its button.
  i32 m_key = 0;
};

class gmoConstructionPanel : public gmoInterfacePanel, public krProcessInstance<gmoConstructionPanel> {
 public:
  static constexpr const char* kMenuFile = "tree_root.ini";
  static constexpr const char* kDefinitionsFile = "ConstructionPanel.ini";
  static constexpr const char* kMainColumn = "CONSTRUCTION_PANEL_CONSTRUCTION";
  static constexpr f32 kMainX = 10.f, kMainY = 85.f;
  static constexpr f32 kTopButton = 42.f, kTopPitch = 45.f;
  static constexpr i32 kTopSlots = 9;
  // Entries read from the menu file at most (the screen shows far fewer).
  static constexpr size_t kMaxMenuEntries = 512;
  // Mouse rest on a building button before its full hint, application ms.
  static constexpr i64 kFullHintDelay = 850;

  gmoConstructionPanel();
  ~gmoConstructionPanel() override;

  bool Create() override;
  void Show() override;
  void HideAllSubPanels() override;
  bool BuildInterface() override;

  void BuildMenu();
  gmoConstructionNode* AddTopLevelEntry(krINI& menu, const char* name, const char* icon);
  void ArrangeMenus();
  void FirstShowSetup();
  // Every button of the tree to state 1, pressed flags cleared.
  void ReleaseAllMenuButtons();
  // A placement that a script forces: menu clicks wait until it ends.
  void ForcePlacement(proPrototype* prototype);
  void AddBonusBuildingButton(proPrototype* prototype);

  const std::vector<gmoConstructionNode*>& GetTopLevelEntries() const { return m_entries; }
  koWidget* GetMainColumn() const { return m_pMainColumn; }
  proPrototype* GetForcedPrototype() const { return m_pForced; }
  const std::vector<koWidget*>& GetBonusButtons() const { return m_bonusButtons; }
  bool IsSetUpDone() const { return m_bSetUpDone; }
  // The node a menu button stands for, null for another widget.
  gmoConstructionNode* NodeOfButton(const koWidget* button) const;
  // Any node of that name, case ignored; null when none.
  gmoConstructionNode* FindNodeNamed(const char* name) const;
  // The top-level entry (0 to 8) under which the menu places that name, -1
  // when the menu does not hold it.
  i32 CategoryOf(const char* name) const;
  // The nodes made so far, those left out again included.
  size_t GetNodeCount() const { return m_nodes.size(); }
  // Whether the widget is the main column or a button or column of a node
  // other than the owner.
  bool IsWidgetTaken(const koWidget* widget, const gmoConstructionNode* owner) const;
  void RegisterNode(gmoConstructionNode* node);
  void ForgetNode(const gmoConstructionNode* node);

  // The editable INI of generated definitions, null when none is kept.
  krIniEditable* GetDefinitions() const { return m_pDefinitions; }
  bool HasGenerated() const { return m_bGenerated; }
  void SetGenerated() { m_bGenerated = true; }

  // The hint focus: the node under the mouse and since when.
  gmoConstructionNode* m_pHintFocus = nullptr;
  i64 m_hintFocusTime = 0;

  // The widgets' callbacks.
  static bool OnMenuButtonDown(koWidget* button, i32 code, const koMouseState* mouse);
  // The building's lines of the full hint after its description: what it
  // influences, the technologies it needs and its food bonuses.
  static void AppendTechnologyLines(krWString& hint, const proPrototype* prototype);
  static void OnMenuButtonFocus(koWidget* button, i32 state);
  static void OnConstructionPanelFrame(koWidget* widget, bool chooseFocus, bool chooseActive);
  static bool OnBonusButtonUp(koWidget* button, i32 code, const koMouseState* mouse);

 private:
  void FillServices();
  void ClearServices();

  std::vector<gmoConstructionNode*> m_entries;  // owned
  koWidget* m_pMainColumn = nullptr;
  bool m_bSetUpDone = false;
  proPrototype* m_pForced = nullptr;
  std::vector<koWidget*> m_bonusButtons;
  std::vector<proPrototype*> m_bonusPrototypes;  // by bonus button
  std::vector<gmoConstructionNode*> m_nodes;     // every node by key - 1
  krIniEditable* m_pDefinitions = nullptr;       // owned
  bool m_bGenerated = false;
};

// The process-wide operations of the menu.
gmoConstructionNode* AttachPrototypeToMenu(const char* entry, proPrototype* prototype);
gmoConstructionNode* FindMenuEntry(const char* name);
i32 GetTopLevelIndexOf(const char* name);
koWidget* CreateConstructionPanelWidget(const char* name, f32 x, f32 y, f32 width, f32 height, bool enabled);
koWidget* CreateConstructionButtonWidget(const char* icon, f32 size, koWidget* parent, f32 x, f32 y, const char* name);
void ClampAboveNavigation(koWidget* widget);
void RefreshConstructionPanel();
void ReleasePlaceableMenuButtons();
void RequestConstructionRefresh();
bool IsConstructionRefreshRequested();
// The cheats and the road destruction mode.
bool IsFreePrice();
bool IsFreeTechno();
void ToggleFreePrice();
void ToggleFreeTechno();
void EnableFreeTechno();
bool IsDestructionMode();
void SetDestructionMode(bool on);
// The hint's tidying: CR LF become LF, trailing line ends and blanks go.
void TidyHintText(krWString& text);
