#include "SpeedTree/sgSpeedTree.h"

#include "SceneGraph/sgDrawContext.h"
#include "SpeedTree/stCtrl.h"

namespace {

// The phases in which trees are listed: the first default phase and the
// shadow-map phase, each alone.
constexpr u32 kOpaquePhase = 1;
constexpr u32 kShadowMapPhase = 8;

}  // namespace

sgSpeedTree::sgSpeedTree(stCtrl* controller, const krString& fileName, f32 size, i32 seed) : m_pController(controller) {
  if (m_pController) m_tree = m_pController->CreateTree(fileName, size, seed);
  kmSphere sphere;
  if (m_tree) m_tree->GetBoundingSphere(&sphere);
  SetLocalBoundingSphere(sphere);
}

sgSpeedTree::~sgSpeedTree() { m_tree.reset(); }

void sgSpeedTree::Draw(sgDrawContext& context) {
  if (context.m_phase != kOpaquePhase && context.m_phase != kShadowMapPhase) return;
  if (!IsVisible() || !m_tree || !m_pController) return;
  kmPnt3<float> position;
  GetWorldPosition(&position);
  m_tree->SetPosition(position);
  m_pController->AddToRenderList(m_tree.get());
}
