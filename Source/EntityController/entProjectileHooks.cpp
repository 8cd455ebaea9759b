/*
 * Connects projectiles to the defences, soldiers, enemies and particle effects through a table of
 * function pointers. Each function looks up its singleton when called, so damage or effects asked
 * for while it is absent simply do not happen. An effect travels as an untyped pointer:
 * StartEffect hands out a particle entry, and the move and remove functions cast it back.
 */
#include "EntityController/entProjectileHooks.h"

#include "EntityController/entBuilder.h"
#include "EntityController/linkParticle.h"
#include "PrototypeController/proProjectile.h"

namespace {

bool DamageDefences(const kmPnt3<float>& centre, f32 radius, f32 damage, bool side) {
  entBuilder* builder = entBuilder::GetInstance();
  return builder && builder->DamageDefencesInRadius(centre, radius, damage, side);
}

bool DamageSoldiers(const kmPnt3<float>& centre, f32 radius, f32 damage, bool side) {
  entBuilder* builder = entBuilder::GetInstance();
  return builder && builder->DamageSoldiersInSphere(centre, radius, damage, side);
}

void DamageEnemies(const kmPnt3<float>& centre, f32 radius, f32 damage) {
  if (entBuilder* builder = entBuilder::GetInstance()) builder->DamageEnemiesInSphere(centre, radius, damage);
}

// Null means no effect is running, either for want of the particle system or because the entry
// could not start.
void* StartEffect(const char* file, const kmPnt3<float>& at, f32 life) {
  linkParticle* particles = linkParticle::GetInstance();
  if (!particles) return nullptr;
  linkParticleEntry* entry = particles->AddEntry();
  // An effect that cannot start would stay as an empty entry: it goes at
  // the next update.
  if (!entry->Start(file, at, life)) {
    particles->QueueRemove(entry);
    return nullptr;
  }
  return entry;
}

// A null effect is ignored, so the result of a failed StartEffect may be passed in. Any other
// pointer must come from StartEffect, as the cast is unchecked.
void MoveEffect(void* effect, const kmPnt3<float>& at) {
  if (effect && linkParticle::GetInstance()) static_cast<linkParticleEntry*>(effect)->SetPosition(at);
}

void RemoveEffect(void* effect) {
  if (linkParticle* particles = linkParticle::GetInstance())
    particles->QueueRemove(static_cast<linkParticleEntry*>(effect));
}

}  // namespace

void entConnectProjectiles() {
  proProjectileHooks& hooks = proGetProjectileHooks();
  hooks.m_pDamageDefences = &DamageDefences;
  hooks.m_pDamageSoldiers = &DamageSoldiers;
  hooks.m_pDamageEnemies = &DamageEnemies;
  hooks.m_pStartEffect = &StartEffect;
  hooks.m_pMoveEffect = &MoveEffect;
  hooks.m_pRemoveEffect = &RemoveEffect;
}

// Assigning a fresh table puts every hook back to its default at once.
void entDisconnectProjectiles() { proGetProjectileHooks() = proProjectileHooks(); }
