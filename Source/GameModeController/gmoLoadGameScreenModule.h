// The load-game and free-game screens: screens without widgets of their
// own, whose Show and Hide only set and clear the shown flag.
#pragma once

#include "GameModeController/gmoScreenModule.h"

class gmoLoadGameScreenModule : public gmoScreenModule {
 public:
  explicit gmoLoadGameScreenModule(wdControllerBase* controller) : gmoScreenModule(controller) {}
  const char* GetName() const override { return "gmoLoadGameScreenModule"; }
  bool BuildWidgets() override { return true; }
};

class gmoFreeGameScreenModule : public gmoScreenModule {
 public:
  explicit gmoFreeGameScreenModule(wdControllerBase* controller) : gmoScreenModule(controller) {}
  const char* GetName() const override { return "gmoFreeGameScreenModule"; }
  bool BuildWidgets() override { return true; }
};
