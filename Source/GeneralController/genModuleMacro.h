// Not built yet: the macro recorder, without recording or playback.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class genModuleMacro : public wdModuleBase {
 public:
  using wdModuleBase::wdModuleBase;
  const char* GetName() const override { return "genModuleMacro"; }
};
