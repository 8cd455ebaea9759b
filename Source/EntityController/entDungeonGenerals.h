// The record a keep of the AI holds over its territory: the buildings,
// defences and fields that stood whole when it was made, and the garrisons
// they held. While the keep is not the player's, it repairs them for free at
// intervals and, after a run of damage, tops their garrisons up.
#pragma once

#include <string>
#include <vector>

#include "Core/krTypes.h"

class entBase;
class entDungeon;
class krStreamIO;

// One garrison as it was when recorded.
struct entGarrisonRecord {
  static constexpr u32 kVersion = 0;
  entBase* m_pHolder = nullptr;
  u32 m_unitCount = 0;      // the package's target count
  std::string m_troopType;  // the enemy troop type's name
  u32 m_savedHolder = 0;
};

class entDungeonGenerals {
 public:
  static constexpr u32 kVersion = 0;
  // Refills begin after this many reinforcement ticks in a row found damage.
  static constexpr u32 kTicksBeforeRefill = 5;
  // Each tick repairs up to this share of the listed entities (at least one).
  static constexpr u32 kRepairShareDivisor = 5;
  // A troop type name longer than this is not a name.
  static constexpr u32 kMaxTypeName = 256;

  entDungeonGenerals() = default;
  ~entDungeonGenerals();
  entDungeonGenerals(const entDungeonGenerals&) = delete;
  entDungeonGenerals& operator=(const entDungeonGenerals&) = delete;

  // Lists the whole buildings, walls, towers and fields of the keep's
  // territory and the garrisons they hold; nothing for the player's keep
  // or a keep in no territory.
  void Init(entDungeon* keep);
  // Once a frame: every keep of the AI with a record gathers the frame's
  // seconds and reinforces when "DelayToRepair" has passed.
  static void UpdateAll(f32 seconds);
  void AddElapsed(f32 seconds) { m_elapsed += seconds; }
  void Reinforce();
  // Every occurrence of the entity and the first garrison it holds.
  void RemoveEntity(entBase* entity);
  // The listed entities forget the record; the lists are emptied.
  void ReleaseEntities();

  // Reading refuses (with a log line) a record of another version or whose
  // counts or names exceed what the stream holds.
  bool Serialize(krStreamIO* stream);
  void Link();

  const std::vector<entBase*>& GetEntities() const { return m_entities; }
  const std::vector<entGarrisonRecord>& GetGarrisons() const { return m_garrisons; }
  f32 GetElapsed() const { return m_elapsed; }
  void SetElapsed(f32 seconds) { m_elapsed = seconds; }
  u32 GetTickCount() const { return m_tickCount; }
  void SetTickCount(u32 ticks) { m_tickCount = ticks; }

 private:
  // True when the garrison was made or grew by one.
  bool Refill(entGarrisonRecord& record);

  std::vector<entBase*> m_entities;
  std::vector<entGarrisonRecord> m_garrisons;
  f32 m_elapsed = 0.f;
  u32 m_tickCount = 0;
  u32 m_reserved = 0;
  std::vector<u32> m_savedEntities;
};
