/*
 * Gives a task action its default behaviour and passes its list operations on to the task it
 * belongs to. While m_pTask is null the insert calls do nothing and the lookups answer null, so
 * SetTask must come before an action can place itself.
 */
#include "PrototypeController/proActionBase.h"

#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proTaskChief.h"

proActionBase::~proActionBase() { cForgetLinked(this); }

void proActionBase::GetClassName(krString* out) const { out->Assign("proActionBase"); }

proActionBase* proActionBase::Clone() const { return KR_NEW(krMEMCAT_DEFAULT, proActionBase); }

i32 proActionBase::Execute(f32) { return proSTEP_FAILED; }

bool proActionBase::ReleaseReference(proActionWatcherList*) { return false; }

void proActionBase::ReleaseMember(proPuppetIA*) {}

bool proActionBase::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version != kVersion) {
    KR_LOG(krLOG_FAILED, "proActionBase: action record of version %u refused", version);
    return false;
  }
  // The end result goes through a local, so a failed read leaves m_endResult as it was.
  i32 code = m_endResult;
  if (!proSerializeAddress(s, this) || !krStreamMove(s, &code, 4)) return false;
  m_endResult = code;
  return true;
}

void proActionBase::InsertSelfAtCurrent() {
  if (m_pTask) m_pTask->InsertAtCurrent(this);
}

void proActionBase::InsertSelfAfterCurrent() {
  if (m_pTask) m_pTask->InsertAfterCurrent(this);
}

void proActionBase::InsertSelfAfter(proActionBase* action) {
  if (m_pTask) m_pTask->InsertAfter(this, action);
}

void proActionBase::RemoveSelf() {
  if (m_pTask) {
    m_pTask->RemoveAction(this);
    return;
  }
  // With no task to do it, the references are released before the delete: once the base destructor
  // runs, a derived ReleaseReferences can no longer be reached.
  ReleaseReferences();
  KR_DELETE(this);
}

proActionBase* proActionBase::GetNextAction() const { return m_pTask ? m_pTask->GetNextAction(this) : nullptr; }

proTaskChief* proActionBase::GetTroopChief() const {
  proTaskChiefBase* owner = m_pTask ? m_pTask->GetOwner() : nullptr;
  // The kind is tested first because the static_cast itself checks nothing.
  return owner && owner->GetKind() == proCHIEF_TROOP ? static_cast<proTaskChief*>(owner) : nullptr;
}
