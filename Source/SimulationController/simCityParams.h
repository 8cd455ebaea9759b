// The tuning of the city rules: every value of "city.ini" and "taxe.ini",
// read at once by the city and again by the editor's "Reload City.ini". The
// reader also derives the calendar lengths from the month length.
#pragma once

#include <vector>

#include "Core/krTypes.h"

class krINI;

class simCityParams {
 public:
  static constexpr u32 kStandingLevels = 10;
  static constexpr u32 kSecurityLevels = 6;
  static constexpr u32 kWarEffects = 7;
  static constexpr u32 kCityLevels = 9;
  static constexpr u32 kTaxRates = 5;
  static constexpr u32 kDaysInMonth = 30;
  // A month shorter than this (or a file without one) would make the day
  // last no time at all: the month keeps this length instead.
  static constexpr i32 kMinTimeMonth = 1;
  static constexpr i32 kDefaultTimeMonth = 60;
  static constexpr i32 kDefaultUpdatePeriod = 3;

  // Reads "city.ini" then "taxe.ini", each found through the virtual file
  // table; a file that cannot be found or read leaves its values as they are.
  void Load();
  // The same from files already loaded (either may be null).
  void LoadFrom(krINI* city, krINI* tax);

  // The level of a house whose value is v: the highest n of 8 down to 1 whose
  // threshold SeuilToNext(n+1) v passes strictly, else 0.
  i32 GetLevelForValue(u32 v) const;

  // The calendar lengths of the last load.
  static f32 GetMonthLength() { return s_monthLength; }  // seconds
  static f32 GetDayLength() { return s_dayLength; }      // milliseconds
  static f32 GetYearLength() { return s_yearLength; }    // seconds

  // [STANDING]
  f32 CoefStanding[kStandingLevels] = {};
  i32 MaxPopulation[kStandingLevels] = {};
  i32 MinPopulation[kStandingLevels] = {};
  f32 SeuilToNext[kStandingLevels] = {};
  f32 coefEnvironment = 0, coefFaith = 0, coefHealth = 0, coefSafety = 0, coefTrade = 0, coefLeisure = 0, coefWater = 0,
      coefDefensiveFeeling = 0;
  f32 MaxEnvironment = 0, MaxFaith = 0, MaxHealth = 0, MaxSafety = 0, MaxfTrade = 0, MaxLeisure = 0, MaxFood = 0,
      MaxDefensiveFeeling = 0;
  f32 StartEnvironment = 0, StartFaith = 0, StartHealth = 0, StartSafety = 0, StartfTrade = 0, StartLeisure = 0,
      StartFood = 0, StartDefensiveFeeling = 0;
  f32 IncomeStanding = 0;
  i32 MaxLevel = 0;
  i32 StartMoral = 0;
  i32 FoodNeed = 0;
  f32 FacteurFamine = 0;
  i64 TimeBeforeLeaveIfNoFood = 0;
  i64 TimeBeforeComeIfNoFood = 0;
  // [SIM]
  f32 DistanceMaxWorker = 0, DistanceMaxGranary_Standing = 0, DistanceMaxGranary_Market = 0,
      DistanceMaxStanding_Market = 0, DistanceMaxGranary_Food = 0;
  f32 SizeRoad = 0, coefTrafic = 0;
  i32 TimeMonth = 0;
  i32 NbDaysBetweenSimUpdate = kDefaultUpdatePeriod;
  i32 SpeedValue = 0;
  f32 DefensePathFindingMax = 0, DefensePathFindingMin = 0;
  i32 DefensePathFindingNbPasse = 0;
  f32 WallSeuilDelabre = 0, WallSeuilDetruit = 0;
  f32 SwampImpact = 0, PeopleHealthImpact = 0, SwampRange = 0, RiverImpact = 0, RiverRange = 0;
  f32 SeuilWaterShortage = 0;
  f32 SecurityFeelingLevel[kSecurityLevels] = {};
  u8 DoCalculateWallSecurity = 0;
  i32 CoefDestruction = 0;
  i32 StartStanding = 0;
  f32 AreaFieldUnit = 0;
  f32 StartMoney = 0;
  i64 DelayOfHomeLessGrowth = 0, DelayOfEmmigrationMin = 0, DelayOfEmmigrationMax = 0;
  f32 PercentHomeLessMax = 0;
  i32 NbMigrantEachTurn = 0;
  f32 TimeToRecruit = 0;
  i32 NbRecruitByCycle = 0;
  i32 GrowthHomeLess = 0;
  i32 GoldUpKeep_Bowman = 0, GoldUpKeep_Cavalry = 0, FoodUpKeep_Bowman = 0, FoodUpKeep_Cavalry = 0;
  i32 FactorPopulation = 0;
  f32 DelayToRepair = 0;
  // [DEBUG], [PUPPET], [MAP], [WAR]
  i32 ShowPuppetPath = 0, ShowDebugEntBase = 0;
  f32 DistanceSkip = 0;
  u32 ColorEmitNeg = 0, ColorEmitPos = 0;
  i32 ChanceToHit = 0;
  // [EFFECTWAR0] .. [EFFECTWAR6]
  f32 EffectAttackOnLadder[kWarEffects] = {}, EffectDefenderOnLadder[kWarEffects] = {},
      EffectAttackOnWall[kWarEffects] = {}, EffectDefenderOnWall[kWarEffects] = {},
      EffectAttackOnAssaultTower[kWarEffects] = {}, EffectDefenderOnAssaultTower[kWarEffects] = {};
  // [LEVELCITY], [BONUSBUILDING]
  std::vector<i32> LevelCityNbHouse;
  i64 TimeRecruit = 0;
  // "taxe.ini"
  f32 TaxRate[kTaxRates] = {}, Leisure[kTaxRates] = {}, Wisdom[kTaxRates] = {};
  f32 TaxImpactDemiVie = 0;

 private:
  void ReadCity(krINI& ini);
  void ReadTax(krINI& ini);
  // The calendar lengths from the month length; a month below the minimum is
  // refused with a log line and the default month used.
  void DeriveCalendar();

  static inline f32 s_monthLength = 0.f;
  static inline f32 s_dayLength = 0.f;
  static inline f32 s_yearLength = 0.f;
};
