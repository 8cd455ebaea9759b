// The owner of the projectiles in flight.
#pragma once

#include "Core/krTypes.h"

class proProjectileManager {
 public:
  proProjectileManager();
  virtual ~proProjectileManager();
  proProjectileManager(const proProjectileManager&) = delete;
  proProjectileManager& operator=(const proProjectileManager&) = delete;

  // The one instance, set by the constructor.
  static proProjectileManager* GetInstance();

  // Re-links the saved pointers of the live projectiles.
  virtual void Link() {}
};
