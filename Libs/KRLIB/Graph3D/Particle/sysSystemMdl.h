// A particle system: its settings read from a particle file, a pool of
// particles fixed at creation, emission bookkeeping and a fixed-step
// simulation in world space (steps of 1/60 s; counts, lifetimes, speeds and
// periods of the file are in such steps). The cloud and spray kinds differ
// only in where a particle is born and with which velocity. Random values
// come from the run-time rand(): r = rand() / 32767, s = (r - 0.5) x 2.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/Particle/sysParticle.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"
#include "Math/kmSphere.h"

class krStreamIO;
class shdStdmatIO;
class sysGravityMdl;
class sysSystemRenderer;

enum : u32 {
  sysSHAPE_BOX = 0,
  sysSHAPE_SPHERE = 1,
  sysSHAPE_CYLINDER = 2,
};

// What a particle file holds (the kind's own values apart).
struct sysSystemSettings {
  krString name;
  std::vector<krString> forceNames;
  u8 rateMode = 0;
  u32 total = 0;
  u32 rate = 0;
  f32 speed = 0.f;
  f32 speedVar = 0.f;
  u8 fixedDir = 0;
  kmPnt3<float> dir;
  u32 shape = 0;
  u32 start = 0;
  u32 stop = 0;
  u32 reserved = 0;
  u32 period = 0;
  u8 oneShot = 0;
  u8 alwaysUpdate = 0;
  u8 mirror = 0;
  u8 shaderFlag = 0;
  u32 life = 0;
  u32 lifeVar = 0;
  f32 size = 0.f;
  f32 sizeVar = 0.f;
  f32 spinPeriod = 0.f;
  f32 spinPeriodVar = 0.f;
  f32 angle = 0.f;
  f32 angleVar = 0.f;
  f32 growTime = 0.f;
  f32 fadeTime = 0.f;
};

class sysSystemMdl {
 public:
  static constexpr u32 kVersion = 104;
  static constexpr u32 kOldestVersion = 100;
  // One step in milliseconds. Time is kept in single precision and compared
  // with and reduced by this value in double precision.
  static constexpr f64 kStepMs = 16.666666;
  static constexpr u32 kMaxStepsPerUpdate = 4;
  static constexpr f32 kFramesPerMs = 0.06f;
  // The largest pool a file may ask for; larger ones are refused.
  static constexpr u32 kMaxCapacity = 1u << 18;
  // The dry run of ComputeBounds does at most this much work, counted as
  // particle steps plus the force applications they make (a pool of 1000
  // with three forces runs up to 1000 steps).
  static constexpr u64 kMaxBoundsWork = 4000000;
  static constexpr u32 kMaxBoundsPasses = 3600;

  sysSystemMdl();
  sysSystemMdl(const sysSystemMdl&) = delete;
  sysSystemMdl& operator=(const sysSystemMdl&) = delete;

  // Reads or writes the particle file by the stream's direction (this base
  // class without a kind record). Reading refuses, with a line on the file
  // channel and the system left as it was, a record that is cut short, a
  // version outside 100 to 104, a force-name count that does not fit, a
  // value that is no finite number, a count-mode file whose period is 0 or
  // whose emission window is empty, and a pool larger than kMaxCapacity.
  virtual bool Serialize(krStreamIO* stream);
  // The renderer of "<folder>/<name>" and the pool (all dead), then the
  // system armed: a looping one emits at once, a one-shot one waits for Start.
  virtual void Create(const krString& folder);
  // Advances the simulation by the frame time (clamped to four steps).
  virtual void Update(f32 frameMs, const kmMatrix4& worldMatrix);
  // Refills the renderer after an Update when drawing phase 1, then draws
  // in the phase given (the draw context's render-phase mask).
  virtual void Render(u32 phase);
  // A new life for particle index (the shared part; kinds add the place
  // and velocity of birth).
  virtual void InitParticle(u32 index);
  virtual void PrepareEmitter() {}
  virtual ~sysSystemMdl();

  // The local extent of one full lifetime by a dry run (the pool is left
  // dead afterwards). An empty pool gives a sphere of radius 0 at the origin.
  void ComputeBounds();
  const kmSphere& GetBounds() const { return m_bounds; }
  // Emitting again from the cycle time given.
  void Start(f32 cycleTime);
  // The pool size the settings ask for, at most kMaxCapacity + 1 (which
  // means "too many").
  u32 GetCapacity() const;
  static u32 CapacityOf(const sysSystemSettings& settings);

  sysSystemSettings& Settings() { return m_settings; }
  const sysSystemSettings& Settings() const { return m_settings; }
  std::vector<sysGravityMdl*>& GetForces() { return m_forces; }
  std::vector<sysParticle>& GetParticles() { return m_particles; }
  const std::vector<sysParticle>& GetParticles() const { return m_particles; }
  sysSystemRenderer* GetRenderer() const { return m_renderer.get(); }
  bool IsEmitting() const { return m_emitting != 0; }
  bool IsFinished() const { return m_finished != 0; }
  bool IsDirty() const { return m_dirty != 0; }
  f32 GetCycleTime() const { return m_cycleTime; }
  f32 GetEmitAcc() const { return m_emitAcc; }
  f32 GetTimeAcc() const { return m_timeAcc; }
  const kmMatrix4& GetEmitterMatrix() const { return m_emitterMatrix; }
  // The matrix new particles are placed with until the next Update.
  void SetEmitterMatrix(const kmMatrix4& matrix);

 protected:
  // The file: the shared fields, then (with a kind) the kind's version and
  // its values. Reading commits nothing unless the whole record checks out.
  bool Transfer(krStreamIO* stream, u32 kindVersion, f32* kindValues, u32 kindCount);
  // Particles per frame while emitting.
  f32 PerFrame() const;
  void ResetPool();
  static f32 R();
  static f32 S();

  sysSystemSettings m_settings;
  std::vector<sysGravityMdl*> m_forces;
  std::vector<sysParticle> m_particles;
  std::unique_ptr<sysSystemRenderer> m_renderer;
  u8 m_dirty = 1;
  f32 m_timeAcc = 0.f;
  f32 m_emitAcc = 0.f;
  f32 m_cycleTime = 0.f;
  kmPnt3<float> m_emitterPos;
  kmMatrix4 m_emitterMatrix;
  kmSphere m_bounds;
  u8 m_emitting = 1;
  u8 m_finished = 0;
};
