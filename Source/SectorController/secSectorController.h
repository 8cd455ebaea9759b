// Not built yet: the sector controller, without sectors, ground carpets or
// modules; it holds the sector graph module, which has no scene to draw.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdControllerBase.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"

// Not built yet: the sector graph module; its scene render engine holds an
// empty scene, so it draws nothing.
class secGraphModule {
 public:
  // The sector scene into the engine's shadow map, when shadows are on.
  void RenderShadowMap() {}
  sgGraphEngine* GetGraphEngine() { return &m_engine; }

 private:
  sgActionCtrl m_actions{sgTYPE_DUMMY};
  sgGraphEngine m_engine{&m_actions};
};

// Not built yet: the cut-scene effect; there is none to draw.
class secCutSceneFx {
 public:
  static void Render() {}
};

class secSectorController : public wdControllerBase, public krProcessInstance<secSectorController> {
 public:
  secSectorController();
  ~secSectorController() override;

  secGraphModule* GetGraphModule() { return &m_graphModule; }

 private:
  secGraphModule m_graphModule;
};

// The sector graph module of the live sector controller, null without one.
secGraphModule* GetSecGraphModule();
