// Not built yet: the unit controller (selection, floating information and
// the selection panels of the game), without modules.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class uniUnitController : public wdControllerBase {
 public:
  uniUnitController();
  ~uniUnitController() override;
};
