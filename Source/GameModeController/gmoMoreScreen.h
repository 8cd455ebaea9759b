// The "more" menu ("MORESCREEN"): the editors, the maker's web page, the
// credits, the options and back to the main menu.
#pragma once

#include "GameModeController/gmoScreenModule.h"

class gmoMoreScreen : public gmoScreenModule {
 public:
  explicit gmoMoreScreen(wdControllerBase* controller) : gmoScreenModule(controller) {}
  const char* GetName() const override { return "gmoMoreScreen"; }
  void m_vIgnite(const char* name) override { IgniteHidden(name); }
  bool BuildWidgets() override;
};
