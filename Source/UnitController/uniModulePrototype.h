// The first module of the unit controller. It does no work per frame; when
// a situation is loaded it wipes the floating information, so that nothing
// floating of the game that ran before survives into the loaded one.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class uniModulePrototype : public wdModuleBase, public krProcessInstance<uniModulePrototype> {
 public:
  explicit uniModulePrototype(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}

  // The entry holds one 32-bit value, written as 0. Reading 0 clears the
  // floating transfers, texts and icons (pop-ups stay); any other value
  // leaves them. A short or unknown-version entry is refused with a log line.
  bool m_bSerializeSituation(krStreamIO* stream) override;
  const char* GetName() const override { return "uniModulePrototype"; }
  virtual bool m_bOwnOperation() { return false; }
};
