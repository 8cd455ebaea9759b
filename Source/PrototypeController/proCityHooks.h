// What the prototypes ask of the city of a running game, which sits beside
// them: the current difficulty's factors, its set of indestructible names
// and the flags of its maps. The entity side fills the slots while a game
// can run; an empty slot answers as if there were no city: a factor of 1,
// nothing indestructible, no map to flag.
#pragma once

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"

// The difficulty factors the prototypes apply.
enum class proCityFactor : u32 {
  kPoorLandProduction,  // "PoorLandProductionFactor"
  kDestructionCost,     // "DestructionCostFactor"
};

struct proCityHooks {
  wdServiceSlot<f32(proCityFactor factor)> difficultyFactor{1.f};
  wdServiceSlot<bool(const char* name)> isIndestructibleName;
  // The city's map of the slot is recomputed at its next pass.
  wdServiceSlot<void(u32 slot)> flagMapForRecompute;

  f32 Factor(proCityFactor factor) const { return difficultyFactor(factor); }
  void FlagMaps(u32 first, u32 last) const {
    for (u32 slot = first; slot <= last; ++slot) flagMapForRecompute(slot);
  }

  static proCityHooks& Get() {
    static proCityHooks hooks;
    return hooks;
  }
};
