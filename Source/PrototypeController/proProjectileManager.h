// Not built yet: the owner of the projectiles in flight; it holds none.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"

class krStreamIO;

class proProjectileManager : public krProcessInstance<proProjectileManager> {
 public:
  proProjectileManager();
  virtual ~proProjectileManager();

  virtual void Reset() {}
  virtual void Process() {}
  // The content of "projectile.situation.auto".
  virtual bool Serialize(krStreamIO*) { return true; }

  // Re-links the saved pointers of the live projectiles.
  virtual void Link() {}
  // Draws the projectiles in flight.
  void Render() {}
};
