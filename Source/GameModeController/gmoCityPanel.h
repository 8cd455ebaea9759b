// The detail panel of the information bar's city button: a short bar whose
// budget button shows and hides the monthly account of the city's gold.
#pragma once

#include "Core/krTypes.h"
#include "GameModeController/gmoBudgetPanel.h"

class koWidget;
class koWidgetButton;
struct koMouseState;

class gmoCityPanel {
 public:
  static constexpr const char* kRoot = "LOW_SHORTCUTS_CITY";
  static constexpr const char* kBudgetButton = "LOW_SUP_BUTGRAPH_BUDGET_MONTH";

  void BuildInterface();
  void Open();
  void Close();
  void CloseBudget();
  bool IsShown() const;
  bool IsBudgetShown() const { return m_budget.IsOpen(); }
  koWidget* GetRoot() const { return m_pRoot; }
  gmoBudgetPanel& GetBudget() { return m_budget; }

  static bool OnBudgetUp(koWidget* widget, i32 code, const koMouseState* mouse);

 private:
  koWidget* m_pRoot = nullptr;
  koWidgetButton* m_pBudgetButton = nullptr;
  gmoBudgetPanel m_budget;
};
