// Not built yet: the unit controller's prototype and selection modules
// (selection, the selection panels of the game) and the placement commit.
// It owns the floating information.
#pragma once

#include <memory>

#include "FrameworkBase/wdControllerBase.h"

class uniShowInfo;

class uniUnitController : public wdControllerBase {
 public:
  uniUnitController();
  ~uniUnitController() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vRender() override;

  uniShowInfo* GetShowInfo() const { return m_pShowInfo.get(); }

 private:
  std::unique_ptr<uniShowInfo> m_pShowInfo;
};
