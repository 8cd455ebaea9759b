// The monthly budget of the city panel: this month's projected gold beside
// last month's, and three rows that each open a sub-panel above the
// budget's header: the month's constructions and demolitions, the upkeep by
// building type, and the tax census with the city's tax rate.
#pragma once

#include <string>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class koWidget;
class koWidgetButton;
struct koMouseState;

// The month's figures of the budget, from the city's history, the treasury
// and the troops.
struct gmoBudgetFigures {
  i32 construction = 0;      // this month's balance: costs below 0, refunds above
  i32 lastConstruction = 0;  // last month's
  i32 upkeep = 0;            // projected this month, troops included
  i32 lastUpkeep = 0;        // last month's buildings'
  i32 income = 0;            // projected taxes this month
  i32 lastIncome = 0;        // last month's taxes
  i32 startTroopsUpkeep = 0;
  i32 startTreasury = 0;
  f32 treasury = 0.f;
  f32 troopsUpkeep = 0.f;  // now

  // The running city's.
  static gmoBudgetFigures OfCity();
};

// A text of the figures: "+%0.f" from 0 up, "%0.f" below.
krWString gmoSignedAmount(f64 value);

// The month's constructions and demolitions: four of each, with generated
// entries whose click sends the camera to the building.
class gmoBuildDestroyPanel {
 public:
  static constexpr const char* kRoot = "LOW_SUP_DETAIL_BUDGET_BUILDDESTROY";
  static constexpr u32 kEntries = 4;
  struct Entry {
    koWidget* frame = nullptr;
    koWidget* icon = nullptr;
    koWidget* amount = nullptr;
    koWidget* coin = nullptr;
    f32 position[3] = {};
  };

  void BuildInterface();
  void Open(const koWidget* header);
  void Close();
  bool IsOpen() const;
  // Redraws when the day differs from the last one seen or a redraw is due.
  bool Refresh(i32 day);
  const Entry& GetBuilt(u32 i) const { return m_built[i < kEntries ? i : 0]; }
  const Entry& GetDestroyed(u32 i) const { return m_destroyed[i < kEntries ? i : 0]; }
  koWidget* GetRoot() const { return m_pRoot; }

 private:
  static void OnRefresh(koWidget* widget, bool chooseFocus, bool chooseActive);
  static bool OnRootUp(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnBuiltUp(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnDestroyedUp(koWidget* widget, i32 code, const koMouseState* mouse);

  i32 m_daySeen = 0;
  bool m_bRefresh = false;
  Entry m_built[kEntries];
  Entry m_destroyed[kEntries];
  koWidget* m_pRoot = nullptr;
};

// The upkeep of the month by building type, four a page.
class gmoUpkeepListPanel {
 public:
  static constexpr const char* kRoot = "LOW_SUP_DETAIL_BUDGET_UPKEEP_PANEL_GLOBAL";
  static constexpr const char* kClose = "LOW_SUP_DETAIL_BUDGET_UPKEEP_PANEL_GLOBAL_BOUTON_FERMETURE";
  static constexpr const char* kLeft = "LOW_SUP_DETAIL_BUDGET_UPKEEP_PANEL_GLOBAL_BOUTON_LEFT";
  static constexpr const char* kRight = "LOW_SUP_DETAIL_BUDGET_UPKEEP_PANEL_GLOBAL_BOUTON_RIGHT";
  static constexpr u32 kEntries = 4;
  struct Entry {
    koWidget* frame = nullptr;
    koWidget* icon = nullptr;
    koWidget* count = nullptr;
    koWidget* total = nullptr;
  };

  void BuildInterface();
  void Open(const koWidget* header);
  void Close();
  bool IsOpen() const;
  bool Refresh(i32 day);
  void PageBack();
  void PageForward();
  // Sends the camera to the next active building of the entry's type;
  // false when it has none.
  bool GoToEntry(u32 entry);
  u32 GetFirst() const { return m_first; }
  const Entry& GetEntry(u32 i) const { return m_entries[i < kEntries ? i : 0]; }
  const std::string& GetName(u32 i) const { return m_names[i < kEntries ? i : 0]; }
  koWidget* GetRoot() const { return m_pRoot; }
  koWidget* GetLeft() const { return m_pLeft; }
  koWidget* GetRight() const { return m_pRight; }

  // The picture of a building type in the list.
  static krString IconOf(const char* prototype);

 private:
  static void OnRefresh(koWidget* widget, bool chooseFocus, bool chooseActive);
  static bool OnCloseUp(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnLeftUp(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnRightUp(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnEntryUp(koWidget* widget, i32 code, const koMouseState* mouse);

  i32 m_refreshKey = 0;
  u32 m_cycle = 0;
  bool m_bRefresh = false;
  std::string m_names[kEntries];
  Entry m_entries[kEntries];
  koWidget* m_pRoot = nullptr;
  koWidget* m_pClose = nullptr;
  koWidget* m_pLeft = nullptr;
  koWidget* m_pRight = nullptr;
  const koWidget* m_pHeader = nullptr;
  u32 m_first = 0;
};

class gmoUpkeepPanel {
 public:
  static constexpr const char* kRoot = "LOW_SUP_DETAIL_BUDGET_UPKEEP";
  static constexpr u32 kButtons = 5;
  static constexpr const char* kButtonNames[kButtons] = {
      "LOW_SUP_DETAIL_BUDGET_UPKEEP_BUTTON_GLOBAL", "LOW_SUP_DETAIL_BUDGET_UPKEEP_BUTTON_FOOD",
      "LOW_SUP_DETAIL_BUDGET_UPKEEP_BUTTON_SOCIAL", "LOW_SUP_DETAIL_BUDGET_UPKEEP_BUTTON_DEFENSE",
      "LOW_SUP_DETAIL_BUDGET_UPKEEP_BUTTON_TRANSPORT"};
  static constexpr const char* kCategoryNames[kButtons - 1] = {
      "LOW_SUP_DETAIL_BUDGET_UPKEEP_PANEL_FOOD", "LOW_SUP_DETAIL_BUDGET_UPKEEP_PANEL_SOCIAL",
      "LOW_SUP_DETAIL_BUDGET_UPKEEP_PANEL_DEFENSE", "LOW_SUP_DETAIL_BUDGET_UPKEEP_PANEL_TRANSPORT"};

  void BuildInterface();
  void Open(const koWidget* header) { m_list.Open(header); }
  void CloseAll();
  void Close();
  bool IsOpen() const { return m_list.IsOpen(); }
  gmoUpkeepListPanel& GetList() { return m_list; }

 private:
  static bool OnCategoryUp(koWidget* widget, i32 code, const koMouseState* mouse);

  koWidget* m_pRoot = nullptr;
  koWidgetButton* m_pButtons[kButtons] = {};
  gmoUpkeepListPanel m_list;
  koWidget* m_pCategories[kButtons - 1] = {};
};

// The tax census by wealth and the five tax rates.
class gmoIncomePanel {
 public:
  static constexpr const char* kRoot = "LOW_SUP_DETAIL_BUDGET_INCOME";
  static constexpr const char* kClose = "LOW_SUP_DETAIL_BUDGET_INCOME_BOUTON_FERMETURE";
  enum Text : u32 { kRichCount, kRichTax, kMiddleCount, kMiddleTax, kPoorCount, kPoorTax, kTotal, kTexts };
  static constexpr const char* kTextNames[kTexts] = {
      "LOW_SUP_DETAIL_BUDGET_INCOME_RICH_NB",   "LOW_SUP_DETAIL_BUDGET_INCOME_RICH_TAX",
      "LOW_SUP_DETAIL_BUDGET_INCOME_MIDDLE_NB", "LOW_SUP_DETAIL_BUDGET_INCOME_MIDDLE_TAX",
      "LOW_SUP_DETAIL_BUDGET_INCOME_POOR_NB",   "LOW_SUP_DETAIL_BUDGET_INCOME_POOR_TAX",
      "LOW_SUP_DETAIL_BUDGET_INCOME_TOTAL"};
  static constexpr u32 kRates = 5;
  static constexpr const char* kRateNames[kRates] = {
      "LOW_SUP_DETAIL_BUDGET_INCOME_TAXRATE_LOW1_BUTTON", "LOW_SUP_DETAIL_BUDGET_INCOME_TAXRATE_LOW2_BUTTON",
      "LOW_SUP_DETAIL_BUDGET_INCOME_TAXRATE_MIDDLE_BUTTON", "LOW_SUP_DETAIL_BUDGET_INCOME_TAXRATE_HIGH1_BUTTON",
      "LOW_SUP_DETAIL_BUDGET_INCOME_TAXRATE_HIGH2_BUTTON"};

  void BuildInterface();
  void Open(const koWidget* header);
  void Close();
  bool IsOpen() const;
  void SyncRateButtons();
  // The census texts from the city's history.
  void Refresh();
  // The city's rate and a census at once.
  static void ChooseRate(i32 rate);
  koWidget* GetText(u32 i) const { return i < kTexts ? m_pTexts[i] : nullptr; }
  koWidgetButton* GetRateButton(u32 i) const { return i < kRates ? m_pRates[i] : nullptr; }

 private:
  static void OnRefresh(koWidget* widget, bool chooseFocus, bool chooseActive);
  static bool OnRateUp(koWidget* widget, i32 code, const koMouseState* mouse);

  koWidget* m_pRoot = nullptr;
  koWidget* m_pClose = nullptr;
  koWidget* m_pTexts[kTexts] = {};
  koWidgetButton* m_pRates[kRates] = {};
};

class gmoBudgetPanel {
 public:
  static constexpr const char* kMonth = "LOW_SUP_DETAIL_BUDGET_MONTH";
  static constexpr const char* kHeader = "LOW_SUP_DETAIL_BUDGET_TAXE";
  enum Row : u32 { kConstructionRow, kUpkeepRow, kIncomesRow, kRows };
  static constexpr const char* kRowButtons[kRows] = {"LOW_SUP_DETAIL_BUDGET_MONTH_BUILDCOST_BUTTON",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_UPKEEPCOST_BUTTON",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_INCOMES_BUTTON"};
  static constexpr const char* kRowPrefixes[kRows] = {"BUILDCOST", "UPKEEPCOST", "INCOMES"};
  enum Text : u32 {
    kConstruction,
    kUpkeep,
    kIncomes,
    kGoldEnd,
    kPastConstruction,
    kPastUpkeep,
    kPastIncomes,
    kPastGold,
    kTroopsUpkeep,
    kTroopsPastUpkeep,
    kProfit,
    kPastProfit,
    kTexts
  };
  static constexpr const char* kTextNames[kTexts] = {"LOW_SUP_DETAIL_BUDGET_MONTH_BUILDCOST_VALUE",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_UPKEEPCOST_VALUE",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_INCOMES_VALUE",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_GOLDEND_VALUE",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_PAST_BUILDCOST_VALUE",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_PAST_UPKEEPCOST_VALUE",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_PAST_INCOMES_VALUE",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_PAST_GOLDEND_VALUE",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_UPKEEPCOST_SOLDIERS_VALUE",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_UPKEEPCOST_SOLDIERS_LAST_VALUE",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_PROFITS_VALUE",
                                                     "LOW_SUP_DETAIL_BUDGET_MONTH_PAST_PROFITS_VALUE"};

  void BuildInterface();
  void Open();
  void Close();
  void CloseSubPanels();
  bool IsOpen() const;
  // The texts from the figures; the calendar month decides the shortage
  // message. Answers whether it was raised.
  // A new month writes the texts to the log, one line each.
  bool Refresh(const gmoBudgetFigures& figures, i32 month);
  void ToggleRow(Row row);
  koWidget* GetText(u32 i) const { return i < kTexts ? m_pTexts[i] : nullptr; }
  koWidget* GetHeader() const { return m_pHeader; }
  gmoBuildDestroyPanel& GetConstruction() { return m_construction; }
  gmoUpkeepPanel& GetUpkeep() { return m_upkeep; }
  gmoIncomePanel& GetIncome() { return m_income; }

 private:
  // "[gmoBudgetPanel] month <m>: <widget> = <text>" for every text.
  void LogTexts(i32 month) const;
  static void OnRefresh(koWidget* widget, bool chooseFocus, bool chooseActive);
  bool IsRowOpen(Row row) const;

  gmoBuildDestroyPanel m_construction;
  gmoUpkeepPanel m_upkeep;
  gmoIncomePanel m_income;
  koWidget* m_pMonth = nullptr;
  koWidget* m_pHeader = nullptr;
  koWidgetButton* m_pRowButtons[kRows] = {};
  koWidget* m_pTexts[kTexts] = {};
  i32 m_lastMonth = -1;
};
