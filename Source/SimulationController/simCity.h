// Not built yet: the city of a running game, without rules or totals; its
// operations do nothing. One exists while a game runs, reached through
// GetInstance (null otherwise).
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"

class simCity : public krProcessInstance<simCity> {
 public:
  simCity();
  virtual ~simCity();

  // The fix-up of a city read from a situation of version 7 or lower.
  virtual void FixOldSituation() {}
  // The recount of the city's totals.
  virtual void RecountTotals() {}
  // Refreshes every complete, undamaged and active building.
  virtual void RefreshBuildings() {}
  virtual void UpdateFoodBonusLinks() {}
  virtual void UpdateRoadConnection() {}
};
