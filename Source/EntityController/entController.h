// Not built yet: the entity controller, without modules; it creates the
// entity manager when it ignites and destroys it when it is killed.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

class entController : public wdControllerBase {
 public:
  entController();
  ~entController() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;

 private:
  void DestroyManager();
  // The world's step of this controller: the entities after a load.
  void FillWorldHooks();
};
