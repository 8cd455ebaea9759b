// Not built yet: the environment controller, without weather or modules; it
// holds the weather module, whose render set-up changes nothing.
#pragma once

#include "FrameworkBase/wdControllerBase.h"

// Not built yet: the weather module; its sky, fog and light set-up around
// the world render changes no state.
class envWeatherModule {
 public:
  void BeginRender() {}
  void EndRender() {}
};

class envEnvironmentController : public wdControllerBase {
 public:
  envEnvironmentController();
  ~envEnvironmentController() override;

  envWeatherModule* GetWeatherModule() { return &m_weather; }

 private:
  envWeatherModule m_weather;
};
