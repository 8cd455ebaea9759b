// The choice of editor ("MAINEDITORSCREEN"): landscape, scenario or unit
// editor, or back to the "more" menu.
#pragma once

#include "GameModeController/gmoScreenModule.h"

class gmoMainEditorScreenModule : public gmoScreenModule {
 public:
  explicit gmoMainEditorScreenModule(wdControllerBase* controller) : gmoScreenModule(controller) {}
  const char* GetName() const override { return "gmoMainEditorScreenModule"; }
  bool BuildWidgets() override;
};
