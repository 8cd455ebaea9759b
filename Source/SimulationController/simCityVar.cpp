/*
 * Runs the time-driven city rules on the game clock, in milliseconds. Update moves the
 * catastrophes along their strength curves, then blends four needs between their start and end
 * values, leaving the results in public fields. UpdateCityLevel records a rise in level and sets a
 * deadline; once that has passed, it raises the upset state, which starts script functions and
 * lowers the factor from GetUpsetTaxFactor. The difficulty table stretches the deadline and scales
 * the tax loss. Serialize loads into a copy first, so a failed load leaves the running state as it
 * was.
 */
#include "SimulationController/simCityVar.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simDifficulty.h"
#include "SimulationController/simGameTime.h"
#include "SimulationController/simRecordIO.h"

namespace {

struct KindRow {
  const char* name;
  const char* icon;
};
// Indexed by simCataKind, so the rows must keep the enum's order.
constexpr KindRow kKinds[simCATA_COUNT] = {
    {"CataWheat", "ICONE_CATAWHEAT"},
    {"CataOrchard", "ICONE_CATAORCHARD"},
    {"CataVineyard", "ICONE_CATAVINEYARD"},
    {"CataKitchen", "ICONE_CATAKITCHEN"},
    {"CataCow", "ICONE_CATACOW"},
    {"CataPorc", "ICONE_CATAPIG"},
    {"CataHen", "ICONE_CATAHEN"},
    {"CataSheep", "ICONE_CATASHEEP"},
    {"CataHunt", "ICONE_CATAHUNT"},
    {"CataFish", "ICONE_CATAFISH"},
    {"CataWater", "ICONE_CATAWATER"},
    {"CataHealth", "ICONE_CATAHEALTH"},
    {"CataReligiousWar", "ICONE_CATARELIGIOUSWAR"},
    {"CataFeastNeighbour", "ICONE_CATAFEASTNEIGHBOUR"},
    {"CataNoSecurity", "ICONE_CATARELIGIOUSWAR"},
};

// A kind may have several rows, like simCATA_RELIGIOUS_WAR, or none, like simCATA_WATER,
// simCATA_HEALTH and simCATA_NO_SECURITY.
constexpr simCataLink kCataLinks[] = {
    {simCATA_WHEAT, "Corn_Field", false},
    {simCATA_ORCHARD, "Orchard", false},
    {simCATA_VINEYARD, "Vineyard", false},
    {simCATA_KITCHEN, "Kitchen_Garden", false},
    {simCATA_COW, "Cattle_Stable", false},
    {simCATA_PORC, "Pigsty", false},
    {simCATA_HEN, "Poultry_Farm", false},
    {simCATA_SHEEP, "Sheep_Fold", false},
    {simCATA_HUNT, "Hunting_Hut", false},
    {simCATA_FISH, "Fishing_Hut", false},
    {simCATA_RELIGIOUS_WAR, "calvary", false},
    {simCATA_RELIGIOUS_WAR, "Wooden_Chapel", false},
    {simCATA_RELIGIOUS_WAR, "Gothic_Church", false},
    {simCATA_RELIGIOUS_WAR, "Cathedral", false},
    {simCATA_FEAST_NEIGHBOUR, "Street_Entertainment", true},
    {simCATA_FEAST_NEIGHBOUR, "Troubadour", true},
};

// The crop kinds keep their full strength for the whole duration.
constexpr u32 kFirstRampedKind = simCATA_KITCHEN;

constexpr i32 kAdvisorShowMs = 7000;
constexpr i32 kAdvisorStayMs = 8000;
constexpr i64 kCataMsPerSecond = 1000;
// Waits before the upset starts, before the difficulty factor: 25 hours of game time here, 15
// minutes for the higher levels below.
constexpr i64 kWaitLowLevels = 90000000;
constexpr i64 kWaitHighLevels = 900000;
// The time from the first upset state to the last: 5 minutes before the difficulty factor.
constexpr i64 kUpsetDelay = 300000;
constexpr u32 kLowLevels = 2;
// The share of the taxes left in each upset state at a difficulty factor of 1. State 0 must stay
// at 1, or a city without upset would lose taxes.
constexpr f32 kTaxImpacts[simCityVar::kUpsetStates] = {1.f, 0.9f, 0.75f, 0.5f, 0.33f};
// 8 hours 20 minutes; the two resets use it without the difficulty factor.
constexpr i64 kResetDeadline = 30000000;
constexpr i32 kUpsetStateLast = 4;

// Indexed by upset state; entry 0 announces the return to normal.
const char* const kUpsetScripts[] = {"CityLevelReturnsToOK", "CityLevelHasNotChangeLevel1",
                                     "CityLevelHasNotChangeLevel2", "CityLevelHasNotChangeLevel3",
                                     "CityLevelHasNotChangeLevel4"};

// Without a table, so without a city, the factor is neutral.
f32 DifficultyFactor(simDiff entry) {
  simDifficultyTable* table = simDifficultyTable::Get();
  return table ? table->GetFactor(entry) : 1.f;
}

// Without a table nothing is forbidden.
bool DifficultyAllows(simDiff entry) {
  simDifficultyTable* table = simDifficultyTable::Get();
  return !table || table->IsAllowed(entry);
}

// Rounds before truncating, because 0.29f * 100 is slightly below 29 and would otherwise give 28.
i32 Percent(f32 fraction) { return simTruncInt(std::round(static_cast<f64>(fraction) * 100.0)); }

void StartScript(const char* name) {
  genModuleScript* script = genGeneralController::GetModuleScript();
  if (script) script->StartLatentFunction(krString(name));
}

}  // namespace

// ---- catastrophes ------------------------------------------------------------------------

simCatastrophe::simCatastrophe(simCataKind kind) : m_name(kKinds[kind].name), m_iconKey(kKinds[kind].icon) {
  // With these fractions the full strength begins at the start and the decline at the end, so
  // Update reaches neither of its two sloped branches, whose spans would be zero.
  if (kind < kFirstRampedKind) {
    m_rampUp = 0.f;
    m_decline = 1.f;
  }
}

std::span<const simCataLink> simCatastropheLinks() { return kCataLinks; }

const char* simCatastrophe::GetKindName(simCataKind kind) { return kind < simCATA_COUNT ? kKinds[kind].name : ""; }

// Turns the fractions of the duration into absolute game times. With now 0, delay 1000, duration
// 80000 and the default fractions, it starts at 1000, is at full strength from 11000, declines
// from 41000, shows its message after 80200 and ends at 81000.
void simCatastrophe::Start(f32 x, i64 delay, i64 duration, const char* messageKey, f32 globalFactor, i64 now) {
  // The double request is logged, but the restart still goes ahead and replaces the running times.
  if (m_bActive) KR_LOG(krLOG_FAILED, "Double Demande de la catastrophe %s", m_name.GetText());
  // The clamp comes before the global factor, so a factor above 1 can lift the maximum above 1.
  m_maximum = std::clamp(x, 0.f, 1.f) * globalFactor;
  m_bActive = true;
  m_strength = 0.f;
  m_bMessageShown = false;
  m_start = simTruncTime(static_cast<f64>(now) + static_cast<f64>(delay));
  const f64 start = static_cast<f64>(m_start), length = static_cast<f64>(duration);
  m_fullStrength = simTruncTime(start + length * m_rampUp);
  m_declineTime = simTruncTime(start + length * m_decline);
  m_end = simTruncTime(start + length);
  m_messageTime = simTruncTime(start + length * m_messageFraction);
  // A null or empty key keeps the one from an earlier start, whose message is then shown again.
  if (messageKey && *messageKey) m_messageKey = messageKey;
}

void simCatastrophe::Update(i64 now) {
  if (!m_bActive) return;
  if (now <= m_start) {
    m_strength = 0.f;
    return;
  }
  // Tested before the end check below, so a large time step that jumps past the end still shows
  // the message.
  if (!m_bMessageShown && now > m_messageTime) {
    const simCityServices& services = simCityServices::Get();
    if (!m_messageKey.IsEmpty()) {
      KR_LOG(wdLOG_EDITOR_INFO, "[simCity] catastrophe %s: adviser message %s at %lld ms", m_name.GetText(),
             m_messageKey.GetText(), static_cast<long long>(now));
      services.showAdvisor(m_messageKey.GetText(), kAdvisorShowMs, kAdvisorStayMs);
    }
    // Set even without a key, so the check is done once per start.
    m_bMessageShown = true;
  }
  // Differences in floating point: saved records may hold any times.
  auto span = [](i64 a, i64 b) { return static_cast<f64>(a) - static_cast<f64>(b); };
  // The tests run from the latest time to the earliest; each branch relies on the later ones
  // having been ruled out.
  if (now > m_end) {
    m_bActive = false;
    m_strength = 0.f;
  } else if (now > m_declineTime) {
    // Falls linearly to 0 at the end: with a decline from 41000 to 81000, time 61000 gives half
    // the maximum. The divisor is above 0 because now lies after the decline time and not after
    // the end.
    m_strength = static_cast<f32>(span(m_end, now) * m_maximum / span(m_end, m_declineTime));
  } else if (now > m_fullStrength) {
    m_strength = m_maximum;
  } else {
    // Rises linearly from 0: with a start at 1000 and full strength at 11000, time 6000 gives half
    // the maximum. Here now is after the start and not after the full strength time, so the
    // divisor is above 0.
    m_strength = static_cast<f32>(span(now, m_start) * m_maximum / span(m_fullStrength, m_start));
  }
}

// The order of the fields is the record format. The message fraction and the icon key are not
// stored, so they keep their current values on loading.
bool simCatastrophe::Serialize(krStreamIO* stream) {
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, version)) return false;
  if (version > kVersion) {
    KR_LOG(krLOG_FAILED, "Version Inconnue");
    return false;
  }
  bool ok = true;
  // Version 2 records begin with a string that is read past and dropped; saving must write one
  // too, or the fields after it would shift.
  if (version == 2) {
    krString unused;
    ok = unused.Serialize(*stream);
  }
  // Version 0 records have no message fields; the current ones stay.
  if (version >= 1) {
    u8 shown = m_bMessageShown;
    u32 reserved = 0;
    ok = ok && m_messageKey.Serialize(*stream) && krStreamMove(stream, m_messageTime) && krStreamMove(stream, shown) &&
         krStreamMove(stream, reserved);
    m_bMessageShown = shown != 0;
  }
  u8 active = m_bActive;
  ok = ok && m_name.Serialize(*stream) && krStreamMove(stream, m_rampUp) && krStreamMove(stream, m_decline) &&
       krStreamMove(stream, active) && krStreamMove(stream, m_strength) && krStreamMove(stream, m_maximum) &&
       krStreamMove(stream, m_start) && krStreamMove(stream, m_fullStrength) && krStreamMove(stream, m_declineTime) &&
       krStreamMove(stream, m_end);
  if (reading) m_bActive = active != 0;
  return ok;
}

// ---- city variables ----------------------------------------------------------------------

simCityVar::simCityVar() { Init(); }

simCityVar* simCityVar::Get() {
  simCity* city = simCity::GetInstance();
  return city ? city->GetVariables() : nullptr;
}

void simCityVar::Init() {
  for (u32 k = 0; k < simCATA_COUNT; ++k) m_catas[k] = simCatastrophe(static_cast<simCataKind>(k));
  m_cataGlobalFactor = 1.f;
  m_waterSecurityFeelingLevel = 2;
  m_date1 = 300;
  m_date2 = 7200;
  m_variationMode = kVariationNone;
  simCity* city = simCity::GetInstance();
  const simCityParams* params = city ? city->GetParams() : nullptr;
  const i32 security = params ? Percent(params->StartDefensiveFeeling) : 0;
  const i32 serenity = params ? Percent(params->StartFaith) : 0;
  const i32 leisure = params ? Percent(params->StartLeisure) : 0;
  const i32 health = params ? Percent(params->StartHealth) : 0;
  // Start and end are equal, so the blend in Update gives a constant value until one of the
  // SetVariation setters changes a pair.
  m_security[0] = m_security[1] = security;
  m_serenity[0] = m_serenity[1] = serenity;
  m_leisure[0] = m_leisure[1] = leisure;
  m_health[0] = m_health[1] = health;
  m_currentSecurity = static_cast<f32>(security);
  m_currentSerenity = static_cast<f32>(serenity);
  m_currentLeisure = static_cast<f32>(leisure);
  m_currentHealth = static_cast<f32>(health);
  m_cityLevelPercentile = 20;
  m_upsetMaxCityLevel = 8;
  for (u32 i = 0; i < kLevels; ++i) {
    m_upsetWaitPeriod[i] = i < kLowLevels ? kWaitLowLevels : kWaitHighLevels;
    m_upsetDelay[i] = kUpsetDelay;
  }
  std::copy(std::begin(kTaxImpacts), std::end(kTaxImpacts), m_upsetTaxImpact);
  m_cityLevel = 0;
  m_upsetState = 0;
  m_levelTime = 0;
  // Left for GetUpsetDeadline to work out on its first call.
  m_upsetDeadline = kDeadlineUnset;
}

void simCityVar::StartCatastrophe(simCataKind kind, f32 x, i64 delay, i64 duration, const char* messageKey) {
  if (kind < simCATA_COUNT) m_catas[kind].Start(x, delay, duration, messageKey, m_cataGlobalFactor, simGameNow());
}

// With dates 300 and 7200, second 3750 gives (7200 - 3750) / 6900 = 0.5. kVariationHalf halves
// both dates, so the change starts and ends in half the time. Without a variation the start values
// hold.
f32 simCityVar::VariationFactor(i64 s) const {
  f64 first = m_date1, last = m_date2;
  if (m_variationMode == kVariationHalf) {
    first *= 0.5;
    last *= 0.5;
  } else if (m_variationMode != kVariationLinear) {
    return 1.f;
  }
  const f64 seconds = static_cast<f64>(s);
  // Two equal dates make the change a step at that date.
  if (last == first) return seconds < last ? 1.f : 0.f;
  return static_cast<f32>(std::clamp((last - seconds) / (last - first), 0.0, 1.0));
}

void simCityVar::Update() {
  const i64 now = simGameNow();
  for (simCatastrophe& c : m_catas) c.Update(now);
  const f32 d = VariationFactor(now / kCataMsPerSecond);
  // With start 40, end 80 and d = 0.25, the result is 0.75 * 80 + 0.25 * 40 = 70.
  auto blend = [d](const i32 pair[2]) { return (1.f - d) * static_cast<f32>(pair[1]) + d * static_cast<f32>(pair[0]); };
  m_currentSecurity = blend(m_security);
  m_currentSerenity = blend(m_serenity);
  m_currentLeisure = blend(m_leisure);
  m_currentHealth = blend(m_health);
}

void simCityVar::SetVariationDifficulty(i32 mode) {
  if (mode < kVariationNone || mode > kVariationHalf) {
    KR_LOG(krLOG_FAILED, "Level demandé (%d) dans SetVariationDifficulty impossible", mode);
    return;
  }
  m_variationMode = mode;
}

u32 simCityVar::LevelIndex(i32 level) { return static_cast<u32>(std::clamp<i32>(level, 0, kLevels - 1)); }

// The result is stored, so a later change of the difficulty factor does not move a deadline
// already worked out.
i64 simCityVar::GetUpsetDeadline() {
  if (m_upsetDeadline == kDeadlineUnset) {
    const f32 r = DifficultyFactor(simDiff::UpsetDelayFactor);
    m_upsetDeadline = simTruncTime(static_cast<f64>(m_levelTime) +
                                   static_cast<f64>(r) * static_cast<f64>(m_upsetWaitPeriod[LevelIndex(m_cityLevel)]));
  }
  return m_upsetDeadline;
}

// The difficulty factor scales the loss, not the tax itself: in state 3 (0.5) with t = 0.5, the
// factor is 1 - 0.5 * 0.5 = 0.75.
f32 simCityVar::GetUpsetTaxFactor() const {
  const f32 t = DifficultyFactor(simDiff::UpsetTaxeImpactFactor);
  const u32 state = static_cast<u32>(std::clamp<i32>(m_upsetState, 0, kUpsetStates - 1));
  return 1.f - t * (1.f - m_upsetTaxImpact[state]);
}

// Writes the state directly instead of through SetUpsetState, so no script function starts.
void simCityVar::ResetCityLevel() {
  const i64 now = simGameNow();
  m_cityLevel = 0;
  m_upsetState = 0;
  m_levelTime = now;
  m_upsetDeadline = now + kResetDeadline;
}

void simCityVar::ResetUpsetTimers(i64 playStart) {
  m_cityLevel = 0;
  m_upsetState = 0;
  m_levelTime = playStart;
  m_upsetDeadline = playStart + kResetDeadline;
}

// A lower level above 0 does not replace the recorded one: it decides whether upset applies, while
// the recorded level still selects the delay.
void simCityVar::UpdateCityLevel(i32 level, bool force) {
  const i64 now = simGameNow();
  const f64 r = DifficultyFactor(simDiff::UpsetDelayFactor);
  if (level > m_cityLevel || force) {
    m_cityLevel = level;
    m_levelTime = now;
    // Must follow the new m_cityLevel, which SetUpsetState reads to decide whether to start the
    // return script.
    SetUpsetState(0);
    m_upsetDeadline = simTruncTime(r * static_cast<f64>(m_upsetWaitPeriod[LevelIndex(level)]) + static_cast<f64>(now));
    return;
  }
  // The upset state and the deadline stay as they are.
  if (level == 0) {
    m_cityLevel = 0;
    return;
  }
  simCity* city = simCity::GetInstance();
  const simCityServices& services = simCityServices::Get();
  // This exit and the two below leave the current upset state untouched.
  if (city && city->GetMissionId(0) == simCity::kMissionWithoutUpset) return;
  if (genModuleChrono::IsMainScreenShown()) return;
  if (!DifficultyAllows(simDiff::UpsetPossible)) return;
  i32 state = 0;
  // At m_upsetMaxCityLevel or above, the state falls back to 0.
  if (level < m_upsetMaxCityLevel) {
    // Moving the deadline by the frame time keeps an attack from using up the wait.
    if (services.generalEngaged())
      m_upsetDeadline = simTruncTime(static_cast<f64>(m_upsetDeadline) + static_cast<f64>(simGameFrameTime()));
    if (now >= m_upsetDeadline) {
      // A step of no time would divide by zero: the shortest step is 1 ms.
      const i64 step = std::max<i64>(1, simTruncTime(r * static_cast<f64>(m_upsetDelay[LevelIndex(m_cityLevel)])));
      const f64 k =
          std::trunc((static_cast<f64>(now) - static_cast<f64>(m_upsetDeadline)) * 3.0 / static_cast<f64>(step));
      // The state rises with each third of the step. With a step of 300000 ms it is 1 at the
      // deadline, 2 after 100 s, 3 after 200 s and 4 from 300 s on. The comparison is made in
      // floating point, so a huge k is not cast to i32.
      state = k < kUpsetStateLast - 1 ? static_cast<i32>(k) + 1 : kUpsetStateLast;
    }
  }
  SetUpsetState(state);
}

void simCityVar::SetUpsetState(i32 state) {
  // Keeps repeated updates in the same state from starting the script again.
  if (state == m_upsetState) return;
  const i32 previous = m_upsetState;
  m_upsetState = state;
  if (state == 0) {
    if (m_cityLevel >= 1) StartScript(kUpsetScripts[0]);
  } else if (previous == 0) {
    // Leaving state 0 starts the first warning even if a long time step jumps straight to a higher
    // state.
    StartScript(kUpsetScripts[1]);
  } else if (state >= 2 && state <= kUpsetStateLast) {
    // Also runs when the state falls to 2 or 3; a fall to 1 starts nothing.
    StartScript(kUpsetScripts[state]);
  }
}

bool simCityVar::SerializeBody(krStreamIO* s, u32 version) {
  bool ok = true;
  if (version >= 1) {
    // Version 2 puts the deadline ahead of the version 1 fields.
    if (version == 2) ok = krStreamMove(s, m_upsetDeadline);
    ok = ok && krStreamMove(s, m_cityLevelPercentile) && krStreamMove(s, m_cityLevel) &&
         krStreamMove(s, m_upsetMaxCityLevel) && krStreamMove(s, m_upsetState) && krStreamMove(s, m_levelTime);
    for (u32 i = 0; ok && i < kLevels; ++i)
      ok = krStreamMove(s, m_upsetWaitPeriod[i]) && krStreamMove(s, m_upsetDelay[i]);
    for (u32 i = 0; ok && i < kUpsetStates; ++i) ok = krStreamMove(s, m_upsetTaxImpact[i]);
    ok = ok && krStreamMove(s, m_date1) && krStreamMove(s, m_date2) && krStreamMove(s, m_variationMode) &&
         krStreamMove(s, m_security[0]) && krStreamMove(s, m_serenity[0]) && krStreamMove(s, m_leisure[0]) &&
         krStreamMove(s, m_health[0]) && krStreamMove(s, m_security[1]) && krStreamMove(s, m_serenity[1]) &&
         krStreamMove(s, m_leisure[1]) && krStreamMove(s, m_health[1]) && krStreamMove(s, m_currentSecurity) &&
         krStreamMove(s, m_currentSerenity) && krStreamMove(s, m_currentLeisure) && krStreamMove(s, m_currentHealth);
  }
  // The catastrophes and the two values after them are in records of each version, 0 included.
  for (u32 k = 0; ok && k < simCATA_COUNT; ++k) ok = m_catas[k].Serialize(s);
  return ok && krStreamMove(s, m_cataGlobalFactor) && krStreamMove(s, m_waterSecurityFeelingLevel);
}

bool simCityVar::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  u32 version = kVersion;
  if (!krStreamMove(stream, version)) return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) return SerializeBody(stream, version);
  if (version > kVersion) {
    KR_LOG(krLOG_FAILED, "Version Inconnue");
    return false;
  }
  // Reading fills a copy, taken only when the whole block is sound.
  simCityVar read = *this;
  // A version 0 record lacks the level, upset and variation fields, so they take start values
  // rather than those of the running game.
  if (version == 0) read.Init();
  if (!read.SerializeBody(stream, version)) return false;
  // Older records hold no deadline; unset, it is worked out again from the loaded level and level
  // time.
  if (version < 2) read.m_upsetDeadline = kDeadlineUnset;
  *this = read;
  return true;
}
