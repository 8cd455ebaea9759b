// The editor's world: it decides which controllers exist, in which order
// they are created, processed, prepared, rendered, reset and killed, what a
// saved situation holds besides the controllers' entries (the version entry
// first, the 320 x 240 snapshot "game_snap.bmp" last) and what happens
// around loading a situation.
#pragma once

#include <functional>
#include <vector>

#include "Core/krStringBasic.h"
#include "FrameworkBase/wdWorldInstanceBase.h"

class disDisasterController;
class entController;
class envEnvironmentController;
class genGeneralController;
class gmoGameModeController;
class ovwOverlayWidgetController;
class proPrototypeController;
class secSectorController;
class simSimulationController;
class tcTerrainController;
class uniUnitController;

class wkWorldInstance : public wdWorldInstanceBase {
 public:
  // What the world reports to an observer: a controller called in a pass
  // (the pass's name and the controller) or a loading progress step (its value).
  typedef std::function<void(const char* pass, const wdControllerBase* controller, u32 progress)> Observer;

  wkWorldInstance();
  ~wkWorldInstance() override;

  void m_vIgnite() override;
  // After every controller's: a press on a clickable widget of the
  // interface never reaches the 3D view.
  void m_vPostIgnite() override;
  void m_vKill() override;
  void m_vProcess() override;
  void m_vRender() override;
  void m_vReset() override;
  // The sound queue stopped, the reset, the engine's unused resources
  // released, the floating information cleared and the city's links
  // refreshed.
  void ResetGameWorld() override;
  void m_vRefreshLoadingScreen() override;
  void m_vEndLoadingScreen() override;
  void m_vAfterLoadingScreen() override;
  bool m_bLoadSituation(krFileZipDir* archive) override;
  bool m_bSaveSituation(krFileZipDir* archive) override;
  // The editor's prepare-render pass.
  virtual void m_vPrepareRenderAll();
  // An older prepare-render path that must not be taken: reported, then the
  // base pass.
  virtual void m_vPrepareRenderObsolete();

  const krString& GetSituationPath() const { return m_situationPath; }
  const krString* GetCurrentSituationPath() const override { return &m_situationPath; }
  void SetSituationPath(const char* path) { m_situationPath.Assign(path ? path : ""); }
  void SetCurrentSituationPath(const char* path) override { SetSituationPath(path); }

  // Tests follow the passes and the loading progress through this.
  void SetObserver(Observer observer) { m_observer = std::move(observer); }

 private:
  template <class Controller>
  Controller* Create(Controller*& slot, const char* timerName);
  void Progress(u32 percent);
  void Call(const char* pass, wdControllerBase* controller, void (wdControllerBase::*operation)());
  // With preloadTextures the loaded textures are sent to the device first.
  void RedrawLoadingScreen(bool preloadTextures);
  void DrawSplash();
  // Adds the snapshot to the archive from memory; true when the entry was
  // added.
  bool AddSnapshotFile(krFileZipDir* archive, const std::vector<u32>& shot);

  krString m_situationPath;
  Observer m_observer;
  // The profiler's rasters of the three per-frame passes.
  i32 m_prepareRaster = 0;
  i32 m_processRaster = 0;
  i32 m_renderRaster = 0;
};

// The live controllers, null outside the world's ignite and kill.
genGeneralController* GetGeneralController();
proPrototypeController* GetPrototypeController();
uniUnitController* GetUnitController();
simSimulationController* GetSimulationController();
envEnvironmentController* GetEnvironmentController();
disDisasterController* GetDisasterController();
gmoGameModeController* GetGameModeController();
entController* GetEntityController();
