/*
 * Brings the sound library up and down and passes sound requests on to the database it owns. Start
 * opens the driver and, if asked, a 3D provider with a listener; LoadDatabase works only after
 * that. Sounds are then created, played and stopped by handle through the database, and Update
 * drives both database and listener. Teardown runs in the opposite direction: listener and sounds
 * go before the provider, and the provider before the library.
 */
#include "Sound/ksSoundEngine.h"

#include <cstdlib>
#include <cstring>

#include "Core/krINI.h"
#include "Core/krMem.h"
#include "Sound/ksSoundDatabase.h"

namespace {

void* SoundAlloc(u32 bytes) { return krMemAlloc(bytes, 1, krMEMCAT_SOUND, krMEM_RAW, __FILE__, __LINE__); }

// Null is filtered out here and does not reach krMemFree.
void SoundFree(void* block) {
  if (block) krMemFree(block, krMEM_RAW, __FILE__, __LINE__);
}

void ShutdownSoundSystemAtExit() { plSound::Shutdown(); }

}  // namespace

// ---- ksSoundListener --------------------------------------------------------

ksSoundListener::~ksSoundListener() { Close(); }

// A listener opened earlier is closed first, so Open can be repeated with another provider. If
// opening fails, the open flag stays 0 and the position, orientation and advance calls do nothing.
bool ksSoundListener::Open(plSound::Provider* provider) {
  Close();
  m_pProvider = provider;
  m_pListener = plSound::OpenListener(provider);
  m_bOpen = m_pListener ? 1 : 0;
  return m_bOpen != 0;
}

void ksSoundListener::Close() {
  plSound::CloseListener(m_pListener);
  m_pListener = nullptr;
  m_pProvider = nullptr;
  m_bOpen = 0;
}

void ksSoundListener::SetPosition(f32 x, f32 y, f32 z) {
  if (m_bOpen) plSound::SetListenerPosition(m_pListener, x, y, z);
}

void ksSoundListener::SetOrientation(f32 faceX, f32 faceY, f32 faceZ, f32 upX, f32 upY, f32 upZ) {
  const f32 face[3] = {faceX, faceY, faceZ};
  const f32 up[3] = {upX, upY, upZ};
  if (m_bOpen) plSound::SetListenerOrientation(m_pListener, face, up);
}

void ksSoundListener::Advance(f32 milliseconds) {
  if (m_bOpen) plSound::UpdateListenerPosition(m_pListener, milliseconds);
}

// ---- ksSoundEngine ----------------------------------------------------------

ksSoundEngine::ksSoundEngine() : krProcessInstance<ksSoundEngine>(this) {
  if (krMem* mem = krMem::Instance()) mem->SetupCategory(krMEMCAT_SOUND, "Sound", 0, 64, 32);
  // Set before Start runs, so that the library takes its memory from the sound category from its
  // startup on.
  plSound::SetMemoryFunctions(SoundAlloc, SoundFree);
}

// The library is shut down while its memory functions are still set, so blocks it got from
// SoundAlloc can go back through SoundFree.
ksSoundEngine::~ksSoundEngine() {
  Shutdown();
  plSound::SetMemoryFunctions(nullptr, nullptr);
}

// All or nothing: if 3D is asked for and fails, the driver already opened is given up too. When
// the engine is already started, the new settings are ignored.
bool ksSoundEngine::Start(const ksSoundEngineSettings& settings) {
  if (m_bStarted) return true;
  plSound::SetRedistDirectory(settings.m_redistFolder.GetText());
  // The static initialiser registers the exit handler once per process, however often the engine
  // is started.
  static const bool atExit = std::atexit(ShutdownSoundSystemAtExit) == 0;
  (void)atExit;
  if (plSound::Startup() != 1) return false;

  m_bUseWaveOut = settings.m_bUseWaveOut;
  // The preference is set before the driver is opened, so that it can affect the opening.
  plSound::SetPreference(ksSOUND_PREF_USE_WAVEOUT, m_bUseWaveOut);
  m_pDriver = plSound::OpenDigitalDriver(static_cast<u32>(settings.m_frequency), static_cast<u32>(settings.m_bits),
                                         static_cast<u32>(settings.m_channels));
  if (!m_pDriver) {
    FailStart();
    return false;
  }
  m_bStarted = 1;
  if (!settings.m_bUse3D) return true;
  if (!Open3D(settings)) {
    FailStart();
    return false;
  }
  return true;
}

// The wished provider is chosen only if its name is among the enumerated ones, compared exactly;
// otherwise the default is. If opening the chosen one fails, the default is tried. On failure,
// whatever was opened stays in the members for FailStart to close.
bool ksSoundEngine::Open3D(const ksSoundEngineSettings& settings) {
  const bool preferred = settings.m_provider3D.GetLength() != 0;
  const char* chosen = ksSOUND_DEFAULT_PROVIDER;
  if (preferred) {
    for (const std::string& name : plSound::EnumerateProviders())
      if (name == settings.m_provider3D.GetText()) chosen = settings.m_provider3D.GetText();
  }
  m_pProvider = plSound::OpenProvider(m_pDriver, chosen);
  if (!m_pProvider && preferred) m_pProvider = plSound::OpenProvider(m_pDriver, ksSOUND_DEFAULT_PROVIDER);
  if (!m_pProvider) return false;

  m_pListener = KR_NEW(krMEMCAT_SOUND, ksSoundListener);
  if (!m_pListener || !m_pListener->Open(m_pProvider)) return false;
  plSound::GetProviderAttribute(m_pProvider, "Maximum supported samples");
  return true;
}

// Works from any stage of Start, as members not reached yet are still null. Deleting the listener
// closes it, which has to happen before its provider is closed.
void ksSoundEngine::FailStart() {
  KR_DELETE(m_pListener);
  m_pListener = nullptr;
  plSound::CloseProvider(m_pProvider);
  m_pProvider = nullptr;
  plSound::Shutdown();
  m_pDriver = nullptr;
  m_bStarted = 0;
}

void ksSoundEngine::Shutdown() {
  if (!m_bStarted) return;
  if (m_pListener) m_pListener->Close();
  KR_DELETE(m_pListener);
  m_pListener = nullptr;
  // Stops the sounds and frees their files while provider and library are still up.
  if (m_pDatabase) m_pDatabase->Clear();
  KR_DELETE(m_pDatabase);
  m_pDatabase = nullptr;
  plSound::CloseProvider(m_pProvider);
  m_pProvider = nullptr;
  plSound::Shutdown();
  m_pDriver = nullptr;
  m_bStarted = 0;
}

bool ksSoundEngine::LoadDatabase(const char* path) {
  if (!m_bStarted) return false;
  if (m_pDatabase) {
    // A further file is added to the existing database, because the database's own Load would
    // clear it first. The INI is read before anything is touched, so an unreadable file changes
    // nothing.
    krINI ini;
    if (!ini.Load(path, true, true)) return false;
    m_pDatabase->AddSections(ini);
    return true;
  }
  m_pDatabase = KR_NEW(krMEMCAT_SOUND, ksSoundDatabase);
  if (m_pDatabase) m_pDatabase->Load(path);
  return true;
}

i32 ksSoundEngine::CreateSound(const char* name) { return m_pDatabase ? m_pDatabase->Create(name) : -1; }

i32 ksSoundEngine::PlaySound(const char* name) {
  const i32 handle = CreateSound(name);
  // One test covers two cases: -1 has 0xFFFF in its low half, just like a handle without a
  // channel. A handle with a channel but no sound passes, and Play then ignores it.
  if ((static_cast<u32>(handle) & 0xFFFFu) != ksSOUND_NO_CHANNEL && m_pDatabase) m_pDatabase->Play(handle);
  return handle;
}

ksSoundWave* ksSoundEngine::GetSound(i32 handle) const { return m_pDatabase ? m_pDatabase->GetSound(handle) : nullptr; }

bool ksSoundEngine::IsValidHandle(i32 handle) const { return m_pDatabase && m_pDatabase->IsValid(handle); }

// Returns true even when the handle names no sound or there is no database.
bool ksSoundEngine::StopSound(i32 handle) {
  if (m_pDatabase) m_pDatabase->Stop(handle);
  return true;
}

// Acts on the driver, not on single sounds, and turns percent into a factor: 50 becomes 0.5.
void ksSoundEngine::SetMasterVolume(i32 percent) {
  m_masterVolume = percent;
  plSound::SetMasterVolume(m_pDriver, percent * 0.01f);
}

// This volume lives in the database. Set before LoadDatabase it is dropped, and the new database
// starts at 100; the 3D and stream volumes behave the same.
void ksSoundEngine::Set2DVolume(i32 percent) {
  if (m_pDatabase) m_pDatabase->Set2DVolume(percent);
}

void ksSoundEngine::Set3DVolume(i32 percent) {
  if (m_pDatabase) m_pDatabase->Set3DVolume(percent);
}

void ksSoundEngine::SetStreamVolume(i32 percent) {
  if (m_pDatabase) m_pDatabase->SetStreamVolume(percent);
}

// Sounds take seconds and the listener milliseconds, so a step of 0.02 advances the listener by
// 20.
void ksSoundEngine::Update(f32 seconds) {
  if (m_pDatabase) m_pDatabase->Update(seconds);
  if (m_pListener) m_pListener->Advance(seconds * 1000.f);
}
