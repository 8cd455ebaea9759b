// The city of a running game; one exists while a game runs, reached through
// GetInstance (null otherwise).
#pragma once

#include "Core/krTypes.h"

class simCity {
 public:
  simCity();
  virtual ~simCity();
  simCity(const simCity&) = delete;
  simCity& operator=(const simCity&) = delete;

  static simCity* GetInstance();

  // Brings a city read from a situation of version 7 or lower up to date.
  virtual void FixOldSituation() {}
  // Recomputes the city's totals.
  virtual void RecountTotals() {}
  virtual void UpdateFoodBonusLinks() {}
  virtual void UpdateRoadConnection() {}
};
