// The standing order of an AI troop: what it goes for, along which way, to
// which point and for how long. Every troop leader owns one; a general keeps
// one as its objective and copies it into the records of its troops.
#pragma once

#include "Core/VectorObject.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class entBase;
class krStreamIO;

class proTaskObjective {
 public:
  static constexpr u32 kVersion = 1;
  // No objective: an army group sets it in the records it gives no order.
  static constexpr i32 kNoTask = -1;

  proTaskObjective() = default;
  proTaskObjective(const proTaskObjective&) = default;
  proTaskObjective& operator=(const proTaskObjective&) = default;
  virtual ~proTaskObjective() = default;

  // The points become empty (their storage is kept) and the leg index 0.
  void ClearPath();
  // The points become a copy of source[first .. last - 1]; the leg index 0.
  // A range outside the source is cut to it.
  void SetPath(const VectorObject<kmPnt3<float>>& source, u32 first, u32 last);

  // Reads or writes the record in the stream's mode. A record of another
  // version, or one whose point count exceeds what the stream holds, is
  // refused with a log line and leaves the record as it was.
  bool Serialize(krStreamIO* stream);
  // After a load: the saved target key becomes the live entity recorded for
  // it in the link table, or null.
  void Link();

  entBase* m_pTarget = nullptr;  // not owned
  i32 m_taskType = kNoTask;
  VectorObject<kmPnt3<float>> m_points;
  kmPnt3<float> m_destination = {0.f, 0.f, 0.f};
  i32 m_legIndex = 0;
  i64 m_waitDuration = 0;  // milliseconds
  u32 m_savedTarget = 0;   // the target's key while a load links
};

// The launch speed of projectiles, centimetres per second: aiming divides a
// target's distance by it to lead a moving troop.
f32 GetProjectileSpeed();
