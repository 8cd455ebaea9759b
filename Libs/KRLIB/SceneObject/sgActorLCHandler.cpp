/*
 * Turns the link-constraint records of a motion into sequence keys and, when these fire,
 * re-parents attachments of the firing actor. ApplyKeys ignores its target argument and asks
 * sgActor for the current actor, which FireSequenceEvents sets beforehand. Constructing an
 * sgGraphHelper puts the handler into the shared sequence manager.
 */
#include "SceneObject/sgActorLCHandler.h"

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Motion/motActorMotion.h"
#include "Motion/motMotionData.h"
#include "SceneObject/sgActor.h"

namespace {

// Ignores case and returns the first match, or null. The result points into the actor's attachment
// list, so it must not be kept across AddAttachment.
const sgActorAttachment* FindAttachment(const sgActor& actor, const krString& name) {
  for (u32 i = 0; i < actor.GetAttachmentCount(); ++i)
    if (krString::StrICmp(actor.GetAttachment(i).name.GetText(), name.GetText()) == 0) return &actor.GetAttachment(i);
  return nullptr;
}

}  // namespace

motSeqKey* sgActorLCHandler::CreateKey(const void* data) {
  auto* key = KR_NEW(krMEMCAT_DEFAULT, sgActorLCKey);
  // Without a record the key keeps its defaults: empty names, zero translation and unit scale.
  if (!key || !data) return key;
  const auto* record = static_cast<const motLinkConstraintKey*>(data);
  key->m_parentName = record->target;
  for (int i = 0; i < 3; ++i) key->m_translation[i] = record->position[i];
  key->m_rotation = record->rotation;
  for (int i = 0; i < 3; ++i) key->m_scale[i] = record->scale[i];
  key->m_childName = record->owner;
  return key;
}

void sgActorLCHandler::ApplyKeys(void*, const motSeqKeyList& keys) {
  sgActor* actor = sgActor::GetCurrentActor();
  if (!IsEnabled() || !actor) return;
  for (motSeqKey* k : keys) {
    if (k->GetKind() != motSEQKEY_LINK_CONSTRAINT) continue;
    const auto* key = static_cast<const sgActorLCKey*>(k);
    const sgActorAttachment* parent = FindAttachment(*actor, key->m_parentName);
    const sgActorAttachment* child = FindAttachment(*actor, key->m_childName);
    if (!parent || !child || !parent->node || !child->node) continue;
    bool loop = false;
    // The walk starts at the parent node itself, so a key naming one node as both parent and child
    // is refused too.
    for (sgNode* up = parent->node; up && !loop; up = up->GetParent()) loop = up == child->node;
    if (loop) {
      KR_LOG(krLOG_FAILED, "LinkConstraint : <%s> cannot go under <%s>, which it holds", key->m_childName.GetText(),
             key->m_parentName.GetText());
      continue;
    }
    if (parent->node->GetTypeId() == sgTYPE_ROOT) {
      // Under the root the child takes its world matrix as its local one and the key's transform
      // is not used. The matrix has to be read before SetParent changes what the child hangs
      // under.
      child->node->SetLocalMatrix(child->node->GetWorldMatrix());
    } else {
      kmMatrix4 local;
      local.SetRotationQuaternion(key->m_rotation);
      local.PreScale(kmPnt3<float>(key->m_scale[0], key->m_scale[1], key->m_scale[2]));
      local.SetTranslation(kmPnt3<float>(key->m_translation[0], key->m_translation[1], key->m_translation[2]));
      child->node->SetLocalMatrix(local);
    }
    child->node->SetParent(parent->node);
  }
}

sgGraphHelper::sgGraphHelper(void* context) : m_pContext(context) {
  motSeqManager* manager = motActorMotion::GetSequenceManager();
  if (!manager) return;
  if (auto* handler = KR_NEW(krMEMCAT_DEFAULT, sgActorLCHandler)) manager->AddHandler(handler);
}
