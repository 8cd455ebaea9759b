// Not built yet: the general controller, with the timing, sound,
// graphic-options, event and script modules only, reached program-wide through its static
// accessors (null before it ignites); it runs the world's steps of these
// modules.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class genModuleProfiler;
class genModuleSound;
class genModuleOptionGraph;
class genModuleEvent;
class genModuleScript;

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
  static genModuleEvent* GetModuleEvent();
  static genModuleScript* GetModuleScript();

 private:
  void DestroyModules();
  // The world's steps of this controller: the loading-time scope and the
  // music after ignition, the graphics update after a load, the sounds
  // cleared after a saved game is loaded.
  void FillWorldHooks();

  i32 m_loadingScope = 0;
};
