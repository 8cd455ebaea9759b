// Not built yet: the general controller's script module runs no scripts; it
// starts the script engine and owns the script editor window, made hidden
// when it is first shown and destroyed with the module.
#pragma once

#include "FrameworkBase/wdModuleBase.h"
#include "User32/plUser32Types.h"

class genModuleScript : public wdModuleBase {
 public:
  explicit genModuleScript(wdControllerBase* controller);
  ~genModuleScript() override;

  const char* GetName() const override { return "genModuleScript"; }

  void m_vKill() override;

  bool IsEditorVisible() const;
  void SetEditorVisible(bool visible);
  HWND GetEditorWindow() const;

 private:
  void CreateEditor();
  void DestroyEditor();

  bool m_bOwnsEditor = false;
};
