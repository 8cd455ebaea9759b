// The entity layer's answers to the task builders: positions, footprints,
// road links and troop packages.
#pragma once

// Fills the task builders' services for the owner; emptied with the
// owner's services.
void entFillTaskServices(const void* owner);
