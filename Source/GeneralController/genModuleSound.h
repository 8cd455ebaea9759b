// The general controller's sound module: the music category being played and
// whether sound is on.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class genModuleSound : public wdModuleBase {
 public:
  explicit genModuleSound(wdControllerBase* controller);
  ~genModuleSound() override;

  const char* GetName() const override { return "genModuleSound"; }

  // Stops every sound of the module, then frees them.
  void ClearAllSounds();
  void StopAllSounds();
  // Plays a title of the music category.
  void PlayMusicCategory(u32 category);
  void SetSoundActive(u8 on);

  bool IsSoundActive() const { return m_bSoundActive != 0; }
  u32 GetMusicCategory() const { return m_musicCategory; }

 private:
  u8 m_bSoundActive = 0;
  u32 m_musicCategory = 0;
};
