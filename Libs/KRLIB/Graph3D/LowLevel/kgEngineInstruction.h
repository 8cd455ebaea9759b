// The graphics engine's text instructions ("kgBkColor", "kgFullScreen",
// "kgSet3D", ...). Each reads its values from its first parameter word,
// separated by commas without blanks. The device settings they change take
// effect when the device is next brought up; the others at once.
#pragma once

// Registers the engine instructions with the instruction decoder, in table
// order; nothing happens without a decoder.
void RegisterEngineInstructions();
