/*
 * Owns the puppet manager, the shadows and the puppet scenes from ignite to kill and drives them
 * once a frame. The process step passes game time and the camera to the manager's selection; the
 * render step draws that selection while the shadow object collects, and RenderShadows draws the
 * shadows in a separate call. The crowd renderer is shared, set from outside, and may be absent.
 */
#include "PrototypeController/proPuppetModule.h"

#include "Core/krMem.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Math/kmMatrix4.h"
#include "PrototypeController/crwRender.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proPuppetShadow.h"
#include "PrototypeController/proScene.h"
#include "SceneGraph/sgAction.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"

proPuppetModule::proPuppetModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}

proPuppetModule::~proPuppetModule() { Release(); }

// Each pointer is nulled after its delete, so the destructor can run this again after m_vKill
// without a double delete. The crowd renderer is left alone, so one set before ignite survives it.
void proPuppetModule::Release() {
  if (m_pShadows) KR_DELETE(m_pShadows);
  m_pShadows = nullptr;
  if (m_pManager) KR_DELETE(m_pManager);
  m_pManager = nullptr;
  if (m_pScenes) KR_DELETE(m_pScenes);
  m_pScenes = nullptr;
}

void proPuppetModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  ReadPuppetSettings(wdGlobalIni);
  RegisterCulling();
  // A second ignite would otherwise leak the three objects of the first.
  Release();
  m_pShadows = KR_NEW(krMEMCAT_PUPPET, proPuppetShadow);
  m_pManager = KR_NEW(krMEMCAT_PUPPET, proPuppetManager);
  m_pScenes = KR_NEW(krMEMCAT_PUPPET, proSceneManager);
}

void proPuppetModule::RegisterCulling() {
  secGraphModule* graph = GetSecGraphModule();
  sgGraphEngine* engine = graph ? graph->GetGraphEngine() : nullptr;
  sgActionCtrl* actions = engine ? engine->GetActions() : nullptr;
  // Any missing link in the chain leaves the callbacks unset, and only another ignite tries again.
  if (!actions || !actions->m_pCull) return;
  actions->m_pCull->SetCallback(proPUPPET_NODE_TYPE, proIsPuppetNodeVisible);
  actions->m_pCull->SetCallback(proPuppetGraphics::kTypeId, [](sgNode* node, const kmFrustum& frustum, sgAction*) {
    return proPuppetGraphics::CullCallback(node, frustum);
  });
}

void proPuppetModule::m_vKill() {
  Release();
  // Drops this module's share only; the renderer lives on while another holder keeps it.
  m_crowd.reset();
  wdModuleBase::m_vKill();
}

void proPuppetModule::m_vProcess() {
  if (!m_pManager) return;
  const genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  // Without a chrono the step is 0, so the selection still runs but no time passes.
  const f32 dt = chrono ? static_cast<f32>(chrono->GetGameFrameTime()) : 0.f;
  // The camera: the inverse view's translation and its forward axis.
  kmMatrix4 camera;
  if (g_pEngine) camera.SetInverse(g_pEngine->GetViewMatrix());
  // For a camera at (10, 50, 20), elements 12 to 14 hold 10, 50 and 20.
  const f32 position[3] = {camera.m[12], camera.m[13], camera.m[14]};
  const f32 direction[3] = {camera.m[8], camera.m[9], camera.m[10]};
  m_pManager->Update(dt, position, direction, nullptr);
}

void proPuppetModule::m_vRender() {
  if (!m_pManager) return;
  const genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  const f32 dt = chrono ? static_cast<f32>(chrono->GetGameFrameTime()) : 0.f;
  if (m_pShadows) m_pShadows->BeginFrame();
  // The puppets drawn add their shadows.
  m_pManager->Render(dt, chrono && chrono->IsPaused());
  // Closes the collection that BeginFrame opened, so the manager's Render must stay between the
  // two.
  if (m_pShadows) m_pShadows->EndFrame();
}

void proPuppetModule::RenderShadows() {
  if (m_pShadows) m_pShadows->Draw();
}

void proPuppetModule::QueueCrowdEntry(crwRenderEntry* entry) {
  if (m_crowd && entry) m_crowd->Queue(entry);
}

i32 proPuppetModule::RegisterCrowdMotion(const char* sceneFile, const char* motionFile) {
  const krString* scene = g_pVirtualTable ? g_pVirtualTable->Lookup(sceneFile) : nullptr;
  const krString* motion = g_pVirtualTable ? g_pVirtualTable->Lookup(motionFile) : nullptr;
  // Both names must resolve; one unknown name, or no file table, gives -1 before the crowd
  // renderer is asked.
  if (!scene || !motion) return -1;
  return RegisterCrowdMotionPaths(scene->GetText(), motion->GetText());
}

i32 proPuppetModule::RegisterCrowdMotionPaths(const char* scenePath, const char* motionPath) {
  return m_crowd ? m_crowd->FindMotion(scenePath, motionPath) : -1;
}
