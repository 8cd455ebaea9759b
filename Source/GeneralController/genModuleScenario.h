// Not built yet: scenario packing.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class genModuleScenario : public wdModuleBase {
 public:
  using wdModuleBase::wdModuleBase;
  const char* GetName() const override { return "genModuleScenario"; }
};
