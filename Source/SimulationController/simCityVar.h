// The scripted, time-driven part of the city rules: the fifteen catastrophe
// kinds with their strength profiles, the variation of four needs between
// two dates, and the upset rule that warns the player and lowers the taxes
// when the city stays too long at one level.
#pragma once

#include <span>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krStreamIO;

enum simCataKind : u32 {
  simCATA_WHEAT,
  simCATA_ORCHARD,
  simCATA_VINEYARD,
  simCATA_KITCHEN,
  simCATA_COW,
  simCATA_PORC,
  simCATA_HEN,
  simCATA_SHEEP,
  simCATA_HUNT,
  simCATA_FISH,
  simCATA_WATER,
  simCATA_HEALTH,
  simCATA_RELIGIOUS_WAR,
  simCATA_FEAST_NEIGHBOUR,
  simCATA_NO_SECURITY,
  simCATA_COUNT
};

// A prototype whose transmitter a catastrophe kind weakens: its production
// or faith, or its leisure for the feast of a neighbour.
struct simCataLink {
  simCataKind kind;
  const char* prototype;
  bool leisure;
};

// The linked prototypes, in the kinds' order.
std::span<const simCataLink> simCatastropheLinks();

// One catastrophe kind: a trapezoid of strength over time.
class simCatastrophe {
 public:
  static constexpr u32 kVersion = 2;

  simCatastrophe() = default;
  explicit simCatastrophe(simCataKind kind);

  // Starts (or restarts) it: strength x (clamped to 0..1, times the global
  // factor) after the delay, for the duration, both in milliseconds.
  void Start(f32 x, i64 delay, i64 duration, const char* messageKey, f32 globalFactor, i64 now);
  void Update(i64 now);
  bool Serialize(krStreamIO* stream);

  static const char* GetKindName(simCataKind kind);

  krString m_name;
  f32 m_rampUp = 0.125f;
  f32 m_decline = 0.5f;
  bool m_bActive = false;
  f32 m_strength = 0.f;
  f32 m_maximum = 1.f;
  i64 m_start = 0;
  i64 m_fullStrength = 0;
  i64 m_declineTime = 0;
  i64 m_end = 0;
  i64 m_messageTime = 0;
  bool m_bMessageShown = false;
  krString m_messageKey;
  f32 m_messageFraction = 0.99f;
  krString m_iconKey;
};

class simCityVar {
 public:
  static constexpr u32 kVersion = 2;
  static constexpr u32 kLevels = 10;
  static constexpr u32 kUpsetStates = 5;
  static constexpr i64 kDeadlineUnset = -1;

  enum VariationMode : i32 { kVariationNone = 0, kVariationLinear = 1, kVariationHalf = 2 };

  simCityVar();
  // The city's, null while there is no city.
  static simCityVar* Get();

  // Every field to its start value; the need offsets come from the city's
  // parameters when there is a city.
  void Init();
  // The catastrophes' step, then the variation values: the calendar's daily step.
  void Update();
  void StartCatastrophe(simCataKind kind, f32 x, i64 delay, i64 duration, const char* messageKey);

  void SetVariationDate(i32 date1, i32 date2) {
    m_date1 = date1;
    m_date2 = date2;
  }
  void SetVariationDifficulty(i32 mode);
  void SetVariationSecurity(i32 start, i32 end) { m_security[0] = start, m_security[1] = end; }
  void SetVariationSerenity(i32 start, i32 end) { m_serenity[0] = start, m_serenity[1] = end; }
  void SetVariationLeisure(i32 start, i32 end) { m_leisure[0] = start, m_leisure[1] = end; }
  void SetVariationHealth(i32 start, i32 end) { m_health[0] = start, m_health[1] = end; }

  // The upset rule: a higher level (or force) records it; level 0 only sets it.
  void UpdateCityLevel(i32 level, bool force);
  i64 GetUpsetDeadline();
  f32 GetUpsetTaxFactor() const;
  void ResetCityLevel();
  // Play starts at the game time given: the upset rule counts from there,
  // at level 0 and state 0 (no script function is started).
  void ResetUpsetTimers(i64 playStart);
  void SetUpsetState(i32 state);

  bool Serialize(krStreamIO* stream);

  simCatastrophe m_catas[simCATA_COUNT];
  f32 m_cataGlobalFactor = 1.f;
  i32 m_waterSecurityFeelingLevel = 2;
  i32 m_date1 = 300, m_date2 = 7200;
  i32 m_variationMode = kVariationNone;
  i32 m_security[2] = {}, m_serenity[2] = {}, m_leisure[2] = {}, m_health[2] = {};  // start, end
  f32 m_currentSecurity = 0, m_currentSerenity = 0, m_currentLeisure = 0, m_currentHealth = 0;
  i32 m_cityLevelPercentile = 20;
  i32 m_upsetMaxCityLevel = 8;
  i64 m_upsetWaitPeriod[kLevels] = {};
  i64 m_upsetDelay[kLevels] = {};
  f32 m_upsetTaxImpact[kUpsetStates] = {};
  i32 m_cityLevel = 0;
  i32 m_upsetState = 0;
  i64 m_levelTime = 0;
  i64 m_upsetDeadline = kDeadlineUnset;

 private:
  // The variation factor at the game second s: 1 at the start value, 0 at the end.
  f32 VariationFactor(i64 s) const;
  // The level's entry of the per-level tables (levels past the tables use the last).
  static u32 LevelIndex(i32 level);
  bool SerializeBody(krStreamIO* stream, u32 version);
};
