/*
 * Chooses a townsperson's next errand from the type of the last one and tears down the current
 * errand.
 */
#include "PrototypeController/proPuppetChief.h"

#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proPuppetIA.h"

namespace {

constexpr i32 kGoToWorkType = 1;

}  // namespace

proPuppetChief::~proPuppetChief() { DeleteTask(); }

i32 proPuppetChief::GetNextTaskType() {
  if (m_lastTaskType == kGoToWorkType || m_lastTaskType == kGoToWork) return kGoHome;
  if (m_lastTaskType != kGoHome && m_lastTaskType != -1) return -1;
  const proPuppetIA* puppet = GetPuppet();
  return puppet && puppet->HasWorkplace() ? kGoToWork : -1;
}

void proPuppetChief::DeleteTask() {
  proActionTask* task = m_pTask;
  if (!task) return;
  // Cleared first, so that code run during the teardown finds no task through the chief.
  m_pTask = nullptr;
  if (proActionManager* manager = proActionManager::GetInstance()) manager->RemovePuppetTask(task);
  task->ClearOwner();
  KR_DELETE(task);
}
