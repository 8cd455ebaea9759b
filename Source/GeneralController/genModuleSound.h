// Not built yet: the general controller's sound module; it plays nothing and
// holds the music category asked for and whether sound is on.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class genModuleSound : public wdModuleBase {
 public:
  explicit genModuleSound(wdControllerBase* controller);
  ~genModuleSound() override;

  const char* GetName() const override { return "genModuleSound"; }

  // Stops and frees the module's sounds: it holds none.
  void ClearAllSounds();
  void StopAllSounds();
  // Records the music category to play.
  void PlayMusicCategory(u32 category);
  void SetSoundActive(u8 on);

  bool IsSoundActive() const { return m_bSoundActive != 0; }
  u32 GetMusicCategory() const { return m_musicCategory; }

 private:
  u8 m_bSoundActive = 0;
  u32 m_musicCategory = 0;
};
