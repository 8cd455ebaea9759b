// The march of a troop or a puppet to a point: the subject of the task
// follows the points its path search found, one step of game time at a
// time, and the action answers its end result code once the subject stands
// within the arrival radius of the last point.
#pragma once

#include <vector>

#include "Math/kmPnt3.h"
#include "PrototypeController/proActionBase.h"

class entBase;
class proActionSearchPath;
class proBridgeCrossing;
class proTaskChief;

// The terrain's height at the point; the point's own without a terrain.
f32 proGroundHeight(const kmPnt3<float>& p);

class proActionGoTo : public proActionOf<proActionGoTo, proACTION_GOTO> {
 public:
  static constexpr const char* kClassName = "proActionGoTo";
  static constexpr u32 kRecordVersion = 2;
  static constexpr f32 kDefaultSpeed = 50.f;
  static constexpr f32 kDefaultArrivalRadiusSq = 200.f * 200.f;
  // A troop march reacts to walls, troops and buildings; a sea route boards
  // the troop's boat at once.
  enum Mode : i32 { kModePuppet = 0, kModeTroop = 1, kModeSeaRoute = 3 };

  i32 Execute(f32 seconds) override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;

  // True for an empty path; never before the landing index is passed;
  // otherwise within the arrival radius of the last point, in x and y.
  bool IsArrived() const;
  // The path searched again from the chief's position over the invasion
  // grid; the search's answer (a found path goes on, unless the search
  // places defenders when none is found).
  i32 RecomputePath();
  // From an index and a position on the path, over a distance: the index
  // and position reached; true when the last point is the new index.
  bool AdvanceAlongPath(u32 index, const kmPnt3<float>& position, f32 distance, u32* newIndex,
                        kmPnt3<float>* newPosition) const;
  // The first crossing whose first point is at or after the index.
  const proBridgeCrossing* FindCrossingAhead(u32 index) const;
  // Back to the first point; the re-plan flag cleared.
  void ResetProgress() {
    m_currentIndex = 0;
    m_bReplan = 0;
  }
  // Where the march stands after the given time, without moving.
  kmPnt3<float> PredictPosition(f32 seconds) const;

  // The path is computed again at the next step (a bridge went away).
  void SetReplan(bool flag) { m_bReplan = flag ? 1 : 0; }
  bool GetReplan() const { return m_bReplan != 0; }
  // The search that finds the march's path; the march follows its points
  // and crossings.
  void SetSearchPath(proActionSearchPath* search);
  proActionSearchPath* GetSearchPath() const { return m_pSearchPath; }
  // The subject moved: a puppet (kind 1) or a chief (kind 2). Without one,
  // the task's subject is taken at the first step.
  void SetSubject(void* subject, i32 kind) {
    m_pSubject = subject;
    m_subjectKind = kind;
  }
  void* GetSubject() const { return m_pSubject; }
  i32 GetSubjectKind() const { return m_subjectKind; }
  void SetMode(i32 mode) { m_mode = mode; }
  i32 GetMode() const { return m_mode; }
  void SetSpeed(f32 speed) { m_speed = speed; }
  f32 GetSpeed() const { return m_speed; }
  void SetArrivalRadiusSq(f32 radiusSq) { m_arrivalRadiusSq = radiusSq; }
  f32 GetArrivalRadiusSq() const { return m_arrivalRadiusSq; }
  void SetPosition(const kmPnt3<float>& position) { m_position = position; }
  const kmPnt3<float>& GetPosition() const { return m_position; }
  void SetCurrentIndex(u32 index) { m_currentIndex = index; }
  u32 GetCurrentIndex() const { return m_currentIndex; }
  void SetLandingIndex(u32 index) { m_landingIndex = index; }
  u32 GetLandingIndex() const { return m_landingIndex; }
  void SetStopWhenClear(bool flag) { m_bStopWhenClear = flag ? 1 : 0; }
  bool GetStopWhenClear() const { return m_bStopWhenClear != 0; }
  void SetFlag(u8 flag) { m_flag = flag; }
  u8 GetFlag() const { return m_flag; }

 private:
  // One point on: false when the distance left stops short of the next
  // point or the last point is reached.
  bool StepTowardsNextPoint(u32& index, kmPnt3<float>& position, f32& distance) const;
  size_t PointCount() const { return m_pPath ? m_pPath->size() : 0; }
  void MoveSubject(f32 heading);
  // A bridge or ford a few points ahead whose deck the troop's footprint
  // (or the puppet) meets: the crossing runs before the march goes on.
  bool TakeCrossingAhead(const proTaskChief* chief);
  // A troop march reacts while its troop walks on land with members that
  // stand somewhere.
  bool ReactsOnTheWay(const proTaskChief& chief) const;
  // For a troop of archers, the first enemy troop in reach.
  proTaskChief* FindTroopToShoot(const proTaskChief& chief) const;
  // For an aggressive troop, the first building of the other side that the
  // formation's reach around the march meets.
  entBase* FindBuildingInReach(const proTaskChief& chief) const;
  // The troop may turn aside to a building it detects unless it is already
  // on its way to one.
  bool CanDetect(const proTaskChief& chief) const;
  // The nearest enemy shooting building within the detection range (and
  // no farther than the path's end).
  entBase* FindNearestEnemyShooter(const proTaskChief& chief) const;
  // A short enough route to the building: the troop claims it and runs a
  // march there and an attack before going on; otherwise the building is
  // marked unreachable.
  bool Intercept(proTaskChief& chief, entBase* building);
  // An attack on the enemy troop or the building runs before the march
  // goes on.
  i32 Attack(proTaskChief* enemy, entBase* building);

 public:
  // The wall piece or gate of the other side across the step to `to`
  // within the formation's reach: a gate first; else (unless the troop
  // passes walls by its capability) the nearest piece whose footprint meets
  // the troop's that is not at an end of its chain, else the nearest at an
  // end. None when a piece of the troop's ladder wall or one almost down
  // lies on the way.
  entBase* FindWallObstacle(const proTaskChief& chief, const kmPnt3<float>& to, entBase** defence) const;

 private:
  // A wall across the way: a ladder troop climbs it, any other attacks the
  // piece, with its ram when it has one; the march plans again after.
  i32 MeetWall(proTaskChief& chief, entBase* piece, entBase* defence, f32 speed);
  // The boat: boarded on a sea route or before the landing point, left at
  // the landing point.
  void Board(proTaskChief& chief);
  void Land(proTaskChief& chief);

  const std::vector<kmPnt3<float>>* m_pPath = nullptr;
  const std::vector<proBridgeCrossing>* m_pCrossings = nullptr;
  u32 m_currentIndex = 0;
  kmPnt3<float> m_position{0.f, 0.f, 0.f};
  void* m_pSubject = nullptr;
  i32 m_subjectKind = -1;
  i32 m_mode = kModePuppet;
  f32 m_speed = kDefaultSpeed;
  f32 m_arrivalRadiusSq = kDefaultArrivalRadiusSq;
  u8 m_bReplan = 0;
  proActionSearchPath* m_pSearchPath = nullptr;
  u8 m_flag = 0;
  u32 m_landingIndex = 0;
  u8 m_bStopWhenClear = 0;
  u32 m_savedSearchPath = 0;
  u32 m_savedSubject = 0;
};
