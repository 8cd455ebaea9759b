/*
 * Carries a sound from its database element to the sound system: Attach copies the element's
 * settings and takes a handle, Prepare then loads and hands over the file, and Update runs start
 * delay, 3D motion and fade each frame. The base class keeps the bookkeeping (paused flag,
 * volumes, fade, element use), while the derived classes forward to their own kind of handle.
 * Release has to run before destruction if the element's use is to be given back, because the
 * destructors only free the handle.
 */
#include "Sound/ksSoundWave.h"

#include <cstdlib>

#include "Core/krLogChannelManager.h"
#include "Sound/ksSoundDatabaseElement.h"
#include "Sound/ksSoundEngine.h"

namespace {

// Looked up through the engine at each call, so no driver pointer can go stale here; null while no
// engine exists.
plSound::Driver* Driver() {
  ksSoundEngine* engine = ksSoundEngine::Instance();
  return engine ? engine->GetDriver() : nullptr;
}

plSound::Provider* Provider() {
  ksSoundEngine* engine = ksSoundEngine::Instance();
  return engine ? engine->GetProvider() : nullptr;
}

}  // namespace

// ---- ksSoundWave ------------------------------------------------------------

void ksSoundWave::Release() {
  // IsPlaying and End reach the derived class and its handle, so a derived Release calls this one
  // before it frees the handle.
  if (IsPlaying()) End();
  // Balances the AddUse in Attach. Clearing the pointer afterwards keeps a second Release from
  // giving the use back twice.
  if (m_pElement) m_pElement->ReleaseUse();
  m_pElement = nullptr;
  m_bReady = 0;
}

// What 3D samples and streams answer, since only 2D samples override it: a centred pan and a trace
// line in the log.
i32 ksSoundWave::GetPan() {
  KR_LOG(krLOG_TRACE, "ksSoundWave::GetPan   Invalid method called");
  return 0;
}

void ksSoundWave::SetPan(i32 value) {
  (void)value;
  KR_LOG(krLOG_TRACE, "ksSoundWave::SetPan   Invalid method called");
}

// The base versions of Play, Pause, End and Resume keep only the paused flag; the overrides call
// them and then move the real handle.
void ksSoundWave::Play() { m_bPaused = 0; }

void ksSoundWave::Pause() { m_bPaused = 1; }

void ksSoundWave::End() { m_bPaused = 0; }

void ksSoundWave::Resume() { m_bPaused = 0; }

void ksSoundWave::Update3D(f32 milliseconds) { (void)milliseconds; }

void ksSoundWave::Get3DParams(ksSound3DParams& params) { (void)params; }

void ksSoundWave::Set3DParams(const ksSound3DParams& params) { (void)params; }

// A duration of -1 is what marks "no fade" for IsFading and Update. The 255 values are idle
// fillers, not percentages.
void ksSoundWave::ResetFade() {
  m_fadeElapsed = -1;
  m_fadeDuration = -1;
  m_fadeStart = 255;
  m_fadeTarget = 255;
  m_bFadeStop = 0;
}

// A null element is refused before anything changes. When no handle can be had, the element's use
// stays taken until Release.
bool ksSoundWave::Attach(ksSoundDatabaseElement* element) {
  if (!element) return false;
  element->AddUse();
  m_pElement = element;
  m_bStreaming = element->IsStreaming() ? 1 : 0;
  m_b3D = element->Is3D() ? 1 : 0;
  m_bLoop = element->IsLooping() ? 1 : 0;
  m_bKeepInMemory = element->IsKeptInMemory() ? 1 : 0;
  m_priority = element->GetPriority();
  m_category = element->GetCategory();
  m_userParam = element->GetUserParam();
  m_startDelay = element->GetStartDelay();
  m_volume = element->GetVolume();
  m_minDistance = element->GetMinDistance();
  m_maxDistance = element->GetMaxDistance();
  ResetFade();
  m_startDelayMs = m_startDelay;
  // A delay of -1 means none, and Play works at once. Any other delay makes the start pending:
  // with 500 and frames of 0.25 s the counter goes 0, 250, 500, and the second Update starts the
  // sound.
  m_startCounter = m_startDelay == -1 ? -1 : 0;
  // Comes last because the overrides read what was copied above: the 3D sample its distances, the
  // stream its element's file name.
  m_bReady = AcquireHandle() ? 1 : 0;
  return m_bReady != 0;
}

// The load comes before SetFile, which passes on the element's image and size. Streams skip it, as
// they read their file while playing.
void ksSoundWave::Prepare() {
  if (m_pElement && !m_pElement->IsStreaming() && !m_pElement->IsLoaded()) m_pElement->Load();
  SetFile();
}

void ksSoundWave::SetVolume(i32 percent) {
  // Only the low byte holds the percentage and the higher bits are preserved. A value over 255
  // wraps: 300 would be kept as 44.
  m_volume = (m_volume & ~0xFF) | (percent & 0xFF);
  ApplyVolume(HeardVolume());
}

void ksSoundWave::SetCategoryVolume(i32 percent) {
  m_categoryVolume = static_cast<u8>(percent);
  // Setting the unchanged own volume again sends the new product to the handle: category 50 with
  // volume 80 is heard at 40.
  SetVolume(m_volume & 0xFF);
}

// Starts from the sound's own volume, not the heard one, so a fade begun during another continues
// from the level reached. A duration of zero or less becomes 0, not -1, and the next Update jumps
// to the target.
void ksSoundWave::Fade(i32 targetPercent, i32 milliseconds, bool stopAtEnd) {
  m_fadeStart = static_cast<u8>(m_volume & 0xFF);
  m_fadeTarget = static_cast<u8>(targetPercent);
  m_fadeElapsed = 0;
  m_fadeDuration = milliseconds > 0 ? milliseconds : 0;
  m_bFadeStop = stopAtEnd ? 1 : 0;
}

bool ksSoundWave::Update(f32 seconds) {
  const i32 t = static_cast<i32>(seconds * 1000.f);
  if (m_startCounter != -1) {
    m_startCounter += t;
    if (m_startCounter >= m_startDelayMs) {
      // Cleared before Play, because the overrides return at once while a start is pending.
      m_startCounter = -1;
      Play();
    }
  }
  Update3D(seconds * 1000.f);
  if (m_fadeDuration != -1) {
    m_fadeElapsed += t;
    if (m_fadeElapsed < m_fadeDuration) {
      const i32 start = m_fadeStart;
      const i32 target = m_fadeTarget;
      // Multiplying before dividing keeps the integer step exact enough: from 100 to 20 over 1000
      // ms, 250 ms give 250 * 80 / 1000 = 20, so the volume is 80.
      const i32 step = m_fadeElapsed * std::abs(target - start) / m_fadeDuration;
      SetVolume(start < target ? start + step : start - step);
    } else {
      // Read before ResetFade clears it. Setting the target itself makes the fade land exactly,
      // however far the last frame overshot.
      const bool stop = m_bFadeStop != 0;
      SetVolume(m_fadeTarget);
      ResetFade();
      if (stop) End();
    }
  }
  // Paused is the sound's own flag: an ended stream is held paused by the
  // sound system, yet it is over.
  return !IsPlaying() && !m_bPaused;
}

// ---- ksSoundWave2D ----------------------------------------------------------

ksSoundWave2D::~ksSoundWave2D() { plSound::ReleaseSample(m_pSample); }

void ksSoundWave2D::Release() {
  // The base needs the live handle to ask whether the sound plays and to end it.
  ksSoundWave::Release();
  plSound::ReleaseSample(m_pSample);
  // Keeps the destructor from releasing the same handle again.
  m_pSample = nullptr;
}

// Maps the sound system's 0 to 1 onto -10000 to 10000, so 0.5 is 0 and 0.75 is 5000. SetPan does
// the reverse, 0.00005 being 1 / 20000.
i32 ksSoundWave2D::GetPan() { return static_cast<i32>(plSound::GetSamplePan(m_pSample) * 20000.f - 10000.f); }

// Asks the handle, not the paused flag, so the two can disagree; false without a handle.
bool ksSoundWave2D::IsPaused() { return m_pSample && plSound::GetSampleStatus(m_pSample) == plSound::kStatusStopped; }

bool ksSoundWave2D::IsPlaying() { return m_pSample && plSound::GetSampleStatus(m_pSample) == plSound::kStatusPlaying; }

void ksSoundWave2D::Play() {
  // A Play during the start delay is dropped; Update makes the call itself when the delay has run
  // out.
  if (IsStartPending()) return;
  ksSoundWave::Play();
  // A loop count of 0 repeats without end, 1 plays the sample once.
  plSound::SetSampleLoopCount(m_pSample, m_bLoop ? 0 : 1);
  plSound::StartSample(m_pSample);
}

void ksSoundWave2D::Pause() {
  ksSoundWave::Pause();
  plSound::StopSample(m_pSample);
}

void ksSoundWave2D::End() {
  ksSoundWave::End();
  plSound::EndSample(m_pSample);
}

void ksSoundWave2D::Resume() {
  ksSoundWave::Resume();
  plSound::ResumeSample(m_pSample);
}

void ksSoundWave2D::SetPosition(u32 offset) { plSound::SetSamplePosition(m_pSample, offset); }

void ksSoundWave2D::SetPan(i32 value) {
  // The volume stays as it is; only the pan moves.
  plSound::SetSamplePan(m_pSample, static_cast<f32>(value + 10000) * 0.00005f);
}

void ksSoundWave2D::SetPlaybackRate(i32 hertz) { plSound::SetSamplePlaybackRate(m_pSample, hertz); }

bool ksSoundWave2D::AcquireHandle() {
  m_pSample = plSound::AllocateSample(Driver());
  return m_pSample != nullptr;
}

void ksSoundWave2D::SetFile() {
  if (m_pElement) plSound::SetSampleFile(m_pSample, m_pElement->GetImage(), m_pElement->GetFileSize());
}

void ksSoundWave2D::ApplyVolume(i32 percent) { plSound::SetSampleVolume(m_pSample, percent * 0.01f); }

// ---- ksSoundWave3D ----------------------------------------------------------

ksSoundWave3D::~ksSoundWave3D() { plSound::Release3DSample(m_pSample); }

void ksSoundWave3D::Release() {
  ksSoundWave::Release();
  plSound::Release3DSample(m_pSample);
  m_pSample = nullptr;
}

bool ksSoundWave3D::IsPaused() { return m_pSample && plSound::Get3DSampleStatus(m_pSample) == plSound::kStatusStopped; }

bool ksSoundWave3D::IsPlaying() {
  return m_pSample && plSound::Get3DSampleStatus(m_pSample) == plSound::kStatusPlaying;
}

void ksSoundWave3D::Play() {
  if (IsStartPending()) return;
  ksSoundWave::Play();
  plSound::Set3DSampleLoopCount(m_pSample, m_bLoop ? 0 : 1);
  plSound::Start3DSample(m_pSample);
}

void ksSoundWave3D::Pause() {
  ksSoundWave::Pause();
  plSound::Stop3DSample(m_pSample);
}

void ksSoundWave3D::End() {
  ksSoundWave::End();
  plSound::End3DSample(m_pSample);
}

void ksSoundWave3D::Resume() {
  ksSoundWave::Resume();
  plSound::Resume3DSample(m_pSample);
}

void ksSoundWave3D::SetPosition(u32 offset) { plSound::Set3DSampleOffset(m_pSample, offset); }

void ksSoundWave3D::SetPlaybackRate(i32 hertz) { plSound::Set3DSamplePlaybackRate(m_pSample, hertz); }

bool ksSoundWave3D::AcquireHandle() {
  m_pSample = plSound::Allocate3DSample(Provider());
  // Uses the distances Attach has just copied from the element, so a new sample has its range
  // before it first plays.
  if (m_pSample) plSound::Set3DDistances(m_pSample, m_minDistance, m_maxDistance);
  return m_pSample != nullptr;
}

void ksSoundWave3D::SetFile() {
  if (m_pElement) plSound::Set3DSampleFile(m_pSample, m_pElement->GetImage(), m_pElement->GetFileSize());
}

void ksSoundWave3D::ApplyVolume(i32 percent) { plSound::Set3DSampleVolume(m_pSample, percent * 0.01f); }

void ksSoundWave3D::Update3D(f32 milliseconds) { plSound::Update3DPosition(m_pSample, milliseconds); }

void ksSoundWave3D::Get3DParams(ksSound3DParams& p) {
  if (!m_pSample) return;
  plSound::Get3DPosition(m_pSample, &p.m_posX, &p.m_posY, &p.m_posZ);
  plSound::Get3DVelocity(m_pSample, &p.m_velX, &p.m_velY, &p.m_velZ);
  // Turns the sound system's units per millisecond into the record's units per second: 0.005
  // becomes 5.
  p.m_velX *= 1000.f;
  p.m_velY *= 1000.f;
  p.m_velZ *= 1000.f;
  plSound::Get3DCone(m_pSample, &p.m_coneInner, &p.m_coneOuter, &p.m_coneOuterVolume);
  f32 face[3], up[3];
  plSound::Get3DOrientation(m_pSample, face, up);
  p.m_faceX = face[0];
  p.m_faceY = face[1];
  p.m_faceZ = face[2];
  p.m_upX = up[0];
  p.m_upY = up[1];
  p.m_upZ = up[2];
  plSound::Get3DDistances(m_pSample, &p.m_minDistance, &p.m_maxDistance);
}

// Applies the whole record, so a caller changing one value should fill it with Get3DParams first,
// or defaults replace the rest. The distances reach the sample only; the copies in this object
// stay as Attach set them.
void ksSoundWave3D::Set3DParams(const ksSound3DParams& p) {
  if (!m_pSample) return;
  plSound::Set3DPosition(m_pSample, p.m_posX, p.m_posY, p.m_posZ);
  // The sound system moves samples per millisecond.
  plSound::Set3DVelocity(m_pSample, p.m_velX * 0.001f, p.m_velY * 0.001f, p.m_velZ * 0.001f);
  plSound::Set3DCone(m_pSample, p.m_coneInner, p.m_coneOuter, p.m_coneOuterVolume);
  const f32 face[3] = {p.m_faceX, p.m_faceY, p.m_faceZ};
  const f32 up[3] = {p.m_upX, p.m_upY, p.m_upZ};
  plSound::Set3DOrientation(m_pSample, face, up);
  plSound::Set3DDistances(m_pSample, p.m_minDistance, p.m_maxDistance);
}

// ---- ksSoundStream ----------------------------------------------------------

ksSoundStream::~ksSoundStream() { plSound::CloseStream(m_pStream); }

void ksSoundStream::Release() {
  ksSoundWave::Release();
  plSound::CloseStream(m_pStream);
  m_pStream = nullptr;
}

bool ksSoundStream::IsPaused() { return m_pStream && plSound::GetStreamStatus(m_pStream) == plSound::kStatusStopped; }

bool ksSoundStream::IsPlaying() { return m_pStream && plSound::GetStreamStatus(m_pStream) == plSound::kStatusPlaying; }

void ksSoundStream::Play() {
  if (IsStartPending()) return;
  ksSoundWave::Play();
  plSound::SetStreamLoopCount(m_pStream, m_bLoop ? 0 : 1);
  plSound::StartStream(m_pStream);
}

void ksSoundStream::Pause() {
  ksSoundWave::Pause();
  plSound::PauseStream(m_pStream, true);
}

void ksSoundStream::End() {
  ksSoundWave::End();
  // A stream is ended by holding it and rewinding it, so a later Play begins at the start. The
  // paused flag is already clear, which lets Update report the sound as over.
  plSound::PauseStream(m_pStream, true);
  plSound::SetStreamPosition(m_pStream, 0);
}

void ksSoundStream::Resume() {
  ksSoundWave::Resume();
  plSound::PauseStream(m_pStream, false);
}

void ksSoundStream::SetPosition(u32 offset) { plSound::SetStreamPosition(m_pStream, offset); }

void ksSoundStream::SetPlaybackRate(i32 hertz) { plSound::SetStreamPlaybackRate(m_pStream, hertz); }

// The file is opened here, so a stream is ready only if its file could be opened; samples get
// their handle before any file is loaded.
bool ksSoundStream::AcquireHandle() {
  m_pStream = m_pElement ? plSound::OpenStream(Driver(), m_pElement->GetFileName().GetText()) : nullptr;
  return m_pStream != nullptr;
}

// Nothing to hand over: AcquireHandle already opened the file by name.
void ksSoundStream::SetFile() {}

void ksSoundStream::ApplyVolume(i32 percent) { plSound::SetStreamVolume(m_pStream, percent * 0.01f); }
