/*
 * Fills the city and tax rules from two ini files and derives from them the calendar lengths,
 * which are static and so shared by all instances. Load finds the files and passes null for one it
 * could not read; LoadFrom then reads the city values, derives the calendar and reads the taxes,
 * in that order, because the calendar depends on the month length. A key missing from a readable
 * file takes the default given at its read, even on a reload, while an unreadable file leaves its
 * values untouched. GetLevelForValue later works on the thresholds read here.
 */
#include "SimulationController/simCityParams.h"

#include <cstdio>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cVirtualTable.h"
#include "SimulationController/simGameTime.h"

namespace {

// Turns percentages in the file into fractions: 50 becomes 0.5.
constexpr f32 kPercent = 0.01f;
constexpr i64 kMsPerSecond = 1000;
// The share of a month that one day lasts, as the calendar has always used it.
constexpr f32 kDayShare = 0.033333335f;
constexpr u32 kMonthsInYear = 12;

// A name of a numbered key or section.
struct Name {
  // snprintf cuts a longer name at 63 characters and still terminates it, so the buffer cannot
  // overflow.
  char text[64];
  Name(const char* format, u32 n) { std::snprintf(text, sizeof text, format, n); }
  // The pointer lives only as long as the Name. A temporary passed straight into a read lasts
  // until that statement ends; a section used by several reads needs a named variable, as in the
  // loops below.
  operator const char*() const { return text; }
};

// Looks the file up in the virtual file table and loads it.
bool LoadDataIni(krINI& ini, const char* name) {
  // A missing table and an unknown file name both end as false, the same result as a failed load.
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(name) : nullptr;
  return path && ini.Load(path->GetText());
}

// Widens before it multiplies: 3,000,000 seconds make 3,000,000,000 ms, which does not fit in 32
// bits.
i64 Milliseconds(i32 seconds) { return static_cast<i64>(seconds) * kMsPerSecond; }

}  // namespace

void simCityParams::Load() {
  krINI city, tax;
  const bool cityRead = LoadDataIni(city, "city.ini");
  const bool taxRead = LoadDataIni(tax, "taxe.ini");
  if (!cityRead)
    KR_LOG(krLOG_WARNING_FILE, "[simCityParams] city.ini not found or unreadable: the city rules keep their values");
  if (!taxRead)
    KR_LOG(krLOG_WARNING_FILE, "[simCityParams] taxe.ini not found or unreadable: the taxes keep their values");
  // The two files are independent: one may fail and the other is still applied.
  LoadFrom(cityRead ? &city : nullptr, taxRead ? &tax : nullptr);
}

void simCityParams::LoadFrom(krINI* city, krINI* tax) {
  if (city) ReadCity(*city);
  // Runs even without a city file, so the calendar lengths become valid on a first load that found
  // nothing.
  DeriveCalendar();
  if (tax) ReadTax(*tax);
}

void simCityParams::ReadCity(krINI& ini) {
  const char* s = "STANDING";
  // The keys count from 1 and the arrays from 0, so SeuilToNext3 is stored at index 2.
  for (u32 i = 1; i <= kStandingLevels; ++i) {
    CoefStanding[i - 1] = ini.GetFloat(s, Name("CoefStanding%u", i), 0.f);
    MaxPopulation[i - 1] = ini.GetInt(s, Name("MaxPopulation%u", i), 0);
    MinPopulation[i - 1] = ini.GetInt(s, Name("MinPopulation%u", i), 0);
    SeuilToNext[i - 1] = static_cast<f32>(ini.GetInt(s, Name("SeuilToNext%u", i), 0));
  }
  coefEnvironment = ini.GetFloat(s, "coefEnvironment", 0.f);
  coefFaith = ini.GetFloat(s, "coefFaith", 0.f);
  coefHealth = ini.GetFloat(s, "coefHealth", 0.f);
  coefSafety = ini.GetFloat(s, "coefSafety", 0.f);
  coefTrade = ini.GetFloat(s, "coefTrade", 0.f);
  coefLeisure = ini.GetFloat(s, "coefLeisure", 0.f);
  coefWater = ini.GetFloat(s, "coefWater", 0.f);
  coefDefensiveFeeling = ini.GetFloat(s, "coefDefensiveFeeling", 0.f);
  MaxEnvironment = ini.GetFloat(s, "MaxEnvironment", 0.f);
  MaxFaith = ini.GetFloat(s, "MaxFaith", 0.f);
  MaxHealth = ini.GetFloat(s, "MaxHealth", 0.f);
  MaxSafety = ini.GetFloat(s, "MaxSafety", 0.f);
  MaxfTrade = ini.GetFloat(s, "MaxfTrade", 0.f);
  MaxLeisure = ini.GetFloat(s, "MaxLeisure", 0.f);
  MaxFood = ini.GetFloat(s, "MaxFood", 0.f);
  MaxDefensiveFeeling = ini.GetFloat(s, "MaxDefensiveFeeling", 0.f);
  // The start values are percentages in the file and fractions in memory, unlike the Max values
  // above, which are kept as written.
  StartEnvironment = ini.GetFloat(s, "StartEnvironment", 0.f) * kPercent;
  StartFaith = ini.GetFloat(s, "StartFaith", 0.f) * kPercent;
  StartHealth = ini.GetFloat(s, "StartHealth", 0.f) * kPercent;
  StartSafety = ini.GetFloat(s, "StartSafety", 0.f) * kPercent;
  StartfTrade = ini.GetFloat(s, "StartfTrade", 0.f) * kPercent;
  StartLeisure = ini.GetFloat(s, "StartLeisure", 0.f) * kPercent;
  StartFood = ini.GetFloat(s, "StartFood", 0.f) * kPercent;
  StartDefensiveFeeling = ini.GetFloat(s, "StartDefensiveFeeling", 0.f) * kPercent;
  IncomeStanding = ini.GetFloat(s, "IncomeStanding", 0.f);
  // Read as a float and then truncated, so 8.9 in the file gives 8.
  MaxLevel = simTruncInt(ini.GetFloat(s, "MaxLevel", 0.f));
  StartMoral = ini.GetInt(s, "StartMoral", 0);
  FoodNeed = ini.GetInt(s, "FoodNeed", 0);
  FacteurFamine = static_cast<f32>(ini.GetInt(s, "FacteurFamine", 0));
  // The file gives seconds and the field holds milliseconds: the default of 10 becomes 10000.
  TimeBeforeLeaveIfNoFood = Milliseconds(ini.GetInt(s, "TimeBeforeLeaveIfNoFood", 10));
  TimeBeforeComeIfNoFood = Milliseconds(ini.GetInt(s, "TimeBeforeComeIfNoFood", 10));

  s = "SIM";
  DistanceMaxWorker = ini.GetFloat(s, "DistanceMaxWorker", 10000.f);
  DistanceMaxGranary_Standing = ini.GetFloat(s, "DistanceMaxGranary_Standing", 10000.f);
  DistanceMaxGranary_Market = ini.GetFloat(s, "DistanceMaxGranary_Market", 10000.f);
  DistanceMaxStanding_Market = ini.GetFloat(s, "DistanceMaxStanding_Market", 10000.f);
  DistanceMaxGranary_Food = ini.GetFloat(s, "DistanceMaxGranary_Food", 10000.f);
  SizeRoad = ini.GetFloat(s, "SizeRoad", 0.f);
  coefTrafic = ini.GetFloat(s, "coefTrafic", 1.f);
  // A missing key gives 0, which DeriveCalendar then replaces with the default month.
  TimeMonth = simTruncInt(ini.GetFloat(s, "TimeMonth", 0.f));
  NbDaysBetweenSimUpdate = simTruncInt(ini.GetFloat(s, "NbDaysBetweenSimUpdate", 3.f));
  // The test follows the truncation, so 0.5 becomes 0 and is refused as well. The log line comes
  // before the replacement so that it shows the refused number.
  if (NbDaysBetweenSimUpdate < 1) {
    KR_LOG(krLOG_WARNING_FILE, "[simCityParams] city.ini: NbDaysBetweenSimUpdate %d refused, %d days used",
           NbDaysBetweenSimUpdate, kDefaultUpdatePeriod);
    NbDaysBetweenSimUpdate = kDefaultUpdatePeriod;
  }
  SpeedValue = ini.GetInt(s, "SpeedValue", 0);
  DefensePathFindingMax = ini.GetFloat(s, "DefensePathFindingMax", 0.f);
  DefensePathFindingMin = ini.GetFloat(s, "DefensePathFindingMin", 0.f);
  DefensePathFindingNbPasse = simTruncInt(ini.GetFloat(s, "DefensePathFindingNbPasse", 2000.f));
  // Wall thresholds are percentages too: the default of 50 is stored as 0.5.
  WallSeuilDelabre = ini.GetFloat(s, "WallSeuilDelabre", 50.f) * kPercent;
  WallSeuilDetruit = ini.GetFloat(s, "WallSeuilDetruit", 0.f) * kPercent;
  SwampImpact = ini.GetFloat(s, "SwampImpact", -1.f);
  PeopleHealthImpact = ini.GetFloat(s, "PeopleHealthImpact", -0.1f);
  SwampRange = ini.GetFloat(s, "SwampRange", 3200.f);
  RiverImpact = ini.GetFloat(s, "RiverImpact", 1.f);
  RiverRange = ini.GetFloat(s, "RiverRange", 3200.f);
  SeuilWaterShortage = ini.GetFloat(s, "SeuilWaterShortage", 0.1f);
  // These keys count from 0, unlike those of the STANDING section, so the key number is the index.
  for (u32 i = 0; i < kSecurityLevels; ++i)
    SecurityFeelingLevel[i] = ini.GetFloat(s, Name("SecurityFeelingLevel%u", i), 0.f);
  DoCalculateWallSecurity = ini.GetBool(s, "DoCalculateWallSecurity", true) ? 1 : 0;
  CoefDestruction = ini.GetInt(s, "CoefDestruction", 1);
  StartStanding = ini.GetInt(s, "StartStanding", 1);
  AreaFieldUnit = ini.GetFloat(s, "AreaFieldUnit", 100.f);
  StartMoney = ini.GetFloat(s, "StartMoney", 10000.f);

  // The section is named directly here while s keeps pointing at SIM, which the reads after this
  // block rely on.
  ShowPuppetPath = ini.GetInt("DEBUG", "ShowPuppetPath", 0);
  ShowDebugEntBase = ini.GetInt("DEBUG", "ShowDebugEntBase", 0);
  DistanceSkip = ini.GetFloat("PUPPET", "DistanceSkip", 10000.f);

  // These delays are stored as written, without the conversion from seconds. GrowHomeless adds the
  // first one straight to the game time.
  DelayOfHomeLessGrowth = ini.GetInt(s, "DelayOfHomeLessGrowth", 10000);
  DelayOfEmmigrationMin = ini.GetInt(s, "DelayOfEmmigrationMin", 5000);
  DelayOfEmmigrationMax = ini.GetInt(s, "DelayOfEmmigrationMax", 20000);
  PercentHomeLessMax = ini.GetFloat(s, "PercentHomeLessMax", 0.1f);
  NbMigrantEachTurn = ini.GetInt(s, "NbMigrantEachTurn", 5);
  TimeToRecruit = ini.GetFloat(s, "TimeToRecruit", 5.f);
  NbRecruitByCycle = ini.GetInt(s, "NbRecruitByCycle", 1);
  GrowthHomeLess = ini.GetInt(s, "GrowthHomeLess", 1);
  GoldUpKeep_Bowman = simTruncInt(ini.GetFloat(s, "GoldUpKeep_Bowman", 5.f));
  GoldUpKeep_Cavalry = simTruncInt(ini.GetFloat(s, "GoldUpKeep_Cavalry", 5.f));
  FoodUpKeep_Bowman = simTruncInt(ini.GetFloat(s, "FoodUpKeep_Bowman", 1.f));
  FoodUpKeep_Cavalry = simTruncInt(ini.GetFloat(s, "FoodUpKeep_Cavalry", 2.f));
  FactorPopulation = ini.GetInt(s, "FactorPopulation", 10);

  ColorEmitNeg = ini.GetColorWithDefault("MAP", "ColorEmitNeg", 0xFFFFFFFFu);
  ColorEmitPos = ini.GetColorWithDefault("MAP", "ColorEmitPos", 0xFF00FF00u);
  // Read from SIM through s, although the reads around it use other sections.
  DelayToRepair = ini.GetFloat(s, "DelayToRepair", 10.f);
  ChanceToHit = ini.GetInt("WAR", "ChanceToHit", 0);

  for (u32 i = 0; i < kWarEffects; ++i) {
    // One section per effect, EFFECTWAR0 to EFFECTWAR6, with the same six keys in each.
    const Name section("EFFECTWAR%u", i);
    EffectAttackOnLadder[i] = ini.GetFloat(section, "EffectAttackOnLadder", 0.f);
    EffectDefenderOnLadder[i] = ini.GetFloat(section, "EffectDefenderOnLadder", 0.f);
    EffectAttackOnWall[i] = ini.GetFloat(section, "EffectAttackOnWall", 0.f);
    EffectDefenderOnWall[i] = ini.GetFloat(section, "EffectDefenderOnWall", 0.f);
    EffectAttackOnAssaultTower[i] = ini.GetFloat(section, "EffectAttackOnAssaultTower", 0.f);
    EffectDefenderOnAssaultTower[i] = ini.GetFloat(section, "EffectDefenderOnAssaultTower", 0.f);
  }
  // Sets the length to nine entries on every load, so a reload does not make the list grow.
  LevelCityNbHouse.assign(kCityLevels, 0);
  for (u32 i = 0; i < kCityLevels; ++i) LevelCityNbHouse[i] = ini.GetInt("LEVELCITY", Name("LevelCityNbHouse%u", i), 1);
  TimeRecruit = Milliseconds(ini.GetInt("BONUSBUILDING", "TimeRecruit", 1));
}

void simCityParams::DeriveCalendar() {
  // Catches zero and negative months before they reach the lengths below, where they would give
  // days of no or negative length.
  if (TimeMonth < kMinTimeMonth) {
    KR_LOG(krLOG_WARNING_FILE, "[simCityParams] city.ini: TimeMonth %d refused, a month lasts %d seconds", TimeMonth,
           kDefaultTimeMonth);
    TimeMonth = kDefaultTimeMonth;
  }
  s_monthLength = static_cast<f32>(TimeMonth);
  // A month of 60 seconds gives 60 * 1000 / 30, about 2000 ms a day.
  s_dayLength = static_cast<f32>(TimeMonth) * 1000.f * kDayShare;
  // The year stays in seconds like the month: 60 * 12 = 720.
  s_yearLength = static_cast<f32>(TimeMonth) * static_cast<f32>(kMonthsInYear);
}

void simCityParams::ReadTax(krINI& ini) {
  // Sections run from RATE0 to RATE4, and the rate number is the index into all three arrays.
  for (u32 r = 0; r < kTaxRates; ++r) {
    const Name section("RATE%u", r);
    TaxRate[r] = ini.GetFloat(section, "TaxRate", 0.f);
    Leisure[r] = ini.GetFloat(section, "Leisure", 0.f);
    Wisdom[r] = ini.GetFloat(section, "Wisdom", 0.f);
  }
  TaxImpactDemiVie = static_cast<f32>(ini.GetInt("DELAY", "TaxImpactDemiVie", 6));
}

i32 simCityParams::GetLevelForValue(u32 v) const {
  // Searching from the top makes the first hit the highest level. With thresholds of 100 at index
  // 1 and 200 at index 2, and larger ones above, a value of 200 gives 1 and 201 gives 2. Indexes 0
  // and 9 are not consulted. While all thresholds are still zero, any value above 0 gives level 8.
  for (i32 n = static_cast<i32>(kStandingLevels) - 2; n >= 1; --n)
    if (static_cast<f32>(v) > SeuilToNext[n]) return n;  // the threshold of key n + 1
  return 0;
}
