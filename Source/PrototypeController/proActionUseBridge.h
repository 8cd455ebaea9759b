// The ladder and bridge crossing actions.
// Not built yet: the ladder climb and its record beyond the base record; the
// least form passes on at once.
#pragma once

#include <vector>

#include "Math/kmPnt3.h"
#include "PrototypeController/proActionBase.h"

class entBase;
class proActionGoTo;
class proActionSearchPath;
class proBridgeCrossing;

class proActionPlaceUseLadder : public proActionOf<proActionPlaceUseLadder, proACTION_PLACE_USE_LADDER> {
 public:
  static constexpr const char* kClassName = "proactionplaceuseladder";
  i32 Execute(f32) override { return m_endResult; }
  // The wall piece the troop climbs.
  void SetWall(entBase* wall) { m_pWall = wall; }
  entBase* GetWall() const { return m_pWall; }

 private:
  entBase* m_pWall = nullptr;
};

// A walker (a puppet or a troop) led over a bridge or through a ford along
// the crossing's road: on the deck, or at water level in a ford, a troop's
// members squeezed into the bridge's width. Off the bridge, the march that
// follows resumes a few points further on.
class proActionUseBridge : public proActionOf<proActionUseBridge, proACTION_USE_BRIDGE> {
 public:
  static constexpr const char* kClassName = "proactionusebridge";
  static constexpr u32 kVersion = 2;
  static constexpr f32 kDefaultSpeed = 50.f;

  i32 Execute(f32 seconds) override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;

  // The search whose path and crossing are followed; the walker first goes
  // to the crossing's entry end.
  void Setup(proActionSearchPath* search, const std::vector<kmPnt3<float>>* path, const proBridgeCrossing* crossing);
  void SetSpeed(f32 speed) { m_speed = speed; }
  f32 GetSpeed() const { return m_speed; }
  const entBase* GetBridge() const;
  const proBridgeCrossing* GetCrossing() const;
  i32 GetCrossingIndex() const { return m_crossingIndex; }
  bool IsEntering() const { return m_bEntering != 0; }
  f32 GetProgress() const { return m_progress; }
  proActionSearchPath* GetSearch() const { return m_pSearch; }

  // The crossing's entry and exit ends, in the walking direction; false
  // without road links.
  bool GetCrossingEnds(kmPnt3<float>& entry, kmPnt3<float>& exit) const;
  // The walker at p moved by step: to the entry end first, then along the
  // deck, then over the ground. The direction d is that of the last move.
  void MoveAlongCrossing(kmPnt3<float>& p, kmPnt3<float>& d, f32 step);
  // The deck's height at p on a bridge; the ground's (never below the water
  // less 20) in a ford.
  f32 GetBridgeHeight(const kmPnt3<float>& p) const;
  // A member placed beside the walker at its formation offset, squeezed
  // into the bridge's band near the bridge.
  void MoveMemberAlongCrossing(proPuppetIA& member, const kmPnt3<float>& p) const;
  // Where the march resumes after the crossing: a few points on, never
  // past the next crossing's first point.
  u32 FindResumeIndex() const;

 private:
  // Whether the walker still stands on (or near) the bridge.
  bool IsOnBridge(const kmPnt3<float>& p) const;

  const std::vector<kmPnt3<float>>* m_pPath = nullptr;
  const proBridgeCrossing* m_pCrossing = nullptr;
  i32 m_crossingIndex = -1;
  f32 m_speed = kDefaultSpeed;
  proActionSearchPath* m_pSearch = nullptr;
  u8 m_bEntering = 1;
  f32 m_progress = 0.f;
  u32 m_savedSearch = 0;
};
