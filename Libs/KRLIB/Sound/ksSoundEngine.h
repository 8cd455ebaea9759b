// The sound engine: starts the sound system's digital driver and a 3D
// provider, owns the sound database and the 3D listener, and plays sounds
// by their database names through handles.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Sound/plSound.h"

class ksSoundDatabase;
class ksSoundWave;

struct ksSoundEngineSettings {
  i32 m_channels = 2;
  i32 m_frequency = 22050;
  i32 m_bits = 16;
  krString m_provider3D;  // empty: the default provider
  krString m_redistFolder;
  u8 m_bUse3D = 1;
  u8 m_bUseWaveOut = 0;
};

// The default 3D provider.
constexpr const char* ksSOUND_DEFAULT_PROVIDER = "Miles Fast 2D Positional Audio";
// The sound system's preference for the wave-out output.
constexpr i32 ksSOUND_PREF_USE_WAVEOUT = 15;

// The listener of the 3D sounds.
class ksSoundListener {
 public:
  ksSoundListener() = default;
  ~ksSoundListener();
  ksSoundListener(const ksSoundListener&) = delete;
  ksSoundListener& operator=(const ksSoundListener&) = delete;

  bool Open(plSound::Provider* provider);
  void Close();
  bool IsOpen() const { return m_bOpen != 0; }
  void SetPosition(f32 x, f32 y, f32 z);
  void SetOrientation(f32 faceX, f32 faceY, f32 faceZ, f32 upX, f32 upY, f32 upZ);
  // Moves the listener along its velocity for the elapsed milliseconds.
  void Advance(f32 milliseconds);
  plSound::Listener* GetHandle() const { return m_pListener; }

 private:
  i32 m_bOpen = 0;
  plSound::Provider* m_pProvider = nullptr;
  plSound::Listener* m_pListener = nullptr;
};

class ksSoundEngine : public krProcessInstance<ksSoundEngine> {
 public:
  ksSoundEngine();
  ~ksSoundEngine();
  ksSoundEngine(const ksSoundEngine&) = delete;
  ksSoundEngine& operator=(const ksSoundEngine&) = delete;

  // True when the engine runs; a failed start leaves the sound system shut down.
  bool Start(const ksSoundEngineSettings& settings);
  void Shutdown();
  bool LoadDatabase(const char* path);
  // Handles of new sounds, -1 when none could be given (see ksSoundDatabase).
  i32 CreateSound(const char* name);
  i32 PlaySound(const char* name);
  ksSoundWave* GetSound(i32 handle) const;
  bool IsValidHandle(i32 handle) const;
  bool StopSound(i32 handle);
  void SetMasterVolume(i32 percent);
  void Set2DVolume(i32 percent);
  void Set3DVolume(i32 percent);
  void SetStreamVolume(i32 percent);
  void Update(f32 seconds);

  bool IsStarted() const { return m_bStarted != 0; }
  plSound::Driver* GetDriver() const { return m_pDriver; }
  plSound::Provider* GetProvider() const { return m_pProvider; }
  bool UsesWaveOut() const { return m_bUseWaveOut != 0; }
  ksSoundDatabase* GetDatabase() const { return m_pDatabase; }
  ksSoundListener* GetListener() const { return m_pListener; }
  i32 GetMasterVolume() const { return m_masterVolume; }

  static ksSoundEngine* Instance() { return GetInstance(); }

 private:
  bool Open3D(const ksSoundEngineSettings& settings);
  void FailStart();

  u8 m_bStarted = 0;
  plSound::Driver* m_pDriver = nullptr;
  plSound::Provider* m_pProvider = nullptr;
  u8 m_bUseWaveOut = 0;
  ksSoundDatabase* m_pDatabase = nullptr;
  ksSoundListener* m_pListener = nullptr;
  i32 m_masterVolume = 100;
};
