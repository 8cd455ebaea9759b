// The entity layer's answers to the troop chiefs: their siege engines and
// their march dust.
#pragma once

// Fills the engine services for the owner; emptied with the owner's
// services.
void entFillEngineServices(const void* owner);
