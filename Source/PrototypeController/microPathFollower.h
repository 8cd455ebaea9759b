// The path follower: moves one member puppet of a troop towards a spot of
// its own, one straight step per frame, with a walking and an arrival
// animation. An optional step callback, saved by its number, lets the
// owning action chain several targets (the ladder climb). With it, the face
// of an entity that looks towards a point and the rows a troop takes up in
// front of it.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class entBase;
class krStreamIO;
class proActionBase;
class proPuppetIA;
class proTaskChief;

class microPathFollower {
 public:
  typedef i32 (*StepCallback)(f32 dt, microPathFollower* follower, proActionBase* owner);
  static constexpr u32 kRecordVersion = 0;
  static constexpr u32 kCallbackCount = 5;
  static constexpr i32 kNoCallback = -1;
  static constexpr f32 kArrivalSq = 3600.f;  // closer than 60, heights ignored

  virtual bool Serialize(krStreamIO* stream);
  virtual bool Link();

  // One step of dt seconds at the speed; true once arrived. The arrival is
  // judged from where the puppet stood before the step, so a step that
  // lands on the target still answers false.
  bool Update(f32 dt, f32 speed, i32 walkAnimation, i32 arriveAnimation, const entBase* face, bool turn,
              bool snapToGround);
  // 0 when the phase is 0 or there is no callback; else its answer.
  i32 CallCallback(f32 dt, proActionBase* owner);

  // The numbered callbacks (1 to 5: climb down on the far side, cross the
  // wall top, climb up, walk to the ladder foot, wait for one's turn), set
  // by the action that climbs.
  static void SetNumberedCallback(i32 number, StepCallback callback);
  static i32 NumberOf(StepCallback callback);

  proPuppetIA* puppet = nullptr;
  kmPnt3<float> target{0.f, 0.f, 0.f};
  i32 phase = 0;
  StepCallback callback = nullptr;
  u8 arrived = 0;
  u32 reserved = 0;

 private:
  u32 m_savedPuppet = 0;
};

// The face of the entity that looks towards the point (the other one with
// the flag): its two corners and its normal; answers the signed distance of
// the point from the entity along the normal.
f32 GetFaceCorners(const entBase* entity, const kmPnt3<float>& point, bool otherSide, kmPnt3<float>& corner1,
                   kmPnt3<float>& corner2, kmPnt3<float>& normal);
// One follower per member, in rows in front of the face that looks towards
// the chief: four in the first row, six in every further one.
void PlaceMembersAlong(const entBase* entity, const proTaskChief& chief, const std::vector<proPuppetIA*>& members,
                       std::vector<microPathFollower*>& out, bool otherSide);
