// One sound the game plays: a 2D sample, a 3D sample or a stream, made from
// an element of the sound database and updated once per frame (start delay,
// fade, 3D motion).
#pragma once

#include "Core/krTypes.h"
#include "Sound/plSound.h"

class ksSoundDatabaseElement;

// The 3D parameters of a sound; velocities in world units per second.
struct ksSound3DParams {
  f32 m_posX = 0.f, m_posY = 0.f, m_posZ = 0.f;
  f32 m_velX = 0.f, m_velY = 0.f, m_velZ = 0.f;
  f32 m_coneInner = 360.f, m_coneOuter = 360.f;
  f32 m_faceX = 0.f, m_faceY = 0.f, m_faceZ = -1.f;
  f32 m_upX = 0.f, m_upY = 1.f, m_upZ = 0.f;
  f32 m_coneOuterVolume = 1.f;
  f32 m_minDistance = 1.f;
  f32 m_maxDistance = 1000000000.f;
};

class ksSoundWave {
 public:
  ksSoundWave() = default;
  virtual ~ksSoundWave() = default;
  ksSoundWave(const ksSoundWave&) = delete;
  ksSoundWave& operator=(const ksSoundWave&) = delete;

  // Ends the sound when it plays and gives its element's use back.
  virtual void Release();
  // Pan from -10000 (left) to 10000 (right); 2D samples only.
  virtual i32 GetPan();
  virtual bool IsPaused() = 0;
  virtual bool IsPlaying() = 0;
  // Starts the sound unless its start delay is still pending.
  virtual void Play();
  virtual void Pause();
  virtual void End();
  virtual void Resume();
  virtual void SetPosition(u32 offset) = 0;
  virtual void SetPan(i32 value);
  virtual void SetPlaybackRate(i32 hertz) = 0;
  // True when the sound system gave the sound its handle.
  virtual bool AcquireHandle() = 0;
  virtual void SetFile() = 0;
  // percent: the volume heard, 0 to 100.
  virtual void ApplyVolume(i32 percent) = 0;
  virtual void Update3D(f32 milliseconds);

  // Takes the element's settings and a handle of the sound system; answers
  // whether it got one (the ready flag).
  bool Attach(ksSoundDatabaseElement* element);
  // Loads the element's file when it is needed and hands it over.
  void Prepare();
  i32 GetHandle() const { return m_handle; }
  void SetHandle(i32 handle) { m_handle = handle; }
  void Rewind() { SetPosition(0); }
  void SetVolume(i32 percent);
  void SetCategoryVolume(i32 percent);
  // Fades from the current volume to the target over the duration; the
  // sound ends at the end of the fade when asked.
  void Fade(i32 targetPercent, i32 milliseconds, bool stopAtEnd);
  // One frame; true when the sound is over (neither playing nor paused).
  bool Update(f32 seconds);
  // 3D samples only; others leave the record as it is.
  virtual void Get3DParams(ksSound3DParams& params);
  virtual void Set3DParams(const ksSound3DParams& params);

  bool IsStreaming() const { return m_bStreaming != 0; }
  bool Is3D() const { return m_b3D != 0; }
  bool IsLooping() const { return m_bLoop != 0; }
  bool IsReady() const { return m_bReady != 0; }
  bool IsPausedFlag() const { return m_bPaused != 0; }
  i32 GetPriority() const { return m_priority; }
  i32 GetCategory() const { return m_category; }
  i32 GetUserParam() const { return m_userParam; }
  i32 GetVolume() const { return m_volume & 0xFF; }
  i32 GetCategoryVolume() const { return m_categoryVolume; }
  bool IsStartPending() const { return m_startCounter != -1; }
  bool IsFading() const { return m_fadeDuration != -1; }
  ksSoundDatabaseElement* GetElement() const { return m_pElement; }

 protected:
  // The volume given to the sound system: category x volume / 100.
  i32 HeardVolume() const { return static_cast<i32>(m_categoryVolume * (m_volume & 0xFF) * 0.01); }
  void ResetFade();

  i32 m_handle = -1;
  u8 m_bStreaming = 0;
  u8 m_b3D = 0;
  u8 m_bLoop = 0;
  u8 m_bKeepInMemory = 0;
  i32 m_priority = 100;
  i32 m_category = -1;
  i32 m_userParam = -1;
  i32 m_startDelay = -1;
  i32 m_volume = 100;
  f32 m_minDistance = 0.f;
  f32 m_maxDistance = 0.f;
  u8 m_bPaused = 0;
  u8 m_categoryVolume = 100;
  u8 m_bReady = 0;
  ksSoundDatabaseElement* m_pElement = nullptr;
  i32 m_startCounter = -1;
  i32 m_startDelayMs = -1;
  i32 m_fadeElapsed = -1;
  i32 m_fadeDuration = -1;
  u8 m_fadeStart = 255;
  u8 m_fadeTarget = 255;
  u8 m_bFadeStop = 0;
};

// A sample played in 2D (interface sounds), with a pan.
class ksSoundWave2D : public ksSoundWave {
 public:
  ~ksSoundWave2D() override;
  void Release() override;
  i32 GetPan() override;
  bool IsPaused() override;
  bool IsPlaying() override;
  void Play() override;
  void Pause() override;
  void End() override;
  void Resume() override;
  void SetPosition(u32 offset) override;
  void SetPan(i32 value) override;
  void SetPlaybackRate(i32 hertz) override;
  bool AcquireHandle() override;
  void SetFile() override;
  void ApplyVolume(i32 percent) override;

  plSound::Sample* GetSample() const { return m_pSample; }

 private:
  plSound::Sample* m_pSample = nullptr;
};

// A sample placed in 3D around the listener.
class ksSoundWave3D : public ksSoundWave {
 public:
  ~ksSoundWave3D() override;
  void Release() override;
  bool IsPaused() override;
  bool IsPlaying() override;
  void Play() override;
  void Pause() override;
  void End() override;
  void Resume() override;
  void SetPosition(u32 offset) override;
  void SetPlaybackRate(i32 hertz) override;
  bool AcquireHandle() override;
  void SetFile() override;
  void ApplyVolume(i32 percent) override;
  void Update3D(f32 milliseconds) override;
  void Get3DParams(ksSound3DParams& params) override;
  void Set3DParams(const ksSound3DParams& params) override;

  plSound::Sample3D* GetSample() const { return m_pSample; }

 private:
  plSound::Sample3D* m_pSample = nullptr;
};

// A sound decoded from its file as it plays (music).
class ksSoundStream : public ksSoundWave {
 public:
  ~ksSoundStream() override;
  void Release() override;
  bool IsPaused() override;
  bool IsPlaying() override;
  void Play() override;
  void Pause() override;
  void End() override;
  void Resume() override;
  void SetPosition(u32 offset) override;
  void SetPlaybackRate(i32 hertz) override;
  bool AcquireHandle() override;
  void SetFile() override;
  void ApplyVolume(i32 percent) override;

  plSound::Stream* GetStream() const { return m_pStream; }

 private:
  plSound::Stream* m_pStream = nullptr;
};
