/*
 * Keeps inactive subtrees out of the scene by holding them in a list without a parent and
 * parenting just the chosen one. AddOption fills the list, SetActive moves the child link, and the
 * LOD callback calls SetActive with an index it derives from the viewer's distance. The switch
 * owns its options, so its destructor deletes them whether attached or not.
 */
#include "SceneObject/sgSwitch.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneObject/sgLodBank.h"

sgSwitch::~sgSwitch() {
  std::vector<sgNode*> options;
  // The list is emptied and the active pointer cleared before the first delete, so code that runs
  // during an option's destruction finds no half-deleted option here.
  options.swap(m_options);
  m_pActive = nullptr;
  for (sgNode* option : options) KR_DELETE(option);
}

void sgSwitch::SetActive(i32 index) {
  if (index == m_activeIndex) return;
  if (index != -1 && !GetOption(index)) return;
  if (m_pActive) RemoveChild(m_pActive);
  m_activeIndex = index;
  m_pActive = index == -1 ? nullptr : m_options[size_t(index)];
  if (m_pActive) m_pActive->SetParent(this);
}

bool sgSwitch::AddOption(sgNode* node) {
  if (!node) return false;
  if (std::find(m_options.begin(), m_options.end(), node) != m_options.end()) {
    KR_LOG(krLOG_FAILED, "sgSwitch::AddOption : <%s> is already an option of <%s>", node->GetName().GetText(),
           GetName().GetText());
    return false;
  }
  for (sgNode* up = this; up; up = up->GetParent()) {
    if (up == node) {
      KR_LOG(krLOG_FAILED, "sgSwitch::AddOption : <%s> holds <%s>, which cannot become its option",
             node->GetName().GetText(), GetName().GetText());
      return false;
    }
  }
  // Comes after both checks, so a refused node keeps its parent.
  node->SetParent(nullptr);
  m_options.push_back(node);
  return true;
}

sgLod::sgLod(const krString& lodFile) {
  sgLodBank* bank = sgLodBank::GetInstance();
  if (!bank) return;
  std::shared_ptr<sgLodInstance> table = bank->GetLod(lodFile);
  m_distances = table->m_distances;
  m_names = table->m_names;
}

bool sgLod::AddLevel(sgNode* node, f32 distance, const krString& name) {
  if (!AddOption(node)) return false;
  m_distances.push_back(distance);
  m_names.push_back(name);
  return true;
}

bool sgLod::SelectLevelCallback(sgNode* node, const kmPnt3<float>& point, f32 squaredScale, sgAction*) {
  auto* lod = static_cast<sgLod*>(node);
  kmPnt3<float> at;
  lod->GetWorldMatrix().GetTranslation(&at);
  const f32 dx = point.x - at.x, dy = point.y - at.y, dz = point.z - at.z;
  const f32 d2 = (dx * dx + dy * dy + dz * dz) * squaredScale;
  const i32 count = std::min(lod->GetOptionCount(), lod->GetLevelCount());
  // With limits 10 and 30, scale 1 and a viewer 20 away, d2 is 400: over 100 but not over 900, so
  // level 1 is chosen.
  for (i32 i = 0; i < count; ++i) {
    const f32 limit = lod->m_distances[size_t(i)];
    if (!(d2 > limit * limit)) {  // a failed comparison (NaN) selects too
      lod->SetActive(i);
      return false;
    }
  }
  // With no options this passes -1, which leaves nothing attached.
  lod->SetActive(lod->GetOptionCount() - 1);
  return false;
}

void sgLod::RegisterCallbacks(sgActionCtrl& actions) {
  if (actions.m_pLodSelect) actions.m_pLodSelect->SetCallback(sgTYPE_LOD, &sgLod::SelectLevelCallback);
}
