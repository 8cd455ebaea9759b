// Not built yet: the path-finding module of the simulation controller,
// without grids; it keeps the flag that asks for their rebuild (set after a
// situation load, among others).
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class simModulePathFinding : public wdModuleBase, public krProcessInstance<simModulePathFinding> {
 public:
  explicit simModulePathFinding(wdControllerBase* controller);
  ~simModulePathFinding() override;

  const char* GetName() const override { return "simModulePathFinding"; }
  // Base ignition; the grids are not outdated.
  void m_vIgnite(const char* name) override;

  bool IsGridsOutdated() const { return m_bGridsOutdated; }
  void SetGridsOutdated(bool outdated) { m_bGridsOutdated = outdated; }

 private:
  bool m_bGridsOutdated = false;
};
