// The detail panel of the information bar's food button: a short bar whose
// adviser button shows and hides the food detail, the city's monthly and
// yearly food balance for the inhabitants and the troops.
#pragma once

#include "Core/krTypes.h"

class koWidget;
class koWidgetButton;
struct koMouseState;

// The figures of the food detail, from the city.
struct gmoFoodFigures {
  i32 stock = 0;             // S
  i32 capacity = 0;          // K
  f32 production = 0.f;      // P, next month
  f32 yearProduction = 0.f;  // P12, next twelve months
  i32 need = 0;              // N, houses and troops
  i32 troopsNeed = 0;        // T
};

class gmoFoodDetailPanel {
 public:
  enum Text : u32 {
    kProduction,
    kNeed,
    kResult,
    kYearProduction,
    kYearNeed,
    kYearResult,
    kTroopsNeed,
    kTroopsYearNeed,
    kBalance,
    kYearBalance,
    kTexts
  };
  static constexpr const char* kRoot = "LOW_SUP_DETAIL_FOOD_CITY";
  static constexpr const char* kTextNames[kTexts] = {
      "LOW_SUP_DETAIL_FOOD_CITY_PROD_NUMBER",       "LOW_SUP_DETAIL_FOOD_CITY_NEED_NUMBER",
      "LOW_SUP_DETAIL_FOOD_CITY_TOTAL_NUMBER",      "LOW_SUP_DETAIL_FOOD_CITY_PROD_NUMBER_YEAR",
      "LOW_SUP_DETAIL_FOOD_CITY_NEED_NUMBER_YEAR",  "LOW_SUP_DETAIL_FOOD_CITY_TOTAL_NUMBER_YEAR",
      "LOW_SUP_DETAIL_FOOD_SOLDIERS_NEED_NUMBER",   "LOW_SUP_DETAIL_FOOD_SOLDIERS_NEED_NUMBER_YEAR",
      "LOW_SUP_DETAIL_FOOD_CITY_TOTAL_NUMBER_NEED", "LOW_SUP_DETAIL_FOOD_CITY_TOTAL_NUMBER_YEAR_NEED"};

  void BuildInterface();
  // The texts from the figures; the treasury and the calendar month decide
  // the shortage message. Answers whether it was raised.
  bool Refresh(const gmoFoodFigures& figures, f32 treasury, i32 month);
  koWidget* GetRoot() const { return m_pRoot; }
  koWidget* GetText(u32 i) const { return i < kTexts ? m_pTexts[i] : nullptr; }

  static void OnRefresh(koWidget* widget, bool chooseFocus, bool chooseActive);

 private:
  koWidget* m_pRoot = nullptr;
  koWidget* m_pTexts[kTexts] = {};
  i32 m_lastMonth = -1;
};

class gmoFoodPanel {
 public:
  static constexpr const char* kRoot = "LOW_SHORTCUTS_FOOD";
  static constexpr const char* kAdviser = "LOW_SHORTCUT_FOOD_ADVISER";

  void BuildInterface();
  void Open();
  void Close();
  void CloseDetail();
  bool IsShown() const;
  koWidget* GetRoot() const { return m_pRoot; }
  gmoFoodDetailPanel& GetDetail() { return m_detail; }

  static bool OnAdviserUp(koWidget* widget, i32 code, const koMouseState* mouse);

 private:
  koWidget* m_pRoot = nullptr;
  koWidgetButton* m_pAdviser = nullptr;
  gmoFoodDetailPanel m_detail;
};
