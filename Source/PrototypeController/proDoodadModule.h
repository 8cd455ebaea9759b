// Not built yet: the doodad grid, its cells, mesh and billboard groups; this
// module holds no doodad.
//
// The grid of doodad cells over the terrain, in which the entities file
// their scene nodes.
#pragma once

#include <cstdint>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class proDoodadModule : public wdModuleBase, public krProcessInstance<proDoodadModule> {
 public:
  explicit proDoodadModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}
  const char* GetName() const override { return "proDoodadModule"; }
  bool m_bSerializeSituation(krStreamIO*) override { return true; }
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }

  // Rebuilds the grid before a situation is read.
  void BuildGrid() {}
  void OnMessage(u32, std::intptr_t, std::intptr_t) {}
  using krProcessInstance<proDoodadModule>::GetInstance;
};
