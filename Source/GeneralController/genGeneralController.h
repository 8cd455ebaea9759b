// The general controller: the game's global modules, reached program-wide
// through its static accessors (null before it ignites).
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class genModuleProfiler;
class genModuleSound;
class genModuleOptionGraph;

class genGeneralController : public wdControllerBase {
 public:
  genGeneralController();
  ~genGeneralController() override;

  // Creates and ignites the modules.
  void m_vIgnite(const char* name) override;
  // Kills and destroys the modules.
  void m_vKill() override;

  static genModuleProfiler* GetModuleProfiler();
  static genModuleSound* GetModuleSound();
  static genModuleOptionGraph* GetModuleOptionGraph();

 private:
  void DestroyModules();
};
