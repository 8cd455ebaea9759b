/*
 * Draws a 3D scene inside a render widget. Attach finds the widget, hooks this view into its
 * callback table, builds a scene engine and loads the actor, camera and lights named by the
 * widget's scene entry. From then on the widget's OnProcessData callback leads to Render, which
 * draws the shadow maps, moves the animation on by the engine clock and draws the scene through
 * the camera. The callback holds a bare pointer to the view, so the destructor has to unhook it.
 */
#include "OverlayWidget/koSceneGraphView.h"

#include <vector>

#include "Core/krClock.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgViewPort.h"
#include "Graph3D/Shadow/kgShadowMap.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "Math/kmFrustum.h"
#include "OverlayWidget/Objects/koWidgetRenderView.h"
#include "OverlayWidget/koWidgetManager.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneObject/sgActorLoader.h"
#include "SceneObject/sgCamera.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgLightSet.h"

namespace {

// Scenes are read by the scene objects' actor loader unless a reader of
// its own is set.
koSceneGraphView::SceneReader g_sceneReader{&sgActorLoader::BuildViewActor, &sgActorLoader::SetActorTime};

constexpr i32 kViewHighestType = sgTYPE_DUMMY;
// Each shadow-casting light of the view draws a map of this side, with
// this shadow value (its density) while it does.
constexpr u32 kShadowMapSide = 1024;
constexpr f32 kShadowValue = 0.5f;

// The first node of the name, without regard to case, depth first.
sgNode* FindViewNode(sgNode* root, const char* name) {
  std::vector<sgNode*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    sgNode* node = stack.back();
    stack.pop_back();
    if (!node->GetName().IsEmpty() && krString::StrICmp(node->GetName().GetText(), name) == 0) return node;
    // Pushed last to first so that the first child is popped first, which gives the same order as
    // a recursive walk.
    for (u32 i = node->GetChildCount(); i-- > 0;)
      if (sgNode* child = node->GetChild(i)) stack.push_back(child);
  }
  return nullptr;
}

}  // namespace

void koSceneGraphView::SetSceneReader(const SceneReader& reader) { g_sceneReader = reader; }
koSceneGraphView::SceneReader koSceneGraphView::GetSceneReader() { return g_sceneReader; }

koSceneGraphView::koSceneGraphView() { m_pLightSet = std::make_shared<sgLightSet>(); }

koSceneGraphView::~koSceneGraphView() {
  if (m_pWidget)
    if (koWidgetCallbacks* callbacks = m_pWidget->GetCallbacks())
      if (callbacks->userData == reinterpret_cast<std::intptr_t>(this)) callbacks->OnProcessData = nullptr;
  m_lights.clear();
  m_pCamera = nullptr;
  m_pActor = nullptr;
  // The engine was built with a pointer to m_pActions, so it goes first. The light list is emptied
  // before it, as it holds plain pointers to the engine's nodes.
  m_pEngine.reset();
  m_pActions.reset();
  m_pLightSet.reset();
}

void koSceneGraphView::OnProcessData(koWidget*, std::intptr_t view) {
  if (view) reinterpret_cast<koSceneGraphView*>(view)->Render();
}

bool koSceneGraphView::Attach(const char* widgetName, bool loop) {
  koWidget* widget = koWidgetManager::FindNamed(widgetName);
  // The type check is also what makes the cast to koWidgetRenderView further down valid.
  if (!widget || widget->GetType() != koTYPE_RENDER) {
    KR_LOG(krLOG_WARNING, "koSceneGraphView: no RENDER widget %s", widgetName ? widgetName : "");
    return false;
  }
  m_pWidget = widget;
  if (koWidgetCallbacks* callbacks = widget->CreateCallbackTable()) {
    callbacks->OnProcessData = &koSceneGraphView::OnProcessData;
    callbacks->userData = reinterpret_cast<std::intptr_t>(this);
  }
  m_lights.clear();
  m_pCamera = nullptr;
  m_pActor = nullptr;
  // Released before m_pActions is replaced, because the old engine still refers to the old action
  // controller.
  m_pEngine.reset();
  m_pActions = std::make_unique<sgActionCtrl>(kViewHighestType);
  m_pEngine = std::make_unique<sgGraphEngine>(m_pActions.get());
  m_pContext = std::make_unique<sgDrawContext>();
  // Sources are indexed from 0, so the count is one more than the index of the plugin set next.
  m_pContext->SetSourceCount(dispPLUGIN_CURRENT_OBJECT + 1);
  m_pContext->SetSource(std::make_shared<dispCurrentObjectPlugin>());
  m_lastClock = 0.f;
  m_animationTime = 0.f;
  const koSceneGraphEntry* entry = static_cast<koWidgetRenderView*>(widget)->FindSceneGraph();
  if (!entry) {
    KR_LOG(krLOG_WARNING, "koSceneGraphView: %s names no scene entry", widgetName);
    // The widget is already hooked and an empty engine exists at this point, so Render may still
    // be called after this failure.
    return false;
  }
  m_speed = entry->m_speed;
  m_depthOffset = entry->m_nvDepthOffset;
  m_depthBias = entry->m_atiDepthBias;
  m_shadowDensity = entry->m_shadowDensity;
  m_motionName = entry->m_anim;
  // Without an ANIM key the motion is looked for beside the scene under the same name, so
  // "room.abc" leads to "room.anim".
  if (m_motionName.IsEmpty()) {
    m_motionName = entry->m_fileName;
    ChangeExtensionOfPath(m_motionName, krString("anim"));
  }
  if (g_sceneReader.buildActor) {
    m_pActor = g_sceneReader.buildActor(m_pEngine.get(), entry->m_fileName, m_motionName, loop);
    if (m_pActor) m_pActor->SetName(krString("MainActor"));
  } else {
    KR_LOG(krLOG_WARNING, "koSceneGraphView: no scene reader for %s", entry->m_fileName.GetText());
  }
  // Has to follow the building of the actor, since it searches the scene's nodes. A missing camera
  // is only logged, and Attach still returns true.
  if (!UseCamera("Camera01"))
    KR_LOG(krLOG_WARNING, "koSceneGraphView: the scene %s has no Camera01", entry->m_fileName.GetText());
  // Collected once, so lights added to the scene later cast no shadows in this view until the next
  // Attach.
  m_pEngine->CollectNodes(sgTYPE_LIGHT, &m_lights, nullptr);
  return true;
}

bool koSceneGraphView::UseCamera(const char* name) {
  sgNode* camera = m_pEngine && name ? FindViewNode(m_pEngine->GetRoot(), name) : nullptr;
  // The first node of that name decides: if it is not a camera, or none is found, the previous
  // camera is dropped and Render stops drawing the scene.
  m_pCamera = camera && camera->GetTypeId() == sgTYPE_CAMERA ? static_cast<sgCamera*>(camera) : nullptr;
  return m_pCamera != nullptr;
}

void koSceneGraphView::RewindAnimation() {
  m_animationTime = 0.f;
  // Zero marks the clock as not started, so the next Render advances by 0 instead of by the time
  // since the last frame.
  m_lastClock = 0.f;
  if (m_pActor && g_sceneReader.setActorTime) g_sceneReader.setActorTime(m_pActor, 0.f);
}

void koSceneGraphView::RenderShadowMaps() {
  kgShadowMapCtrl* shadows = g_pEngine ? g_pEngine->GetShadowMapCtrl().get() : nullptr;
  if (!m_pEngine || !m_pContext || !shadows || !shadows->HasShadowPath()) return;
  shadows->SetFlag(false);
  shadows->SetShadowBias(m_depthOffset);
  shadows->SetShadowFactor(m_depthBias);
  dispDev* cache = g_pEngine->GetStateCache();
  IDirect3DDevice9* device = g_pEngine->GetDevice();
  for (sgNode* node : m_lights) {
    const std::shared_ptr<lgtLight> light = node ? static_cast<sgLight*>(node)->GetLight() : nullptr;
    // Lights that cast no shadow are passed over before any camera or texture state is touched.
    if (!light || !light->GetCastsShadows()) continue;
    light->SetShadowDensity(kShadowValue);
    kgCamera camera;
    light->GetCamera(&camera);
    camera.UpdateMatrices();
    g_pEngine->SetCamera(camera);
    if (cache && device)
      for (u32 stage = 0; stage < cache->GetMaxSimultaneousTextures(); ++stage) device->SetTexture(stage, nullptr);
    std::shared_ptr<kgShadowMap> map = shadows->GetShadowMap(kShadowMapSide, kShadowMapSide);
    if (map) map->BeginRender();
    kmFrustum frustum;
    camera.BuildFrustum(frustum);
    // Culled with the light's frustum, because an object outside the view can still throw a shadow
    // into it. This overwrites the culling result, and Render culls again for its own camera.
    m_pEngine->Cull(frustum, nullptr);
    m_pEngine->UpdateModifiers(nullptr);
    m_pEngine->RenderShadowMap(*m_pContext, nullptr);
    if (map) map->EndRender();
    // Without a map the light gets a null texture, which also removes the one from the previous
    // frame.
    light->SetShadowTexture(map && map->GetTexture() ? std::make_shared<kgShadowMapTexture>(map->GetTexture())
                                                     : std::shared_ptr<kgTextureDx>());
  }
  shadows->ReleaseAllShadowMaps();
}

void koSceneGraphView::Render() {
  if (!m_pEngine) return;
  // Comes first because it changes the engine's camera and the culling, both of which are set
  // again below for the view.
  RenderShadowMaps();
  dispDev* dev = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  // Paired with PopAmbient at the end, so no return may be added in between.
  if (dev) dev->PushAmbient(&m_ambient);
  kgViewPort viewport;
  if (dev) dev->GetViewport(&viewport);
  krClockQpc* clock = g_pEngine ? g_pEngine->GetClock() : nullptr;
  const f32 now = clock ? static_cast<f32>(clock->GetTime()) : 0.f;
  // The first frame after Attach or RewindAnimation has no earlier time and takes a step of 0.
  // Later, at speed 2, a clock going from 100 to 116 gives 32.
  const f32 dt = m_lastClock != 0.f ? (now - m_lastClock) * m_speed : 0.f;
  m_lastClock = now;
  m_animationTime += dt;
  if (m_pActor && g_sceneReader.setActorTime) g_sceneReader.setActorTime(m_pActor, m_animationTime);
  // A scene without "Camera01" has no eye to draw from.
  if (m_pCamera && viewport.Height > 0) {
    // Set before Apply and BuildFrustum, so that both use the widget's shape: 800 by 600 gives
    // 1.333. The height test above prevents a division by zero.
    m_pCamera->GetCamera().m_aspect = static_cast<f32>(viewport.Width) / static_cast<f32>(viewport.Height);
    m_pCamera->Apply();
    kmFrustum frustum;
    m_pCamera->GetCamera().BuildFrustum(frustum);
    m_pEngine->Update(nullptr);
    m_pEngine->Cull(frustum, nullptr);
    m_pEngine->AssignLights(nullptr);
    // Takes whole units, so a step of 16.7 counts as 16 here, while m_animationTime keeps the
    // fraction.
    m_pEngine->Advance(static_cast<u32>(dt), nullptr);
    m_pEngine->Update(nullptr);
    m_pEngine->RenderDefault(*m_pContext, nullptr);
  }
  // Resets depth to the far end even when no camera was there, so that what is drawn next is not
  // hidden behind the scene.
  if (g_pEngine) g_pEngine->ClearZBuffer(1.f);
  if (dev) dev->PopAmbient();
}
