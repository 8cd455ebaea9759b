/*
 * Saves, loads and relinks the placement, building and pillage actions, and keeps a placement
 * action on the watcher list of the building it defends. A record holds the base part, then a
 * version, then the fields in a fixed order that saving and loading share. Object pointers are
 * loaded as keys into the m_saved fields; Link later turns each key into a live object and clears
 * it. Until Link has run after a load, the pointers must not be relied on.
 */
#include "PrototypeController/proActionDefender.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionPillage.h"
#include "PrototypeController/proActionWatcherList.h"
#include "PrototypeController/proDefineTask.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPrototype.h"
#include "PrototypeController/proPrototypeController.h"

namespace {

// Moves the three floats through a local array in both directions; when fewer than three get
// through, the point keeps its old value.
bool MovePoint(krStreamIO* s, kmPnt3<float>& p) {
  f32 v[3] = {p.x, p.y, p.z};
  if (s->Serialize(v, 4, 3) != 3) return false;
  p = kmPnt3<float>(v[0], v[1], v[2]);
  return true;
}

// A saved entity key: the live entity, or a log line naming the action when
// the key names none (or an object of another class).
bool LinkEntity(entBase*& out, u32& saved, const char* action, const char* field) {
  out = proLinkObject<entBase>(saved);
  // A key of 0 means that no object was saved, so a null result is a failure only when the key is
  // not 0.
  const bool ok = out || !saved;
  if (!ok) KR_LOG(krLOG_FAILED, "%s: the %s %u is not a known entity", action, field, saved);
  saved = 0;
  return ok;
}

}  // namespace

// ---- the defender placement -------------------------------------------------------------

void proActionPlaceDefender::ReleaseReferences() {
  if (m_pBuilding) proCombatServices::Get().watch(m_pBuilding, this, false);
}

bool proActionPlaceDefender::ReleaseReference(proActionWatcherList* list) {
  // The null test on m_pBuilding comes before the comparison, so a list without an owner entity
  // cannot match an action without a building.
  if (!list || !m_pBuilding || list->GetOwnerEntity() != m_pBuilding) return false;
  m_pBuilding = nullptr;
  return true;
}

void proActionPlaceDefender::SetBuilding(entBase* building) {
  if (!building) {
    // The watch is dropped before the pointer is cleared, because ReleaseReferences finds the
    // building through m_pBuilding. The stored position stays as it was.
    ReleaseReferences();
    m_pBuilding = nullptr;
    return;
  }
  // Starts from the stored position, which therefore remains if the service writes nothing into
  // it.
  kmPnt3<float> at = m_position;
  proGeneralServices::Get().entityPosition(building, at);
  SetBuilding(building, at);
}

void proActionPlaceDefender::SetBuilding(entBase* building, const kmPnt3<float>& position) {
  // Only a change of building leaves the old watcher list, and it must do so before m_pBuilding is
  // overwritten.
  if (m_pBuilding && m_pBuilding != building) ReleaseReferences();
  m_pBuilding = building;
  m_position = position;
  if (building) proCombatServices::Get().watch(building, this, true);
}

bool proActionPlaceDefender::Serialize(krStreamIO* s) {
  if (!proActionBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version != kVersion) {
    KR_LOG(krLOG_FAILED, "proActionPlaceDefender: record of version %u refused", version);
    return false;
  }
  return krStreamMove(s, &m_flag, 1) && krStreamMove(s, &m_bAssignPending, 1) && MovePoint(s, m_position) &&
         krStreamMove(s, &m_elapsed, 4) && proMovePointer(s, m_pTroopPackage, &m_savedPackage) &&
         proMovePointer(s, m_pBuilding, &m_savedBuilding);
}

bool proActionPlaceDefender::Link() {
  // The package and the building are resolved independently: a missing package is logged and makes
  // the result false, but the building is still linked.
  m_pTroopPackage = m_savedPackage ? proTaskServices::Get().findTroopPackage(m_savedPackage) : nullptr;
  bool ok = m_pTroopPackage || !m_savedPackage;
  if (!ok) KR_LOG(krLOG_FAILED, "proActionPlaceDefender: the troop package %u is not known", m_savedPackage);
  m_savedPackage = 0;
  return LinkEntity(m_pBuilding, m_savedBuilding, "proActionPlaceDefender", "building") && ok;
}

// ---- the building action ----------------------------------------------------------------

void proActionBuilding::Set(const proPrototype* prototype, f32 x, f32 y, f32 z) {
  m_pPrototype = prototype;
  m_position = kmPnt3<float>(x, y, z);
}

bool proActionBuilding::Serialize(krStreamIO* s) {
  if (!proActionBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  // Older records are accepted here, only newer ones are refused; the version read then decides
  // which fields follow.
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "proActionBuilding: record of version %u refused", version);
    return false;
  }
  // A version 2 record holds both flags, tower first; a version 1 record holds only the camp flag;
  // a version 0 record holds neither, and the flags keep the values they had. Saving writes
  // version 2, so both go out.
  if (version == 2 && !krStreamMove(s, &m_bEnterTower, 1)) return false;
  if ((version == 1 || version == 2) && !krStreamMove(s, &m_bJoinCamp, 1)) return false;
  krString name;
  if (!loading && m_pPrototype) name = m_pPrototype->GetName();
  if (!krStreamMove(s, &m_bPositionGiven, 1) || !krStreamMove(s, &m_bToBuild, 1) ||
      !proMovePointer(s, m_pBuilding, &m_savedBuilding) || !proMovePointer(s, m_pOldBuilding, &m_savedOldBuilding) ||
      !MovePoint(s, m_position) || !name.Serialize(*s))
    return false;
  // The prototype is stored by name and looked up at once, without waiting for Link. An unknown
  // name is logged and leaves a null prototype, but the load still succeeds.
  if (loading) {
    m_pPrototype = name.IsEmpty() ? nullptr : FindPrototype(name);
    if (!name.IsEmpty() && !m_pPrototype)
      KR_LOG(krLOG_FAILED, "proActionBuilding: the prototype \"%s\" is unknown; nothing is built", name.GetText());
  }
  return true;
}

bool proActionBuilding::Link() {
  // The first result is kept in a local so that a failure there does not short-circuit the linking
  // of the old building.
  const bool building = LinkEntity(m_pBuilding, m_savedBuilding, "proActionBuilding", "building");
  return LinkEntity(m_pOldBuilding, m_savedOldBuilding, "proActionBuilding", "old building") && building;
}

// ---- the pillage ------------------------------------------------------------------------

bool proActionPillage::Serialize(krStreamIO* s) {
  if (!proActionBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version != kVersion) {
    KR_LOG(krLOG_FAILED, "proActionPillage: record of version %u refused", version);
    return false;
  }
  return krStreamMove(s, &m_foodWanted, 4) && krStreamMove(s, &m_pillageType, 4) &&
         proMovePointer(s, m_pTarget, &m_savedTarget);
}

bool proActionPillage::Link() { return LinkEntity(m_pTarget, m_savedTarget, "proActionPillage", "target"); }
