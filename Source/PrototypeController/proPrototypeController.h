// The prototype controller: the prototype database, puppets and the managers
// of actions and projectiles.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class proPrototypeController : public wdControllerBase {
 public:
  proPrototypeController();
  ~proPrototypeController() override;

  // The controller's own render step after the controllers' render.
  void RenderExtra() {}
};
