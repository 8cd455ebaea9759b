// The credits ("CREDITSSCREEN"), left by "CR_BACK" for the "more" menu.
#pragma once

#include "GameModeController/gmoScreenModule.h"

class gmoCreditsScreen : public gmoScreenModule {
 public:
  explicit gmoCreditsScreen(wdControllerBase* controller) : gmoScreenModule(controller) {}
  const char* GetName() const override { return "gmoCreditsScreen"; }
  void m_vIgnite(const char* name) override { IgniteHidden(name); }
  bool BuildWidgets() override;
};
