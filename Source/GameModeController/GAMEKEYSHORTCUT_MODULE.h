// Not built yet: the game key shortcuts; a plain module of the game-mode
// controller that binds no key.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class GAMEKEYSHORTCUT_MODULE : public wdModuleBase {
 public:
  explicit GAMEKEYSHORTCUT_MODULE(wdControllerBase* controller) : wdModuleBase(controller) {}
  const char* GetName() const override { return "GAMEKEYSHORTCUT_MODULE"; }
};
