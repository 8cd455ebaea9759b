// The entity layer's side of the prototype database: its look-ups answer
// from the prototype controller's registries, and the prototype layer's
// hooks (class ids by name, house warm-up, operating entities) answer from
// the entity registry and manager.
#pragma once

// Fills both tables; Disconnect empties them.
void entConnectPrototypes();
void entDisconnectPrototypes();
