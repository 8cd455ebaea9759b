/*
 * Runs a fixed pool of particles from settings held in a stream. Transfer checks and stores the
 * settings, Create sizes the pool from them, Update ages, moves and revives particles in fixed
 * steps, and Render passes the pool to the renderer. A dead slot is reused once the emission
 * accumulator holds a whole particle, so the pool does not grow while running. Velocity exists
 * only as pos minus prev, which is why forces steer a particle by shifting its position. Create
 * has to come before Render can draw, and ComputeBounds borrows the pool and kills whatever lives
 * in it.
 */
#include "Graph3D/Particle/sysSystemMdl.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/Particle/sysGravityMdl.h"
#include "Graph3D/Particle/sysSystemRenderer.h"
#include "Graph3D/Shader/shdTexmap.h"
#include "Win32/plCrt.h"

namespace {

constexpr f32 kTwoPi = 6.2831853f;
constexpr f32 kRandScale = 1.f / 32767.f;

bool AllFinite(std::initializer_list<f32> values) {
  for (f32 v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

sysSystemMdl::sysSystemMdl() { m_emitterMatrix.SetIdentity(); }

// Defined here because the header only forward-declares sysSystemRenderer, and destroying the
// unique_ptr needs the complete type.
sysSystemMdl::~sysSystemMdl() = default;

f32 sysSystemMdl::R() { return static_cast<f32>(plCrt::Rand()) * kRandScale; }

f32 sysSystemMdl::S() { return (R() - 0.5f) * 2.f; }

// ---------------------------------------------------------------- the file

bool sysSystemMdl::Serialize(krStreamIO* stream) { return Transfer(stream, 0, nullptr, 0); }

// One sequence of calls serves both directions, so the order of the io calls is the file layout
// and must not change. Reading fills the local s, and m_settings is replaced only after the last
// check.
bool sysSystemMdl::Transfer(krStreamIO* stream, u32 kindVersion, f32* kindValues, u32 kindCount) {
  if (!stream) return false;
  shdStdmatIO io(stream, "sysSystemMdl::Serialize");
  const bool reading = io.IsReading();
  sysSystemSettings s;
  if (!reading) s = m_settings;

  u32 version = kVersion;
  io.U32(version);
  if (reading && io.IsOk() && (version < kOldestVersion || version > kVersion))
    io.Fail("particle version %u is not one of %u to %u", version, kOldestVersion, kVersion);
  io.String(s.name);
  io.U8(s.rateMode);
  io.U32(s.total);
  io.U32(s.rate);
  io.F32(s.speed);
  io.F32(s.speedVar);
  // Fields missing from older files keep their defaults from sysSystemSettings. A version 102 file
  // gets fixedDir 0, and anything before 104 gets shape 0, the box. Writing uses kVersion and so
  // includes each of these blocks.
  if (version >= 103) {
    io.U8(s.fixedDir);
    io.F32(s.dir.x);
    io.F32(s.dir.y);
    io.F32(s.dir.z);
  }
  io.U32(s.start);
  io.U32(s.stop);
  io.U32(s.period);
  io.U32(s.life);
  io.U32(s.lifeVar);
  for (f32* v : {&s.size, &s.sizeVar, &s.spinPeriod, &s.spinPeriodVar, &s.angle, &s.angleVar, &s.growTime, &s.fadeTime})
    io.F32(*v);
  io.StringList(s.forceNames);
  if (version >= 102) {
    io.U32(s.reserved);
    io.U8(s.oneShot);
    io.U8(s.alwaysUpdate);
  }
  if (version >= 104) {
    io.U8(s.mirror);
    io.U8(s.shaderFlag);
    io.U32(s.shape);
  }
  // The kind's values are read into a copy, so a refused file leaves the caller's array untouched.
  // With no kind the pointer is null and the count 0, which gives an empty vector.
  std::vector<f32> kind(kindValues, kindValues + kindCount);
  if (kindValues) {
    u32 storedKind = kindVersion;
    io.U32(storedKind);  // read back and not used
    for (f32& v : kind) io.F32(v);
  }
  if (!reading) return io.IsOk();
  if (!io.IsOk()) return false;

  bool finite = AllFinite({s.speed, s.speedVar, s.dir.x, s.dir.y, s.dir.z, s.size, s.sizeVar, s.spinPeriod,
                           s.spinPeriodVar, s.angle, s.angleVar, s.growTime, s.fadeTime});
  for (f32 v : kind) finite = finite && std::isfinite(v);
  if (!finite) return io.Fail("a value that is no finite number");
  // With a period of 0, Update would set the cycle time back to 0 on every call.
  if (s.rateMode != 1 && s.period == 0) return io.Fail("a count-mode system with a period of 0");
  if (s.rateMode != 1 && s.stop == s.start) return io.Fail("a count-mode system whose emission window is empty");

  if (CapacityOf(s) > kMaxCapacity) return io.Fail("a pool of more than %u particles", kMaxCapacity);
  m_settings = std::move(s);
  std::copy(kind.begin(), kind.end(), kindValues);
  return true;
}

// ---------------------------------------------------------------- capacity

u32 sysSystemMdl::GetCapacity() const { return CapacityOf(m_settings); }

// Estimates how many particles can be alive at once, saturating at kMaxCapacity + 1. In rate mode
// that is the longest lifetime times the rate: life 60, lifeVar 30 and rate 2 need 180 slots.
u32 sysSystemMdl::CapacityOf(const sysSystemSettings& s) {
  constexpr u64 kTooMany = static_cast<u64>(kMaxCapacity) + 1;
  // The lifetime in 64 bits: the sum of two 32-bit values does not wrap.
  const u64 lifetime = static_cast<u64>(s.life) + s.lifeVar;
  if (s.rateMode == 1) {
    if (s.rate == 0 || lifetime == 0) return 0;
    // Tested before multiplying, because a 33-bit lifetime times a 32-bit rate can overflow even
    // 64 bits.
    if (lifetime > kTooMany / s.rate + 1) return static_cast<u32>(kTooMany);
    return static_cast<u32>(std::min(lifetime * s.rate, kTooMany));
  }
  const u32 window = s.stop - s.start;
  // An empty window emits nothing (and would divide by zero).
  if (window == 0 || s.total == 0) return 0;
  // Counts the emission cycles whose particles can overlap. With start 0, stop 10, total 20,
  // period 30 and lifetime 40, t takes the values 50 and 20, each adding 20, then -10 ends the
  // loop with 40 slots. t is signed so that it can drop below zero.
  i64 t = static_cast<i64>(lifetime) + s.stop;
  u64 sum = 0;
  // Each pass adds at least total (t is at least the window), so the sum
  // ends the loop when the period is short; a period of 0 counts one cycle.
  while (t >= static_cast<i64>(window) && sum < kTooMany) {
    if (t > static_cast<i64>(s.stop))
      sum += s.total;
    else
      sum += static_cast<u64>(static_cast<f64>(t) / window * s.total);
    if (s.period == 0) break;
    t -= s.period;
  }
  return static_cast<u32>(std::min(sum, kTooMany));
}

// Count mode spreads the total evenly over the window: 20 particles over 10 frames give 2 per
// frame.
f32 sysSystemMdl::PerFrame() const {
  const sysSystemSettings& s = m_settings;
  if (s.rateMode == 1) return static_cast<f32>(s.rate);
  const u32 window = s.stop - s.start;
  return window ? static_cast<f32>(s.total) / static_cast<f32>(window) : 0.f;
}

// ---------------------------------------------------------------- life cycle

void sysSystemMdl::ResetPool() {
  // Age 1 lies above sysPARTICLE_DEAD_AGE, so each slot counts as dead and is free for the next
  // birth.
  for (sysParticle& p : m_particles) {
    p.age = 1.f;
    p.ageStep = 0.f;
  }
}

// The position is the matrix's translation kept a second time, since the spray kind reads
// m_emitterPos directly. Set both together.
void sysSystemMdl::SetEmitterMatrix(const kmMatrix4& matrix) {
  m_emitterMatrix = matrix;
  m_emitterPos = kmPnt3<float>(matrix[12], matrix[13], matrix[14]);
}

void sysSystemMdl::Create(const krString& folder) {
  u32 capacity = GetCapacity();
  // Transfer already refuses such a pool, but settings changed through Settings() do not pass that
  // check.
  if (capacity > kMaxCapacity) {
    KR_LOG(krLOG_ASSERT, "particle system <%s>: its pool is cut to %u particles", m_settings.name.GetText(),
           kMaxCapacity);
    capacity = kMaxCapacity;
  }
  m_emitterPos = kmPnt3<float>();
  m_emitterMatrix.SetIdentity();
  krString path(folder);
  path.AppendText("/");
  path.Append(m_settings.name);
  m_renderer = std::make_unique<sysSystemRenderer>(path, m_settings.shaderFlag);
  m_particles.assign(capacity, sysParticle());
  PrepareEmitter();
  if (m_settings.oneShot) {
    m_emitting = 0;
  } else {
    m_emitting = 1;
    m_finished = 0;
    m_emitAcc = 0.f;
    m_cycleTime = 0.f;
  }
}

// Clearing m_finished lets Update and Render work again after a one-shot system has run out.
// Particles still alive are kept, while any fraction of a pending birth is dropped.
void sysSystemMdl::Start(f32 cycleTime) {
  m_emitting = 1;
  m_finished = 0;
  m_emitAcc = 0.f;
  m_cycleTime = cycleTime;
}

// Age is a fraction of the lifetime, so times given in steps are divided by it. With a lifetime of
// 50, ageStep is 0.02 and a growTime of 10 becomes a growFrac of 0.2.
void sysSystemMdl::InitParticle(u32 index) {
  const sysSystemSettings& s = m_settings;
  sysParticle& p = m_particles[index];
  const f32 lifetime = R() * static_cast<f32>(s.lifeVar) + static_cast<f32>(s.life);
  p.age = 0.f;
  p.ageStep = 1.f / lifetime;
  p.fullSize = s.size + S() * s.sizeVar * s.size;
  p.angle = S() * s.angleVar + s.angle;
  p.mirrored = static_cast<u8>(~plCrt::Rand() & 1);
  const f32 spinPeriod = S() * s.spinPeriodVar + s.spinPeriod;
  // The spin period is the number of steps per full turn: 60 gives about 0.105 radians a step. A
  // setting below 1 means no spin.
  p.spinStep = s.spinPeriod >= 1.f ? kTwoPi / spinPeriod : 0.f;
  if (s.growTime != 0.f) {
    p.curSize = 0.f;
    p.growFrac = s.growTime / lifetime;
  } else {
    p.growFrac = 0.f;
    p.curSize = p.fullSize;
  }
  p.fadeFrac = s.fadeTime != 0.f ? s.fadeTime / lifetime : 0.f;
}

// ---------------------------------------------------------------- simulation

void sysSystemMdl::Update(f32 frameMs, const kmMatrix4& worldMatrix) {
  if (m_finished && !m_emitting) return;
  m_dirty = 1;
  if (!m_forces.empty() && m_forces[0]) m_forces[0]->AddElapsed(frameMs);
  // Must precede the steps below, since InitParticle places newborns with this matrix.
  SetEmitterMatrix(worldMatrix);

  // A frame time that is no number simulates nothing.
  const f32 dt = frameMs > 0.f ? std::min(frameMs, static_cast<f32>(kMaxStepsPerUpdate * kStepMs)) : 0.f;
  const f32 frames = dt * kFramesPerMs;
  m_timeAcc += dt;
  m_cycleTime += frames;
  // This test has to come before the wrap at the period. If the cycle time were set to 0 first, a
  // one-shot system whose stop equals its period would not be seen to pass stop and would keep
  // emitting.
  if (m_cycleTime > static_cast<f32>(m_settings.stop) && m_settings.oneShot) m_emitting = 0;
  if (m_cycleTime >= static_cast<f32>(m_settings.period)) m_cycleTime = 0.f;
  // Fractions accumulate across frames: at 0.4 particles per frame, a birth falls due after about
  // 2.5 frames.
  if (m_cycleTime <= static_cast<f32>(m_settings.stop) && m_emitting) m_emitAcc += PerFrame() * frames;

  u32 steps = 0;
  while (m_timeAcc > kStepMs) {
    u32 dead = 0;
    const u32 count = static_cast<u32>(m_particles.size());
    for (u32 i = 0; i < count; ++i) {
      sysParticle& p = m_particles[i];
      p.age = std::min(p.age + p.ageStep, sysPARTICLE_DEAD_AGE);
      if (p.age >= sysPARTICLE_DEAD_AGE) {
        // A slot takes at most one birth per step, and births that find no free slot stay in
        // m_emitAcc for later steps.
        if (m_emitAcc >= 1.f && m_emitting) {
          InitParticle(i);
          kmPnt3<float> f;
          for (sysGravityMdl* force : m_forces)
            if (force) force->Apply(f, f);
          const f32 r = R();
          p.prev.x += f.x * r;
          p.prev.y += f.y * r;
          p.prev.z += f.z * r;
          m_emitAcc -= 1.f;
        } else {
          ++dead;
        }
        // A newborn is first moved and resized in the next step, and a dead slot has nothing to
        // move.
        continue;
      }
      // Growth of 0.2 shows a quarter of the full size at age 0.05, and a fade of 0.2 shows half
      // at age 0.9. Neither division can meet a zero: age is not below a growFrac of 0, and a
      // living age is not above 1.
      if (p.age < p.growFrac)
        p.curSize = p.fullSize * p.age / p.growFrac;
      else if (p.age > 1.f - p.fadeFrac)
        p.curSize = p.fullSize * (1.f - p.age) / p.fadeFrac;
      else
        p.curSize = p.fullSize;
      p.angle += p.spinStep;
      // Repeats the last displacement: pos 5 and prev 3 give 7, with prev becoming 5. A force that
      // then moves pos to 8 raises the next displacement to 3, so its effect carries on.
      const kmPnt3<float> next(p.pos.x + (p.pos.x - p.prev.x), p.pos.y + (p.pos.y - p.prev.y),
                               p.pos.z + (p.pos.z - p.prev.z));
      p.prev = p.pos;
      p.pos = next;
      for (sysGravityMdl* force : m_forces)
        if (force) force->Apply(p.pos, p.prev);
    }
    m_timeAcc = static_cast<f32>(m_timeAcc - kStepMs);
    // The system finishes only when emission is off and the whole pool is dead. Newborns are not
    // counted as dead. Leftover time is dropped so that a later Start does not inherit it.
    if (dead == count && !m_emitting) {
      m_finished = 1;
      m_timeAcc = 0.f;
      break;
    }
    // The clamp of the frame time allows four steps; time beyond them (the
    // rounding of earlier frames) waits for the next frame.
    if (++steps == kMaxStepsPerUpdate) {
      m_timeAcc = std::min(m_timeAcc, static_cast<f32>(kStepMs));
      break;
    }
  }
}

void sysSystemMdl::Render(u32 phase) {
  if (m_finished || !m_renderer) return;
  // Phases other than 1 draw whatever the last fill left, so phase 1 has to come first after an
  // Update. The sprites face the camera as it stood at that fill.
  if (m_dirty && phase == 1) {
    sysDrawSetup setup;
    setup.mirror = m_settings.mirror;
    if (g_pEngine)
      setup.inverseView.SetInverse(g_pEngine->GetViewMatrix());
    else
      setup.inverseView.SetIdentity();
    m_renderer->Fill(m_particles, setup);
    m_dirty = 0;
  }
  m_renderer->SetAlpha(255);
  m_renderer->Draw(phase);
}

// Births the whole pool at once and follows it until the last particle dies, with no rebirths. It
// uses the current emitter matrix and the attached forces, so set both beforehand.
void sysSystemMdl::ComputeBounds() {
  ResetPool();
  PrepareEmitter();
  const u32 count = static_cast<u32>(m_particles.size());
  if (count == 0) {
    m_bounds = kmSphere(kmPnt3<float>(), 0.f);
    return;
  }
  for (u32 i = 0; i < count; ++i) InitParticle(i);
  kmPnt3<float> lo = m_particles[0].pos;
  kmPnt3<float> hi = lo;
  // Lifetimes so long that their ages no longer move in single precision
  // would never end the run: it stops after a bounded amount of work, the
  // pool the file asked for and every force each step applies counted.
  const u64 stepCost = static_cast<u64>(count) * (1 + m_forces.size());
  // The early return above keeps stepCost from being 0. A pool of 262144 without forces gets 15
  // passes, while one of 100 would get 40000 and is held to kMaxBoundsPasses.
  const u32 passes = static_cast<u32>(std::min<u64>(kMaxBoundsPasses, std::max<u64>(1, kMaxBoundsWork / stepCost)));
  for (u32 pass = 0; pass < passes; ++pass) {
    bool allDead = true;
    for (sysParticle& p : m_particles) {
      p.age = std::min(p.age + p.ageStep, sysPARTICLE_DEAD_AGE);
      if (p.age < sysPARTICLE_DEAD_AGE) allDead = false;
      const kmPnt3<float> next(p.pos.x + (p.pos.x - p.prev.x), p.pos.y + (p.pos.y - p.prev.y),
                               p.pos.z + (p.pos.z - p.prev.z));
      p.prev = p.pos;
      p.pos = next;
      for (sysGravityMdl* force : m_forces)
        if (force) force->Apply(p.pos, p.prev);
      lo = kmPnt3<float>(std::min(lo.x, p.pos.x), std::min(lo.y, p.pos.y), std::min(lo.z, p.pos.z));
      hi = kmPnt3<float>(std::max(hi.x, p.pos.x), std::max(hi.y, p.pos.y), std::max(hi.z, p.pos.z));
    }
    if (allDead) break;
  }
  const kmPnt3<float> centre((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
  const kmPnt3<float> d(centre.x - hi.x, centre.y - hi.y, centre.z - hi.z);
  // The sphere passes through the corners of the box: sides of 2, 4 and 4 have half extents 1, 2
  // and 2, giving a radius of 3.
  m_bounds = kmSphere(centre, d.Length());
  ResetPool();
  PrepareEmitter();
}
