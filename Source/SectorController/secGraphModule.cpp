/*
 * Holds the world's scene graph together: it makes the render engine, keeps a sector quad-tree
 * under the engine's root, and draws a shadow pass and a main pass over the same nodes. Ignition
 * builds the engine, the tree, the plug-ins and the shadow light; kill first cuts the callbacks
 * that lead back here, then lets the engine go. The shadow pass fits the light to the current
 * view, draws the casters into a map, and leaves the map and matrices in the draw context, where
 * the ground's receivers read them. The main pass draws with the volume last given to
 * SetCullingVolume. Scene files are requested at one time and loaded in the next process step.
 */
#include "SectorController/secGraphModule.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/krClock.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/tbmTabManager.h"
#include "GeneralController/genGeneralController.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shadow/kgShadowMap.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneObject/sgGraphBuilder.h"
#include "SceneObject/sgLight.h"
#include "SectorController/proSceneActionCtrl.h"
#include "SectorController/secSectorController.h"
#include "SectorController/secShadowFitter.h"
#include "SpeedTree/stCtrl.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "window/kwCallWin32.h"

namespace {

// Node types the reset deletes with everything under them: the quad-tree,
// doodad cells and the node type 29 of the prototype subsystem.
constexpr i32 kDeletedOnReset[] = {29, 33, secTYPE_QUADTREE};
constexpr u32 kPluginSlots = 5;

// The page's one command: a scene file chosen (or the default scene when
// the dialog is cancelled) is loaded at the next frame.
INT_PTR secGraphPageProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  // The high word of wParam carries the notification code, and a button click's is 0, so comparing
  // the whole value lets just the click through.
  if (message != WM_COMMAND || wParam != static_cast<WPARAM>(secGraphModule::kIdcLoadScene)) return 0;
  // A single blank stands for "no name"; LoadScene replaces it with kDefaultScene.
  krString path(" ");
  kwFileDialog(path, "*.sg", "Scene", 0, false);
  if (secGraphModule* graph = GetSecGraphModule()) graph->SetSceneToLoad(path.GetText());
  return 1;
}

// Must run before the rollout is added, since AddRollout asks for the page by this dialog number.
void RegisterGraphPageResource() {
  using Item = plUser32::DialogItemTemplate;
  plUser32::DialogTemplate page;
  page.style = WS_CHILD | DS_SETFONT;
  page.cx = 180;
  page.cy = 20;
  page.fontName = "MS Sans Serif";
  page.pointSize = 8;
  page.items = {
      Item{"STATIC", "Load Scene :", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 8, 6, 70, 8},
      Item{"BUTTON", "...", secGraphModule::kIdcLoadScene, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 80, 4, 24, 12}};
  plUser32::RegisterDialogResource(secGraphModule::kPageDialog, page);
}

}  // namespace

secGraphModule::secGraphModule(wdControllerBase* controller) : wdModuleBase(controller), m_sceneName(" ") {}

// After m_vKill the listener and scene-pass steps find nothing to do; they matter when the module
// is destroyed while still ignited. The light node is deleted here because it hangs under no
// parent that would delete it, and m_vKill leaves it alone.
secGraphModule::~secGraphModule() {
  if (m_bListening && g_pEngine) g_pEngine->RemoveDeviceListener(&m_shadowMapListener);
  if (genModuleOptionGraph::GetScenePasses() == this) genModuleOptionGraph::SetScenePasses(nullptr);
  // The tree belongs to the scene root, which the engine deletes.
  m_pQuadTree = nullptr;
  ReleaseLightNode();
}

namespace {

// Kept outside the module, so the sources can be registered before an instance exists and outlast
// it.
secGraphModule::SunDirectionSource g_secSunDirection = nullptr;
secGraphModule::TreeLightSource g_secTreeLight = nullptr;

// The terrain the shadow fitter follows its rays down to.
class secTerrainShadowGround : public secShadowGround {
 public:
  explicit secTerrainShadowGround(const tcTerrainController* terrain) : m_pTerrain(terrain) {}
  bool QueryHeight(f32 x, f32 y, f32* height) const override { return m_pTerrain->QueryHeight(&x, &y, height); }
  f32 GetExtentX() const override { return m_pTerrain->GetExtentX(); }
  f32 GetExtentY() const override { return m_pTerrain->GetExtentY(); }

 private:
  const tcTerrainController* m_pTerrain;
};

// The ground's shadow receivers read the scene's draw context, whose shadow
// plug-in is ready while shadows are on, and take the shadow light.
bool secShadowReceiverSource(const sgDrawContext** context, std::shared_ptr<lgtLight>* light) {
  // With no graph module the outputs stay untouched and the caller gets false.
  secGraphModule* graph = GetSecGraphModule();
  if (!graph) return false;
  graph->PrepareShadowReceivers();
  *context = &graph->GetDrawContext();
  *light = graph->GetShadowLight();
  return true;
}

}  // namespace

void secGraphModule::SetSunDirectionSource(SunDirectionSource source) { g_secSunDirection = source; }

void secGraphModule::SetTreeLightSource(TreeLightSource source) { g_secTreeLight = source; }

// When no light source is set, or it returns false, the trees keep the colours and scale they were
// last given. Without an engine clock they are drawn at time 0.
void secGraphModule::RenderTrees() {
  stCtrl* trees = stCtrl::GetInstance();
  if (!trees) return;
  f32 diffuse[4], ambient[4], scale = 1.f;
  if (g_secTreeLight && g_secTreeLight(diffuse, ambient, &scale)) {
    trees->SetDiffuse(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
    trees->SetAmbient(ambient[0], ambient[1], ambient[2], ambient[3]);
    trees->SetLightScale(scale);
  }
  krClockQpc* clock = g_pEngine ? g_pEngine->GetClock() : nullptr;
  trees->SetTime(clock ? static_cast<f32>(clock->GetTime()) : 0.f);
  trees->Render(true, 0);
  // The lists are emptied once drawn, so the next frame starts without this frame's trees.
  trees->ClearRenderLists();
}

void secGraphModule::PrepareShadowReceivers() {
  const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  // The cast gives null when the module was ignited with shadows off, as the plug-in is added just
  // then; there is nothing to mark in that case.
  if (auto* plugin = dynamic_cast<sgShadowMapSource*>(m_context.GetSource(dispPLUGIN_SHADOW_MAP)))
    plugin->SetValid(options && options->GetShadowMapSize() > 0.f);
}

void secGraphModule::RenderShadowMap() {
  const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  kgShadowMapCtrl* shadows = g_pEngine ? g_pEngine->GetShadowMapCtrl().get() : nullptr;
  // Missing options count as size 0, which makes RunShadowPass disable the shadow path.
  RunShadowPass(shadows, options ? options->GetShadowMapSize() : 0.f);
}

namespace {

// The shadow light's camera: orthographic over the light's cone value.
kgCamera secLightCamera(const lgtLight& light) {
  kgCamera camera;
  light.GetCamera(&camera);
  // The matrices are brought up to date here because callers read m_projection and m_view straight
  // from the returned copy.
  camera.UpdateMatrices();
  return camera;
}

}  // namespace

void secGraphModule::RunShadowPass(kgShadowMapCtrl* shadows, f32 shadowMapSize) {
  if (!shadows || !shadows->HasShadowPath()) return;
  // Written as a negated comparison so that a NaN size also takes the disabling branch.
  if (!(shadowMapSize > 0.f)) {
    shadows->DisableShadows();
    return;
  }
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  IDirect3DDevice9* device = kgEngineDevice();
  if (!cache || !device) return;
  // Direct3D 9 does not allow a texture to be sampled while it is the render target, and last
  // frame's shadow map may still be bound to a stage.
  for (u32 stage = 0; stage < cache->GetMaxSimultaneousTextures(); ++stage) device->SetTexture(stage, nullptr);
  // The fit reads the engine's view and projection, so it has to come before SetCamera below
  // replaces them with the light's.
  FitShadowLight();
  lgtLight& light = ShadowLight();
  g_pEngine->SetCamera(secLightCamera(light));

  // A size beyond what a texture can be is held to the largest edge.
  const u32 size = static_cast<u32>(std::min(shadowMapSize, static_cast<f32>(kMaxShadowMapSize)));
  // The map is square and the fraction of the size is dropped: 1024.7 asks for 1024 by 1024, and
  // 10000 is held to 8192.
  std::shared_ptr<kgShadowMap> map = shadows->GetShadowMap(size, size);
  // BeginScene calls cannot nest, so a scene the caller already opened is used as it is and left
  // open at the end.
  const bool openedScene = !cache->IsSceneOpen();
  if (openedScene) cache->BeginScene();
  if (map) map->BeginRender();
  // The trees stay out of the shadow map: their nodes are culled meanwhile.
  stCtrl* trees = stCtrl::GetInstance();
  if (trees) trees->m_bHidden = true;
  if (sgRoot* root = GetSceneRoot()) {
    const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
    // The options' frustum comes first, then the module's own culling volume; with neither, the
    // cull step is skipped.
    const kmFrustum* volume = options && options->Frustum ? options->Frustum : GetCullingVolume();
    // A root that is not null proves m_pEngine exists, since GetSceneRoot gets it from there.
    m_pEngine->Update(root);
    if (volume) m_pEngine->Cull(*volume, root);
    m_pEngine->RenderShadowMap(m_context, root);
  }
  if (trees) trees->m_bHidden = false;
  if (map) map->EndRender();
  if (openedScene && cache->IsSceneOpen()) cache->EndScene();

  IDirect3DTexture9* texture = map ? map->GetTexture() : nullptr;
  // The wrapper is remade just when the texture differs from the last one. Without a map it is
  // dropped, and the light and plug-in below receive null in its place.
  if (!texture) {
    m_shadowTexture.reset();
  } else if (!m_shadowTexture || m_shadowTexture->GetTexture() != texture) {
    m_shadowTexture = std::make_shared<kgShadowMapTexture>(texture);
  }
  light.SetShadowTexture(m_shadowTexture);
  // Registered by the first pass that gets this far. The flag prevents a second registration and
  // tells m_vKill and the destructor whether there is one to remove.
  if (!m_bListening) {
    g_pEngine->AddDeviceListener(&m_shadowMapListener);
    m_bListening = true;
  }
  // This function's own reference goes before the pool is told to release its maps.
  map.reset();
  shadows->ReleaseAllShadowMaps();

  if (auto* plugin = dynamic_cast<sgShadowMapSource*>(m_context.GetSource(dispPLUGIN_SHADOW_MAP))) {
    plugin->SetValid(true);
    plugin->m_shadowTexture = light.GetShadowTexture();
    plugin->m_lightPosition = light.GetPosition();
    // The light has not moved since the map was drawn, so this second camera gives the receivers
    // the same matrices the casters were drawn with.
    const kgCamera camera = secLightCamera(light);
    plugin->m_lightProjection = camera.m_projection;
    plugin->m_lightView = camera.m_view;
  }
}

// Light and node are tested separately and made when missing, so a call after DeleteLight makes
// both again. The node shares the light object: a change made through the reference shows in both.
lgtLight& secGraphModule::ShadowLight() {
  if (!m_shadowLight) {
    m_shadowLight = std::make_shared<lgtLight>();
    m_shadowLight->SetHardwareLight(false);
    m_shadowLight->SetCastsShadows(true);
    m_shadowLight->SetOrthographicShadow(true);
  }
  if (!m_pLightNode) {
    m_pLightNode = KR_NEW(krMEMCAT_GRAPH, sgLight);
    if (m_pLightNode) m_pLightNode->ShareLight(m_shadowLight);
  }
  return *m_shadowLight;
}

// Clearing the pointer makes a second call harmless, as when the destructor follows DeleteLight.
void secGraphModule::ReleaseLightNode() {
  if (m_pLightNode) KR_DELETE(m_pLightNode);
  m_pLightNode = nullptr;
}

// The factor is stored in the plug-in alone: one given before m_vIgnite has added it is lost.
void secGraphModule::SetSeasonFactor(f32 factor) {
  if (auto* value = dynamic_cast<dispValuePlugin*>(m_context.GetSource(dispPLUGIN_VALUE))) value->SetFloat(factor);
}

// Runs from the device listener and from m_vKill. The light and its node stay, so the next pass
// can reuse them.
void secGraphModule::ReleaseShadowMap() {
  m_shadowTexture.reset();
  if (m_shadowLight) m_shadowLight->SetShadowTexture(nullptr);
  if (auto* plugin = dynamic_cast<sgShadowMapSource*>(m_context.GetSource(dispPLUGIN_SHADOW_MAP))) {
    plugin->m_shadowTexture.reset();
    plugin->SetValid(false);
  }
}

// GetShadowLight and GetLightNode return null from here until something calls ShadowLight again.
void secGraphModule::DeleteLight() {
  ReleaseLightNode();
  m_shadowLight.reset();
  m_shadowTexture.reset();
}

void secGraphModule::FitShadowLight() {
  const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  // With a fixed camera the light keeps the place of the last fit, so its shadows do not follow
  // the view.
  if ((options && options->FixedCamera) || !g_pEngine) return;
  lgtLight& light = ShadowLight();
  light.SetShadowDensity(kShadowDensity);
  // Straight down, used when no sun source is registered.
  f32 sun[3] = {0.f, 0.f, -1.f};
  if (g_secSunDirection) g_secSunDirection(sun);
  const kmPnt3<f32> direction = secShadowFitter::ShadowDirection(kmPnt3<f32>(sun[0], sun[1], sun[2]));
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  // Without terrain there is no ground to follow the rays to: the density is already set, but the
  // light is not moved.
  if (!terrain) return;
  secTerrainShadowGround ground(terrain);
  secShadowFitter fitter(&ground);
  // The camera's altitude mode is not kept by its controllers: the rays
  // are followed down to the ground, as in high view.
  fitter.FitLight(light, g_pEngine->GetViewMatrix(), g_pEngine->GetProjectionMatrix(), direction, 1);
  if (const std::shared_ptr<kgShadowMapCtrl>& shadows = g_pEngine->GetShadowMapCtrl())
    shadows->SetShadowBias(kShadowBias);
}

// The order matters: the actions exist before the engine that takes their pointer, the engine
// before the quad-tree that hangs under its root, and the slot count is set before the sources.
void secGraphModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  RegisterGraphPageResource();
  // The prototypes' tab, which the prototype controller fills later, holds
  // this page too: it is made here when it does not exist yet.
  tbmTabManager::AddTab("Prototype");
  m_hPage = tbmTabManager::AddRollout("Prototype", "Graph", kPageDialog, secGraphPageProc, 0);
  m_bLoadPending = 0;
  m_sceneName.Assign(" ");
  m_pActions = std::make_unique<proSceneActionCtrl>();
  m_pEngine = std::make_unique<sgGraphEngine>(m_pActions.get());
  RebuildQuadTree();
  m_pEngine->SetCullReset(true);
  m_context.SetSourceCount(kPluginSlots);
  const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  // Decided once per ignition: if the size is 0 now and raised later, the context still has no
  // shadow plug-in until the module is ignited again.
  if (options && options->GetShadowMapSize() > 0.f) m_context.SetSource(std::make_shared<sgShadowMapSource>());
  m_context.SetSource(std::make_shared<dispCurrentObjectPlugin>());
  m_context.SetSource(std::make_shared<dispValuePlugin>());
  ShadowLight();
  genModuleOptionGraph::SetScenePasses(this);
  tcTerrainShaderModule::SetShadowReceiverSource(secShadowReceiverSource);
  m_pCutScene = std::make_unique<secCutSceneFX>();
  m_pCutScene->Init();
}

// The receivers' source, the device listener and the scene passes are unhooked first, as they
// would call into a module being taken down. The engine goes before the actions because it was
// given a raw pointer to them.
void secGraphModule::m_vKill() {
  tcTerrainShaderModule::SetShadowReceiverSource(nullptr);
  ReleaseShadowMap();
  if (m_bListening && g_pEngine) g_pEngine->RemoveDeviceListener(&m_shadowMapListener);
  m_bListening = false;
  if (genModuleOptionGraph::GetScenePasses() == this) genModuleOptionGraph::SetScenePasses(nullptr);
  wdModuleBase::m_vKill();
  m_pQuadTree = nullptr;
  m_pEngine.reset();
  m_pActions.reset();
  m_pCutScene.reset();
}

// Null before ignition and after kill, so callers also use it as the test that the engine exists.
sgRoot* secGraphModule::GetSceneRoot() const { return m_pEngine ? m_pEngine->GetRoot() : nullptr; }

// Unlike a plain RebuildQuadTree, this deletes the objects filed in the tree along with it.
void secGraphModule::m_vReset() {
  sgRoot* root = GetSceneRoot();
  if (!root) return;
  std::vector<sgNode*> kept;
  // Each pass detaches the first child, so the loop ends when the root is empty; nodes to keep are
  // hung back afterwards, or the loop would meet them again.
  while (sgNode* child = root->GetChild(0)) {
    child->SetParent(nullptr);
    bool deleted = false;
    for (i32 type : kDeletedOnReset) deleted = deleted || child->IsKindOf(type);
    if (deleted) {
      // Cleared before the delete, otherwise RebuildQuadTree below would take objects out of a
      // freed tree.
      if (child == m_pQuadTree) m_pQuadTree = nullptr;
      KR_DELETE(child);
    } else {
      kept.push_back(child);
    }
  }
  for (sgNode* node : kept) node->SetParent(root);
  RebuildQuadTree();
}

// The objects filed in a quad-tree and its sub-trees, taken out of it.
static void TakeObjects(sgNode* tree, std::vector<sgNode*>& out) {
  // Walks backwards because detaching a child shortens the list; the lower indices still to be
  // visited stay valid. Sub-trees are emptied but left in place, to be deleted with their parent.
  for (u32 i = tree->GetChildCount(); i > 0; --i) {
    sgNode* child = tree->GetChild(i - 1);
    if (child->IsKindOf(secTYPE_QUADTREE)) {
      TakeObjects(child, out);
    } else {
      child->SetParent(nullptr);
      out.push_back(child);
    }
  }
}

void secGraphModule::RebuildQuadTree() {
  // The objects filed in the old tree belong to their owners (entities keep
  // their nodes): they move into the new tree, or under the root when they
  // lie outside it.
  std::vector<sgNode*> objects;
  if (m_pQuadTree) {
    secGraphQuadTree* old = m_pQuadTree;
    m_pQuadTree = nullptr;
    // Has to precede the delete, which would take the filed objects with the tree.
    TakeObjects(old, objects);
    KR_DELETE(old);
  }
  if (secSectorController* sectors = GetSectorController()) sectors->ClearLeaves();
  m_pQuadTree = KR_NEW(krMEMCAT_GRAPH, secGraphQuadTree);
  SF_PrepareQuadTree();
  for (sgNode* object : objects) {
    if (!m_pQuadTree->Insert(object)) object->SetParent(GetSceneRoot());
  }
}

// Hangs the tree under the root and divides it to suit the terrain's size. It files no objects;
// RebuildQuadTree does that afterwards.
void secGraphModule::SF_PrepareQuadTree() {
  if (!m_pQuadTree) return;
  if (sgRoot* root = GetSceneRoot()) m_pQuadTree->SetParent(root);
  const tcTerrainController* terrain = GetTerrainController();
  const tcTerrainSize size = terrain ? terrain->GetSize() : tcTerrainSize();
  m_extentX = static_cast<f32>(size.Width) * size.CellSize;
  m_extentY = static_cast<f32>(size.Height) * size.CellSize;
  if (secSectorController* sectors = GetSectorController()) sectors->ClearLeaves();
  // The depth is the base-2 logarithm of the block count along X, rounded down: 16 blocks give 4,
  // and 20 blocks give 4.32 and so also 4. The added 0.01 keeps an exact power of two from falling
  // one level short through rounding.
  i32 depth = size.BlocksX > 0 ? static_cast<i32>(std::log(static_cast<f64>(size.BlocksX)) / std::log(2.0) + 0.01) : 0;
  // For example, 512 blocks along X give 9, which is cut to 8.
  if (depth > kMaxDepth) {
    KR_LOG(krLOG_WARNING, "[secGraphModule] quad-tree depth %d for %u blocks cut to %d", depth, size.BlocksX,
           kMaxDepth);
    depth = kMaxDepth;
  }
  // The border widens the tree on all four sides: an extent of 25600 is covered from -3200 to
  // 28800, so objects a little off the map can still be filed.
  m_pQuadTree->Build(depth, -kBorder, -kBorder, m_extentX + kBorder, m_extentY + kBorder, 0.f);
}

// Also false while there is no tree, before ignition or after kill; the caller then still has to
// place the node itself.
bool secGraphModule::InsertInQuadTree(sgNode* node) { return m_pQuadTree && m_pQuadTree->Insert(node); }

bool secGraphModule::InsertInQuadTreeRect(sgNode* node, const secGraphQuadTree::Rect& rect) {
  return m_pQuadTree && m_pQuadTree->InsertRect(node, rect);
}

void secGraphModule::OnMessage(u32 id) {
  if (id == kRebuildMessage) RebuildQuadTree();
}

// Just records the request. A second call before the next process step replaces the first, and
// null asks for the default scene.
void secGraphModule::SetSceneToLoad(const char* name) {
  m_sceneName.Assign(name ? name : " ");
  m_bLoadPending = 1;
}

// The scene is added under the root beside what is already there; nothing is cleared first.
void secGraphModule::LoadScene(const char* name) {
  const char* path = name && strcasecmp(name, " ") != 0 ? name : kDefaultScene;
  sgRoot* root = GetSceneRoot();
  if (!root) return;
  // A scene the reader cannot open builds nothing; the reader reports it.
  sgGraphBuilder builder;
  builder.Build(krString(path), root, m_pEngine.get(), nullptr);
}

// Success is judged by the child count: a node with 2 children must have at least 3 afterwards.
// Unlike LoadScene, a missing name does not fall back to the default scene.
bool secGraphModule::BuildSceneInto(const char* file, sgNode* into) {
  if (!file || !into || !m_pEngine || !FileExists(krString(file), true)) return false;
  const u32 before = into->GetChildCount();
  sgGraphBuilder builder;
  builder.Build(krString(file), into, m_pEngine.get(), nullptr);
  return into->GetChildCount() > before;
}

void secGraphModule::m_vProcess() {
  if (m_pCutScene) m_pCutScene->Process();
  if (m_bLoadPending) {
    LoadScene(m_sceneName.GetText());
    m_bLoadPending = 0;
  }
}

// The volume is copied, so the caller's may go away after the call. Null leaves the old copy in
// place but unused: GetCullingVolume then returns null and m_vRender draws nothing.
void secGraphModule::SetCullingVolume(const kmFrustum* volume) {
  m_bCull = volume ? 1 : 0;
  if (volume) m_cullVolume = *volume;
}

void secGraphModule::SelectLod(const kmPnt3<float>& eye, f32 coeff) {
  if (sgRoot* root = GetSceneRoot()) m_pEngine->SelectLod(eye, coeff, root);
}

// Without a culling volume nothing is drawn, trees included. Update comes before Cull so that
// nodes are tested where they now stand, and the trees follow once the scene's nodes have listed
// them.
void secGraphModule::m_vRender() {
  sgRoot* root = GetSceneRoot();
  if (!root || !m_bCull) return;
  m_context.m_eye = m_cullVolume.m_eye;
  m_pEngine->Update(root);
  m_pEngine->Cull(m_cullVolume, root);
  m_pEngine->RenderDefault(m_context, root);
  RenderTrees();
}

bool secGraphModule::m_bSerializeSituation(krStreamIO* stream) {
  // A null stream or a save leaves the scene untouched.
  if (stream && stream->GetSerializeMode() == krSERIALIZE_LOAD) m_vReset();
  return false;
}
