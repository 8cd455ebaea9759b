// The waiting, path search and end actions: the two waits, the search for
// the path a march follows, and the actions that only end or close a task.
#pragma once

#include <functional>
#include <vector>

#include "Math/kmPnt3.h"
#include "PrototypeController/proActionBase.h"

class entBase;
class simRoadLink;

// Every step fails the task.
class proActionWait : public proActionOf<proActionWait, proACTION_WAIT> {
 public:
  static constexpr const char* kClassName = "proActionWait";
  i32 Execute(f32) override { return proSTEP_FAILED; }
};

// Waits its duration (seconds of game time), then answers its end result
// code and counts again from 0.
class proActionWaitTimer : public proActionOf<proActionWaitTimer, proACTION_WAIT_TIMER> {
 public:
  static constexpr const char* kClassName = "proActionWaitTimer";
  static constexpr u32 kRecordVersion = 0;
  static constexpr i32 kWaitAnimation = 1;
  typedef std::function<void(proActionWaitTimer*)> StartCallback;

  i32 Execute(f32 seconds) override;
  bool Serialize(krStreamIO* stream) override;

  void SetDuration(f32 seconds) { m_duration = seconds; }
  f32 GetDuration() const { return m_duration; }
  f32 GetElapsed() const { return m_elapsed; }
  // Called once, at the first step (again after SetStarted(false)).
  void SetStartCallback(StartCallback callback) { m_start = std::move(callback); }
  void SetStarted(bool flag) { m_bStarted = flag ? 1 : 0; }
  bool IsStarted() const { return m_bStarted != 0; }

 private:
  f32 m_elapsed = 0.f;
  StartCallback m_start;
  f32 m_duration = 0.f;
  u8 m_flag = 0;
  u8 m_bStarted = 0;
};

// Every step fails the task; it saves nothing, not even the base record.
class proActionDead : public proActionOf<proActionDead, proACTION_DEAD> {
 public:
  static constexpr const char* kClassName = "proactiondead";
  i32 Execute(f32) override { return proSTEP_FAILED; }
  bool Serialize(krStreamIO*) override { return true; }
};

// The run of path points that lie on one bridge.
class proBridgeCrossing {
 public:
  static constexpr u32 kRecordVersion = 1;
  // The smallest record: version, index, link count, bridge, first, last,
  // forward.
  static constexpr u32 kMinRecordBytes = 4 * 6 + 1;

  virtual ~proBridgeCrossing() = default;
  virtual bool Serialize(krStreamIO* stream);
  virtual bool Link();

  const entBase* bridge = nullptr;
  std::vector<simRoadLink*> roadLinks;  // the road graph's links of the bridge
  i32 first = -1;
  i32 last = -1;
  u8 forward = 0;
  i32 index = -1;

 private:
  u32 m_savedBridge = 0;
  std::vector<u32> m_savedLinks;
};

// Finds the path a march follows: over the road graph, the invasion grid
// or the path-finding grid, or the path the builder gave; then the bridge
// crossings along it.
class proActionSearchPath : public proActionOf<proActionSearchPath, proACTION_SEARCH_PATH> {
 public:
  static constexpr const char* kClassName = "proActionSearchPath";
  static constexpr u32 kRecordVersion = 1;
  enum Mode : i32 { kModeRoadGraph = 0, kModeInvasionGrid = 1, kModeGiven = 2, kModePathGrid = 3 };
  // Destinations and origins stay this far inside the map.
  static constexpr f32 kMapMargin = 600.f;
  static constexpr f32 kNoRoad = 1e8f;
  static constexpr f32 kBridgeLandMargin = 200.f;
  static constexpr f32 kBridgeWaterMargin = 1000.f;

  proActionSearchPath();
  ~proActionSearchPath() override;
  i32 Execute(f32 seconds) override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;

  void SetDestination(const kmPnt3<float>& destination) { m_destination = ClampToMap(destination); }
  void SetOrigin(const kmPnt3<float>& origin) { m_origin = ClampToMap(origin); }
  const kmPnt3<float>& GetDestination() const { return m_destination; }
  const kmPnt3<float>& GetOrigin() const { return m_origin; }
  // Copies the points; the mode becomes "given".
  void SetPath(const std::vector<kmPnt3<float>>& path);
  const std::vector<kmPnt3<float>>& GetPath() const { return m_path; }
  std::vector<kmPnt3<float>>* GetPathPointer() { return &m_path; }
  void FindBridgeCrossings();
  const std::vector<proBridgeCrossing>& GetCrossings() const { return m_crossings; }
  // The troop chief's player flag; true without a chief.
  bool IsPlayerTroop() const;
  bool CrossesBridge(const entBase* bridge) const;
  void SetSearchMode(i32 mode) { m_mode = mode; }
  i32 GetSearchMode() const { return m_mode; }
  void SetImmediate(bool flag) { m_bImmediate = flag ? 1 : 0; }
  bool IsSearched() const { return m_bSearched != 0; }
  void SetDefendWhenNoPath(bool flag) { m_bDefendWhenNoPath = flag ? 1 : 0; }
  bool GetDefendWhenNoPath() const { return m_bDefendWhenNoPath != 0; }

  // The map's extent along x and y: the terrain's size in cells times its
  // cell size.
  static kmPnt3<float> ClampToMap(const kmPnt3<float>& p);

 private:
  i32 SearchRoads();
  i32 SearchPathGrid();
  i32 SearchInvasionGrid();
  i32 NoPath();
  void AddCrossing(i32 first, i32 last, const entBase* bridge);

  kmPnt3<float> m_destination{0.f, 0.f, 0.f};
  kmPnt3<float> m_origin{0.f, 0.f, 0.f};
  std::vector<kmPnt3<float>> m_path;
  std::vector<proBridgeCrossing> m_crossings;
  i32 m_mode = kModeInvasionGrid;
  u8 m_bImmediate = 0;
  u8 m_bSearched = 0;
  u8 m_bDefendWhenNoPath = 0;
};

// Builds the invasion grid's cost record for the chief (null: the
// defaults) and hands it over with the player-troop flag.
class proTaskChief;
void SetPathCosts(const proTaskChief* chief, bool playerTroop);

// Every step goes on with the next action; nothing is saved.
class proActionFindObjectifs : public proActionOf<proActionFindObjectifs, proACTION_FIND_OBJECTIFS> {
 public:
  static constexpr const char* kClassName = "proactionfindobjectifs";
  i32 Execute(f32) override { return proSTEP_DONE; }
  bool Serialize(krStreamIO*) override { return true; }
  bool Link() override { return true; }
};

// Every step goes on with the next action.
class proActionClose : public proActionOf<proActionClose, proACTION_CLOSE> {
 public:
  static constexpr const char* kClassName = "proactionclose";
  i32 Execute(f32) override { return proSTEP_DONE; }
};
