// The web page screen ("WEBSCREEN"): shown over the full-screen view in
// dialog-box mode; its back button returns to the "more" menu with the
// default key bindings and the main window's focus.
#pragma once

#include "GameModeController/gmoScreenModule.h"

class gmoWebScreenModule : public gmoScreenModule {
 public:
  explicit gmoWebScreenModule(wdControllerBase* controller) : gmoScreenModule(controller) {}
  const char* GetName() const override { return "gmoWebScreenModule"; }
  void m_vKill() override;
  void Hide() override;
  void Show() override;
  bool BuildWidgets() override;

 private:
  static bool OnBack(koWidget*, i32, const koMouseState*);
};
