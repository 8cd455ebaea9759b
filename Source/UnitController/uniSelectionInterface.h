// The selection window: when the player selects a building, a house, a
// troop or any other placed thing, a stack of boxes in the top right corner
// of the screen tells what it is (its title on its category's colour, lines
// of information, its needs, curves) and offers what the player can do with
// it (gameplay actions, recruiting, the repair team, an edit field). The
// window owns the boxes, chooses which of them the selected thing shows,
// fills the information lines, stacks the visible boxes and refreshes them
// every 1.5 seconds of game time. The selection module owns the one window.
#pragma once

#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "UnitController/uniSelectionBoxes.h"

class entBase;
struct entImpact;
class krStringArray;
class proPrototype;

class uniSelectionInterface : public krProcessInstance<uniSelectionInterface> {
 public:
  static constexpr i64 kRefreshPeriodMs = 1500;
  static constexpr u8 kFlashFrames = 4;
  static constexpr f32 kDefaultShift = 20.f;
  // The screen width on which the small house box replaces the moral curve
  // and tax boxes.
  static constexpr f32 kSmallScreenWidth = 800.f;

  // Where the filling of the window starts for a class id; each stage runs
  // the ones after it.
  enum class Stage { kHouse, kCommon, kFoodStock, kEdit, kSecondEntity, kWorker, kNone };
  static Stage FirstStage(u32 classId);
  // The title colours of a construction category (0 to 8; another value:
  // none).
  struct TitleColours {
    u8 back[4];
    u8 text[4];
  };
  static TitleColours ColoursOfCategory(i32 category);
  // The strongest of an entity's impacts: the first with the largest value
  // (while under construction, the value under construction); -1 for none.
  static i32 StrongestImpact(const std::vector<entImpact>& impacts, bool underConstruction);
  // The map that shows an impact of that name; null for a name no map has.
  static const char* MapOfImpact(const krWString& name);
  // The background's alpha for a flash counter.
  static u8 FlashAlpha(u8 counter) { return static_cast<u8>((counter * 20 + 128) % 256); }

  uniSelectionInterface();
  virtual ~uniSelectionInterface();
  uniSelectionInterface(const uniSelectionInterface&) = delete;
  uniSelectionInterface& operator=(const uniSelectionInterface&) = delete;

  void Init();
  void Process();
  void Refresh(entBase* selected, entBase* second);
  void HideAll();
  void Layout();
  // The entity leaves the game: the window no longer names it.
  void ForgetEntity(const entBase* entity);
  // The selected entity's gameplay action 0, when the window would show it
  // as operational; true when it was done.
  static bool DoDefaultAction();
  // The screen's size in pixels (the display settings' current mode).
  static f32 ScreenWidth();
  static f32 ScreenHeight();

  // The console's debugging instructions on the selection.
  static void DoDamage(krStringArray& words);
  static void SetHp(krStringArray& words);

  entBase* GetShownEntity() const { return m_pShown; }
  u8 GetFlashCounter() const { return m_flash; }
  i64 GetNextRefreshTime() const { return m_nextRefresh; }
  koWidget* GetBackWidget() const { return m_pBackWidget; }
  koWidget* GetColourWidget() const { return m_pColourWidget; }
  const uniBoxBuildingTitle& GetTitle() const { return *m_pTitle; }
  const uniBoxEntInfo& GetInfo() const { return *m_pInfo; }
  const uniBoxEntAction& GetActions() const { return *m_pAction; }
  const uniBoxTrainingCamp& GetTrainingCamp() const { return *m_pCamp; }
  const uniBoxFoodBonus& GetFoodBonus() const { return *m_pFoodBonus; }
  const uniBoxImpact& GetImpacts() const { return *m_pImpact; }
  const uniBoxSpecialRepair& GetRepair() const { return *m_pRepair; }
  const uniBoxCurveFoodProd& GetFoodProduction() const { return *m_pFoodProd; }
  const uniBoxCurveMoral& GetMoral() const { return *m_pMoral; }

 private:
  static void OnBackFocus(koWidget* widget, bool chooseFocus, bool chooseActive);
  static void OnBackProcess(koWidget* widget);
  static bool OnBackClick(koWidget* widget, i32 code, const koMouseState* mouse);

  // The boxes' widgets, once the widget definitions are loaded.
  void LookUpWidgets();
  void FillTitle(entBase& selected, const proPrototype* prototype, bool hasTroops);
  void FillInactive(entBase& selected);
  void FillStages(entBase& selected, entBase* second, const proPrototype* prototype);
  void FillHouse(entBase& selected);
  void FillWorkers(entBase& selected);
  void FillFieldBonus(entBase& selected);
  void FillGranaryLink(entBase& selected, const proPrototype* prototype);
  void FillImpacts(entBase& selected);
  void FillState(entBase& selected, bool troop);
  void FillBonusTargets(const proPrototype* prototype);
  void SetColourBack(u8 alpha);

  std::unique_ptr<uniBoxEntInfo> m_pInfo;
  std::unique_ptr<uniBoxHouseNeed> m_pHouseNeed;
  std::unique_ptr<uniBoxTrainingCamp> m_pCamp;
  std::unique_ptr<uniBoxEntAction> m_pAction;
  std::unique_ptr<uniBoxEntEdits> m_pEdits;
  std::unique_ptr<uniBoxImpact> m_pImpact;
  std::unique_ptr<uniBoxBuildingTitle> m_pTitle;
  std::unique_ptr<uniBoxCurveMoral> m_pMoral;
  std::unique_ptr<uniBoxCurveFoodStock> m_pFoodStock;
  std::unique_ptr<uniBoxCurveFoodProd> m_pFoodProd;
  std::unique_ptr<uniBoxFoodBonus> m_pFoodBonus;
  std::unique_ptr<uniBoxSpecialRepair> m_pRepair;
  std::unique_ptr<uniBoxHouseInfo800> m_pHouse800;
  std::unique_ptr<uniBoxHouseInfoTax> m_pTax;
  koWidget* m_pBackWidget = nullptr;
  koWidget* m_pColourWidget = nullptr;
  f32 m_xShift = kDefaultShift;
  f32 m_yShift = kDefaultShift;
  i64 m_nextRefresh = 0;
  entBase* m_pShown = nullptr;
  u8 m_flash = 0;
  bool m_bLookedUp = false;
};
