// Not built yet: the general controller's script module, without scripts:
// it owns the script editor window, an empty text window made when it is
// first shown and destroyed with the module.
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
  HWND GetEditorWindow() const { return m_hEditor; }

 private:
  void DestroyEditor();

  HWND m_hEditor = nullptr;
};
