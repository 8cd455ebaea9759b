// The path-finding module of the simulation controller: its grids are
// rebuilt when they are marked outdated (after a situation load, among others).
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class simModulePathFinding : public wdModuleBase {
 public:
  explicit simModulePathFinding(wdControllerBase* controller);
  ~simModulePathFinding() override;

  const char* GetName() const override { return "simModulePathFinding"; }
  // Base ignition; the grids are not outdated.
  void m_vIgnite(const char* name) override;

  // The one instance, set by the constructor.
  static simModulePathFinding* GetInstance();

  bool IsGridsOutdated() const { return m_bGridsOutdated; }
  void SetGridsOutdated(bool outdated) { m_bGridsOutdated = outdated; }

 private:
  bool m_bGridsOutdated = false;
};
