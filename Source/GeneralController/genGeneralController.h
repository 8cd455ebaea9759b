// The general controller: the game's global modules, created in one fixed
// order that is also the order of every broadcast, each published through a
// static accessor (null before the controller ignites and after its kill).
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class genModuleChrono;
class genModuleOptionGraph;
class genModuleEvent;
class genCameraModule;
class genModuleScript;
class genModuleMacro;
class genRasterModule;
class genModuleSound;
class genModuleProfiler;
class genModuleInfo;
class genModuleScenario;

class genGeneralController : public wdControllerBase {
 public:
  enum Module : u32 {
    kChrono,
    kOptionGraph,
    kEvent,
    kCamera,
    kScript,
    kMacro,
    kRaster,
    kSound,
    kProfiler,
    kInfo,
    kScenario,
    kModuleCount
  };

  genGeneralController();
  ~genGeneralController() override;

  // Creates the modules in array order, then ignites them under the loading
  // raster "genGeneralController".
  void m_vIgnite(const char* name) override;
  // The script module's post-ignite and the standard scripts, then the
  // macro recorder compiles the macro recorded earlier.
  bool m_bPostIgnite() override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vProcess() override;
  // The profiler, the camera and the graphic options only.
  void m_vPrepareRender() override;
  void m_vRender() override;
  // The modules' entries; true when every entry offered was written (the
  // modules that keep nothing in a situation are no failure).
  bool m_bSaveSituation(krFileZipDir* archive) override;
  void m_vResetTime() override;
  void m_vSetPaused(u8 flag) override;

  wdModuleBase* GetModule(u32 index) const { return index < kModuleCount ? m_modules[index] : nullptr; }

  static genModuleChrono* GetModuleChrono();
  static genModuleOptionGraph* GetModuleOptionGraph();
  static genModuleEvent* GetModuleEvent();
  static genCameraModule* GetCameraModule();
  static genModuleScript* GetModuleScript();
  static genModuleMacro* GetModuleMacro();
  static genRasterModule* GetRasterModule();
  static genModuleSound* GetModuleSound();
  static genModuleProfiler* GetModuleProfiler();

  // The game's stop flag, set and cleared by the game screens and this
  // controller: while it is set no puppet is in range of anything.
  static bool IsGameStopped() { return s_bGameStopped != 0; }
  static void SetGameStopped(bool stopped) { s_bGameStopped = stopped ? 1 : 0; }

 private:
  void DestroyModules();
  // The world's steps of this controller: the loading raster of the
  // post-ignite and the loading report, the music after ignition, the
  // graphics update after a load, the sounds cleared after a saved game.
  void FillWorldHooks();
  template <class Op>
  void ForEach(Op op);

  static inline u8 s_bGameStopped = 0;
  wdModuleBase* m_modules[kModuleCount] = {};
  i32 m_postIgniteRaster = 0;
};
