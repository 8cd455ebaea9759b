/*
 * Makes and destroys the process's single sound engine and single movie engine, held in two
 * file-local pointers that are null while there is no engine. A start call does nothing if its
 * engine exists, and a stop call does nothing if it does not. Sound has to start first, because
 * the movie engine is given the sound driver when it is initialised, and movies should stop first.
 */
#include "FrameworkBase/fwkSoundVideo.h"

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Movie/plVideo.h"
#include "Sound/ksSoundEngine.h"
#include "video/kvVideoEngine.h"

namespace {

ksSoundEngine* g_pSoundEngine = nullptr;
kvVideoEngine* g_pVideoEngine = nullptr;

}  // namespace

void fwkSoundVideo::StartSound() {
  if (g_pSoundEngine) return;
  // The engines set up their own memory categories: they live outside them.
  g_pSoundEngine = KR_NEW(krMEMCAT_DEFAULT, ksSoundEngine);
  if (!g_pSoundEngine) return;
  ksSoundEngineSettings settings;
  settings.m_channels = 2;
  settings.m_frequency = 22050;
  settings.m_bits = 16;
  settings.m_redistFolder = "Miles";
  settings.m_bUse3D = 1;
  settings.m_bUseWaveOut = 0;
  // After a failure the pointer is null again, which is how StartVideo knows to pass a null
  // driver.
  if (!g_pSoundEngine->Start(settings)) {
    KR_LOG(wdLOG_EDITOR_INFO, "no sound output could be opened: the program runs silent");
    g_pSoundEngine->Shutdown();
    KR_DELETE(g_pSoundEngine);
    g_pSoundEngine = nullptr;
  }
}

void fwkSoundVideo::StartVideo() {
  if (g_pVideoEngine) return;
  g_pVideoEngine = KR_NEW(krMEMCAT_DEFAULT, kvVideoEngine);
  if (g_pVideoEngine) g_pVideoEngine->Init(g_pSoundEngine ? g_pSoundEngine->GetDriver() : nullptr);
}

void fwkSoundVideo::StopVideo() {
  if (!g_pVideoEngine) return;
  g_pVideoEngine->DestroyAll();
  KR_DELETE(g_pVideoEngine);
  g_pVideoEngine = nullptr;
}

void fwkSoundVideo::StopSound() {
  if (!g_pSoundEngine) return;
  // Movies made from now on play silent, not through a driver that is gone.
  if (g_pVideoEngine) plVideo::SetSoundOutput(nullptr);
  g_pSoundEngine->Shutdown();
  KR_DELETE(g_pSoundEngine);
  g_pSoundEngine = nullptr;
}

ksSoundEngine* fwkSoundVideo::GetSoundEngine() { return g_pSoundEngine; }

kvVideoEngine* fwkSoundVideo::GetVideoEngine() { return g_pVideoEngine; }
