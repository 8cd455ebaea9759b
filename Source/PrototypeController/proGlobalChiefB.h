// The defence chief: it keeps the towers and the soldier buildings that
// shoot (the entity manager files them as they come and go) and, every
// frame of a running clock, lets each one that is ready shoot at the
// nearest puppet of the other side within its fire range.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "PrototypeController/proTaskChiefBase.h"

class proPuppetIA;

// Where a defender aims from and how far it reaches.
struct proDefenceAim {
  kmPnt3<float> m_at{0.f, 0.f, 0.f};
  f32 m_rangeMin = 0.f;
  f32 m_rangeMax = 0.f;
  // The defender's side: its active flag, set for the player's.
  bool m_bPlayerSide = true;
};

// What the defenders do, filled by the entity layer that owns them. An
// empty entry leaves the defenders idle.
struct proDefenceHooks {
  // The defender's time since its last shot grows by the seconds.
  void (*m_pAdvanceTimer)(void* defender, f32 seconds) = nullptr;
  bool (*m_pIsReady)(void* defender) = nullptr;
  // False when the defender cannot aim (no prototype, no node, no range).
  bool (*m_pAim)(void* defender, proDefenceAim* out) = nullptr;
  // A shot at the puppet; true when a projectile left.
  bool (*m_pShoot)(void* defender, proPuppetIA* target) = nullptr;
};
proDefenceHooks& proGetDefenceHooks();

class proGlobalChiefB : public proTaskChiefBase {
 public:
  i32 GetKind() const override { return proCHIEF_GLOBAL_B; }
  void CancelTask(proActionTask*) override {}
  void Reset() override { Clear(); }
  bool Serialize(krStreamIO*) override { return true; }

  void AddTower(void* tower) { Add(m_towers, tower); }
  void RemoveTower(void* tower) { Remove(m_towers, tower); }
  void AddShooter(void* shooter) { Add(m_shooters, shooter); }
  void RemoveShooter(void* shooter) { Remove(m_shooters, shooter); }
  void Clear();

  // One frame of the given game seconds: every defender's timer runs, and
  // each one that is ready shoots at its nearest enemy in range.
  void Process(f32 seconds) override;

  // Whether the puppet is a living member of a troop of the other side.
  static bool IsEnemy(const proPuppetIA& puppet, bool playerSide);
  // The nearest enemy of the aim's side whose ground distance lies within
  // its fire ranges, null when none.
  static proPuppetIA* FindTarget(const proDefenceAim& aim, const std::vector<proPuppetIA*>& puppets);

  // The defender's timer runs with the seconds; then, unless it holds its
  // fire, it shoots at its nearest enemy in range when it is ready. Whether
  // a shot left. A troop's artillery fires through this too.
  bool Defend(void* defender, f32 seconds, bool mayShoot = true);

  const std::vector<void*>& GetTowers() const { return m_towers; }
  const std::vector<void*>& GetShooters() const { return m_shooters; }
  // The shots fired since the chief was made or cleared.
  u32 GetShotCount() const { return m_shots; }

 private:
  static void Add(std::vector<void*>& list, void* defender);
  static void Remove(std::vector<void*>& list, void* defender);

  std::vector<void*> m_towers;
  std::vector<void*> m_shooters;
  u32 m_shots = 0;
};
