// The owner of the puppets' actions and tasks.
#pragma once

#include "Core/krTypes.h"

class proActionManager {
 public:
  proActionManager();
  virtual ~proActionManager();
  proActionManager(const proActionManager&) = delete;
  proActionManager& operator=(const proActionManager&) = delete;

  // The one instance, set by the constructor.
  static proActionManager* GetInstance();

  // Re-links the saved pointers of the live actions and tasks.
  virtual void Link() {}
  // After the link: one step on every live task.
  void PostLink() {}
};
