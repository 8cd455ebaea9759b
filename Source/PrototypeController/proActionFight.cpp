/*
 * Runs the combat actions of a troop: duels between two chiefs, placing members around a target or
 * at a ram, and timed strikes on a building or an enemy troop. Each Execute answers a step result
 * that tells the task whether to stay, move on or end. Targets and enemies are watched, so that
 * ReleaseReference can clear a pointer when its owner goes away, and the steps test for null
 * before using them. When a target falls, the attack can insert a new placement and a new attack
 * after itself, which carries the troop on to the next building.
 */
#include "PrototypeController/proActionFight.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/microPathFollower.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionWatcherList.h"
#include "PrototypeController/proEngineServices.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"

void proActionFight::ReleaseReferences() {
  if (m_pEnemy) m_pEnemy->RemoveWatcher(this);
}

// Adds up frame time and strikes once it exceeds kStrikePeriod. The timer restarts from 0 and
// drops the excess, so a long frame gives one strike, not several. With 5 enemies and an attack
// factor of 5, the strike answers proSTEP_REMOVE; with a factor of 3 the fight continues. An enemy
// that has gone away also removes the action.
i32 proActionFight::Execute(f32 seconds) {
  if (!m_pEnemy) return proSTEP_REMOVE;
  m_timer += seconds;
  if (m_timer > kStrikePeriod) {
    const u32 strikes = m_pChief ? m_pChief->GetAttackFactor() : 0;
    // Struck members are still counted: the fight ends with the strike that
    // takes exactly the enemy's last members.
    const std::size_t enemies = m_pEnemy->GetMembers().size();
    m_pEnemy->KillMembers(strikes);
    m_timer = 0.f;
    if (enemies == strikes) return proSTEP_REMOVE;
  }
  if (m_pChief) m_pChief->SetMembersAnimation(proPUPPET_ANIM_ATTACK);
  return proSTEP_CONTINUE;
}

bool proActionFight::ReleaseReference(proActionWatcherList* list) {
  // Both sides are tested for null first, so a list owned by an entity rather than a chief cannot
  // match a fight that has no enemy.
  if (!list || !m_pEnemy || list->GetOwnerChief() != m_pEnemy) return false;
  m_pEnemy = nullptr;
  return true;
}

// Joining the enemy's watcher list is what lets ReleaseReference clear the pointer when that chief
// goes away.
void proActionFight::SetEnemy(proTaskChief* enemy) {
  m_pEnemy = enemy;
  if (enemy) enemy->AddWatcher(this);
}

bool proActionFight::Serialize(krStreamIO* s) {
  if (!proActionBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version != kVersion) {
    KR_LOG(krLOG_FAILED, "proActionFight: record of version %u refused", version);
    return false;
  }
  return krStreamMove(s, &m_timer, 4) && krStreamMove(s, &m_flag, 1) && proMovePointer(s, m_pChief, &m_savedChief) &&
         proMovePointer(s, m_pEnemy, &m_savedEnemy);
}

// Answers true even when a key finds no troop: a null enemy makes the next Execute remove the
// action, and a null chief is tested for there.
bool proActionFight::Link() {
  m_pChief = proLinkTroopChief(m_savedChief);
  m_pEnemy = proLinkTroopChief(m_savedEnemy);
  // The enemy's list may name the fight already (its own record).
  if (m_pEnemy) m_pEnemy->AddWatcher(this);
  m_savedChief = m_savedEnemy = 0;
  return true;
}

// ---- the place-attack --------------------------------------------------------------------

namespace {

// The class ids a strike tells apart: keeps, walls and soldier buildings
// take the troop's damage against defences.
constexpr u32 kKeepClass = 24;
constexpr u32 kWallClass = 8;
constexpr u32 kSoldierClass = 6;
// Compared with squared distances, so it stands for a distance of 100000.
constexpr f32 kNoBuilding = 1e10f;
constexpr f32 kPi = 3.14159265f;
// The ram plays this animation while it is pushed, by up to four members.
constexpr i32 kRamAnimation = 2;
constexpr std::size_t kRamPusherCount = 4;

bool IsKind(const entBase* entity, u32 classId) { return proCombatServices::Get().isKindOf(entity, classId); }

}  // namespace

proActionPlaceAttack::~proActionPlaceAttack() { DeleteFollowers(); }

// The action owns its followers; clearing the list as well lets this run again without deleting
// anything twice.
void proActionPlaceAttack::DeleteFollowers() {
  for (microPathFollower* follower : m_followers) KR_DELETE(follower);
  m_followers.clear();
}

void proActionPlaceAttack::ReleaseReferences() {
  if (m_pTarget) proCombatServices::Get().watch(m_pTarget, this, false);
}

bool proActionPlaceAttack::ReleaseReference(proActionWatcherList* list) {
  if (!list || !m_pTarget || list->GetOwnerEntity() != m_pTarget) return false;
  m_pTarget = nullptr;
  return true;
}

// Drops the follower of a puppet that leaves the troop, since the follower still points at that
// puppet and would be updated in the next step. A puppet without a follower changes nothing.
void proActionPlaceAttack::ReleaseMember(proPuppetIA* member) {
  const auto found = std::find_if(m_followers.begin(), m_followers.end(),
                                  [member](const microPathFollower* f) { return f->puppet == member; });
  if (found == m_followers.end()) return;
  KR_DELETE(*found);
  m_followers.erase(found);
}

void proActionPlaceAttack::SetTarget(entBase* target) {
  m_pTarget = target;
  if (target) proCombatServices::Get().watch(target, this, true);
}

// Walking members get followers in m_followers, while the ram case sets its members in place at
// once and adds none. Execute relies on that difference to know whether anyone still has to walk.
void proActionPlaceAttack::PlaceMembers(const std::vector<proPuppetIA*>& members) {
  const proTaskChief* chief = GetTroopChief();
  if (!chief) return;
  if (m_useRam) {
    PlaceAtRam(*chief, members);
    return;
  }
  PlaceMembersAlong(m_pTarget, *chief, members, m_followers, m_otherSide != 0);
}

// The first four entries of the member list push the ram and the rest wait. Null entries use up an
// index, so a null among the first four leaves fewer pushers. A member for whom the ram has no
// place keeps its position and animation.
void proActionPlaceAttack::PlaceAtRam(const proTaskChief& chief, const std::vector<proPuppetIA*>& members) {
  entBase* ram = chief.GetBelier();
  if (!ram) return;
  proEngineServices& engines = proEngineServices::Get();
  engines.playAnimation(ram, kRamAnimation, true);
  for (std::size_t i = 0; i < members.size(); ++i) {
    proPuppetIA* member = members[i];
    if (!member) continue;
    if (i >= kRamPusherCount) {
      member->PlayRandomPhase(proPUPPET_ANIM_WAIT, true);
      continue;
    }
    kmPnt3<float> place, direction;
    if (!engines.takePlace(ram, place, direction)) continue;
    // Taken before the position is overwritten, so the previous position is where the member stood
    // before the jump.
    std::copy(member->m_position, member->m_position + 3, member->m_previousPosition);
    member->m_position[0] = place.x;
    member->m_position[1] = place.y;
    member->m_position[2] = place.z;
    member->Play(proPUPPET_ANIM_ATTACKBELIER, true);
    // Turns the member by half a circle from the place's direction: (1, 0) gives a heading of pi
    // and (0, 1) gives 3 pi / 2. The sum is not wrapped, so it runs from 0 to 2 pi.
    member->m_heading = std::atan2(direction.y, direction.x) + kPi;
  }
}

// The first step places the members and sets m_started; later steps move the followers and drop
// those that have arrived. While any follower is left the answer is proSTEP_CONTINUE. If placing
// creates none, as with the ram, the same step goes straight on to the formation. A lost target
// ends the action with proSTEP_DONE, and followers still walking are then deleted by the
// destructor.
i32 proActionPlaceAttack::Execute(f32 seconds) {
  if (!m_pTarget) return proSTEP_DONE;
  proTaskChief* chief = GetTroopChief();
  if (m_started) {
    for (microPathFollower* follower : m_followers)
      follower->arrived =
          follower->Update(seconds, m_speed, proPUPPET_ANIM_WALK, proPUPPET_ANIM_ATTACK, m_pTarget, true, true) ? 1 : 0;
    // Partitioning keeps every pointer in the vector, which std::remove_if would not promise, so
    // the arrived ones at the end can be deleted before they are erased. The stable form keeps the
    // walkers in order.
    const auto arrived = std::stable_partition(m_followers.begin(), m_followers.end(),
                                               [](const microPathFollower* f) { return !f->arrived; });
    for (auto it = arrived; it != m_followers.end(); ++it) KR_DELETE(*it);
    m_followers.erase(arrived, m_followers.end());
  } else {
    if (chief) PlaceMembers(chief->GetMembers());
    m_started = 1;
    if (!m_followers.empty()) return proSTEP_CONTINUE;
  }
  if (!m_followers.empty()) return proSTEP_CONTINUE;
  // Everyone stands at the target: the formation is taken from where they
  // stand and the chief moves to its centre.
  if (chief && !chief->GetMembers().empty()) {
    chief->StoreMemberOffsets();
    chief->UpdateFormation();
    chief->SetPosition(chief->GetFormationCentre());
  }
  return proSTEP_DONE;
}

bool proActionPlaceAttack::Serialize(krStreamIO* s) {
  if (!proActionBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  // The followers themselves are not part of the record; only the settings, the started flag and
  // the target key are.
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version != kVersion) {
    KR_LOG(krLOG_FAILED, "proActionPlaceAttack: record of version %u refused", version);
    return false;
  }
  return krStreamMove(s, &m_speed, 4) && krStreamMove(s, &m_started, 1) && krStreamMove(s, &m_otherSide, 1) &&
         krStreamMove(s, &m_useRam, 1) && proMovePointer(s, m_pTarget, &m_savedTarget) &&
         krStreamMove(s, m_reserved, kReservedBytes);
}

bool proActionPlaceAttack::Link() {
  m_pTarget = proLinkObject<entBase>(m_savedTarget);
  const bool ok = m_pTarget || !m_savedTarget;
  if (!ok) KR_LOG(krLOG_FAILED, "proActionPlaceAttack: the target %u is not a known entity", m_savedTarget);
  m_savedTarget = 0;
  return ok;
}

// ---- the attack --------------------------------------------------------------------------

proStrength StrengthRatio(const proTaskChief& a, const proTaskChief& b) {
  // These values stand for a chief whose GetCombatModifiers leaves them alone: full attack and no
  // defence.
  f32 attackA = 1.f, defenceA = 0.f, attackB = 1.f, defenceB = 0.f;
  a.GetCombatModifiers(attackA, defenceA);
  b.GetCombatModifiers(attackB, defenceB);
  proStrength out;
  // Each loss is at least 1, even when the defence equals or exceeds the attack, so both sides
  // lose members in every exchange. With attackB 2, defenceA 0.5 and a factor of 10 for a, the
  // loss of a is 15.
  out.m_lossA = std::max((attackB - defenceA) * static_cast<f32>(a.GetAttackFactor()), 1.f);
  out.m_lossB = std::max((attackA - defenceB) * static_cast<f32>(b.GetAttackFactor()), 1.f);
  // Compares the members before any are killed, so the ratio must be taken ahead of KillMembers.
  // Ten members against a loss of 15 count as wiped out.
  out.m_bWiped = static_cast<f32>(a.GetMembers().size()) <= out.m_lossA;
  return out;
}

void proActionAttack::ReleaseReferences() {
  if (m_pTarget) proCombatServices::Get().watch(m_pTarget, this, false);
  if (m_pEnemy) m_pEnemy->RemoveWatcher(this);
}

bool proActionAttack::ReleaseReference(proActionWatcherList* list) {
  if (!list) return false;
  // Each pointer is tested for null before the comparison, because a list owned by a chief may
  // have no entity, and the reverse, and null must not match null.
  const bool mine =
      (m_pEnemy && list->GetOwnerChief() == m_pEnemy) || (m_pTarget && list->GetOwnerEntity() == m_pTarget);
  if (!mine) return false;
  m_pTarget = nullptr;
  m_pEnemy = nullptr;
  return true;
}

void proActionAttack::SetTarget(entBase* target) {
  m_pTarget = target;
  if (target) proCombatServices::Get().watch(target, this, true);
}

void proActionAttack::SetTargetChief(proTaskChief* enemy) {
  m_pEnemy = enemy;
  if (enemy) enemy->AddWatcher(this);
}

// The cooldown falls each step and a strike comes once it is below 0; the strike itself sets it
// back to kStrikePeriod. A building is preferred over an enemy chief when both are set. Between
// strikes the action stays, and with neither target it is removed.
i32 proActionAttack::Execute(f32 seconds) {
  if (proTaskChief* chief = GetTroopChief()) chief->SetApproaching(false);
  m_cooldown -= seconds;
  if (m_cooldown < 0.f) {
    if (m_pTarget) return HitBuilding();
    if (m_pEnemy) return HitChief();
  }
  return m_pTarget || m_pEnemy ? proSTEP_CONTINUE : proSTEP_REMOVE;
}

// Needs m_pEnemy, which Execute has tested. The attack goes on as long as TakeVolley answers true;
// otherwise, or without a troop chief, the action ends with m_endResult.
i32 proActionAttack::HitChief() {
  m_cooldown = kStrikePeriod;
  const proTaskChief* chief = GetTroopChief();
  return chief && m_pEnemy->TakeVolley(*chief) ? proSTEP_CONTINUE : m_endResult;
}

// Strikes a building that has no garrison. The cooldown is set before the early returns, so a
// troop without a chief or without damage also waits a full period before trying again.
void proActionAttack::StrikeUnguarded() {
  proCombatServices& services = proCombatServices::Get();
  proTaskChief* chief = GetTroopChief();
  m_cooldown = kStrikePeriod;
  if (!chief) return;
  const bool defence =
      IsKind(m_pTarget, kKeepClass) || IsKind(m_pTarget, kWallClass) || IsKind(m_pTarget, kSoldierClass);
  const proObjective& objective = chief->GetObjective();
  const i32 perSoldier = defence ? objective.bomberHitPoints : objective.civilBomberHitPoints;
  chief->SetMembersAnimation(proPUPPET_ANIM_ATTACK);
  // A troop that does no damage per soldier spends no one on the target.
  if (perSoldier <= 0) return;
  // Sends no more soldiers than the target needs and no more than the troop has. With 95 hit
  // points and 10 per soldier, 10 are needed: a troop of 20 sends 10 for 100 damage, a troop of 6
  // sends all 6 for 60. The test above also keeps this from dividing by 0.
  const f32 needed = std::ceil(services.hitPoints(m_pTarget) / static_cast<f32>(perSoldier));
  const u32 soldiers = static_cast<u32>(std::min(std::max(needed, 0.f), static_cast<f32>(chief->GetMembers().size())));
  // Multiplied in 64 bits, so a large troop with high damage cannot overflow 32 bits before the
  // conversion to float.
  const f32 damage = static_cast<f32>(static_cast<i64>(soldiers) * perSoldier);
  if (IsKind(m_pTarget, kWallClass)) {
    // The wall takes the damage directly only when damageWallChain answers false, so a strike is
    // not counted twice.
    if (!services.damageWallChain(m_pTarget, damage, kWallReach)) services.damage(m_pTarget, damage);
    // The soldiers spent on the wall fall; the wall may open a way.
    chief->KillMembers(soldiers);
    services.markGridChanged();
  } else {
    services.damage(m_pTarget, damage);
  }
}

// Fixed damage skips the troop entirely: no facing, no garrison fight and no losses. Otherwise a
// garrison must be fought first, and only a building without one is struck. An answer other than
// proSTEP_CONTINUE from the garrison fight is returned at once, before the building's hit points
// are looked at.
i32 proActionAttack::HitBuilding() {
  proCombatServices& services = proCombatServices::Get();
  if (m_fixedDamage) {
    m_cooldown = kStrikePeriod;
    services.damage(m_pTarget, static_cast<f32>(m_fixedDamage));
  } else {
    if (const proTaskChiefBase* subject = m_pTask ? m_pTask->GetSubjectChief() : nullptr;
        subject && subject->GetKind() == proCHIEF_TROOP)
      for (proPuppetIA* member : static_cast<const proTaskChief*>(subject)->GetMembers())
        if (member) member->FaceEntity(m_pTarget);
    if (proTaskChief* garrison = services.garrison(m_pTarget)) {
      if (const i32 answer = FightGarrison(*garrison); answer != proSTEP_CONTINUE) return answer;
    } else {
      StrikeUnguarded();
    }
  }
  if (services.hitPoints(m_pTarget) >= kFallenHitPoints) return proSTEP_CONTINUE;
  return TargetFallen();
}

i32 proActionAttack::FightGarrison(proTaskChief& garrison) {
  m_cooldown = kStrikePeriod;
  proTaskChief* chief = GetTroopChief();
  if (!chief) return proSTEP_CONTINUE;
  // Both losses are worked out before either side loses anyone, so the order of the two
  // KillMembers calls does not change the numbers. Fractions round up: a loss of 2.3 takes 3
  // members.
  const proStrength strength = StrengthRatio(*chief, garrison);
  chief->KillMembers(static_cast<u32>(std::ceil(strength.m_lossA)));
  garrison.KillMembers(static_cast<u32>(std::ceil(strength.m_lossB)));
  // The attackers are gone, so the garrison goes back to waiting and the task ends with its owner
  // detached.
  if (strength.m_bWiped) {
    garrison.SetMembersAnimation(proPUPPET_ANIM_WAIT);
    return proSTEP_END_DETACH;
  }
  chief->SetMembersAnimation(proPUPPET_ANIM_ATTACK);
  garrison.SetMembersAnimation(proPUPPET_ANIM_ATTACK);
  return proSTEP_CONTINUE;
}

// Reports the fall, closes the troop's ranks and gives up the ram when m_releaseRam is set. With
// m_chain it also queues the next soldier building in range. The answer is m_endResult; with its
// default, proSTEP_DONE, the task moves to its next action, which is the placement inserted here.
i32 proActionAttack::TargetFallen() {
  proCombatServices::Get().fallen(m_pTarget, IsKind(m_pTarget, kWallClass));
  if (proTaskChief* chief = GetTroopChief()) chief->UpdateFormation();
  if (m_releaseRam)
    if (proTaskChief* chief = GetTroopChief()) chief->RemoveBelier();
  if (m_chain) {
    proTaskChief* chief = GetTroopChief();
    if (entBase* next = FindNearestBuilding(); next && chief && m_pTask) {
      proActionFactory* factory =
          proActionManager::GetInstance() ? &proActionManager::GetInstance()->GetFactory() : nullptr;
      auto* place = factory
                        ? proActionCast<proActionPlaceAttack>(factory->CreateAction(proACTION_PLACE_ATTACK, m_pTask))
                        : nullptr;
      auto* attack =
          factory ? proActionCast<proActionAttack>(factory->CreateAction(proACTION_ATTACK, m_pTask)) : nullptr;
      // Targets are set only once both actions exist, so a discarded one has joined no watcher
      // list. Neither has been inserted yet, which leaves the deletion to this code.
      if (place && attack) {
        place->SetTarget(next);
        place->SetOtherSide(false);
        place->SetSpeed(chief->GetObjective().speed);
        place->InsertSelfAfter(this);
        attack->SetTarget(next);
        // Goes after the placement, which must already be in the task; the order becomes this
        // attack, the placement, the new attack.
        attack->InsertSelfAfter(place);
      } else {
        KR_DELETE(place);
        KR_DELETE(attack);
      }
    }
  }
  return m_endResult;
}

// Picks the closest soldier building strictly between the objective's minimum and maximum range,
// or null. Distances stay squared to avoid a root: a range of 5 to 50 becomes 25 to 2500, so a
// building 10 away scores 100 and passes, while one exactly 5 away is left out. At equal distances
// the first in the list wins.
entBase* proActionAttack::FindNearestBuilding() const {
  const proTaskChief* chief = GetTroopChief();
  if (!chief) return nullptr;
  std::vector<std::pair<entBase*, kmPnt3<float>>> buildings;
  proCombatServices::Get().soldierBuildings(buildings);
  const proObjective& objective = chief->GetObjective();
  const f32 low = objective.rangeMin * objective.rangeMin, high = objective.rangeMax * objective.rangeMax;
  entBase* nearest = nullptr;
  f32 best = kNoBuilding;
  for (const auto& [building, at] : buildings) {
    const kmPnt3<float> d = at - chief->GetPosition();
    const f32 d2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (d2 > low && d2 < high && d2 < best) {
      best = d2;
      nearest = building;
    }
  }
  return nearest;
}

bool proActionAttack::Serialize(krStreamIO* s) {
  if (!proActionBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "proActionAttack: record of version %u refused", version);
    return false;
  }
  // The chain flag exists only in records of the current version and comes ahead of the pointers.
  // An older record skips it, and m_chain keeps the value it had.
  if (version == kVersion && !krStreamMove(s, &m_chain, 1)) return false;
  return proMovePointer(s, m_pTarget, &m_savedTarget) && proMovePointer(s, m_pEnemy, &m_savedEnemy) &&
         krStreamMove(s, &m_releaseRam, 1) && krStreamMove(s, &m_cooldown, 4) && krStreamMove(s, &m_fixedDamage, 4);
}

// Both keys are resolved and reported before returning, so one unknown object does not stop the
// other from being linked. A key of 0 means none was saved and is no failure.
bool proActionAttack::Link() {
  m_pTarget = proLinkObject<entBase>(m_savedTarget);
  m_pEnemy = proLinkTroopChief(m_savedEnemy);
  bool ok = true;
  if (m_savedTarget && !m_pTarget) {
    KR_LOG(krLOG_FAILED, "proActionAttack: the target %u is not a known entity", m_savedTarget);
    ok = false;
  }
  if (m_savedEnemy && !m_pEnemy) {
    KR_LOG(krLOG_FAILED, "proActionAttack: the enemy %u is not a known troop", m_savedEnemy);
    ok = false;
  }
  m_savedTarget = m_savedEnemy = 0;
  return ok;
}
