// The entity layer's side of the defence: the towers and barracks it files
// with the defence chief, how they aim and shoot, and the troops whose
// units the chief's targets belong to.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class entBase;

// Fills the defence and troop entries of the action layer's hook tables;
// Disconnect empties them.
void entConnectDefence();
void entDisconnectDefence();

// What the first global chief asks of a sinking entity, filled for the
// owner; emptied with the owner's services.
void entFillFallingServices(const void* owner);
// What the attacks ask of their target buildings, filled for the owner.
void entFillCombatServices(const void* owner);
// A destroyed entity takes its fallen look and the troop it holds stops;
// true when it has a model that can sink.
bool entBeginFall(entBase* entity);
// A building brought down blows up where it stands: the explosion effect
// and the stone impact sound.
void entShowFallBlast(entBase& entity);

// Files a tower or a barracks with the defence chief (or takes it out);
// other entities are ignored.
void entFileDefender(entBase* entity, bool filed);

// Where an entity's shots start: its "dummy_projectile1" above its node,
// else the given height above the node.
kmPnt3<float> entShotStart(const entBase& entity, f32 fallbackHeight);
