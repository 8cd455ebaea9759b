/*
 * Builds the callback tables through which graph walks reach the node classes, and owns the
 * actions that hold them. The constructor makes the actions, installs the engine's callbacks and
 * only then runs the inheritance pairs, because a pair can pass on only what its base already has.
 * The typed members and m_actions point to the same objects: callers use the members, while the
 * list serves inheritance and deletion.
 */
#include "SceneGraph/sgActionCtrl.h"

#include "Core/krMem.h"
#include "SceneGraph/sgGraphic.h"

namespace {

// (type, base type), applied in this order.
constexpr i32 kInheritancePairs[][2] = {
    {sgTYPE_ROOT, sgTYPE_NODE},
    {sgTYPE_GRAPHIC, sgTYPE_NODE},
    {sgTYPE_MESH, sgTYPE_GRAPHIC},
    {sgTYPE_ACTOR, sgTYPE_GRAPHIC},
    {sgTYPE_GROUP, sgTYPE_GRAPHIC},
    {sgTYPE_PARTICLE, sgTYPE_GRAPHIC},
    {sgTYPE_SUPER_SPRAY, sgTYPE_PARTICLE},
    {sgTYPE_PCLOUD, sgTYPE_PARTICLE},
    {sgTYPE_LIGHT, sgTYPE_NODE},
    {sgTYPE_CAMERA, sgTYPE_NODE},
    {sgTYPE_TARGET, sgTYPE_NODE},
    {sgTYPE_FORCE_FIELD, sgTYPE_NODE},
    {sgTYPE_WIND, sgTYPE_FORCE_FIELD},
    {sgTYPE_GRAVITY, sgTYPE_FORCE_FIELD},
    {sgTYPE_SWITCH, sgTYPE_NODE},
    {sgTYPE_LOD, sgTYPE_SWITCH},
    {sgTYPE_DUMMY, sgTYPE_NODE},
};

}  // namespace

template <class A>
A* sgActionCtrl::Make(i32 highestTypeId) {
  A* action = KR_NEW(krMEMCAT_GRAPH, A, highestTypeId);
  // A failed allocation is returned as null but not listed, so loops over m_actions need no null
  // test and the list's size shows that an action is missing.
  if (action) m_actions.push_back(action);
  return action;
}

sgActionCtrl::sgActionCtrl(i32 highestTypeId) {
  m_pUpdate = Make<sgPlainAction>(highestTypeId);
  m_pCull = Make<sgCullAction>(highestTypeId);
  m_pCullReset = Make<sgPlainAction>(highestTypeId);
  m_pPriority = Make<sgPriorityTableAction>(highestTypeId);
  m_pModifier = Make<sgPlainAction>(highestTypeId);
  m_pAnimate = Make<sgPlainAction>(highestTypeId);
  m_pBounds = Make<sgVisitAllAction>(highestTypeId);
  m_pRender = Make<sgValueAction>(highestTypeId);
  m_pDebugDraw = Make<sgValueAction>(highestTypeId);
  m_pCollectByType = Make<sgCollectAction>(highestTypeId);
  m_pFindByName = Make<sgFindNameAction>(highestTypeId);
  m_pNameIndex = Make<sgNameIndexAction>(highestTypeId);
  m_pLightAssign = Make<sgValueAction>(highestTypeId);
  m_pLightClear = Make<sgPlainAction>(highestTypeId);
  m_pPick = Make<sgPickAction>(highestTypeId);
  m_pDrawableHook = Make<sgValueAction>(highestTypeId);
  m_pLodSelect = Make<sgPointAction>(highestTypeId);
  m_pStats = Make<sgStatsAction>(highestTypeId);
  // The class's own versions: a derived controller adds its entries after this.
  sgActionCtrl::FillCallbacks();
  sgActionCtrl::InheritCallbacks();
}

sgActionCtrl::~sgActionCtrl() {
  for (sgAction* action : m_actions) KR_DELETE(action);
  m_actions.clear();
}

// The light assign, light clear and LOD select actions receive no entry here; code that adds
// callbacks for them must also call Inherit for the derived types.
void sgActionCtrl::FillCallbacks() {
  // The number must equal the count of Make calls in the constructor. The lines below use the
  // members unchecked, and a nineteenth action without a new number here would leave all tables
  // unfilled.
  if (m_actions.size() != 18) return;  // an action could not be made
  m_pUpdate->SetCallback(sgTYPE_GRAPHIC, &sgGraphic::UpdateCallback);
  m_pCull->SetCallback(sgTYPE_GRAPHIC, &sgGraphic::CullCallback);
  // Actors keep this entry when the pairs run, while meshes and groups, having none, take the
  // sgGraphic one.
  m_pCull->SetCallback(sgTYPE_ACTOR, &ActorCullCallback);
  m_pCullReset->SetCallback(sgTYPE_GRAPHIC, &sgGraphic::CullResetCallback);
  m_pPriority->SetCallback(sgTYPE_GRAPHIC, &sgGraphic::PriorityCallback);
  m_pModifier->SetCallback(sgTYPE_GRAPHIC, &sgGraphic::ModifierCallback);
  m_pAnimate->SetCallback(sgTYPE_ACTOR, &sgGraphic::AnimateCallback);
  m_pBounds->SetCallback(sgTYPE_GRAPHIC, &sgGraphic::BoundsCallback);
  m_pRender->SetCallback(sgTYPE_GRAPHIC, &sgGraphic::RenderCallback);
  m_pDebugDraw->SetCallback(sgTYPE_GRAPHIC, &sgGraphic::DebugDrawCallback);
  m_pCollectByType->SetCallback(sgTYPE_NODE, &sgNode::CollectByTypeCallback);
  m_pFindByName->SetCallback(sgTYPE_NODE, &sgNode::FindByNameCallback);
  m_pNameIndex->SetCallback(sgTYPE_NODE, &sgNode::NameIndexCallback);
  m_pPick->SetCallback(sgTYPE_GRAPHIC, &sgGraphic::PickCallback);
  m_pPick->SetCallback(sgTYPE_ACTOR, &ActorPickCallback);
  m_pDrawableHook->SetCallback(sgTYPE_GRAPHIC, &sgGraphic::HookCallback);
  m_pStats->SetCallback(sgTYPE_NODE, &sgNode::StatsCallback);
  m_pStats->SetCallback(sgTYPE_GRAPHIC, &sgGraphic::StatsCallback);
}

void sgActionCtrl::InheritCallbacks() {
  // One pass covers several levels because of the table's order: (particle, graphic) comes before
  // (super spray, particle), so a super spray receives sgGraphic::UpdateCallback by way of
  // particle.
  for (const auto& pair : kInheritancePairs) Inherit(pair[0], pair[1]);
}

void sgActionCtrl::Inherit(i32 typeId, i32 baseTypeId) {
  for (sgAction* action : m_actions) action->Inherit(typeId, baseTypeId);
}

bool sgActionCtrl::ActorCullCallback(sgNode* node, const kmFrustum&, sgAction*) {
  auto* actor = static_cast<sgGraphic*>(node);
  if (actor->IsHidden() || actor->IsHiddenByTrack()) {
    // Only the actor's own flag changes; the flags of the nodes below it are not touched here.
    actor->SetVisible(false);
    return false;
  }
  actor->SetVisible(true);
  return true;
}

bool sgActionCtrl::ActorPickCallback(sgNode* node, const sgPickRay&, u8* hitFlags, sgAction*) {
  *hitFlags = 0;
  return static_cast<sgGraphic*>(node)->IsShown();
}
