// The detail panel of the information bar's city button: a short bar whose
// budget button shows and hides the monthly account of the city's gold.
#pragma once

#include "Core/krTypes.h"

class koWidget;
class koWidgetButton;
struct koMouseState;

class gmoCityPanel {
 public:
  static constexpr const char* kRoot = "LOW_SHORTCUTS_CITY";
  static constexpr const char* kBudgetButton = "LOW_SUP_BUTGRAPH_BUDGET_MONTH";
  static constexpr const char* kMonth = "LOW_SUP_DETAIL_BUDGET_MONTH";
  static constexpr const char* kHeader = "LOW_SUP_DETAIL_BUDGET_TAXE";

  void BuildInterface();
  void Open();
  void Close();
  void CloseBudget();
  bool IsShown() const;
  bool IsBudgetShown() const;
  koWidget* GetRoot() const { return m_pRoot; }

  static bool OnBudgetUp(koWidget* widget, i32 code, const koMouseState* mouse);

 private:
  void OpenBudget();

  koWidget* m_pRoot = nullptr;
  koWidgetButton* m_pBudgetButton = nullptr;
  koWidget* m_pMonth = nullptr;
  koWidget* m_pHeader = nullptr;
};
