// Not built yet: the simulation controller, with the path-finding module
// only; it runs the world's steps of the city and the path-finding grids.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class simModulePathFinding;

class simSimulationController : public wdControllerBase {
 public:
  simSimulationController();
  ~simSimulationController() override;

  // Creates and ignites the modules.
  void m_vIgnite(const char* name) override;
  void m_vKill() override;

  // Brings the city of a situation of version 7 or lower up to date.
  static void FixOldSituation();

 private:
  void DestroyModules();
  // The world's steps of this controller: the old-situation fix-up and the
  // path-finding rebuild of a load, the city's recount after a saved game.
  void FillWorldHooks();

  simModulePathFinding* m_pPathFinding = nullptr;
};
