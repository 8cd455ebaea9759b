// The terrain's tree brushes plant into the forests of this layer: the
// brushes' services (prototypes by name, spacing, planting, clearing) and
// the forest floor the ground draws as humus under trees.
#pragma once

// Fills the terrain's forest services and its forest-floor query.
void entConnectForestBrushes();
// Empties both.
void entDisconnectForestBrushes();
// Once the prototypes are loaded: the brushes' tree lists name them.
void entReloadForestBrushes();
