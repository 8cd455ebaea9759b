// Not built yet: the road module, without the road graph; a module of the
// simulation controller that processes, renders and saves nothing.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class simModuleRoad : public wdModuleBase, public krProcessInstance<simModuleRoad> {
 public:
  explicit simModuleRoad(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}

  const char* GetName() const override { return "simModuleRoad"; }
  virtual bool m_bPostIgnite() { return true; }
};
