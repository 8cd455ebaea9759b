// Not built yet: the monthly history of the city (taxes, upkeep, spending,
// census and the month's gold), without records; the calendar calls its
// monthly steps in their order and they keep nothing.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class simHistoric : public wdModuleBase, public krProcessInstance<simHistoric> {
 public:
  explicit simHistoric(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}

  const char* GetName() const override { return "simHistoric"; }
  virtual bool m_bPostIgnite() { return true; }

  void RollTaxes() {}
  void ClearCostList() {}
  void RollUpkeep() {}
  void RollSpending() {}
  void ClearRecordLists() {}
  void SetMonthGold(i32 gold) { (void)gold; }
  void TakeCensus() {}
  void EstimateMonthlyCost() {}
};
