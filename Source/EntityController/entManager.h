// Not built yet: the owner of every live entity; it holds no entity.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"

class entManager : public krProcessInstance<entManager> {
 public:
  entManager();
  virtual ~entManager();

  // The step after a situation load; nothing to do without entities.
  void PostLoadSituation();
};
