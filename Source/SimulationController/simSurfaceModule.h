// Not built yet: the surface areas of fields, without areas; a module of the
// simulation controller that processes, renders and saves nothing.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class simSurfaceModule : public wdModuleBase, public krProcessInstance<simSurfaceModule> {
 public:
  explicit simSurfaceModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}

  const char* GetName() const override { return "simSurfaceModule"; }
};
