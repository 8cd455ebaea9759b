// The landscape editor's tool panel: a column of buttons on the left of the
// screen that choose a terrain brush (relief, soils, forests, vegetation,
// rocks, tools, passages) or start the placement of a posing item (fords,
// decorative items, resources). Category buttons show one group of tool
// buttons at a time; the texture sub-panel chooses the soil, texture and
// shuffle of the texture brush.
#pragma once

#include <vector>

#include "Core/krProcessInstance.h"
#include "GameModeController/gmoInterfacePanel.h"

class koWidget;
struct koMouseState;

// The texture brush's choice: a soil type, its texture sets (two variant
// images each) and either one variant or a shuffle of a set's two.
class gmoEditorTexturePanel {
 public:
  static constexpr u32 kMaxSets = 4;
  static constexpr i32 kFirstSoil = 1;

  bool m_bOpen = false;
  std::vector<koWidgetButton*> m_soilButtons;
  i32 m_soilType = kFirstSoil;
  i32 m_textureIndex = 0;
  bool m_bShuffle = false;
  std::vector<koWidgetButton*> m_textureButtons;
  std::vector<koWidgetButton*> m_shuffleButtons;
};

class gmoEditorPanel : public gmoInterfacePanel, public krProcessInstance<gmoEditorPanel> {
 public:
  static constexpr const char* kRootWidget = "WID_EDITORPANEL";
  static constexpr i32 kTextureBrush = 55;
  static constexpr i32 kFirstLabelledBrush = 27;
  static constexpr i32 kLastLabelledBrush = 50;
  static constexpr u32 kIncreaseKey = 107;  // numeric-pad plus
  static constexpr u32 kDecreaseKey = 109;  // numeric-pad minus

  gmoEditorPanel();
  ~gmoEditorPanel() override;

  bool Create() override { return gmoInterfacePanel::Create(); }
  void Hide() override;
  void Show() override;
  void HideAllSubPanels() override;
  bool BuildInterface() override;

  // Hides every tool button, the passage commands and the texture sub-panel.
  void HideToolButtons();
  // HideToolButtons, then every category group.
  void HideAllGroups();
  // Shows the brush (item) buttons whose user id lies in [first, last].
  void ShowBrushButtons(i32 first, i32 last);
  void ShowItemButtons(i32 first, i32 last);
  // The ground category's passage reset and slope recomputation.
  void ShowPassageCommands();

  // Texture sub-panel.
  void OpenTexturePanel();
  void SelectSoil(bool withBrush);
  void SelectTexture(bool withBrush);
  void ChooseSoil(i32 soilType);
  void ChooseTexture(i32 index);
  void ChooseShuffle(i32 set);

  // What a brush or item button does with its user id.
  static void ChooseBrush(i32 type);
  static void ChooseItem(i32 item);

  const std::vector<koWidgetButton*>& GetBrushButtons() const { return m_brushButtons; }
  const std::vector<koWidgetButton*>& GetItemButtons() const { return m_itemButtons; }
  const gmoEditorTexturePanel& GetTexturePanel() const { return m_texture; }
  // The group of a category button's children: relief, item, resource,
  // empty, vegetation.
  enum Group : u32 { kReliefGroup, kItemGroup, kResourceGroup, kEmptyGroup, kVegetationGroup, kGroupCount };
  const std::vector<koWidgetButton*>& GetGroup(Group g) const { return m_groups[g]; }

 private:
  // Binds a button with its press handler and user id (-1: none) into the
  // button list and a list (or none); false when it is not defined.
  koWidgetButton* Bind(const char* name, bool (*handler)(koWidget*, i32, const koMouseState*), i32 userId,
                       std::vector<koWidgetButton*>* list);
  void BindCategories();
  void BindTools();
  void BindTexturePanel();
  void DrawTexturePreviews();
  static void OnRootProcess(koWidget* widget);

  std::vector<koWidgetButton*> m_brushButtons;
  std::vector<koWidgetButton*> m_itemButtons;
  std::vector<koWidgetButton*> m_groups[kGroupCount];
  koWidgetButton* m_pPassageReset = nullptr;
  koWidgetButton* m_pPassageRecalcSlope = nullptr;
  gmoEditorTexturePanel m_texture;
};
