// Link constraints: sequence events that, at a given time of a motion,
// re-parent one named attachment of the current actor under another with a
// given local transform.
#pragma once

#include "Math/kmQuaternion.h"
#include "Motion/motSequence.h"
#include "SceneGraph/sgNode.h"

class sgActorLCKey : public motSeqKey {
 public:
  sgActorLCKey() : motSeqKey(motSEQKEY_LINK_CONSTRAINT) {}

  krString m_childName;
  krString m_parentName;
  f32 m_translation[3] = {0.f, 0.f, 0.f};
  kmQuaternion m_rotation;
  f32 m_scale[3] = {1.f, 1.f, 1.f};
};

class sgActorLCHandler : public motSeqHandler {
 public:
  sgActorLCHandler() : motSeqHandler(motSeqManager::kLinkConstraintName) {}

  // From a motion file's link-constraint key (motLinkConstraintKey).
  motSeqKey* CreateKey(const void* data) override;
  // While enabled: each key moves its child under its parent. A parent that
  // lies in the child's own subtree is refused with a log line.
  void ApplyKeys(void* target, const motSeqKeyList& keys) override;
};

// Registers a link-constraint handler with the motion's sequence manager.
class sgGraphHelper {
 public:
  explicit sgGraphHelper(void* context);
  void* GetContext() const { return m_pContext; }

 private:
  void* m_pContext;
};
