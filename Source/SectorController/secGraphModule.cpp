#include "SectorController/secGraphModule.h"

#include <cmath>
#include <strings.h>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SectorController/proSceneActionCtrl.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// Node types the reset deletes with everything under them: the quad-tree,
// doodad cells and the node type 29 of the prototype subsystem.
constexpr i32 kDeletedOnReset[] = {29, 33, secTYPE_QUADTREE};
constexpr u32 kPluginSlots = 5;

}  // namespace

secGraphModule::secGraphModule(wdControllerBase* controller) : wdModuleBase(controller), m_sceneName(" ") {}

secGraphModule::~secGraphModule() {
  if (genModuleOptionGraph::GetScenePasses() == this) genModuleOptionGraph::SetScenePasses(nullptr);
  // The tree belongs to the scene root, which the engine deletes.
  m_pQuadTree = nullptr;
}

void secGraphModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  m_bLoadPending = 0;
  m_sceneName.Assign(" ");
  m_pActions = std::make_unique<proSceneActionCtrl>();
  m_pEngine = std::make_unique<sgGraphEngine>(m_pActions.get());
  RebuildQuadTree();
  m_pEngine->SetCullReset(true);
  m_context.SetSourceCount(kPluginSlots);
  m_context.SetSource(std::make_shared<dispCurrentObjectPlugin>());
  genModuleOptionGraph::SetScenePasses(this);
  m_pCutScene = std::make_unique<secCutSceneFX>();
  m_pCutScene->Init();
}

void secGraphModule::m_vKill() {
  if (genModuleOptionGraph::GetScenePasses() == this) genModuleOptionGraph::SetScenePasses(nullptr);
  wdModuleBase::m_vKill();
  m_pQuadTree = nullptr;
  m_pEngine.reset();
  m_pActions.reset();
  m_pCutScene.reset();
}

sgRoot* secGraphModule::GetSceneRoot() const { return m_pEngine ? m_pEngine->GetRoot() : nullptr; }

void secGraphModule::m_vReset() {
  sgRoot* root = GetSceneRoot();
  if (!root) return;
  std::vector<sgNode*> kept;
  while (sgNode* child = root->GetChild(0)) {
    child->SetParent(nullptr);
    bool deleted = false;
    for (i32 type : kDeletedOnReset) deleted = deleted || child->IsKindOf(type);
    if (deleted) {
      if (child == m_pQuadTree) m_pQuadTree = nullptr;
      KR_DELETE(child);
    } else {
      kept.push_back(child);
    }
  }
  for (sgNode* node : kept) node->SetParent(root);
  RebuildQuadTree();
}

void secGraphModule::RebuildQuadTree() {
  if (m_pQuadTree) {
    secGraphQuadTree* old = m_pQuadTree;
    m_pQuadTree = nullptr;
    KR_DELETE(old);
  }
  if (secSectorController* sectors = GetSectorController()) sectors->ClearLeaves();
  m_pQuadTree = KR_NEW(krMEMCAT_GRAPH, secGraphQuadTree);
  SF_PrepareQuadTree();
}

void secGraphModule::SF_PrepareQuadTree() {
  if (!m_pQuadTree) return;
  if (sgRoot* root = GetSceneRoot()) m_pQuadTree->SetParent(root);
  const tcTerrainController* terrain = GetTerrainController();
  const tcTerrainSize size = terrain ? terrain->GetSize() : tcTerrainSize();
  m_extentX = static_cast<f32>(size.Width) * size.CellSize;
  m_extentY = static_cast<f32>(size.Height) * size.CellSize;
  if (secSectorController* sectors = GetSectorController()) sectors->ClearLeaves();
  i32 depth = size.BlocksX > 0 ? static_cast<i32>(std::log(static_cast<f64>(size.BlocksX)) / std::log(2.0) + 0.01) : 0;
  if (depth > kMaxDepth) {
    KR_LOG(krLOG_WARNING, "[secGraphModule] quad-tree depth %d for %u blocks cut to %d", depth, size.BlocksX,
           kMaxDepth);
    depth = kMaxDepth;
  }
  m_pQuadTree->Build(depth, -kBorder, -kBorder, m_extentX + kBorder, m_extentY + kBorder, 0.f);
}

bool secGraphModule::InsertInQuadTree(sgNode* node) { return m_pQuadTree && m_pQuadTree->Insert(node); }

bool secGraphModule::InsertInQuadTreeRect(sgNode* node, const secGraphQuadTree::Rect& rect) {
  return m_pQuadTree && m_pQuadTree->InsertRect(node, rect);
}

void secGraphModule::OnMessage(u32 id) {
  if (id == kRebuildMessage) RebuildQuadTree();
}

void secGraphModule::SetSceneToLoad(const char* name) {
  m_sceneName.Assign(name ? name : " ");
  m_bLoadPending = 1;
}

void secGraphModule::LoadScene(const char* name) {
  const char* path = name && strcasecmp(name, " ") != 0 ? name : kDefaultScene;
  // The scene-file reader is not built: the scene stays as it is.
  KR_LOG(krLOG_WARNING, "[secGraphModule] scene %s not loaded: no scene reader", path);
}

void secGraphModule::m_vProcess() {
  if (m_pCutScene) m_pCutScene->Process();
  if (m_bLoadPending) {
    LoadScene(m_sceneName.GetText());
    m_bLoadPending = 0;
  }
}

void secGraphModule::SetCullingVolume(const kmFrustum* volume) {
  m_bCull = volume ? 1 : 0;
  if (volume) m_cullVolume = *volume;
}

void secGraphModule::SelectLod(const kmPnt3<float>& eye, f32 coeff) {
  if (sgRoot* root = GetSceneRoot()) m_pEngine->SelectLod(eye, coeff, root);
}

void secGraphModule::m_vRender() {
  sgRoot* root = GetSceneRoot();
  if (!root || !m_bCull) return;
  m_context.m_eye = m_cullVolume.m_eye;
  m_pEngine->Update(root);
  m_pEngine->Cull(m_cullVolume, root);
  m_pEngine->RenderDefault(m_context, root);
}

bool secGraphModule::m_bSerializeSituation(krStreamIO* stream) {
  if (stream && stream->GetSerializeMode() == krSERIALIZE_LOAD) m_vReset();
  return false;
}
