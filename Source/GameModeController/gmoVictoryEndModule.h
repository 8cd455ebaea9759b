// Not built yet: the victory and defeat screen ("PANEL_MISSION_VICTORYEND");
// it is bound to its widget when the definitions hold it, and shows and
// hides it.
#pragma once

#include "GameModeController/gmoScreenModule.h"

class gmoVictoryEndModule : public gmoScreenModule {
 public:
  static constexpr const char* kRootWidget = "PANEL_MISSION_VICTORYEND";
  explicit gmoVictoryEndModule(wdControllerBase* controller) : gmoScreenModule(controller) {}
  const char* GetName() const override { return "gmoVictoryEndModule"; }
  bool BuildWidgets() override;
};
