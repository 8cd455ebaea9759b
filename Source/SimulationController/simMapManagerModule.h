// Not built yet: the simulation maps and their overlay, without maps; a module
// of the simulation controller that processes, renders and saves nothing.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class simMapManagerModule : public wdModuleBase, public krProcessInstance<simMapManagerModule> {
 public:
  explicit simMapManagerModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}

  const char* GetName() const override { return "simMapManagerModule"; }
};
