/*
 * Turns the application's millisecond clock into game time, one step per m_vProcess: the time
 * since the last frame is multiplied by the speed factor, capped and added, but only while
 * unpaused and on the play or cut-scene screen. The screen state and the time buttons are reached
 * through function pointers that must be installed from outside. Saving and loading share one code
 * path; a load reads into copies, checks them and only then changes the clock. Each load also
 * restarts the frame measurement at the current application time.
 */
#include "GeneralController/genModuleChrono.h"

#include <cmath>
#include <limits>

#include "Core/krClock.h"
#include "Core/krGlobals.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Win32/plCrt.h"

namespace {

// Without this source GetScreenState gives 0, which is neither play nor cut-scene, so game time
// stands still.
genModuleChrono::ScreenStateSource g_screenState = nullptr;
genModuleChrono::ScreenFlagSource g_mainScreen = nullptr;
genModuleChrono::ButtonStateSink g_buttonSink = nullptr;

// Screen states in which game time runs: play and a running cut-scene.

constexpr i32 kButtonUp = 1;
constexpr i32 kButtonDown = 2;

struct SpeedRow {
  f32 factor;
  const char* button;
};
// Indexed by the Speed value: kFast is 2 and finds factor 3. A new state needs its row at the same
// position.
constexpr SpeedRow kSpeeds[] = {
    {0.f, "BUT_TIME_PAUSE"}, {1.f, "BUT_TIME_PLAY"}, {3.f, "BUT_TIME_PLAY_2"}, {5.f, "BUT_TIME_PLAY_3"}};

}  // namespace

// Reads or writes depending on the stream. Moving field by field keeps struct padding out:
// 8+4+1+4+4+8 = 29 bytes. A failure midway leaves the body partly filled, so callers pass a copy.
bool genModuleChrono::MoveBody(krStreamIO* stream, Body& b) {
  return krStreamMove(stream, &b.gameTime, 8) && krStreamMove(stream, &b.speedFactor, 4) &&
         krStreamMove(stream, &b.paused, 1) && krStreamMove(stream, &b.frameCounter, 4) &&
         krStreamMove(stream, &b.gameFrameCounter, 4) && krStreamMove(stream, &b.lastAppTime, 8);
}

namespace {

// a + b and a - b held to the range of int64, so that no value set on the
// clock makes its arithmetic undefined.
i64 AddHeld(i64 a, i64 b) {
  i64 sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // After an overflow the sign of b tells the direction: the largest value plus 1 stays the
  // largest, the smallest plus -1 the smallest.
  return b < 0 ? std::numeric_limits<i64>::min() : std::numeric_limits<i64>::max();
}

i64 SubtractHeld(i64 a, i64 b) {
  i64 difference;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  // Subtracting reverses the sign test: 0 minus the smallest value overflows upward and gives the
  // largest.
  return b > 0 ? std::numeric_limits<i64>::min() : std::numeric_limits<i64>::max();
}

}  // namespace

bool genModuleChrono::CheckEntry(const Body& body, i64 startTime, i64 previous) {
  const f32 factor = body.speedFactor;
  // A NaN would pass both range comparisons, hence the separate finite test. The bounds themselves
  // are accepted.
  if (!std::isfinite(factor) || factor < 0.f || factor > kMaxSpeedFactor) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[genModuleChrono] speed factor %g out of 0..%g: the clock is kept",
           static_cast<double>(factor), static_cast<double>(kMaxSpeedFactor));
    return false;
  }
  const struct {
    const char* name;
    i64 value;
  } times[] = {{"game time", body.gameTime}, {"previous game time", previous}, {"game start time", startTime}};
  for (const auto& t : times)
    if (t.value < 0 || t.value > kMaxTimeMs) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[genModuleChrono] %s %lld out of 0..%lld: the clock is kept", t.name,
             static_cast<long long>(t.value), static_cast<long long>(kMaxTimeMs));
      return false;
    }
  return true;
}

void genModuleChrono::SetScreenStateSource(ScreenStateSource source) { g_screenState = source; }

i32 genModuleChrono::GetScreenState() { return g_screenState ? g_screenState() : 0; }

void genModuleChrono::SetMainScreenSource(ScreenFlagSource source) { g_mainScreen = source; }

bool genModuleChrono::IsMainScreenShown() { return g_mainScreen && g_mainScreen(); }

void genModuleChrono::SetButtonStateSink(ButtonStateSink sink) { g_buttonSink = sink; }

genModuleChrono::genModuleChrono(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance<genModuleChrono>(this) {
  // An existing main clock is kept; timers are created only when there is none yet.
  if (krGlobals* globals = krGlobals::Instance()) {
    if (!globals->GetMainClock()) globals->CreateTimers();
  }
}

genModuleChrono::~genModuleChrono() = default;

i64 genModuleChrono::GetApplicationTime() {
  krGlobals* globals = krGlobals::Instance();
  krClockQpc* clock = globals ? globals->GetMainClock() : nullptr;
  return clock ? static_cast<i64>(clock->GetTime()) : 0;
}

// At factor 3 a 16 ms frame adds 48 ms of game time.
void genModuleChrono::m_vProcess() {
  ++m_frameCounter;
  const i64 now = GetApplicationTime();
  const i32 state = GetScreenState();
  if (!m_bPaused && (state == kScreenPlay || state == kScreenCutScene)) {
    ++m_gameFrameCounter;
    const f64 elapsed = static_cast<f64>(SubtractHeld(now, m_lastAppTime)) * static_cast<f64>(m_speedFactor);
    m_gameTime = AddHeld(m_gameTime, plCrt::ClampToInteger<i64>(elapsed));
    // Measured from the last frame's game time, so m_previousGameTime must match m_gameTime
    // whenever a load replaces the clock.
    m_gameFrameTime = SubtractHeld(m_gameTime, m_previousGameTime);
    // The cap scales with the speed, 500 ms at x1 and 1500 ms at x3. An 800 ms frame at x3 would
    // add 2400 ms; game time is set back to the previous value plus 1500.
    const i64 cap = plCrt::ClampToInteger<i64>(static_cast<f64>(m_speedFactor) * kFrameCapMs);
    if (m_gameFrameTime > cap) {
      m_gameFrameTime = cap;
      m_gameTime = AddHeld(m_previousGameTime, cap);
    }
  } else {
    m_gameFrameTime = 0;
  }
  m_appFrameTime = SubtractHeld(now, m_lastAppTime);
  // Updated in paused frames too, so time spent paused is never added later. It must follow both
  // uses of the old value.
  m_lastAppTime = now;
  m_previousGameTime = m_gameTime;
  // Only the reported deltas become 0; m_gameTime keeps the step it has just made.
  if (SkipNextDeltas) {
    m_appFrameTime = 0;
    m_gameFrameTime = 0;
    SkipNextDeltas = 0;
  }
}

void genModuleChrono::SetPaused(u8 flag) {
  m_bPaused = flag;
  // The next frame measures from here, so time before the switch is not counted in it.
  m_lastAppTime = GetApplicationTime();
  RefreshTimePanel();
}

// Asking for the current state does nothing unless force is set. State 2 releases all four
// buttons, unpauses, sets factor 3 and presses BUT_TIME_PLAY_2.
void genModuleChrono::SetSpeed(u32 state, u8 force) {
  if (state == m_speed && !force) return;
  m_speed = state;
  for (const SpeedRow& row : kSpeeds)
    if (g_buttonSink) g_buttonSink(row.button, kButtonUp);
  // Protects the table lookups below; a state above kFastest has no row.
  if (state > kFastest) return;
  if (state == kPause) {
    // The speed factor keeps its last value during a pause.
    m_vSetPaused(1);
  } else {
    m_vSetPaused(0);
    m_speedFactor = kSpeeds[state].factor;
  }
  if (g_buttonSink) g_buttonSink(kSpeeds[state].button, kButtonDown);
}

// A short or refused entry returns before any member changes. When saving, the assignments write
// the same values back.
bool genModuleChrono::SerializeBody(krStreamIO* stream) {
  Body body{m_gameTime, m_speedFactor, m_bPaused, m_frameCounter, m_gameFrameCounter, m_lastAppTime};
  if (!MoveBody(stream, body)) return false;
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD && !CheckEntry(body, 0, body.gameTime)) return false;
  m_gameTime = body.gameTime;
  m_speedFactor = body.speedFactor;
  m_bPaused = body.paused;
  m_frameCounter = body.frameCounter;
  m_gameFrameCounter = body.gameFrameCounter;
  m_lastAppTime = body.lastAppTime;
  return true;
}

bool genModuleChrono::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  // Saving keeps kVersion, so every optional field below is written; loading replaces it with the
  // entry's own version.
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  if (reading && version > kVersion) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[genModuleChrono] entry version %u is newer than %u: refused", version, kVersion);
    return false;
  }
  // Reading goes through copies, so a truncated entry changes nothing.
  i64 startTime = m_gameStartTime;
  // Starts from the current value, so an entry older than version 2 leaves the speed state as it
  // is.
  u32 speed = m_speed;
  i64 previous = m_previousGameTime;
  Body body{m_gameTime, m_speedFactor, m_bPaused, m_frameCounter, m_gameFrameCounter, m_lastAppTime};
  bool ok = true;
  // Newer fields stand in front of older ones: version 3 holds start time, speed, previous time
  // and body, 53 bytes with the version word; version 0 has only the body, 33 bytes.
  if (version >= 3) ok = ok && krStreamMove(stream, &startTime, 8);
  if (version >= 2) ok = ok && krStreamMove(stream, &speed, 4);
  if (version >= 1) ok = ok && krStreamMove(stream, &previous, 8);
  ok = ok && MoveBody(stream, body);
  if (!reading) return ok;
  if (!ok) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[genModuleChrono] truncated entry: the clock is kept");
    return false;
  }
  if (!CheckEntry(body, version >= 3 ? startTime : 0, version >= 1 ? previous : body.gameTime)) return false;
  m_gameStartTime = version >= 3 ? startTime : 0;
  m_speed = speed;
  m_gameTime = body.gameTime;
  // Without a stored value the loaded game time serves. A leftover 0 beside a game time of 60000
  // would look like one huge frame, and the cap would pull the clock back to 500 at x1.
  m_previousGameTime = version >= 1 ? previous : body.gameTime;
  m_speedFactor = body.speedFactor;
  m_bPaused = body.paused;
  m_frameCounter = body.frameCounter;
  m_gameFrameCounter = body.gameFrameCounter;
  m_appFrameTime = 0;
  m_gameFrameTime = 0;
  RefreshTimePanel();
  // The stored application time belongs to the moment of saving, so it is read but replaced by the
  // current one.
  m_lastAppTime = GetApplicationTime();
  return true;
}

bool genModuleChrono::SerializeUnversioned(krStreamIO* stream) {
  if (!stream) return false;
  if (!SerializeBody(stream)) return false;
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) {
    m_lastAppTime = GetApplicationTime();
    // Makes the first frame after the load measure its delta from the loaded time. The speed state
    // and start time are not in this layout and stay unchanged.
    m_previousGameTime = m_gameTime;
    RefreshTimePanel();
  }
  return true;
}
