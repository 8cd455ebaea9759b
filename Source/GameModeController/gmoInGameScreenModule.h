// Not built yet: the in-game screen, without widgets; it holds the loading
// progress and the flag that a situation load clears.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class gmoInGameScreenModule : public wdModuleBase, public krProcessInstance<gmoInGameScreenModule> {
 public:
  explicit gmoInGameScreenModule(wdControllerBase* controller);
  ~gmoInGameScreenModule() override;

  const char* GetName() const override { return "gmoInGameScreenModule"; }

  // The loading progress bar, 0 to 100 (values above 100 become 100).
  static void SetLoadProgress(f32 percent);
  static f32 GetLoadProgress();

  // Cleared when a situation load ends.
  bool GetLoadingFlag() const { return m_bLoadingFlag != 0; }
  void SetLoadingFlag(bool on) { m_bLoadingFlag = on ? 1 : 0; }

 private:
  u8 m_bLoadingFlag = 0;
};
