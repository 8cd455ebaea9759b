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
  if (!entity->GetSceneNode()) return false;
  entity->GetSceneNode()->GetWorldPosition(&out);
  return true;
}

bool EntityIsBuilding(void* owner) { return static_cast<entBase*>(owner)->IsKindOf(entCLASS_BUILDING); }

}  // namespace

// The entries this layer fills, one bit each.
enum : u32 {
  kCityGold = 1u << 0,
  kChangeCityGold = 1u << 1,
  kDemolitionCostFactor = 1u << 2,
  kPlaySound = 1u << 3,
  kStopEntitySounds = 1u << 4,
  kAttachEntitySound = 1u << 5,
  kGeneralAttacking = 1u << 6,
};

u32 entFillGameplayHooks(entGameplayHooks& hooks) {
  u32 filled = 0;
  const auto fill = [&filled](auto& entry, u32 bit, auto answer) {
    if (entry) return;
    entry = answer;
    filled |= bit;
  };
  fill(hooks.cityGold, kCityGold, [] {
    const simCity* city = simCity::GetInstance();
    return city ? city->GetGold() : 0.f;
  });
  fill(hooks.changeCityGold, kChangeCityGold, [](f32 amount) {
    if (simCity* city = simCity::GetInstance()) city->AddGold(amount);
  });
  fill(hooks.demolitionCostFactor, kDemolitionCostFactor, [] {
    simCity* city = simCity::GetInstance();
    return city ? city->GetParams()->CoefDestruction : 1;
  });
  fill(hooks.playSound, kPlaySound, [](const char* name) {
    if (genModuleSound* sound = Sound()) sound->PlaySound(name);
  });
  fill(hooks.stopEntitySounds, kStopEntitySounds, [](entBase* entity) {
    if (genModuleSound* sound = Sound()) sound->StopSoundsOfEntity(entity);
  });
  fill(hooks.attachEntitySound, kAttachEntitySound, AttachPrototypeSounds);
  fill(hooks.generalAttacking, kGeneralAttacking, [] {
    const proGeneralManager* generals = proGeneralManager::GetInstance();
    return generals && generals->IsAnyGeneralAttacking();
  });
  genModuleSound::SetOwnerQueries(EntityPosition, EntityIsBuilding);
  // The unit display fills its entries (floating numbers, the info view and
  // its road transfers) while it runs, and the world fills the adviser's.
  return filled;
}

void entClearGameplayHooks(entGameplayHooks& hooks, u32 filled) {
  if (filled & kCityGold) hooks.cityGold = nullptr;
  if (filled & kChangeCityGold) hooks.changeCityGold = nullptr;
  if (filled & kDemolitionCostFactor) hooks.demolitionCostFactor = nullptr;
  if (filled & kPlaySound) hooks.playSound = nullptr;
  if (filled & kStopEntitySounds) hooks.stopEntitySounds = nullptr;
  if (filled & kAttachEntitySound) hooks.attachEntitySound = nullptr;
  if (filled & kGeneralAttacking) hooks.generalAttacking = nullptr;
  genModuleSound::SetOwnerQueries(nullptr, nullptr);
}
