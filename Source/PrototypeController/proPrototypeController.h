// Not built yet: the prototype controller, without the prototype database or
// modules; it runs the world's steps of the puppets, actions and projectiles.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class proPrototypeController : public wdControllerBase {
 public:
  proPrototypeController();
  ~proPrototypeController() override;

  // Base ignition, then the world's steps of the puppets, projectiles and
  // actions.
  void m_vIgnite(const char* name) override;

  // The controller's own render step after the controllers' render.
  void RenderExtra() {}

 private:
  void FillWorldHooks();
};
