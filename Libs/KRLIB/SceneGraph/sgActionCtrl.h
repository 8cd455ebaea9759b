// The eighteen graph actions of a render engine: made once, their callback
// tables filled for the engine's node classes, then each class without a
// callback of its own takes its nearest base's. Game code derives its own
// controller for further node types; subsystems that add a node class
// register their callbacks and call Inherit.
#pragma once

#include "Core/krMemSTL.h"
#include "SceneGraph/sgAction.h"

class sgActionCtrl {
 public:
  // highestTypeId: the largest node type id in use (tables hold one more entry).
  explicit sgActionCtrl(i32 highestTypeId);
  virtual ~sgActionCtrl();
  sgActionCtrl(const sgActionCtrl&) = delete;
  sgActionCtrl& operator=(const sgActionCtrl&) = delete;

  // Installs the callbacks of the engine's node classes.
  virtual void FillCallbacks();
  // Applies the inheritance pairs (type, base) to every action, top of each branch first.
  virtual void InheritCallbacks();
  // Runs Inherit(type, base) on every action.
  void Inherit(i32 typeId, i32 baseTypeId);

  const krVector<sgAction*, krMEMCAT_GRAPH>& GetActions() const { return m_actions; }

  sgPlainAction* m_pUpdate = nullptr;
  sgCullAction* m_pCull = nullptr;
  sgPlainAction* m_pCullReset = nullptr;
  sgPriorityTableAction* m_pPriority = nullptr;
  sgPlainAction* m_pModifier = nullptr;
  sgPlainAction* m_pAnimate = nullptr;
  sgVisitAllAction* m_pBounds = nullptr;
  sgValueAction* m_pRender = nullptr;
  sgValueAction* m_pDebugDraw = nullptr;
  sgCollectAction* m_pCollectByType = nullptr;
  sgFindNameAction* m_pFindByName = nullptr;
  sgNameIndexAction* m_pNameIndex = nullptr;
  sgValueAction* m_pLightAssign = nullptr;
  sgPlainAction* m_pLightClear = nullptr;
  sgPickAction* m_pPick = nullptr;
  sgValueAction* m_pDrawableHook = nullptr;
  sgPointAction* m_pLodSelect = nullptr;
  sgStatsAction* m_pStats = nullptr;

  // The actor's callbacks: no test against the view volume of its own (its
  // drawable children are tested) and no pick hit of its own.
  static bool ActorCullCallback(sgNode* node, const kmFrustum& viewVolume, sgAction* action);
  static bool ActorPickCallback(sgNode* node, const sgPickRay& ray, u8* hitFlags, sgAction* action);

 private:
  template <class A>
  A* Make(i32 highestTypeId);

  krVector<sgAction*, krMEMCAT_GRAPH> m_actions;
};
