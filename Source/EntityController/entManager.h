// The owner of every live entity.
#pragma once

#include "Core/krTypes.h"

class entManager {
 public:
  entManager();
  virtual ~entManager();
  entManager(const entManager&) = delete;
  entManager& operator=(const entManager&) = delete;

  // The one instance, set by the constructor.
  static entManager* GetInstance();

  // After a situation load: the entities left at the origin are placed again.
  void PostLoadSituation();
};
