// Not built yet: the camera module, without cameras or camera controllers.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class genCameraModule : public wdModuleBase {
 public:
  using wdModuleBase::wdModuleBase;
  const char* GetName() const override { return "genCameraModule"; }
};
