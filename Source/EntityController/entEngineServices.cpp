/*
 * Fills the engine service table with functions that work on entities, so its users can make, move
 * and remove boats and war carriages without handling the entity classes themselves. The engines
 * are soldier entities made from a named prototype and registered with the entity manager. Effects
 * work in the same way: startEffect returns an opaque handle that moveEffect and removeEffect take
 * back.
 */
#include "EntityController/entEngineServices.h"

#include "EntityController/entBase.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "EntityController/entPlaces.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entSoldier.h"
#include "EntityController/linkParticle.h"
#include "PrototypeController/proEngineServices.h"
#include "SceneGraph/sgGraphic.h"

namespace {

// The boat and the war carriage face the way they move.
constexpr f32 kEngineTurn = 0.f;

// Returns null when the name is null, empty or unknown, or when there is no manager. The prototype
// is set before the graphic is built, and the scene node is ensured before the matrix is applied.
entBase* MakeEngine(const char* prototypeName, const kmMatrix4& matrix, i32 animation) {
  const proPrototype* prototype = prototypeName && *prototypeName ? entFindPrototype(prototypeName) : nullptr;
  entManager* manager = entManager::GetInstance();
  if (!prototype || !manager) return nullptr;
  entBase* engine = entCreateEntity(entCLASS_SOLDIER);
  if (!engine) return nullptr;
  engine->SetInWorld(true);
  engine->SetPrototype(prototype, false);
  engine->RebuildGraphic();
  engine->EnsureSceneNode();
  engine->SetLocalMatrix(matrix);
  manager->AddEntity(engine);
  engine->Activate();
  // A negative animation number means that none is started.
  if (animation >= 0) engine->PlayAnimation(animation, true);
  return engine;
}

kmPnt3<float> WorldPosition(const entBase* engine) {
  kmPnt3<float> at(0.f, 0.f, 0.f);
  // Without a scene node the origin is returned.
  if (sgGraphic* node = engine->GetSceneNode()) node->GetWorldPosition(&at);
  return at;
}

}  // namespace

void entFillEngineServices(const void* owner) {
  proEngineServices& engines = proEngineServices::Get();
  engines.make.Set(owner, MakeEngine);
  engines.remove.Set(owner, [](entBase* engine) {
    if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(engine);
  });
  engines.setBoat.Set(owner, [](entBase* engine, proTaskChief* chief, bool player) {
    // Guards the cast below: an entity of another class is left as it is.
    if (engine->GetClassID() != entCLASS_SOLDIER) return;
    auto* boat = static_cast<entSoldier*>(engine);
    boat->SetTroopLeader(chief, true);
    boat->SetActive(player);
    boat->SetBoat(true);
  });
  engines.addPlaces.Set(owner, [](entBase* engine, const char* prefix, u32 first, u32 last) {
    entPlaces* places = engine->GetPlaces() ? engine->GetPlaces() : engine->MakePlaces();
    places->AddFromDummies(*engine, first, last, prefix);
    // The total is returned, including places added by earlier calls.
    return places->GetCount();
  });
  engines.takePlace.Set(owner, [](entBase* engine, kmPnt3<float>& position, kmPnt3<float>& direction) {
    entPlace* place = engine->GetPlaces() ? engine->GetPlaces()->FindFree() : nullptr;
    if (!place) return false;
    // Marked as taken before it is handed out, so the next call finds another. When none is free
    // the caller's position and direction stay unchanged.
    place->m_bFree = 0;
    position = place->m_position;
    direction = place->m_direction;
    return true;
  });
  engines.playAnimation.Set(owner,
                            [](entBase* engine, i32 animation, bool loop) { engine->PlayAnimation(animation, loop); });
  engines.moveTo.Set(owner, [](entBase* engine, const kmPnt3<float>& point) {
    // Read before the move: afterwards the start and the target would coincide and give no
    // direction. Height plays no part in the turn.
    const kmPnt3<float> from = WorldPosition(engine);
    engine->TurnTowards(kmPnt2<float>(from.x, from.y), kmPnt2<float>(point.x, point.y), kEngineTurn);
    engine->SetLocalPosition(point);
  });
  engines.buildingDamage.Set(owner, [](const char* prototype) {
    const entPrototypeData* data = entPrototypeDataOf(entFindPrototype(prototype));
    return data ? data->damageShoot : 0.f;
  });
  engines.forgetLeader.Set(owner, entForgetTroopLeader);
  engines.startEffect.Set(owner, [](const char* effect, const kmPnt3<float>& at) -> void* {
    linkParticle* particles = linkParticle::GetInstance();
    if (!particles) return nullptr;
    linkParticleEntry* entry = particles->AddEntry();
    // The effect has no end of its own, so whoever starts it must keep the handle and pass it to
    // removeEffect.
    entry->Start(effect, at, linkParticleEntry::kEndless);
    return entry;
  });
  engines.moveEffect.Set(
      owner, [](void* effect, const kmPnt3<float>& at) { static_cast<linkParticleEntry*>(effect)->SetPosition(at); });
  engines.removeEffect.Set(owner, [](void* effect) {
    if (linkParticle* particles = linkParticle::GetInstance())
      particles->QueueRemove(static_cast<linkParticleEntry*>(effect));
  });
}
