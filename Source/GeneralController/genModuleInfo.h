// Not built yet: the editor's information panel.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class genModuleInfo : public wdModuleBase {
 public:
  using wdModuleBase::wdModuleBase;
  const char* GetName() const override { return "genModuleInfo"; }
};
