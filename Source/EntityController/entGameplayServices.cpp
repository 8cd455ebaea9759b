/*
 * Fills the entries of the gameplay hooks that the city, the sound module and the army generals
 * can answer. Each answer looks its singleton up at the moment of the call, so an entry may be
 * filled before that singleton exists and gives a neutral answer while it is absent. Entries
 * already taken are kept, because filling goes through SetIfEmpty. The sound module's two queries
 * about its owners stand outside the hooks and carry no owner, so entDisconnectGameplaySounds has
 * to take them back separately.
 */
#include "EntityController/entGameplayServices.h"

#include <iterator>

#include "EntityController/entBase.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entPrototypeData.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleSound.h"
#include "PrototypeController/proGeneralManager.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"

namespace {

genModuleSound* Sound() { return genGeneralController::GetModuleSound(); }

// The two emitted-sound slots of the entity's prototype, as it names them.
void AttachPrototypeSounds(entBase* entity) {
  genModuleSound* sound = Sound();
  const entPrototypeData* data = entity ? entity->GetPrototypeData() : nullptr;
  if (!sound || !data) return;
  // The loop below runs over these slots and uses the same index in the prototype's emitSounds, so
  // the prototype must hold at least as many entries as there are slots here.
  genEmitSoundSlot slots[2];
  for (size_t i = 0; i < std::size(slots); ++i) {
    const entPrototypeData::EmitSound& emitted = data->emitSounds[i];
    slots[i].m_keyName.Assign(emitted.key.GetText());
    slots[i].m_categoryId = emitted.category;
    slots[i].m_silenceMin = emitted.silenceMin;
    slots[i].m_silenceMax = emitted.silenceMax;
  }
  sound->AttachEmitSounds(entity, slots);
}

// An attached sound follows its entity.
bool EntityPosition(void* owner, kmPnt3<float>& out) {
  const auto* entity = static_cast<entBase*>(owner);
  // An entity without a scene node has no position to give: out stays untouched and only the
  // result tells the caller.
  if (!entity->GetSceneNode()) return false;
  entity->GetSceneNode()->GetWorldPosition(&out);
  return true;
}

bool EntityIsBuilding(void* owner) { return static_cast<entBase*>(owner)->IsKindOf(entCLASS_BUILDING); }

}  // namespace

void entFillGameplayHooks(entGameplayHooks& hooks, const void* owner) {
  const auto fill = [owner](auto& entry, auto answer) { entry.SetIfEmpty(owner, answer); };
  fill(hooks.demolitionCostFactor, [] {
    simCity* city = simCity::GetInstance();
    // Without a city the factor is 1, the same answer as the empty slot, so a refund is not
    // changed.
    return city ? city->GetParams()->CoefDestruction : 1;
  });
  fill(hooks.playSound, [](const char* name) {
    if (genModuleSound* sound = Sound()) sound->PlaySound(name);
  });
  fill(hooks.stopEntitySounds, [](entBase* entity) {
    if (genModuleSound* sound = Sound()) sound->StopSoundsOfEntity(entity);
  });
  fill(hooks.attachEntitySound, AttachPrototypeSounds);
  fill(hooks.generalAttacking, [] {
    const proGeneralManager* generals = proGeneralManager::GetInstance();
    return generals && generals->IsAnyGeneralAttacking();
  });
  genModuleSound::SetOwnerQueries(EntityPosition, EntityIsBuilding);
  // The unit display fills its entries (floating numbers, the info view and
  // its road transfers) while it runs, and the world fills the adviser's.
}

void entDisconnectGameplaySounds() { genModuleSound::SetOwnerQueries(nullptr, nullptr); }
