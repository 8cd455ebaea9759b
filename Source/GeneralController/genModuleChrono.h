// The game clock: game time from the application's millisecond clock,
// advancing only while a game is played, at the play speed x1, x3 or x5 and
// capped per frame; the play-speed state and its four time buttons; the
// situation entry that lets a saved game resume with its time and speed.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class genModuleChrono : public wdModuleBase, public krProcessInstance<genModuleChrono> {
 public:
  static constexpr u32 kVersion = 3;
  static constexpr f32 kFrameCapMs = 500.f;
  // What a situation entry may hold: a speed factor in 0..kMaxSpeedFactor
  // (the speed table goes to 5) and times in 0..kMaxTimeMs (2^53
  // milliseconds, some 285,000 years, exact in a double).
  static constexpr f32 kMaxSpeedFactor = 100.f;
  static constexpr i64 kMaxTimeMs = i64(1) << 53;

  // The play-speed states.
  enum Speed : u32 { kPause = 0, kNormal = 1, kFast = 2, kFastest = 3 };

  // The screen states the controllers below the game screens test.
  static constexpr i32 kScreenCutScene = 14;
  static constexpr i32 kScreenLandscapeEditor = 15;
  static constexpr i32 kScreenPlay = 18;

  // Where every controller below the game screens reads their facts (the
  // game-mode screen state, the front end's main-screen flag), and how the
  // clock sets a time button's state by name: filled by the game screens'
  // owner.
  typedef i32 (*ScreenStateSource)();
  typedef bool (*ScreenFlagSource)();
  typedef void (*ButtonStateSink)(const char* name, i32 state);
  static void SetScreenStateSource(ScreenStateSource source);
  static void SetMainScreenSource(ScreenFlagSource source);
  static void SetButtonStateSink(ButtonStateSink sink);
  // The screen state the source gives, 0 without one.
  static i32 GetScreenState();
  static bool IsScreenInPlay() { return GetScreenState() == kScreenPlay; }
  // Whether the front end's main screen is shown; false without a source.
  static bool IsMainScreenShown();

  explicit genModuleChrono(wdControllerBase* controller);
  ~genModuleChrono() override;

  void m_vProcess() override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  void m_vResetTime() override { m_gameTime = 0; }
  void m_vSetPaused(u8 flag) override { SetPaused(flag); }
  const char* GetName() const override { return "genModuleChrono"; }
  virtual bool m_bUnused(u32) { return false; }
  // The version-0 body without its version word.
  virtual bool SerializeUnversioned(krStreamIO* stream);

  i64 GetGameTime() const { return m_gameTime; }
  i64 GetGameFrameTime() const { return m_gameFrameTime; }
  static i64 GetApplicationTime();
  f64 GetFrameTime() const { return static_cast<f64>(m_appFrameTime); }
  i64 GetApplicationFrameTime() const { return m_appFrameTime; }
  u8 IsPaused() const { return m_bPaused; }
  void SetPaused(u8 flag);
  void SetSpeed(u32 state, u8 force);
  u32 GetSpeed() const { return m_speed; }
  void SetSpeedFactor(f32 factor) { m_speedFactor = factor; }
  f32 GetSpeedFactor() const { return m_speedFactor; }
  void SetGameTime(i64 time) { m_gameTime = time; }
  void SetGameFrameTime(i64 time) { m_gameFrameTime = time; }
  void SetGameStartTime(const i64* time) {
    if (time) m_gameStartTime = *time;
  }
  i64 GetGameStartTime() const { return m_gameStartTime; }
  u32 GetFrameCounter() const { return m_frameCounter; }
  u32 GetGameFrameCounter() const { return m_gameFrameCounter; }
  i64 GetPreviousGameTime() const { return m_previousGameTime; }

  // The next frame reports both deltas as 0 (set after a load).
  u8 SkipNextDeltas = 0;

 private:
  // The fields every version stores, in their order.
  struct Body {
    i64 gameTime;
    f32 speedFactor;
    u8 paused;
    u32 frameCounter;
    u32 gameFrameCounter;
    i64 lastAppTime;
  };
  static bool MoveBody(krStreamIO* stream, Body& body);
  // Whether the values read are ones the clock can run from; logs the first
  // that is not.
  static bool CheckEntry(const Body& body, i64 startTime, i64 previous);
  bool SerializeBody(krStreamIO* stream);
  void RefreshTimePanel() {}

  u32 m_speed = kNormal;
  i64 m_appFrameTime = 0;
  i64 m_gameTime = 0;
  i64 m_gameFrameTime = 0;
  i64 m_previousGameTime = 0;
  f32 m_speedFactor = 1.f;
  u8 m_bPaused = 1;
  i64 m_gameStartTime = 0;
  u32 m_frameCounter = 0;
  u32 m_gameFrameCounter = 0;
  i64 m_lastAppTime = 0;
};
