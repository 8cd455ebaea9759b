/*
 * Maps animation names to indices, advances the registered instances and serves them motions and
 * sounds. FillNameTable must run before GetAnimationIndex can find a name. Instances are held as
 * plain pointers and never deleted here, so each has to be removed before it dies.
 */
#include "EntityController/entAnimationManager.h"

#include <algorithm>

#include "Core/krPath.h"
#include "EntityController/entAnimatedInstance.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleSound.h"
#include "PrototypeController/proAnimation.h"
#include "SceneObject/sgActorLoader.h"

namespace {

constexpr u32 kNameBuckets = 100;

void PlayThroughSoundModule(const char* name, i32 category, const kmPnt3<float>& position) {
  genModuleSound* sound = genGeneralController::GetModuleSound();
  if (!sound) return;
  // A named sound takes precedence; the category is used only when the name is null or empty.
  if (name && *name)
    sound->PlaySoundAtPosition(name, position);
  else
    sound->PlayCategoryAtPosition(category, position);
}

}  // namespace

entAnimationManager::entAnimationManager()
    : krProcessInstance(this), m_names(kNameBuckets), m_pSoundPlayer(PlayThroughSoundModule) {}

void entAnimationManager::FillNameTable() {
  // Indices follow the order of proAnimationNames, counting up from proANIM_IDLE, so reordering
  // the names changes the index each one gets.
  i32 index = proANIM_IDLE;
  for (const char* name : proAnimationNames) m_names[krString(name)] = index++;
}

i32 entAnimationManager::GetAnimationIndex(const char* name) const {
  const auto it = m_names.find(krString(name ? name : ""));
  return it == m_names.end() ? proANIM_NONE : it->second;
}

void entAnimationManager::Add(entAnimatedInstance* instance) {
  if (instance) m_instances.push_back(instance);
}

void entAnimationManager::Remove(entAnimatedInstance* instance) {
  // Erases every copy of the pointer, so an instance added twice is gone after one call.
  m_instances.erase(std::remove(m_instances.begin(), m_instances.end(), instance), m_instances.end());
}

void entAnimationManager::Update() {
  m_advanced = 0;
  const genModuleChrono* clock = genModuleChrono::GetInstance();
  // While paused, the advanced count stays at 0.
  if (clock && clock->IsPaused()) return;
  for (entAnimatedInstance* instance : m_instances) m_advanced += instance->Advance();
}

motActorMotionPtr entAnimationManager::FindMotion(const krString& file) {
  // A file that cannot be read leaves a motion without tracks, which
  // queues nothing.
  motActorMotionPtr motion = sgActorLoader::LoadMotion(file);
  // The empty motion spares callers a null check.
  return motion ? motion : std::make_shared<motActorMotion>();
}

void entAnimationManager::PlaySound(const char* name, i32 category, const kmPnt3<float>& position) const {
  if (m_pSoundPlayer) m_pSoundPlayer(name, category, position);
}
