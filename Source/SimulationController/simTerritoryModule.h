// Not built yet: the territories and their editor, without territories; a
// module of the simulation controller that processes, renders and saves
// nothing.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class simTerritoryModule : public wdModuleBase, public krProcessInstance<simTerritoryModule> {
 public:
  explicit simTerritoryModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}

  const char* GetName() const override { return "simTerritoryModule"; }
  virtual bool m_bPostIgnite() { return true; }
};
