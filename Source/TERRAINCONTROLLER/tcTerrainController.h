// Not built yet: the terrain controller, without terrain or modules.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class tcTerrainController : public wdControllerBase {
 public:
  tcTerrainController();
  ~tcTerrainController() override;

  // The terrain's second render pass (after the prototypes' extra step):
  // nothing to draw without terrain.
  void RenderSecondPass() {}
};
