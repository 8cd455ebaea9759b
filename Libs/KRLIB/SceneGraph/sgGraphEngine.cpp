/*
 * Drives the controller's actions over one graph. Most operations load their inputs into a shared
 * action and then walk it from the start node through PreOrder; bounds use the post-order walk,
 * and rendering goes through the sorted render list. Because the actions and the list are reused,
 * their contents belong to the latest call, so operations must not be nested or run at the same
 * time on engines sharing a controller. Null action pointers are tolerated, and the operation
 * concerned then does nothing or answers null or 0.
 */
#include "SceneGraph/sgGraphEngine.h"

#include <string>
#include <vector>

#include "Core/krMem.h"
#include "Game/Profiler/proProfiler.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneGraph/sgStatsDisplay.h"
#include "User32/plComCtl32TreeView.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

sgGraphEngine::sgGraphEngine(sgActionCtrl* actions) : m_pActions(actions) {
  m_pGraph = KR_NEW(krMEMCAT_GRAPH, sgGraph);
  if (sgRoot* root = GetRoot()) root->SetName(krString("ROOT"));
  // Gives RefreshStatistics a display to fill before any viewer window has been opened;
  // OpenStatistics replaces it.
  m_statistics = std::make_shared<sgStatsDisplay>();
  m_pRenderList = KR_NEW(krMEMCAT_GRAPH, sgRenderList);
  m_renderActions.resize(3);
  // Where depth testing is on, opaque objects drawn nearest first spare hidden pixels, while
  // blended ones need farthest first so that each layer covers what lies behind it.
  m_renderActions[0].m_phase = sgPHASE_OPAQUE;
  m_renderActions[0].m_order = sgORDER_ASCENDING;
  m_renderActions[1].m_phase = sgPHASE_ALPHA;
  m_renderActions[1].m_order = sgORDER_DESCENDING;
  m_renderActions[2].m_phase = sgPHASE_ADDITIVE;
  m_renderActions[2].m_order = sgORDER_ASCENDING;
}

sgGraphEngine::~sgGraphEngine() {
  KR_DELETE(m_pGraph);
  KR_DELETE(m_pRenderList);
}

void sgGraphEngine::PreOrder(sgAction* action, sgNode* start) {
  sgNode* node = StartOf(start);
  // This test lets callers such as Update and Animate pass the controller's pointers unchecked.
  if (!action || !node) return;
  sgPreOrderTraversal().Run(action, node);
}

void sgGraphEngine::Update(sgNode* start) { PreOrder(m_pActions->m_pUpdate, start); }

void sgGraphEngine::Cull(const kmFrustum& viewVolume, sgNode* start) {
  // The reset covers the whole graph even when culling starts lower down, since an earlier cull
  // may have started elsewhere. It must come first, or it would clear the flags the new cull sets.
  if (m_cullReset) PreOrder(m_pActions->m_pCullReset, GetRoot());
  if (!m_pActions->m_pCull) return;
  m_pActions->m_pCull->SetViewVolume(viewVolume);
  PreOrder(m_pActions->m_pCull, start);
}

void sgGraphEngine::UpdateModifiers(sgNode* start) {
  proScope scope("Modifier");
  PreOrder(m_pActions->m_pModifier, start);
}

void sgGraphEngine::Animate(sgNode* start) { PreOrder(m_pActions->m_pAnimate, start); }

void sgGraphEngine::UpdateBounds(sgNode* start) {
  sgNode* node = StartOf(start);
  if (!m_pActions->m_pBounds || !node) return;
  sgPostOrderTraversal().Run(m_pActions->m_pBounds, node);
}

void sgGraphEngine::AssignLights(sgNode* start) {
  // Emptied before the checks, so that GetLights never answers the lights of an earlier call when
  // an action is missing.
  m_lights.clear();
  if (!m_pActions->m_pCollectByType || !m_pActions->m_pLightAssign) return;
  m_pActions->m_pCollectByType->SetOutput(&m_lights);
  m_pActions->m_pCollectByType->SetTypeId(sgTYPE_LIGHT);
  PreOrder(m_pActions->m_pCollectByType, start);
  m_pActions->m_pLightAssign->SetPointer(&m_lights);
  // A second walk is needed because a light may come late in walk order, and the list must be
  // complete before the first node uses it. Lights outside the start subtree are not in it.
  PreOrder(m_pActions->m_pLightAssign, start);
}

void sgGraphEngine::ClearLights(sgNode* start) { PreOrder(m_pActions->m_pLightClear, start); }

u32 sgGraphEngine::RenderOnePhase(sgDrawContext& context, u32 phase, sgNode* start) {
  sgNode* node = StartOf(start);
  if (!m_pActions->m_pPriority || !m_pActions->m_pRender || !m_pRenderList || !node) return 0;
  m_pActions->m_pPriority->SetEye(context.m_eye);
  // This overwrites the list shared with Render, so GetRenderList shows the shadow pass's
  // drawables until the next build.
  m_pRenderList->Build(m_pActions->m_pPriority, node);
  context.m_phase = phase;
  m_pActions->m_pRender->SetPointer(&context);
  m_pRenderList->ForEach(m_pActions->m_pRender, sgORDER_ASCENDING);
  return m_pRenderList->GetCount();
}

u32 sgGraphEngine::RenderShadowMap(sgDrawContext& context, sgNode* start) {
  return RenderOnePhase(context, sgPHASE_SHADOW_MAP, start);
}

u32 sgGraphEngine::RenderShadows(sgDrawContext& context, sgNode* start) {
  return RenderOnePhase(context, sgPHASE_SHADOW_RECEIVE, start);
}

u32 sgGraphEngine::Render(sgDrawContext& context, const sgRenderActionList& renderActions, sgNode* start) {
  proScope scope("sgGraphEngine:Render");
  // Runs before the list is built, and also when the checks below make the call answer 0.
  UpdateModifiers(start);
  sgNode* node = StartOf(start);
  if (!m_pActions->m_pPriority || !m_pActions->m_pRender || !m_pRenderList || !node) return 0;
  m_pActions->m_pPriority->SetEye(context.m_eye);
  // One build serves all phases, so they share the same eye distances and differ only in direction
  // and phase value.
  m_pRenderList->Build(m_pActions->m_pPriority, node);
  m_pActions->m_pRender->SetPointer(&context);
  for (const sgRenderAction& phase : renderActions) {
    context.m_phase = static_cast<u32>(phase.m_phase);
    // The target brackets the listener: begin target, begin phase, draw, end phase, end target.
    // Listener code therefore runs while the phase's target is still active.
    if (phase.m_target) phase.m_target->BeginRender(phase.m_clearColour, phase.m_clearDepth);
    if (phase.m_pListener) phase.m_pListener->PhaseBegin(phase.m_phase);
    {
      proScope walk("ActionRender");
      m_pRenderList->ForEach(m_pActions->m_pRender, phase.m_order);
    }
    if (phase.m_pListener) phase.m_pListener->PhaseEnd(phase.m_phase);
    if (phase.m_target) phase.m_target->EndRender();
  }
  // Counts listed drawables, not draws: 100 entries walked in three phases still answer 100.
  return m_pRenderList->GetCount();
}

u32 sgGraphEngine::RenderDefault(sgDrawContext& context, sgNode* start) {
  return Render(context, m_renderActions, start);
}

void sgGraphEngine::Advance(u32 value, sgNode* start) {
  if (!m_pActions->m_pDrawableHook) return;
  m_pActions->m_pDrawableHook->SetValue(value);
  PreOrder(m_pActions->m_pDrawableHook, start);
}

void sgGraphEngine::SelectLod(const kmPnt3<float>& point, f32 distance, sgNode* start) {
  if (!m_pActions->m_pLodSelect) return;
  m_pActions->m_pLodSelect->SetPoint(point);
  // The action takes the squared distance, so 10 is passed as 100, and the sign of the argument is
  // lost.
  m_pActions->m_pLodSelect->SetSquaredRadius(distance * distance);
  PreOrder(m_pActions->m_pLodSelect, start);
}

void sgGraphEngine::BuildNameIndex(sgNameIndex* index, sgNode* start) {
  if (!m_pActions->m_pNameIndex) return;
  m_pActions->m_pNameIndex->SetTarget(index);
  PreOrder(m_pActions->m_pNameIndex, start);
}

sgNode* sgGraphEngine::FindNode(const krString& name, sgNode* start) {
  sgFindNameAction* find = m_pActions->m_pFindByName;
  if (!find) return nullptr;
  // Assignment of an empty name would keep the previous one.
  if (name.IsEmpty()) {
    find->GetRecord().m_name.Truncate(0);
  } else {
    find->SetName(name);
  }
  // Without this, a search that matches nothing would answer the node found by the previous
  // search.
  find->SetResult(nullptr);
  PreOrder(find, start);
  return find->GetResult();
}

void sgGraphEngine::CollectNodes(i32 typeId, sgNodeVector* out, sgNode* start) {
  if (!m_pActions->m_pCollectByType) return;
  // The vector is not emptied here, so a caller that reuses one must clear it first.
  m_pActions->m_pCollectByType->SetOutput(out);
  m_pActions->m_pCollectByType->SetTypeId(typeId);
  PreOrder(m_pActions->m_pCollectByType, start);
}

sgNode* sgGraphEngine::Pick(const sgPickRay& ray, sgNode* start) {
  sgPickAction* pick = m_pActions->m_pPick;
  if (!pick) return nullptr;
  pick->ClearLists();
  pick->Reset(ray);
  PreOrder(pick, start);
  return pick->GetNearest();
}

HWND sgGraphEngine::OpenStatistics(HINSTANCE instance, HWND parent, i32 dialogId, i32 treeId, i32 textId) {
  m_statistics = m_stats.CreateDisplay(instance, parent, dialogId, treeId, textId);
  return m_statistics->GetDialog();
}

void sgGraphEngine::FillStatistics() {
  // The stored handle can outlive its window once the viewer is closed, hence the IsWindow test as
  // well as the null test.
  if (!m_statistics || !m_statistics->GetDialog() || !IsWindow(m_statistics->GetDialog())) return;
  RefreshStatistics();
  m_stats.Refresh(GetRoot());
  // Everything open, so that the whole graph shows at once.
  HWND tree = m_statistics->GetTree();
  // An explicit stack replaces recursion. It starts with the top-level items, and each popped item
  // is expanded and its direct children pushed. An item is pushed once, by its parent or as a
  // top-level item, so the loop ends when the whole tree is open.
  std::vector<HTREEITEM> pending;
  for (LRESULT item = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0); item;
       item = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, item))
    pending.push_back(reinterpret_cast<HTREEITEM>(item));
  while (!pending.empty()) {
    HTREEITEM item = pending.back();
    pending.pop_back();
    SendMessageA(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
    for (LRESULT child = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)); child;
         child = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, child))
      pending.push_back(reinterpret_cast<HTREEITEM>(child));
  }
}

void sgGraphEngine::RefreshStatistics() {
  if (!m_pActions->m_pStats || !m_statistics) return;
  m_statistics->Clear();
  // Set again on each refresh because OpenStatistics may have replaced the display since the last
  // one.
  m_pActions->m_pStats->SetTarget(m_statistics);
  PreOrder(m_pActions->m_pStats, GetRoot());
}
