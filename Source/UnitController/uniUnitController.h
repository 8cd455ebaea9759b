// The unit controller: selection, floating information and the selection
// panels of the game.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class uniUnitController : public wdControllerBase {
 public:
  uniUnitController();
  ~uniUnitController() override;
};
