// The environment controller: owns the weather module and routes the
// controller's frame operations to it.
#pragma once

#include <memory>

#include "Core/krProcessInstance.h"
#include "EnvironmentController/envWeatherModule.h"
#include "FrameworkBase/wdControllerBase.h"

class envEnvironmentController : public wdControllerBase, public krProcessInstance<envEnvironmentController> {
 public:
  envEnvironmentController();
  ~envEnvironmentController() override;

  void m_vIgnite(const char* name) override;
  bool m_bPostIgnite() override { return true; }
  void m_vKill() override;
  void m_vProcess() override;
  void m_vPrepareRender() override;
  void m_vRender() override;

  // Null before the ignite and after the kill.
  envWeatherModule* GetWeatherModule() { return m_pWeather.get(); }

 private:
  std::unique_ptr<envWeatherModule> m_pWeather;
};
