// Not built yet: the puppet kinds of "puppet.ini", the puppets' drawing and
// shadows; this module holds no puppet.
//
// The module of the puppets: the townspeople and soldiers.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class proPuppetModule : public wdModuleBase, public krProcessInstance<proPuppetModule> {
 public:
  explicit proPuppetModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}
  const char* GetName() const override { return "proPuppetModule"; }
  bool m_bSerializeSituation(krStreamIO*) override { return true; }
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }

  // Draws the puppets' shadows.
  void RenderShadows() {}
  using krProcessInstance<proPuppetModule>::GetInstance;
};
