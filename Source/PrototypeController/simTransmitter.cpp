/*
 * Holds what a building emits to its surroundings, together with its upkeep, build conditions,
 * shooting and food calendar, and moves these between ini text, cache record, editor sheet and
 * panel. ReadIni fills the values and derives the emission flags from them; the panel lists and
 * debug text later test only those flags. A table of member pointers ties key names to fields and
 * serves the ini writer, the sheet and the lookups by name. Serialize does not use that table: it
 * has its own fixed order, which is the record format.
 */
#include "PrototypeController/simTransmitter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Overlay/Loc/lcTextManager.h"
#include "OverlayWidget/koWidgetManager.h"
#include "PrototypeController/proCacheIO.h"
#include "window/kwParamSet.h"

namespace {

constexpr const char* kTransmitterSection = "SIM";
constexpr const char* kConditionSection = "CONDITIONS";
constexpr const char* kFoodSection = "FOOD";
// Goes out as the first field of each transmitter record.
constexpr u32 kTransmitterVersion = 0;
// The byte that the record keeps between the health values and the
// defensive fire; written 0.
constexpr u8 kTransmitterReservedByte = 0;

using Tx = simTransmitter;

// Exactly one of the three member pointers is set, and it must agree with the kind, because users
// check the kind and then follow the pointer without a null test. The parameter types enforce this
// for entries built through these helpers.
constexpr simTransmitterValue TxReal(const char* key, f32 Tx::*field, bool sheet = true) {
  return {key, simVALUE_REAL, field, nullptr, nullptr, sheet};
}
constexpr simTransmitterValue TxFlag(const char* key, u8 Tx::*field, bool sheet = true) {
  return {key, simVALUE_FLAG, nullptr, field, nullptr, sheet};
}
// Entries with sheet set to false stay reachable by name but are left out of the editor sheet.
constexpr simTransmitterValue TxWhole(const char* key, i32 Tx::*field, bool sheet = true) {
  return {key, simVALUE_WHOLE, nullptr, nullptr, field, sheet};
}

// Every named value in record order; the sheet's entries are those marked,
// in this order. The flags carry the editor's labels.
constexpr simTransmitterValue kTransmitterValues[] = {
    TxReal("UpkeepCost", &Tx::m_upkeepCost),
    TxReal("UpkeepCostByWorker", &Tx::m_upkeepCostByWorker),
    TxReal("FaithImpact", &Tx::m_faith),
    TxReal("FaithImpactRangeMin", &Tx::m_faithMin),
    TxReal("FaithImpactRangeMax", &Tx::m_faithMax),
    TxFlag("EmitFaith", &Tx::m_bEmitsFaith),
    TxReal("TradeImpact", &Tx::m_trade),
    TxReal("TradeImpactRangeMin", &Tx::m_tradeMin),
    TxReal("TradeImpactRangeMax", &Tx::m_tradeMax),
    TxFlag("EmitTrade", &Tx::m_bEmitsTrade),
    TxReal("LeisureImpact", &Tx::m_leisure),
    TxReal("LeisureImpactRangeMin", &Tx::m_leisureMin),
    TxReal("LeisureImpactRangeMax", &Tx::m_leisureMax),
    TxFlag("EmitLeisure", &Tx::m_bEmitsLeisure),
    TxReal("SafetyImpact", &Tx::m_safety),
    TxReal("SafetyImpactWithTroops", &Tx::m_safetyWithTroops, false),
    TxReal("SafetyImpactRangeMin", &Tx::m_safetyMin),
    TxReal("SafetyImpactRangeMax", &Tx::m_safetyMax),
    TxFlag("EmitSafety", &Tx::m_bEmitsSafety),
    TxWhole("SafetySquadNumber", &Tx::m_safetySquads),
    TxReal("RoadBonusImpact", &Tx::m_roadBonus),
    TxReal("RoadBonusImpactRangeMin", &Tx::m_roadBonusMin),
    TxReal("RoadBonusImpactRangeMax", &Tx::m_roadBonusMax),
    TxReal("FireRisksImpact", &Tx::m_fireRisks),
    TxReal("FireRisksImpactRangeMin", &Tx::m_fireRisksMin),
    TxReal("FireRisksImpactRangeMax", &Tx::m_fireRisksMax),
    TxWhole("FireSquadNumber", &Tx::m_fireSquads),
    TxReal("SummerFoodImpact", &Tx::m_summerFood),
    TxReal("AutumnFoodImpact", &Tx::m_autumnFood),
    TxReal("WinterFoodImpact", &Tx::m_winterFood),
    TxReal("SpringFoodImpact", &Tx::m_springFood),
    TxReal("FoodImpactRangeMin", &Tx::m_foodMin),
    TxReal("FoodImpactRangeMax", &Tx::m_foodMax),
    TxReal("FoodSupply", &Tx::m_foodSupply),
    TxFlag("EmitFood", &Tx::m_bProducesFood),
    TxReal("WaterImpact", &Tx::m_water),
    TxReal("WaterImpactRangeMin", &Tx::m_waterMin),
    TxReal("WaterImpactRangeMax", &Tx::m_waterMax),
    TxFlag("EmitWater", &Tx::m_bEmitsWater),
    TxWhole("Technology", &Tx::m_technology),
    TxReal("EnvironmentImpact", &Tx::m_environment),
    TxReal("EnvironmentImpactRangeMin", &Tx::m_environmentMin),
    TxReal("EnvironmentImpactRangeMax", &Tx::m_environmentMax),
    TxFlag("EmitEnvironment", &Tx::m_bEmitsEnvironment),
    TxReal("HealthImpact", &Tx::m_health),
    TxReal("HealthImpactRangeMin", &Tx::m_healthMin),
    TxReal("HealthImpactRangeMax", &Tx::m_healthMax),
    TxFlag("EmitHealth", &Tx::m_bEmitsHealth),
    TxReal("DefensiveFireImpact", &Tx::m_defensiveFire),
    TxReal("DefensiveFireRangeMin", &Tx::m_defensiveFireMin),
    TxReal("DefensiveFireRangeMax", &Tx::m_defensiveFireMax),
    TxReal("DefensiveFireDirection", &Tx::m_defensiveFireDirection),
    TxReal("DefensiveFireAngle", &Tx::m_defensiveFireAngle),
    TxReal("DefensiveFireHeight", &Tx::m_defensiveFireHeight),
    TxFlag("EmitDefensiveFire", &Tx::m_defensiveFireReserved),
    TxReal("DefensiveObstacleImpact", &Tx::m_defensiveObstacle),
    TxFlag("EmitDefensiveObstacle", &Tx::m_bObstacle),
    TxReal("DelayToShoot", &Tx::m_delayToShoot, false),
    TxWhole("EfficacityShoot", &Tx::m_efficacityShoot, false),
    TxWhole("EfficacityShootMalus", &Tx::m_efficacityShootMalus, false),
    TxReal("RangeShoot", &Tx::m_rangeShoot, false),
    TxReal("DamageShoot", &Tx::m_damageShoot, false),
    TxReal("ArtilleriePercentKill", &Tx::m_artilleryPercentKill, false),
    TxFlag("SuppliesFood", &Tx::m_bSuppliesFood, false),
    TxWhole("AttackTarget", &Tx::m_attackTarget, false),
    TxWhole("LootTargetGold", &Tx::m_lootTargetGold, false),
    TxWhole("LootTargetFood", &Tx::m_lootTargetFood, false),
};

// The [SIM] keys that the editor writes back, in order (the squad numbers as
// integers, the others as reals); "Technology" follows as an integer.
constexpr const char* kTransmitterWrittenKeys[] = {
    "UpkeepCost",
    "UpkeepCostByWorker",
    "FaithImpact",
    "FaithImpactRangeMin",
    "FaithImpactRangeMax",
    "TradeImpact",
    "TradeImpactRangeMin",
    "TradeImpactRangeMax",
    "LeisureImpact",
    "LeisureImpactRangeMin",
    "LeisureImpactRangeMax",
    "SafetyImpact",
    "SafetyImpactWithTroops",
    "SafetyImpactRangeMax",
    "SafetyImpactRangeMin",
    "SafetySquadNumber",
    "RoadBonusImpact",
    "RoadBonusImpactRangeMin",
    "RoadBonusImpactRangeMax",
    "FireRisksImpact",
    "FireRisksImpactRangeMin",
    "FireRisksImpactRangeMax",
    "FireSquadNumber",
    "SummerFoodImpact",
    "AutumnFoodImpact",
    "WinterFoodImpact",
    "SpringFoodImpact",
    "FoodImpactRangeMin",
    "FoodImpactRangeMax",
    "FoodSupply",
    "WaterImpact",
    "WaterImpactRangeMin",
    "WaterImpactRangeMax",
    "EnvironmentImpact",
    "EnvironmentImpactRangeMin",
    "EnvironmentImpactRangeMax",
    "HealthImpact",
    "HealthImpactRangeMin",
    "HealthImpactRangeMax",
};

// One entry of the panel's impact lists.
struct TxImpactEntry {
  // A row appears only while this flag is non-zero.
  u8 Tx::*flag;
  simImpactKind kind;
  // Text key for the localised name, and also the name shown when no text is found.
  const char* nameKey;
  f32 Tx::*value;
  // The table binds the maximum range here; the minimum does not reach the panel.
  f32 Tx::*range;
};
// Row order is the order in the panel. Trade and food have flags too but no row, so they are not
// listed.
constexpr TxImpactEntry kTransmitterImpacts[] = {
    {&Tx::m_bEmitsFaith, simIMPACT_FAITH, "FAITH", &Tx::m_faith, &Tx::m_faithMax},
    {&Tx::m_bEmitsLeisure, simIMPACT_LEISURE, "LEISURE", &Tx::m_leisure, &Tx::m_leisureMax},
    {&Tx::m_bEmitsSafety, simIMPACT_SAFETY, "SAFETY", &Tx::m_safety, &Tx::m_safetyMax},
    {&Tx::m_bEmitsWater, simIMPACT_WATER, "WATER", &Tx::m_water, &Tx::m_waterMax},
    {&Tx::m_bEmitsEnvironment, simIMPACT_ENVIRONMENT, "ENVIRONMENT", &Tx::m_environment, &Tx::m_environmentMax},
    {&Tx::m_bEmitsHealth, simIMPACT_HEALTH, "HEALTH", &Tx::m_health, &Tx::m_healthMax},
};
// A safety that only troops bring counts five times in the panel.
constexpr f32 kTroopOnlySafetyScale = 500.f;

// The low 8 bits of a real truncated toward zero. Reals of 2^32 and more
// are whole multiples of 512 (low bits 0); one that is no number gives 0.
i32 LowByteOfReal(f32 v) {
  // Written as a negated comparison because every comparison with NaN is false, which sends NaN to
  // 0 as well. The bound also keeps the cast to 64 bits in range.
  if (!(std::fabs(v) < 4294967296.f)) return 0;
  // Truncation comes first, then the mask: 258.9 becomes 258 and gives 2, and -1.5 becomes -1 and
  // gives 255.
  return static_cast<i32>(static_cast<i64>(v) & 0xFF);
}

// A panel figure: the real truncated toward zero, within 32 bits (one that
// is no number gives 0).
u32 PanelFigure(f32 v) {
  // Needs its own test, since clamping leaves NaN as it is and converting that to an integer is
  // undefined.
  if (std::isnan(v)) return 0;
  // The limit is the largest float below 2^31, so the cast to i32 cannot overflow. A negative
  // figure keeps its bit pattern: -3.7 becomes -3 and is returned as 4294967293, which a reader
  // has to cast back to i32.
  return static_cast<u32>(static_cast<i32>(std::clamp(v, -2147483520.f, 2147483520.f)));
}

struct TxDebugLabel {
  u8 Tx::*flag;
  const char* label;
};
// Trailing spaces separate the labels when they are joined; the last one needs none.
constexpr TxDebugLabel kTransmitterLabels[] = {
    {&Tx::m_bEmitsFaith, "Faith  "},
    {&Tx::m_bEmitsTrade, "Trade  "},
    {&Tx::m_bEmitsLeisure, "Leisure  "},
    {&Tx::m_bEmitsSafety, "Safety  "},
    {&Tx::m_bProducesFood, "Food  "},
    {&Tx::m_bEmitsWater, "Water  "},
    {&Tx::m_bEmitsEnvironment, "Environment  "},
    {&Tx::m_bEmitsHealth, "Health"},
};

u8 TxFlagOf(bool value) { return value ? 1 : 0; }

}  // namespace

// Reads one value per month and records the peak while doing so, which ReadIni of the transmitter
// uses to decide whether food is produced.
bool simFoodCalendar::ReadIni(krINI& ini) {
  char key[16];
  // The peak is reset first because the calendar object can be reused for a second read.
  m_maximum = 0.f;
  m_maximumMonth = 0;
  for (u32 i = 0; i < kMonths; ++i) {
    // Keys count from 1 and indexes from 0, so "01_Month" fills m_values[0]. Such a key takes
    // eight characters and a terminator, well within the buffer.
    std::snprintf(key, sizeof(key), "%02u_Month", i + 1);
    m_values[i] = ini.GetFloat(kFoodSection, key, 0.f);
    // The strict comparison keeps the earliest month on a tie: 0, 5, 5 gives a maximum of 5 at
    // month index 1. If no value is above zero, the maximum stays 0 and the month index 0 means
    // nothing, so test the maximum first.
    if (m_values[i] > m_maximum) {
      m_maximum = m_values[i];
      m_maximumMonth = static_cast<i32>(i);
    }
  }
  return true;
}

// The peak is stored, not recomputed on reading, so code that changes m_values must update
// m_maximum and m_maximumMonth too.
bool simFoodCalendar::Serialize(krStreamIO& stream) {
  proCacheIO io(stream);
  io.Version();
  for (f32& value : m_values) io.F32(value);
  io.F32(m_maximum);
  io.I32(m_maximumMonth);
  return io.Ok();
}

simTransmitter::simTransmitter() = default;

simTransmitter::~simTransmitter() = default;

// The emission flags are worked out from the values; keys such as "EmitFaith" exist for the sheet
// and lookups and are not read here.
bool simTransmitter::ReadIni(krINI& ini) {
  const auto real = [&ini](const char* key, f32 fallback = 0.f) {
    return ini.GetFloat(kTransmitterSection, key, fallback);
  };
  const auto whole = [&ini](const char* key) { return ini.GetInt(kTransmitterSection, key, 0); };
  // "<Name>Impact" with its "RangeMin" and "RangeMax"; answers whether anything is emitted.
  const auto impact = [&real](const std::string& name, f32& value, f32& rangeMin, f32& rangeMax) {
    // "Faith" leads to "FaithImpact", "FaithImpactRangeMin" and "FaithImpactRangeMax". An impact
    // whose ini keys break this pattern has to be read by hand.
    const std::string key = name + "Impact";
    value = real(key.c_str());
    rangeMin = real((key + "RangeMin").c_str());
    rangeMax = real((key + "RangeMax").c_str());
    // Any value but zero counts, so a negative impact is emitted as well.
    return TxFlagOf(value != 0.f);
  };
  m_upkeepCost = real("UpkeepCost");
  m_upkeepCostByWorker = real("UpkeepCostByWorker");
  m_bEmitsFaith = impact("Faith", m_faith, m_faithMin, m_faithMax);
  m_bEmitsTrade = impact("Trade", m_trade, m_tradeMin, m_tradeMax);
  m_bEmitsLeisure = impact("Leisure", m_leisure, m_leisureMin, m_leisureMax);
  m_safety = real("SafetyImpact");
  m_safetyWithTroops = real("SafetyImpactWithTroops");
  m_safetyMax = real("SafetyImpactRangeMax");
  m_safetyMin = real("SafetyImpactRangeMin");
  // Safety has two sources, and either is enough: a building whose safety comes only from troops
  // still counts as emitting. That is why it does not go through the impact helper.
  m_bEmitsSafety = TxFlagOf(m_safety != 0.f || m_safetyWithTroops != 0.f);
  m_safetySquads = whole("SafetySquadNumber");
  m_roadBonus = real("RoadBonusImpact");
  m_roadBonusMin = real("RoadBonusImpactRangeMin");
  m_roadBonusMax = real("RoadBonusImpactRangeMax");
  m_fireRisks = real("FireRisksImpact");
  m_fireRisksMin = real("FireRisksImpactRangeMin");
  m_fireRisksMax = real("FireRisksImpactRangeMax");
  m_fireSquads = whole("FireSquadNumber");
  m_summerFood = real("SummerFoodImpact");
  m_autumnFood = real("AutumnFoodImpact");
  m_winterFood = real("WinterFoodImpact");
  m_springFood = real("SpringFoodImpact");
  m_foodMin = real("FoodImpactRangeMin");
  m_foodMax = real("FoodImpactRangeMax");
  m_foodSupply = real("FoodSupply");
  // Cleared here and set again only at the end, from the calendar. The seasonal impacts and the
  // food supply do not raise this flag.
  m_bProducesFood = 0;
  m_water = real("WaterImpact");
  m_waterMin = real("WaterImpactRangeMin");
  m_waterMax = real("WaterImpactRangeMax");
  // Unlike the impacts above, water must be positive: a negative value is stored but not flagged
  // as emitted.
  m_bEmitsWater = TxFlagOf(m_water > 0.f);
  // Read as a real, truncated, its low 8 bits kept.
  m_technology = LowByteOfReal(real("Technology"));
  ReadConditions(ini);
  m_bEmitsEnvironment = impact("Environment", m_environment, m_environmentMin, m_environmentMax);
  m_bEmitsHealth = impact("Health", m_health, m_healthMin, m_healthMax);
  m_defensiveFire = real("DefensiveFireImpact");
  m_defensiveFireMin = real("DefensiveFireRangeMin");
  m_defensiveFireMax = real("DefensiveFireRangeMax");
  m_defensiveFireDirection = real("DefensiveFireDirection");
  m_defensiveFireAngle = real("DefensiveFireAngle");
  m_defensiveFireHeight = real("DefensiveFireHeight");
  m_defensiveObstacle = real("DefensiveObstacleImpact");
  // Same positive-only rule as for water.
  m_bObstacle = TxFlagOf(m_defensiveObstacle > 0.f);
  m_delayToShoot = real("DelayToShoot");
  m_efficacityShoot = whole("EfficacityShoot");
  m_efficacityShootMalus = whole("EfficacityShootMalus");
  m_rangeShoot = real("RangeShoot");
  m_damageShoot = real("DamageShoot");
  // The one real in this method whose absent key gives something other than 0.
  m_artilleryPercentKill = real("ArtilleriePercentKill", 10.f);
  // Independent of m_bProducesFood: this follows the supply figure, the other one the calendar.
  m_bSuppliesFood = TxFlagOf(m_foodSupply != 0.f);
  m_attackTarget = whole("AttackTarget");
  m_lootTargetGold = whole("LootTargetGold");
  m_lootTargetFood = whole("LootTargetFood");
  // A calendar read before stays when the file has no [FOOD].
  if (ini.HasSection(kFoodSection)) {
    if (!m_pFoodCalendar) m_pFoodCalendar = std::make_unique<simFoodCalendar>();
    m_pFoodCalendar->ReadIni(ini);
  }
  // Outside the section test on purpose of a kept calendar: the flag was cleared above, so a
  // calendar from an earlier read has to raise it again. A calendar without a positive month
  // leaves it at 0.
  if (m_pFoodCalendar && m_pFoodCalendar->m_maximum > 0.f) m_bProducesFood = 1;
  return true;
}

// Appends to three parallel lists, one entry to each per condition, so the same index gives a
// building's name, count and level.
void simTransmitter::ReadConditions(krINI& ini) {
  char key[48];
  for (u32 n = 1; n <= simMAX_CONDITIONS; ++n) {
    std::snprintf(key, sizeof(key), "Building%u", n);
    // The first missing or empty name ends the list. With "Building1" and "Building3" but no
    // "Building2", only the first is taken, so numbering must have no gaps.
    if (!ini.GetString(kConditionSection, key, "") || ini.GetCurrentValue().IsEmpty()) break;
    m_conditionNames.push_back(ini.GetCurrentValue());
    std::snprintf(key, sizeof(key), "Building%uNb", n);
    // A condition that gives no number asks for one building; the level below falls back to 0.
    m_conditionCounts.push_back(ini.GetInt(kConditionSection, key, 1));
    std::snprintf(key, sizeof(key), "Building%uLevel", n);
    m_conditionLevels.push_back(ini.GetInt(kConditionSection, key, 0));
  }
}

// Writes only the listed keys and the technology. Conditions, food calendar, defensive, shooting
// and loot values are not written here.
void simTransmitter::WriteIni(krIniEditable& ini) const {
  for (const char* key : kTransmitterWrittenKeys) {
    // The result is used without a null test, so each written key must also be in
    // kTransmitterValues.
    const simTransmitterValue* value = Find(key);
    // Everything that is not whole is taken as a real, so a flag key in the written list would
    // follow a null member pointer.
    if (value->m_kind == simVALUE_WHOLE)
      ini.SetInt(kTransmitterSection, key, this->*(value->m_whole));
    else
      ini.SetFloat(kTransmitterSection, key, this->*(value->m_real));
  }
  // Written as the stored low byte: a file that held 258.9 gets 2 back.
  ini.SetInt(kTransmitterSection, "Technology", m_technology);
}

// One sequence serves reading and writing, so the order of calls is the layout. It differs from
// the table: the attack and loot targets come first here and last there.
bool simTransmitter::Serialize(krStreamIO& stream) {
  proCacheIO io(stream);
  u32 version = kTransmitterVersion;
  io.U32(version);
  io.I32(m_attackTarget);
  io.I32(m_lootTargetGold);
  io.I32(m_lootTargetFood);
  // When writing, this records whether a calendar exists; when reading, the stored flag replaces
  // it.
  u8 hasCalendar = TxFlagOf(m_pFoodCalendar != nullptr);
  io.Flag(hasCalendar);
  // Tested early because the flag decides which bytes follow and whether a calendar is created or
  // dropped; a failed read must not do either.
  if (!io.Ok()) return false;
  // Makes the object match the record: a missing calendar is created, and one the record does not
  // have is released.
  if (io.IsReading()) {
    if (hasCalendar && !m_pFoodCalendar) m_pFoodCalendar = std::make_unique<simFoodCalendar>();
    if (!hasCalendar) m_pFoodCalendar.reset();
  }
  // The flag implies a calendar in both directions, since writing took it from the pointer and
  // reading has just created one, so the pointer needs no test. The calendar continues on the same
  // stream.
  if (hasCalendar && !m_pFoodCalendar->Serialize(stream)) return false;
  io.Flag(m_valid);
  const auto reals = [&io](std::initializer_list<f32*> fields) {
    for (f32* field : fields) io.F32(*field);
  };
  reals({&m_upkeepCost, &m_upkeepCostByWorker, &m_faith, &m_faithMin, &m_faithMax});
  io.Flag(m_bEmitsFaith);
  reals({&m_trade, &m_tradeMin, &m_tradeMax});
  io.Flag(m_bEmitsTrade);
  reals({&m_leisure, &m_leisureMin, &m_leisureMax});
  io.Flag(m_bEmitsLeisure);
  // Minimum before maximum here, although ReadIni takes them the other way round. That is harmless
  // for named keys, but here position decides.
  reals({&m_safety, &m_safetyWithTroops, &m_safetyMin, &m_safetyMax});
  io.Flag(m_bEmitsSafety);
  io.I32(m_safetySquads);
  reals({&m_roadBonus, &m_roadBonusMin, &m_roadBonusMax, &m_fireRisks, &m_fireRisksMin, &m_fireRisksMax});
  io.I32(m_fireSquads);
  reals({&m_summerFood, &m_autumnFood, &m_winterFood, &m_springFood, &m_foodMin, &m_foodMax, &m_foodSupply});
  io.Flag(m_bProducesFood);
  reals({&m_water, &m_waterMin, &m_waterMax});
  io.Flag(m_bEmitsWater);
  io.I32(m_technology);
  reals({&m_environment, &m_environmentMin, &m_environmentMax});
  io.Flag(m_bEmitsEnvironment);
  reals({&m_health, &m_healthMin, &m_healthMax});
  io.Flag(m_bEmitsHealth);
  // A local copy, so whatever byte is read is dropped and the constant is what gets written.
  u8 reserved = kTransmitterReservedByte;
  io.Flag(reserved);
  reals({&m_defensiveFire, &m_defensiveFireMin, &m_defensiveFireMax, &m_defensiveFireDirection, &m_defensiveFireAngle,
         &m_defensiveFireHeight});
  io.Flag(m_defensiveFireReserved);
  io.F32(m_defensiveObstacle);
  io.Flag(m_bObstacle);
  io.F32(m_delayToShoot);
  io.I32(m_efficacityShoot);
  io.I32(m_efficacityShootMalus);
  reals({&m_rangeShoot, &m_damageShoot, &m_artilleryPercentKill});
  io.Flag(m_bSuppliesFood);
  // Each list refuses a count that the stream cannot hold.
  io.Strings(m_conditionNames) && io.I32s(m_conditionCounts) && io.I32s(m_conditionLevels);
  // These pointers are not part of the record, so reading clears them instead of leaving links
  // from before. This happens even when one of the lists above failed.
  if (io.IsReading()) {
    m_pCatastrophe = nullptr;
    m_pLeisureCatastrophe = nullptr;
  }
  // A record cut short or with a forged count is refused, so the prototype
  // record that holds it is not read on out of step.
  return io.Ok();
}

// Looks up the localised name of an impact and falls back to the key itself when there is no
// widget manager, no text manager or an empty text. A null key gives an empty string.
krString simTransmitter::ImpactName(const char* key) {
  const koWidgetManager* widgets = koWidgetManager::GetInstance();
  const lcTextManager* texts = widgets ? widgets->GetLocalisation() : nullptr;
  const krWString* text = texts && key ? &texts->GetText(key) : nullptr;
  return text && !text->IsEmpty() ? UnicodeToString(*text) : krString(key ? key : "");
}

// Appends one entry to each of the four lists per emitted impact, so they stay parallel; entries
// already present are kept.
void simTransmitter::GetImpactLists(krVector<u32>& kinds, krVector<u32>& values, krVector<u32>& ranges,
                                    krVector<krString>& names) const {
  for (const TxImpactEntry& impact : kTransmitterImpacts) {
    if (!(this->*(impact.flag))) continue;
    // Shown in hundredths: an impact of 0.25 gives 25.
    f32 value = this->*(impact.value) * 100.f;
    // Without positive safety of its own, the building shows the troops' value at the larger
    // scale: 0.25 with troops gives 125 instead of 25. A building with both shows only its own
    // safety.
    if (impact.kind == simIMPACT_SAFETY && m_safety <= 0.f) value = m_safetyWithTroops * kTroopOnlySafetyScale;
    kinds.push_back(static_cast<u32>(impact.kind));
    values.push_back(PanelFigure(value));
    // Divided by a hundred and truncated: a range of 2550 is shown as 25.
    ranges.push_back(PanelFigure(this->*(impact.range) * 0.01f));
    names.push_back(ImpactName(impact.nameKey));
  }
}

void simTransmitter::AppendDebugText(krString& text) const {
  for (const TxDebugLabel& label : kTransmitterLabels)
    if (this->*(label.flag)) text.AppendText(label.label);
}

// The set receives the addresses of this object's fields along with the callback and its owner, so
// the transmitter must stay alive and in place while the set uses them. Flags are separate
// entries: nothing here recomputes them when an impact is edited.
void simTransmitter::FillParamSet(kwParamSet& set, void (*changed)(void*), void* owner) {
  for (const simTransmitterValue& value : kTransmitterValues) {
    if (!value.m_bSheet) continue;
    switch (value.m_kind) {
      case simVALUE_REAL:
        set.AddFloat(value.m_pKey, &(this->*(value.m_real)), changed, owner);
        break;
      case simVALUE_FLAG:
        set.AddBool(value.m_pKey, &(this->*(value.m_flag)), changed, owner);
        break;
      case simVALUE_WHOLE:
        set.AddInt(value.m_pKey, &(this->*(value.m_whole)), changed, owner);
        break;
    }
  }
}

// Linear, case-sensitive search; the key must not be null. The pointer refers to the static table,
// so it stays valid and needs no release.
const simTransmitterValue* simTransmitter::Find(const char* key) {
  for (const simTransmitterValue& value : kTransmitterValues)
    if (std::strcmp(value.m_pKey, key) == 0) return &value;
  return nullptr;
}

// Returns 0 for an unknown key and for one of another kind, so GetReal("Technology") gives 0
// whatever is stored. The caller cannot tell this from a real zero.
f32 simTransmitter::GetReal(const char* key) const {
  const simTransmitterValue* value = Find(key);
  return value && value->m_kind == simVALUE_REAL ? this->*(value->m_real) : 0.f;
}

// The kind test also guards the pointer: for a real or a flag, m_whole is null and must not be
// followed.
i32 simTransmitter::GetWhole(const char* key) const {
  const simTransmitterValue* value = Find(key);
  return value && value->m_kind == simVALUE_WHOLE ? this->*(value->m_whole) : 0;
}

// Takes the sheet names, such as "EmitFaith" or "SuppliesFood", and returns the stored byte
// unchanged.
u8 simTransmitter::GetFlag(const char* key) const {
  const simTransmitterValue* value = Find(key);
  return value && value->m_kind == simVALUE_FLAG ? this->*(value->m_flag) : 0;
}
