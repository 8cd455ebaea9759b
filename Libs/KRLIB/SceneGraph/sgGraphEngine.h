// The render engine of one scene graph: culling, animation, bounds, lights,
// levels of detail, picking, name lookups, statistics and rendering, each
// run as a graph action of the engine's action controller. Rendering builds
// one list of the shown drawables sorted by distance from the eye and draws
// it once per render phase.
#pragma once

#include <memory>

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Math/kmFrustum.h"
#include "SceneGraph/sgAction.h"
#include "SceneGraph/sgGraph.h"
#include "SceneGraph/sgStatsDisplay.h"
#include "User32/plUser32Types.h"

class sgActionCtrl;
class sgDrawContext;

// Where a render phase is drawn when it is not the current target.
class sgRenderTarget {
 public:
  virtual ~sgRenderTarget() = default;
  virtual void BeginRender(bool clearColour, bool clearDepth) = 0;
  virtual void EndRender() = 0;
};

// Told when a render phase starts and ends.
class sgRenderListener {
 public:
  virtual ~sgRenderListener() = default;
  virtual void PhaseBegin(i32 phase) = 0;
  virtual void PhaseEnd(i32 phase) = 0;
};

// One render phase: the phase mask written into the draw context, the order
// the list is drawn in (0 nearest first, 1 farthest first), an optional
// target with its clear flags and an optional listener.
struct sgRenderAction {
  i32 m_phase = sgPHASE_OPAQUE;
  i32 m_order = sgORDER_ASCENDING;
  std::shared_ptr<sgRenderTarget> m_target;
  bool m_clearColour = true;
  bool m_clearDepth = true;
  sgRenderListener* m_pListener = nullptr;
};

typedef krVector<sgRenderAction, krMEMCAT_GRAPH> sgRenderActionList;

class sgGraphEngine {
 public:
  // The controller is not owned and must outlive the engine. The graph's
  // root is named "ROOT"; the default phases are 1 near to far, 2 far to
  // near, 4 near to far.
  explicit sgGraphEngine(sgActionCtrl* actions);
  virtual ~sgGraphEngine();
  sgGraphEngine(const sgGraphEngine&) = delete;
  sgGraphEngine& operator=(const sgGraphEngine&) = delete;

  // A null start node means the graph's root, for every operation.
  virtual void Update(sgNode* start);
  // With the cull reset flag set, first clears the flags of the last visible
  // part of the whole graph.
  virtual void Cull(const kmFrustum& viewVolume, sgNode* start);
  virtual void UpdateModifiers(sgNode* start);
  virtual void Animate(sgNode* start);
  // Children before parents.
  virtual void UpdateBounds(sgNode* start);
  virtual void AssignLights(sgNode* start);
  virtual void ClearLights(sgNode* start);
  // Phase 8 (16), nearest first; answers the number of drawables listed.
  virtual u32 RenderShadowMap(sgDrawContext& context, sgNode* start);
  virtual u32 RenderShadows(sgDrawContext& context, sgNode* start);
  virtual u32 Render(sgDrawContext& context, const sgRenderActionList& renderActions, sgNode* start);
  virtual u32 RenderDefault(sgDrawContext& context, sgNode* start);
  virtual void Advance(u32 value, sgNode* start);
  virtual void SelectLod(const kmPnt3<float>& point, f32 distance, sgNode* start);
  virtual void BuildNameIndex(sgNameIndex* index, sgNode* start);

  // The last node of that name in walk order, or null.
  sgNode* FindNode(const krString& name, sgNode* start);
  // Appends every node of exactly that type id to the vector.
  void CollectNodes(i32 typeId, sgNodeVector* out, sgNode* start);
  // The nearest node hit by the line, or null.
  sgNode* Pick(const sgPickRay& ray, sgNode* start);
  // Fills the statistics display from the whole graph.
  void RefreshStatistics();
  // The statistics viewer: a modeless dialog made from the dialog template
  // with a tree control and a text control, beside the parent window; it
  // replaces the previous one. Answers its window, null when it cannot be
  // made.
  HWND OpenStatistics(HINSTANCE instance, HWND parent, i32 dialogId, i32 treeId, i32 textId);
  // Refreshes the statistics and shows them in the viewer's tree, expanded.
  void FillStatistics();
  HWND GetStatisticsWindow() const { return m_statistics ? m_statistics->GetDialog() : nullptr; }

  sgGraph* GetGraph() const { return m_pGraph; }
  sgRoot* GetRoot() const { return m_pGraph ? m_pGraph->GetRoot() : nullptr; }
  sgActionCtrl* GetActions() const { return m_pActions; }
  const sgRenderList& GetRenderList() const { return *m_pRenderList; }
  sgRenderActionList& GetRenderActions() { return m_renderActions; }
  const std::shared_ptr<sgStatsDisplay>& GetStatistics() const { return m_statistics; }
  void SetCullReset(bool flag) { m_cullReset = flag; }
  bool GetCullReset() const { return m_cullReset; }
  const sgNodeVector& GetLights() const { return m_lights; }

 private:
  sgNode* StartOf(sgNode* start) const { return start ? start : GetRoot(); }
  void PreOrder(sgAction* action, sgNode* start);
  u32 RenderOnePhase(sgDrawContext& context, u32 phase, sgNode* start);

  sgGraph* m_pGraph = nullptr;
  sgActionCtrl* m_pActions;
  sgStats m_stats;
  std::shared_ptr<sgStatsDisplay> m_statistics;
  sgRenderList* m_pRenderList = nullptr;
  bool m_cullReset = false;
  sgRenderActionList m_renderActions;
  sgNodeVector m_lights;
};
