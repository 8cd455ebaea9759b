// The unit controller: the prototype module, the selection module and the
// floating information.
// Not built yet: the placement commit.
#pragma once

#include <memory>

#include "FrameworkBase/wdControllerBase.h"

class uniModulePrototype;
class uniSelectionModule;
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
  uniModulePrototype* GetModulePrototype() const { return m_pPrototype.get(); }
  uniSelectionModule* GetSelectionModule() const { return m_pSelection.get(); }

 private:
  std::unique_ptr<uniModulePrototype> m_pPrototype;
  std::unique_ptr<uniSelectionModule> m_pSelection;
  std::unique_ptr<uniShowInfo> m_pShowInfo;
};
