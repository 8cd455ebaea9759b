// Not built yet: the enemy table of "proenemy.ini"; this form holds no enemy
// type, so every [SIM] LinkEnemy of a prototype finds none.
//
// The enemy table: the enemy types by upper-case name.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"

class proEnemyType;

class proEnemy : public krProcessInstance<proEnemy> {
 public:
  proEnemy() : krProcessInstance(this) {}
  virtual ~proEnemy() = default;

  // The enemy type of the name, null when none.
  proEnemyType* FindEnemyType(const char*) const { return nullptr; }
};
