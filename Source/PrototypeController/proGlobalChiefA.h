// The chief that looks after the dead: the corpses of soldiers and
// townspeople, which lie on the field until no projectile flies any more,
// and the destroyed entities that sink into the ground.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"
#include "PrototypeController/proTaskChiefBase.h"

class entBase;
class proPuppetIA;
class proTaskChief;

// What the chief asks of the entity layer about a sinking entity. An empty
// service sinks nothing.
struct proFallingServices {
  // The entity takes its fallen look and the troop it carries stops; true
  // when it sinks (it has a model to move).
  wdServiceSlot<bool(entBase* entity)> beginFall;
  // The entity's model matrix (its position in the translation row); false
  // without a model.
  wdServiceSlot<bool(const entBase* entity, kmMatrix4& out)> matrix;
  wdServiceSlot<void(entBase* entity, const kmMatrix4& matrix)> setMatrix;

  static proFallingServices& Get() {
    static proFallingServices services;
    return services;
  }
};

class proGlobalChiefA : public proTaskChiefBase {
 public:
  static constexpr u32 kTag = 0;
  // A sinking entity goes down this fast (units a second) and tilts at
  // most a quarter turn, kTiltSpeed radians a second.
  static constexpr f32 kSinkSpeed = 100.f;
  static constexpr f32 kMaxTilt = 0.7853982f;
  static constexpr f32 kTiltSpeed = 3.14159265f * 0.1f;
  // A dead puppet's render value.
  static constexpr f32 kCorpseRenderValue = 30.f;
  // The radius of a puppet's sphere that a strike meets.
  static constexpr f32 kPuppetRadius = 100.f;

  struct Falling {
    entBase* m_pEntity = nullptr;
    f32 m_tilt = 0.f;
  };

  ~proGlobalChiefA() override;

  i32 GetKind() const override { return proCHIEF_GLOBAL_A; }
  // Gives the corpses back, or waits while projectiles fly.
  void Release() override;
  void CancelTask(proActionTask*) override {}
  // The corpses play their dead animation, the falling entities sink, and
  // a release asked while projectiles flew runs.
  void Process(f32 seconds) override;
  // Both lists are emptied; the corpses are not given back.
  void Reset() override;
  // A tag word, then (tag 0) the release-pending byte. Another tag is
  // refused.
  bool Serialize(krStreamIO* stream) override;

  // The puppet dies where it stands and leaves its troop; nothing when it
  // is already dead or leaving play.
  void AddCorpse(proPuppetIA* puppet, bool update);
  // Every member of the troop draws its chance (percent); those drawn whose
  // sphere meets the given one die.
  void StrikeArea(proTaskChief& chief, bool update, const kmPnt3<float>& centre, f32 radius, f32 percent);
  void AddFallingEntity(entBase* entity);
  void RemoveFallingEntity(const entBase* entity);
  void AddToFirstList(proPuppetIA* puppet);
  void RemoveFromFirstList(const proPuppetIA* puppet);

  const std::vector<proPuppetIA*>& GetCorpses() const { return m_corpses; }
  const std::vector<Falling>& GetFalling() const { return m_falling; }
  // What a record read into another chief holds.
  void TakeRecord(const proGlobalChiefA& read) { m_bReleasePending = read.m_bReleasePending; }
  bool IsReleasePending() const { return m_bReleasePending != 0; }

 private:
  // One frame of a sinking entity; true once it lies below the ground.
  static bool Sink(Falling& falling, f32 seconds);

  std::vector<proPuppetIA*> m_corpses;
  std::vector<Falling> m_falling;
  u8 m_bReleasePending = 0;
};
