// The waiting, path search and end actions.
// Not built yet: their steps and records beyond the base record (waiting,
// path search, objective search, death and closing); the least forms pass
// on at once, except the wait timer, which waits out its duration.
#pragma once

#include <vector>

#include "Math/kmPnt3.h"
#include "PrototypeController/proActionBase.h"

class entBase;

class proActionWait : public proActionOf<proActionWait, proACTION_WAIT> {
 public:
  static constexpr const char* kClassName = "proActionWait";
  i32 Execute(f32) override { return proSTEP_CONTINUE; }
};

class proActionWaitTimer : public proActionOf<proActionWaitTimer, proACTION_WAIT_TIMER> {
 public:
  static constexpr const char* kClassName = "proActionWaitTimer";
  // The end result code once the duration (game milliseconds) has run out.
  i32 Execute(f32 seconds) override;
  void SetDuration(i64 milliseconds) { m_duration = milliseconds; }
  i64 GetDuration() const { return m_duration; }

 private:
  i64 m_duration = 0;
  f64 m_elapsed = 0.0;  // milliseconds
};

class proActionDead : public proActionOf<proActionDead, proACTION_DEAD> {
 public:
  static constexpr const char* kClassName = "proactiondead";
  i32 Execute(f32) override { return m_endResult; }
};

class proActionSearchPath : public proActionOf<proActionSearchPath, proACTION_SEARCH_PATH> {
 public:
  static constexpr const char* kClassName = "proActionSearchPath";
  // The search modes; 1 searches the invasion grid.
  static constexpr i32 kModeInvasionGrid = 1;

  i32 Execute(f32) override { return m_endResult; }
  // Whether the path found crosses the bridge.
  bool CrossesBridge(const entBase* bridge) const;
  void AddBridgeCrossing(const entBase* bridge) { m_bridges.push_back(bridge); }
  void SetOrigin(const kmPnt3<float>& origin) { m_origin = origin; }
  const kmPnt3<float>& GetOrigin() const { return m_origin; }
  void SetSearchMode(i32 mode) { m_mode = mode; }
  i32 GetSearchMode() const { return m_mode; }
  void SetDefendWhenNoPath(bool flag) { m_bDefendWhenNoPath = flag ? 1 : 0; }
  bool GetDefendWhenNoPath() const { return m_bDefendWhenNoPath != 0; }

 private:
  std::vector<const entBase*> m_bridges;
  kmPnt3<float> m_origin{0.f, 0.f, 0.f};
  i32 m_mode = 0;
  u8 m_bDefendWhenNoPath = 0;
};

class proActionFindObjectifs : public proActionOf<proActionFindObjectifs, proACTION_FIND_OBJECTIFS> {
 public:
  static constexpr const char* kClassName = "proactionfindobjectifs";
  i32 Execute(f32) override { return m_endResult; }
};

class proActionClose : public proActionOf<proActionClose, proACTION_CLOSE> {
 public:
  static constexpr const char* kClassName = "proactionclose";
  i32 Execute(f32) override { return m_endResult; }
};
