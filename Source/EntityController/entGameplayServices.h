// The gameplay hooks that the entity kinds' own neighbours answer: the
// city's treasury and demolition multiplier, and the sound module's sounds.
#pragma once

struct entGameplayHooks;

// Fills, for the owner, the empty entries this layer can answer; the others
// stay as they are. The owner's leaving empties them; the sound module's
// questions about the entities are disconnected apart.
void entFillGameplayHooks(entGameplayHooks& hooks, const void* owner);
void entDisconnectGameplaySounds();
