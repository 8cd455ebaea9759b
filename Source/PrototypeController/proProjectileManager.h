// Not built yet: the owner of the projectiles in flight; it holds none.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"

class proProjectileManager : public krProcessInstance<proProjectileManager> {
 public:
  proProjectileManager();
  virtual ~proProjectileManager();

  // Re-links the saved pointers of the live projectiles.
  virtual void Link() {}
  // Draws the projectiles in flight.
  void Render() {}
};
