// The gameplay hooks that the entity kinds' own neighbours answer: the
// city's treasury and demolition multiplier, and the sound module's sounds.
#pragma once

#include "Core/krTypes.h"

struct entGameplayHooks;

// Fills the empty entries this layer can answer; the others stay as they
// are. Answers the entries it filled, for entClearGameplayHooks.
u32 entFillGameplayHooks(entGameplayHooks& hooks);
void entClearGameplayHooks(entGameplayHooks& hooks, u32 filled);
