// Not built yet: the doodad grid, its cells, mesh and billboard groups; this
// module holds no doodad.
//
// The grid of doodad cells over the terrain, in which the entities file
// their scene nodes.
#pragma once

#include <cstdint>
#include <memory>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class crwRender;

class proDoodadModule : public wdModuleBase, public krProcessInstance<proDoodadModule> {
 public:
  explicit proDoodadModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}
  const char* GetName() const override { return "proDoodadModule"; }
  bool m_bSerializeSituation(krStreamIO*) override { return true; }
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }

  // Rebuilds the grid before a situation is read.
  void BuildGrid() {}
  void OnMessage(u32, std::intptr_t, std::intptr_t) {}
  void SetCrowdRenderer(const std::shared_ptr<crwRender>& crowd) { m_crowd = crowd; }
  const std::shared_ptr<crwRender>& GetCrowdRenderer() const { return m_crowd; }
  using krProcessInstance<proDoodadModule>::GetInstance;

 private:
  std::shared_ptr<crwRender> m_crowd;
};
