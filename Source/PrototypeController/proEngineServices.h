// What a troop chief asks of the entity layer for its siege engines (ram,
// ladders, war carriage, boat) and for the dust it raises on the march. The
// entity side fills the slots; an empty service makes no engine and no dust,
// and the troop marches without them.
#pragma once

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

class entBase;
class proTaskChief;

struct proEngineServices {
  // A new barracks entity (the engines' class) of the named prototype under
  // the matrix, added to the entity manager and activated; it plays the
  // animation unless that is negative. Null when the prototype is missing.
  wdServiceSlot<entBase*(const char* prototype, const kmMatrix4& matrix, i32 animation)> make;
  // The engine taken off the map.
  wdServiceSlot<void(entBase* engine)> remove;
  // The engine is the chief's boat: led by it, of the chief's side.
  wdServiceSlot<void(entBase* engine, proTaskChief* chief, bool player)> setBoat;
  // Member places at the engine's nodes "%s%u" of the prefix from first to
  // last, stopping at the first missing one; how many there are.
  wdServiceSlot<u32(entBase* engine, const char* prefix, u32 first, u32 last)> addPlaces;
  // A free member place of the engine, flagged taken: its position and the
  // way it faces; false when none is free.
  wdServiceSlot<bool(entBase* engine, kmPnt3<float>& position, kmPnt3<float>& direction)> takePlace;
  wdServiceSlot<void(entBase* engine, i32 animation, bool loop)> playAnimation;
  // The engine turns toward the point, from where it stands, and moves there.
  wdServiceSlot<void(entBase* engine, const kmPnt3<float>& point)> moveTo;
  // The damage a shot of the prototype does to buildings.
  wdServiceSlot<f32(const char* prototype)> buildingDamage;
  // Every barracks that names the chief as its leader forgets it.
  wdServiceSlot<void(const proTaskChief* chief)> forgetLeader;
  // A particle effect started at the point (endless), moved, and queued
  // for removal.
  wdServiceSlot<void*(const char* effect, const kmPnt3<float>& at)> startEffect;
  wdServiceSlot<void(void* effect, const kmPnt3<float>& at)> moveEffect;
  wdServiceSlot<void(void* effect)> removeEffect;

  static proEngineServices& Get() {
    static proEngineServices services;
    return services;
  }
};
