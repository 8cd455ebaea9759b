// The lower part of the in-game interface: the information bar with the
// city's figures, refreshed every frame, its four buttons that open the
// detail panels, and the editor's food, gold and texture-set widgets that
// the landscape-editor tool panel shows and hides.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class koWidget;
class koWidgetButton;
class gmoCityPanel;
class gmoFoodPanel;
class gmoPopulationPanel;
class gmoTechnoTreePanel;

// The soldiers' figure of the bar: the soldiers and their free room, both
// as counts of people.
struct gmoSoldierFigures {
  i32 soldiers = 0;
  i32 room = 0;
};
// s soldiers, p inhabitants, a maximum share m (percent), factor f.
gmoSoldierFigures gmoComputeSoldierFigures(i32 soldiers, i32 inhabitants, f32 maximumShare, i32 factor);
// The simulation's map overlay hidden, when the module exists.
void gmoHideMapOverlay();
// The information maps' labels over the buildings removed.
void gmoClearInfoLabels();

class gmoPannelManager : public krProcessInstance<gmoPannelManager> {
 public:
  static constexpr u32 kMonths = 12;
  static constexpr u32 kBarButtons = 4;
  // The bar buttons, each opening its detail panel.
  enum BarButton : u32 { kPopulation, kFood, kCity, kTransport };
  static constexpr u32 kTextureSets = 3;
  static constexpr f32 kDefaultSoldierShare = 25.f;

  gmoPannelManager();
  virtual ~gmoPannelManager();
  gmoPannelManager(const gmoPannelManager&) = delete;
  gmoPannelManager& operator=(const gmoPannelManager&) = delete;

  // Binds the bar's widgets and makes the detail panels, which bind their
  // own; a missing widget is logged and left out.
  void BuildInterface();
  void ShowInfoBar();
  void HideInfoBar();
  // Every bar button up, every detail panel closed, the map overlay hidden.
  void HideDetailPanels();
  bool IsPopulationPanelShown() const;
  bool IsFoodPanelShown() const;
  bool IsCityPanelShown() const;
  bool IsTechnoTreeShown() const;
  // The bar buttons' click, as if the button were clicked.
  void PressPopulationButton() { OnBarButton(kPopulation); }
  void PressFoodButton() { OnBarButton(kFood); }
  void PressCityButton() { OnBarButton(kCity); }
  void PressTechnoButton() { OnBarButton(kTransport); }
  // The technology tree's grid, read from its domain files the first time.
  void LoadTechnoTree();
  void ReopenCityPanel();
  void ResetPopulationPanel();
  // A click on a bar button: its panel closes when open, else the others
  // close and it opens with its button down.
  void OnBarButton(u32 button);
  gmoPopulationPanel* GetPopulationPanel() const { return m_pPopulationPanel; }
  gmoFoodPanel* GetFoodPanel() const { return m_pFoodPanel; }
  gmoCityPanel* GetCityPanel() const { return m_pCityPanel; }
  gmoTechnoTreePanel* GetTechnoTreePanel() const { return m_pTechnoTree; }
  koWidgetButton* GetBarButton(u32 i) const { return i < kBarButtons ? m_pBarButtons[i] : nullptr; }
  // The bar's texts from the city, the calendar and the history.
  void RefreshInfoBar();

  koWidget* GetEditFoodInfo() const { return m_pEditFoodInfo; }
  koWidget* GetEditGoldInfo() const { return m_pEditGoldInfo; }
  koWidget* GetEditFood() const { return m_pEditFood; }
  koWidget* GetEditGold() const { return m_pEditGold; }
  koWidget* GetTextureSetButton(u32 i) const { return i < kTextureSets ? m_pTextureSets[i] : nullptr; }
  koWidget* GetPopulationText() const { return m_pPopulationText; }
  koWidget* GetTreasureText() const { return m_pTreasureText; }
  koWidget* GetTreasureIcon() const { return m_pTreasureIcon; }
  koWidget* GetFoodIcon() const { return m_pFoodIcon; }
  koWidget* GetFoodText() const { return m_pFoodText; }
  koWidget* GetDateText() const { return m_pDateText; }
  koWidget* GetSoldiersText() const { return m_pSoldiersText; }
  koWidget* GetWorkersText() const { return m_pWorkersText; }

 private:
  koWidget* m_pPopulationText = nullptr;
  koWidget* m_pTreasureText = nullptr;
  koWidget* m_pFoodText = nullptr;
  koWidget* m_pDateText = nullptr;
  koWidget* m_pBarRoot = nullptr;
  koWidget* m_pWorkersText = nullptr;
  koWidget* m_pSoldiersText = nullptr;
  koWidget* m_pCityLevelText = nullptr;
  koWidget* m_pPopulationIcon = nullptr;
  koWidget* m_pTreasureIcon = nullptr;
  koWidget* m_pFoodIcon = nullptr;
  koWidget* m_pEditFoodInfo = nullptr;
  koWidget* m_pEditGoldInfo = nullptr;
  koWidget* m_pEditFood = nullptr;
  koWidget* m_pEditGold = nullptr;
  koWidget* m_pTextureSets[kTextureSets] = {};
  koWidgetButton* m_pBarButtons[kBarButtons] = {};
  gmoCityPanel* m_pCityPanel = nullptr;  // the four owned
  gmoFoodPanel* m_pFoodPanel = nullptr;
  gmoTechnoTreePanel* m_pTechnoTree = nullptr;
  gmoPopulationPanel* m_pPopulationPanel = nullptr;
  krWString m_populationWarningHint;
  krWString m_treasureWarningHint;
  krWString m_foodWarningHint;
  krWString m_populationHint;
  krWString m_treasureHint;
  krWString m_foodHint;
  krWString m_monthNames[kMonths];
  krWString m_yearWord;
};
