/*
 * Keeps an ordered list of actions that the task owns, with an index naming the one that runs.
 * Advance moves the index on, and a position past the end means the task is over. Insertions and
 * removals leave the index number alone, so placing an action at the index makes it run first and
 * removing the current one brings up its follower. Chiefs and tasks point at each other, and the
 * destructor undoes these ties. After a load the pointers are only saved values until Link
 * resolves them.
 */
#include "PrototypeController/proActionTask.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/proActionBase.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionUseBridge.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"

namespace {

// The smallest record an action takes: its id and its base record.
constexpr u64 kMinActionBytes = 4 + 12;

// References are released while the action is still whole. Callers take it out of the task's list
// first, so release code that looks at the task does not find it there.
void Destroy(proActionBase* action) {
  action->ReleaseReferences();
  KR_DELETE(action);
}

}  // namespace

proActionTask::~proActionTask() {
  // The subject chief forgets the task only while it is the chief's own.
  if (proTaskChiefBase* subject = GetSubjectChief(); subject && subject->GetTask() == this) subject->SetTask(nullptr);
  if (m_pOwner) {
    if (m_pOwner->GetKind() == proCHIEF_TROOP) static_cast<proTaskChief*>(m_pOwner)->ReleaseWatchers();
    // An owner may have moved on to a newer task; clearing its pointer without this test would
    // detach that one instead.
    if (m_pOwner->GetTask() == this) {
      m_pOwner->SetTask(nullptr);
      m_pOwner->SetLastTaskType(m_type);
    }
  }
  // An action's release may look at the task: each leaves before it goes.
  while (!m_actions.empty()) {
    proActionBase* action = m_actions.front();
    m_actions.erase(m_actions.begin());
    Destroy(action);
  }
  cForgetLinked(this);
}

// The untyped pointer is cast straight to proTaskChiefBase, so a chief has to be stored as that
// base pointer. A puppet subject gives null.
proTaskChiefBase* proActionTask::GetSubjectChief() const {
  return m_subjectKind == kSubjectChief ? static_cast<proTaskChiefBase*>(m_pSubject) : nullptr;
}

i32 proActionTask::IndexOf(const proActionBase* action) const {
  const auto found = std::find(m_actions.begin(), m_actions.end(), action);
  return found == m_actions.end() ? -1 : static_cast<i32>(found - m_actions.begin());
}

// Null for a negative index as well as one past the end, which covers an empty task.
proActionBase* proActionTask::GetCurrentAction() const {
  if (m_current < 0 || m_current >= static_cast<i32>(m_actions.size())) return nullptr;
  return m_actions[static_cast<std::size_t>(m_current)];
}

// The task owns the action from here on. An index out of range is clamped: 7 in a list of 3
// appends. m_current is not adjusted, so an insertion at or before it changes which action is
// current.
void proActionTask::Insert(i32 index, proActionBase* action) {
  if (!action) return;
  index = std::clamp(index, 0, static_cast<i32>(m_actions.size()));
  m_actions.insert(m_actions.begin() + index, action);
  action->SetTask(this);
}

void proActionTask::AddAction(proActionBase* action) { Insert(static_cast<i32>(m_actions.size()), action); }

void proActionTask::InsertAtCurrent(proActionBase* action) { Insert(std::max(m_current, 0), action); }

// With a negative index the action goes to position 1, behind the first action, or to 0 in an
// empty list.
void proActionTask::InsertAfterCurrent(proActionBase* action) { Insert(std::max(m_current, 0) + 1, action); }

// When the existing action is not in this task nothing is inserted, and the new one stays with the
// caller.
void proActionTask::InsertAfter(proActionBase* action, const proActionBase* existing) {
  const i32 at = IndexOf(existing);
  if (at >= 0) Insert(at + 1, action);
}

void proActionTask::RemoveAction(proActionBase* action) {
  const i32 at = IndexOf(action);
  if (at < 0) return;
  m_actions.erase(m_actions.begin() + at);
  Destroy(action);
}

// The kept actions stay in order but may move up, while m_current keeps its number. The list is
// replaced before anything is destroyed, so release code sees only the kept ones.
void proActionTask::KeepActionsOfIds(const std::vector<i32>& ids) {
  std::vector<proActionBase*> kept, dropped;
  for (proActionBase* action : m_actions)
    (std::find(ids.begin(), ids.end(), action->GetID()) != ids.end() ? kept : dropped).push_back(action);
  m_actions = std::move(kept);
  for (proActionBase* action : dropped) Destroy(action);
}

// The output is emptied first; the pointers in it still belong to the task.
void proActionTask::CollectActionsOfId(std::vector<proActionBase*>& out, i32 id) const {
  out.clear();
  for (proActionBase* action : m_actions)
    if (action->GetID() == id) out.push_back(action);
}

proActionBase* proActionTask::GetNextAction(const proActionBase* action) const {
  const i32 at = IndexOf(action);
  if (at < 0 || at + 1 >= static_cast<i32>(m_actions.size())) return nullptr;
  return m_actions[static_cast<std::size_t>(at + 1)];
}

// Tells whether the action is current or still to come: at index 2, actions 2 and 3 answer true,
// action 1 false. One that is not in the task also answers true.
bool proActionTask::IsNotBefore(const proActionBase* action) const {
  const i32 at = IndexOf(action);
  return at < 0 || at >= m_current;
}

void proActionTask::FindPathActionThrough(const entBase* bridge, bool* onBridge, bool* pathCrosses,
                                          proActionSearchPath** lastSearch) const {
  *onBridge = *pathCrosses = false;
  *lastSearch = nullptr;
  // Looks at every action, already run or not. When several searches cross the bridge, the last
  // one is handed back.
  for (proActionBase* action : m_actions) {
    if (action->GetID() == proACTION_USE_BRIDGE && static_cast<proActionUseBridge*>(action)->GetBridge() == bridge)
      *onBridge = true;
    if (action->GetID() == proACTION_SEARCH_PATH) {
      auto* search = static_cast<proActionSearchPath*>(action);
      if (search->CrossesBridge(bridge)) {
        *pathCrosses = true;
        *lastSearch = search;
      }
    }
  }
}

i32 proActionTask::Advance() {
  ++m_current;
  return GetCurrentAction() ? proSTEP_CONTINUE : proSTEP_END;
}

// Sets both directions of the tie for a new owner. Null only detaches this side; a former owner
// keeps its pointer to the task.
void proActionTask::SetOwner(proTaskChiefBase* owner) {
  m_pOwner = owner;
  if (owner) owner->SetTask(this);
}

void proActionTask::CallCompletionCallback() {
  if (m_callback) m_callback(this);
}

// The order of the calls is the record's layout: version, count, each action's id and record, then
// subject, kind, index, type and owner. Reading and writing share it, so a change alters the saved
// format.
bool proActionTask::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version != kVersion) {
    KR_LOG(krLOG_FAILED, "proActionTask: task record of version %u refused", version);
    return false;
  }
  u32 count = static_cast<u32>(m_actions.size());
  if (!krStreamMove(s, &count, 4)) return false;
  if (loading) {
    // An action takes at least 16 bytes, so a count of 5 needs 80 left in the stream. This bounds
    // the loop before any action is created.
    if (!krStreamHolds(s, static_cast<u64>(count) * kMinActionBytes)) {
      KR_LOG(krLOG_FAILED, "proActionTask: %u actions cannot fit in what remains of the record", count);
      return false;
    }
    const proActionFactory* factory = proActionFactory::GetInstance();
    for (u32 i = 0; i < count; ++i) {
      i32 id = 0;
      if (!krStreamMove(s, &id, 4)) return false;
      proActionBase* action = factory ? factory->CreateAction(id, this) : nullptr;
      if (!action) {
        KR_LOG(krLOG_FAILED, "proActionTask: action %d of a saved task has no class", id);
        return false;
      }
      // Added before its record is read, so that after a failed read the task's destructor frees
      // it with the others.
      AddAction(action);
      if (!action->Serialize(s)) return false;
    }
  } else {
    for (proActionBase* action : m_actions) {
      i32 id = action->GetID();
      if (!krStreamMove(s, &id, 4) || !action->Serialize(s)) return false;
    }
  }
  return proMovePointer(s, m_pSubject, &m_savedSubject) && krStreamMove(s, &m_subjectKind, 4) &&
         krStreamMove(s, &m_current, 4) && krStreamMove(s, &m_type, 4) && proMovePointer(s, m_pOwner, &m_savedOwner);
}

// Needs the saved values from Serialize and the load's link table. An owner that is found is
// pointed back at this task.
bool proActionTask::Link() {
  if (proTaskChiefBase* owner = proLinkObject<proTaskChiefBase>(m_savedOwner)) {
    m_pOwner = owner;
    owner->SetTask(this);
  } else {
    m_pOwner = nullptr;
  }
  if (m_subjectKind == kSubjectPuppet)
    m_pSubject = g_pLinkTable ? g_pLinkTable->FindNewPuppet<proPuppetIA>(m_savedSubject) : nullptr;
  else if (m_subjectKind == kSubjectChief)
    m_pSubject = proLinkObject<proTaskChiefBase>(m_savedSubject);
  else
    m_pSubject = nullptr;
  // Saved values mean something only for the load that produced them, so they are cleared once
  // used.
  m_savedOwner = m_savedSubject = 0;
  bool ok = true;
  // Each action is linked even after an earlier one failed; the result is false if one did.
  for (proActionBase* action : m_actions) ok = action->Link() && ok;
  return ok;
}
