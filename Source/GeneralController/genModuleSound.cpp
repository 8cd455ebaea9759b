#include "GeneralController/genModuleSound.h"

genModuleSound::genModuleSound(wdControllerBase* controller) : wdModuleBase(controller) {}

genModuleSound::~genModuleSound() = default;

void genModuleSound::ClearAllSounds() { StopAllSounds(); }

void genModuleSound::StopAllSounds() {}

void genModuleSound::PlayMusicCategory(u32 category) { m_musicCategory = category; }

void genModuleSound::SetSoundActive(u8 on) { m_bSoundActive = on ? 1 : 0; }
