#include "PrototypeController/proActionWatcherList.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/proActionBase.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proTaskChiefBase.h"

proActionWatcherList::~proActionWatcherList() = default;

void proActionWatcherList::AddAction(proActionBase* action) {
  if (action && std::find(m_actions.begin(), m_actions.end(), action) == m_actions.end()) m_actions.push_back(action);
}

void proActionWatcherList::RemoveAction(const proActionBase* action) {
  m_actions.erase(std::remove(m_actions.begin(), m_actions.end(), action), m_actions.end());
}

void proActionWatcherList::ReleaseForEntity() {
  // The list is taken first: a removed action leaves it as it goes.
  std::vector<proActionBase*> actions;
  actions.swap(m_actions);
  std::vector<proActionBase*> released;
  for (proActionBase* action : actions)
    if (action->ReleaseReference(this) && std::find(released.begin(), released.end(), action) == released.end())
      released.push_back(action);
  for (proActionBase* action : released) action->RemoveSelf();
  m_actions.clear();
}

void proActionWatcherList::ReleaseForChief() {
  std::vector<proActionBase*> actions;
  actions.swap(m_actions);
  for (proActionBase* action : actions) action->ReleaseReference(this);
  m_actions.clear();
}

bool proActionWatcherList::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version != kVersion) {
    KR_LOG(krLOG_FAILED, "proActionWatcherList: record of version %u refused", version);
    return false;
  }
  u32 entity = 0, chief = 0;
  // Only the actions the situation keeps are named: a key of one left out
  // would name nothing when the record is read again.
  std::vector<proActionBase*> kept;
  if (!loading)
    for (proActionBase* action : m_actions)
      if (action->GetTask() && action->GetTask()->IsKeptInSaves()) kept.push_back(action);
  u32 count = static_cast<u32>(kept.size());
  if (!proMovePointer(s, m_pOwnerEntity, &entity) || !proMovePointer(s, m_pOwnerChief, &chief) ||
      !krStreamMove(s, &count, 4))
    return false;
  if (!loading) {
    for (proActionBase* action : kept) {
      u32 key = 0;
      if (!proMovePointer(s, action, &key)) return false;
    }
    return true;
  }
  if (!krStreamHolds(s, static_cast<u64>(count) * 4)) {
    KR_LOG(krLOG_FAILED, "proActionWatcherList: %u actions cannot fit in what remains of the record", count);
    return false;
  }
  std::vector<u32> keys(count);
  if (count && s->Serialize(keys.data(), 4, count) != count) return false;
  m_savedActions = std::move(keys);
  m_savedEntity = entity;
  m_savedChief = chief;
  return true;
}

bool proActionWatcherList::Link() {
  // An action joins the list of what it points at as it links itself; the
  // tasks link before the chiefs that hold lists. The saved keys only give
  // back the saved order: a record that names an action which does not
  // point at the owner would leave a pointer that action never clears, and
  // the owner's release would later reach it after it is gone.
  KeepSavedOrder();
  m_savedActions.clear();
  // The one that holds the list is its owner: the saved owner stands in
  // only for a holder that set none. A record naming another owner would
  // make the actions' release compare with the wrong one and keep pointers
  // to the holder after it is gone.
  if (!m_pOwnerEntity) m_pOwnerEntity = proLinkObject<entBase>(m_savedEntity);
  if (!m_pOwnerChief) m_pOwnerChief = proLinkObject<proTaskChiefBase>(m_savedChief);
  m_savedEntity = m_savedChief = 0;
  return true;
}

void proActionWatcherList::KeepSavedOrder() {
  // The joined actions the record names come first, in its order; the
  // addresses are compared, never followed.
  std::vector<proActionBase*> ordered;
  ordered.reserve(m_actions.size());
  for (u32 key : m_savedActions) {
    const proActionBase* named = proLinkObject<proActionBase>(key);
    auto joined = std::find(m_actions.begin(), m_actions.end(), named);
    if (named && joined != m_actions.end()) {
      ordered.push_back(*joined);
      m_actions.erase(joined);
    }
  }
  ordered.insert(ordered.end(), m_actions.begin(), m_actions.end());
  m_actions.swap(ordered);
}
