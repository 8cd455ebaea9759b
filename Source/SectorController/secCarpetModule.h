// Not built yet: the ground carpet module, without roads, squares, fields
// or decals.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class secCarpetModule : public wdModuleBase {
 public:
  using wdModuleBase::wdModuleBase;
  const char* GetName() const override { return "secCarpetModule"; }
};
