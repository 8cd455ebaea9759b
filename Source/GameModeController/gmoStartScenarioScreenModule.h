// Not built yet: the campaign screen ("PANEL_SELECTION_MISSION"); it is
// bound to its widget when the definitions hold it, and shows and hides it.
#pragma once

#include "GameModeController/gmoScreenModule.h"

class gmoStartScenarioScreenModule : public gmoScreenModule {
 public:
  static constexpr const char* kRootWidget = "PANEL_SELECTION_MISSION";
  explicit gmoStartScenarioScreenModule(wdControllerBase* controller) : gmoScreenModule(controller) {}
  const char* GetName() const override { return "gmoStartScenarioScreenModule"; }
  bool BuildWidgets() override;
};
