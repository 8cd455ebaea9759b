// The combat actions: a fight between two troops that met, the placing of
// a troop around a building it attacks and the attack itself.
#pragma once

#include <utility>
#include <vector>

#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmPnt3.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/proActionBase.h"

class entBase;
class microPathFollower;

// Two troops that marched into each other strike each other's members.
class proActionFight : public proActionOf<proActionFight, proACTION_FIGHT> {
 public:
  static constexpr const char* kClassName = "proactionfight";
  static constexpr u32 kVersion = 0;
  // Seconds between two strikes.
  static constexpr f32 kStrikePeriod = 1.f;

  void ReleaseReferences() override;
  // Once a second the enemy loses as many members as the own chief's
  // attack factor. Without an enemy (it was released), or once the enemy
  // had exactly that many, the fight is removed and the march behind it
  // resumes.
  i32 Execute(f32 seconds) override;
  bool ReleaseReference(proActionWatcherList* list) override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;

  // Stores the enemy and joins its watcher list.
  void SetEnemy(proTaskChief* enemy);
  proTaskChief* GetEnemy() const { return m_pEnemy; }
  void SetChief(proTaskChief* chief) { m_pChief = chief; }
  proTaskChief* GetChief() const { return m_pChief; }

 private:
  f32 m_timer = 0.f;
  u8 m_flag = 0;
  proTaskChief* m_pEnemy = nullptr;
  proTaskChief* m_pChief = nullptr;
  u32 m_savedEnemy = 0;
  u32 m_savedChief = 0;
};

// The rows of the city's war effects: a troop in a building (on a wall),
// one with a ladder up, one with its siege tower.
enum proWarEffectRow : i32 { proWAR_ON_WALL, proWAR_ON_LADDER, proWAR_ON_ASSAULT_TOWER };
struct proWarEffect {
  f32 attack = 0.f;
  f32 defence = 0.f;
};

// A wall piece (an element, a tower or a gate of a wall defence) near a
// troop's way, as the entity layer sees it.
struct proWallPiece {
  entBase* piece = nullptr;
  entBase* defence = nullptr;  // the wall defence it belongs to
  kmPnt3<float> at{0.f, 0.f, 0.f};
  f32 hitFraction = 1.f;
  bool destroyed = false;
  bool playerSide = false;
  bool gate = false;
  bool chainEnd = false;    // at an end of its wall chain
  bool meetsTroop = false;  // its footprint overlaps the troop's
};

// What the attacks ask of the entity layer about their target buildings.
// An empty service answers as if the building had no hit points left.
struct proCombatServices {
  // The action joins (or leaves) the entity's watcher list.
  wdServiceSlot<void(entBase* entity, proActionBase* action, bool join)> watch;
  wdServiceSlot<f32(const entBase* entity)> hitPoints;
  // The hit points drop by the damage (shown) and the look follows.
  wdServiceSlot<void(entBase* entity, f32 damage)> damage;
  wdServiceSlot<bool(const entBase* entity, u32 classId)> isKindOf;
  // A wall element of a wall-defense chain: the chain takes the damage
  // around the element; false (nothing done) for any other entity.
  wdServiceSlot<bool(entBase* entity, f32 damage, f32 radius)> damageWallChain;
  // The chief of the troop garrisoned in the entity when it holds anyone.
  wdServiceSlot<proTaskChief*(entBase* entity)> garrison;
  // The fallen building's explosion and sound, the builder's links rebuilt
  // soon and, for a wall, the soldier buildings reachable again.
  wdServiceSlot<void(entBase* entity, bool wall)> fallen;
  // The soldier buildings a troop may attack next (not active, not in
  // their second state, no boat) with their positions, in list order.
  wdServiceSlot<void(std::vector<std::pair<entBase*, kmPnt3<float>>>& out)> soldierBuildings;
  // The soldier buildings a marching troop may turn aside to attack, with
  // their positions: standing targets of the other side than the troop's
  // player flag, not found unreachable and claimed by no troop.
  wdServiceSlot<void(bool playerTroop, std::vector<std::pair<entBase*, kmPnt3<float>>>& out)> shootersToIntercept;
  // The building claimed by the troop that turns aside to it, or found
  // unreachable so that no troop chooses it again.
  wdServiceSlot<void(entBase* entity, const proTaskChief* chief)> claim;
  wdServiceSlot<void(entBase* entity)> markUnreachable;
  // The path-finding grid has changed (a wall opened).
  wdServiceSlot<void()> markGridChanged;
  // The first troop in play, in the troop-package manager's order, that the
  // chief's archers have in reach (`proTaskChief::HasInReach`); null when
  // none.
  wdServiceSlot<proTaskChief*(const proTaskChief& chief)> troopInReach;
  // The first building of the building list, not destroyed and not of the
  // side, whose bounds meet the sphere; null when none.
  wdServiceSlot<entBase*(const kmPnt3<float>& centre, f32 radius, bool side)> buildingInReach;
  // Whether the soldier stands in a building, and that building's row
  // index into the war effects.
  wdServiceSlot<bool(const proPuppetIA& soldier, i32& index)> standsIn;
  // The wall pieces along the segment within the reach, in the builder's
  // order, with their footprints tested against the troop's.
  wdServiceSlot<void(const kmPnt3<float>& from, const kmPnt3<float>& to, f32 reach, const FootprintRect& troop,
                     std::vector<proWallPiece>& out)>
      wallPieces;
  // The city's war effect of the row at the index (none outside 0 to 6).
  wdServiceSlot<proWarEffect(proWarEffectRow row, i32 index)> warEffect;

  static proCombatServices& Get() {
    static proCombatServices services;
    return services;
  }
};

// Before an attack every member walks to a spot of its own in rows in front
// of the target building (or takes a place at the troop's ram).
class proActionPlaceAttack : public proActionOf<proActionPlaceAttack, proACTION_PLACE_ATTACK> {
 public:
  static constexpr const char* kClassName = "proactionplaceattack";
  static constexpr u32 kVersion = 0;
  static constexpr u32 kReservedBytes = 48;

  ~proActionPlaceAttack() override;
  void ReleaseReferences() override;
  i32 Execute(f32 seconds) override;
  bool ReleaseReference(proActionWatcherList* list) override;
  void ReleaseMember(proPuppetIA* member) override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;

  // Stores the target and joins its watcher list.
  void SetTarget(entBase* target);
  entBase* GetTarget() const { return m_pTarget; }
  void SetSpeed(f32 speed) { m_speed = speed; }
  void SetOtherSide(bool flag) { m_otherSide = flag ? 1 : 0; }
  void SetUseRam(bool flag) { m_useRam = flag ? 1 : 0; }
  // One follower per member, in rows in front of the target; or, with the
  // ram, the first four members at its free places pushing it and the
  // others waiting, without followers.
  void PlaceMembers(const std::vector<proPuppetIA*>& members);
  const std::vector<microPathFollower*>& GetFollowers() const { return m_followers; }

 private:
  void DeleteFollowers();
  void PlaceAtRam(const proTaskChief& chief, const std::vector<proPuppetIA*>& members);

  entBase* m_pTarget = nullptr;
  std::vector<microPathFollower*> m_followers;
  f32 m_speed = 0.f;
  u8 m_reserved[kReservedBytes] = {};
  u8 m_otherSide = 0;
  u8 m_useRam = 0;
  u8 m_started = 0;
  u32 m_savedTarget = 0;
};

// The troop's losses in a garrison fight, and whether the attacker is
// wiped out.
struct proStrength {
  f32 m_lossA = 1.f;
  f32 m_lossB = 1.f;
  bool m_bWiped = false;
};
// With the two chiefs' combat modifiers: each loses the other's attack less
// its own defence, times its attack factor, at least 1.
proStrength StrengthRatio(const proTaskChief& a, const proTaskChief& b);

// Every two seconds the troop damages its target building, fights its
// garrison, or shoots at an enemy troop; a fallen target may lead the troop
// on to the nearest soldier building in range.
class proActionAttack : public proActionOf<proActionAttack, proACTION_ATTACK> {
 public:
  static constexpr const char* kClassName = "proActionAttack";
  static constexpr u32 kVersion = 1;
  static constexpr f32 kStrikePeriod = 2.f;
  // A target below this many hit points has fallen.
  static constexpr f32 kFallenHitPoints = 0.01f;
  // The reach of a strike on a wall along its chain.
  static constexpr f32 kWallReach = 800.f;

  void ReleaseReferences() override;
  i32 Execute(f32 seconds) override;
  bool ReleaseReference(proActionWatcherList* list) override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;

  void SetTarget(entBase* target);
  void SetTargetChief(proTaskChief* enemy);
  entBase* GetTarget() const { return m_pTarget; }
  proTaskChief* GetEnemy() const { return m_pEnemy; }
  void SetFixedDamage(u32 damage) { m_fixedDamage = damage; }
  u32 GetFixedDamage() const { return m_fixedDamage; }
  void SetReleaseRam(bool flag) { m_releaseRam = flag ? 1 : 0; }
  void SetChain(bool flag) { m_chain = flag ? 1 : 0; }
  f32 GetCooldown() const { return m_cooldown; }

  i32 HitBuilding();
  i32 HitChief();
  // The nearest soldier building strictly within the troop chief's ranges.
  entBase* FindNearestBuilding() const;

 private:
  // The damage the troop deals to the target without a garrison.
  void StrikeUnguarded();
  // One exchange with the garrison: 4 when the troop is spent, else 1.
  i32 FightGarrison(proTaskChief& garrison);
  i32 TargetFallen();

  entBase* m_pTarget = nullptr;
  f32 m_cooldown = 0.f;
  u32 m_fixedDamage = 0;
  u8 m_releaseRam = 0;
  u8 m_chain = 0;
  proTaskChief* m_pEnemy = nullptr;
  u32 m_savedTarget = 0;
  u32 m_savedEnemy = 0;
};
