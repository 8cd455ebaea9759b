// The entity layer's side of the projectiles: their damage goes to the
// entity builder and their effects to the world's particle links.
#pragma once

// Fills the projectiles' hook table; Disconnect empties it.
void entConnectProjectiles();
void entDisconnectProjectiles();
