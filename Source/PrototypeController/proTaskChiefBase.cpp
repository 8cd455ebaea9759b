/*
 * Keeps a registry of the addresses of living chiefs and, for each chief, its current task, last
 * task type and owner. Construction enters the address and destruction removes it, so IsLive can
 * answer for a pointer without dereferencing it. CancelTask hands the task to the action manager
 * to finish, and Serialize moves the three fields behind a tag and the chief's own address.
 */
#include "PrototypeController/proTaskChiefBase.h"

#include <unordered_set>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proGeneral.h"

namespace {

// The live chiefs: the answer to whether an address is still a chief.
std::unordered_set<const proTaskChiefBase*>& LiveChiefs() {
  // Built on first use, before any chief's constructor completes, so even a chief with static
  // storage can still erase itself at exit.
  static std::unordered_set<const proTaskChiefBase*> chiefs;
  return chiefs;
}

}  // namespace

proTaskChiefBase::proTaskChiefBase() { LiveChiefs().insert(this); }

proTaskChiefBase::~proTaskChiefBase() {
  // Erased first, so IsLive already answers false while the manager drops the chief.
  LiveChiefs().erase(this);
  if (proActionManager* manager = proActionManager::GetInstance()) manager->RemoveChief(this);
  cForgetLinked(this);
}

bool proTaskChiefBase::IsLive(const proTaskChiefBase* chief) { return chief && LiveChiefs().count(chief) != 0; }

bool proTaskChiefBase::IsValid() const {
  if (IsLive(this)) return true;
  KR_LOG(krLOG_FAILED, "Pointer unvalid :0x%p", static_cast<const void*>(this));
  return false;
}

void proTaskChiefBase::CancelTask(proActionTask* task) {
  if (!task || task != m_pTask) return;
  // Read before FinishTask, after which the task is not touched again.
  m_lastTaskType = task->GetType();
  task->SetSubject(nullptr, proActionTask::kNoSubject);
  if (proActionManager* manager = proActionManager::GetInstance()) manager->FinishTask(task);
  m_pTask = nullptr;
}

bool proTaskChiefBase::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 tag = kBaseTag;
  if (!krStreamMove(s, &tag, 4) || !proSerializeAddress(s, this)) return false;
  if (loading && tag != kBaseTag) {
    KR_LOG(krLOG_FAILED, "proTaskChiefBase: chief record of tag %u refused", tag);
    return false;
  }
  // The task finds its owner again through its own record.
  u32 task = 0, owner = 0;
  i32 last = m_lastTaskType;
  if (!proMovePointer(s, m_pTask, &task) || !proMovePointer(s, m_pOwner, &owner) || !krStreamMove(s, &last, 4))
    return false;
  m_lastTaskType = last;
  return true;
}
