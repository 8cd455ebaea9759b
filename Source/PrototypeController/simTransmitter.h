// The simulation record that every prototype creates and owns: the impacts
// it emits on the city's maps, its upkeep, its shooting values, the
// prototypes that must stand before it may be built, its monthly food
// production and the catastrophes that weaken it.
#pragma once

#include <memory>

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krINI;
class krIniEditable;
class krStreamIO;
class kwParamSet;

// What a catastrophe state shows a transmitter: its current strength.
class simCatastropheStrength {
 public:
  virtual ~simCatastropheStrength() = default;
  virtual f32 GetStrength() const = 0;
};

// The twelve monthly food values of a producer, from January.
class simFoodCalendar {
 public:
  static constexpr u32 kMonths = 12;

  // "%02d_Month" of [FOOD] for 1 to 12 (default 0); the largest value above
  // 0 and its month (the earlier one on a tie).
  bool ReadIni(krINI& ini);
  bool Serialize(krStreamIO& stream);

  f32 m_values[kMonths] = {};
  f32 m_maximum = 0.f;
  i32 m_maximumMonth = 0;
};

// The kinds of the transmitter's named values.
enum simTransmitterValueKind : u8 {
  simVALUE_REAL = 0,
  simVALUE_FLAG = 1,
  simVALUE_WHOLE = 2,
};

// The impact kinds of the prototype panel's lists.
enum simImpactKind : i32 {
  simIMPACT_WATER = 0,
  simIMPACT_FAITH = 2,
  simIMPACT_SAFETY = 3,
  simIMPACT_HEALTH = 4,
  simIMPACT_LEISURE = 5,
  simIMPACT_ENVIRONMENT = 6,
};

class simTransmitter;

// One named value of the transmitter: its key (the [SIM] key where it has
// one, else the editor's label) and the field it names.
struct simTransmitterValue {
  const char* m_pKey;
  simTransmitterValueKind m_kind;
  f32 simTransmitter::*m_real;
  u8 simTransmitter::*m_flag;
  i32 simTransmitter::*m_whole;
  bool m_bSheet;  // edited in the prototype's parameter sheet
};

// The technology conditions are read for "Building1" to "Building10".
constexpr u32 simMAX_CONDITIONS = 10;

class simTransmitter {
 public:
  simTransmitter();
  virtual ~simTransmitter();
  simTransmitter(const simTransmitter&) = delete;
  simTransmitter& operator=(const simTransmitter&) = delete;

  // The [SIM] values in record order with their flags, the [CONDITIONS]
  // appended to the lists, and the [FOOD] calendar when the file has one.
  bool ReadIni(krINI& ini);
  // The editor-visible [SIM] values.
  void WriteIni(krIniEditable& ini) const;
  // The record of the prototype cache, both directions; the catastrophe
  // links are not part of it. False for a record cut short or whose lists
  // cannot fit in what remains.
  bool Serialize(krStreamIO& stream);
  // Appends, per emitted kind, its panel kind, its value (x 100), its range
  // (range max x 0.01) and its name (ImpactName of its text key).
  void GetImpactLists(krVector<u32>& kinds, krVector<u32>& values, krVector<u32>& ranges,
                      krVector<krString>& names) const;
  // An impact's name as the lists give it: the interface's text of its key
  // (8-bit), or the key itself when there is no text.
  static krString ImpactName(const char* key);
  // Appends the label of each emitted kind.
  void AppendDebugText(krString& text) const;
  // One entry per value of the parameter sheet, in order, each with the
  // callback and owner.
  void FillParamSet(kwParamSet& set, void (*changed)(void*), void* owner);

  void SetCatastrophe(const simCatastropheStrength* state) { m_pCatastrophe = state; }
  void SetLeisureCatastrophe(const simCatastropheStrength* state) { m_pLeisureCatastrophe = state; }
  f32 GetCatastropheStrength() const { return m_pCatastrophe ? m_pCatastrophe->GetStrength() : 0.f; }
  f32 GetLeisureCatastropheStrength() const {
    return m_pLeisureCatastrophe ? m_pLeisureCatastrophe->GetStrength() : 0.f;
  }
  const simFoodCalendar* GetFoodCalendar() const { return m_pFoodCalendar.get(); }

  // A named value; 0 for a name that is not one.
  f32 GetReal(const char* key) const;
  i32 GetWhole(const char* key) const;
  u8 GetFlag(const char* key) const;

  // The record's fields, in order.
  u8 m_valid = 1;  // the entity manager's maps compare it with 1
  f32 m_upkeepCost = 0.f, m_upkeepCostByWorker = 0.f;
  f32 m_faith = 0.f, m_faithMin = 0.f, m_faithMax = 0.f;
  u8 m_bEmitsFaith = 0;
  f32 m_trade = 0.f, m_tradeMin = 0.f, m_tradeMax = 0.f;
  u8 m_bEmitsTrade = 0;
  f32 m_leisure = 0.f, m_leisureMin = 0.f, m_leisureMax = 0.f;
  u8 m_bEmitsLeisure = 0;
  f32 m_safety = 0.f, m_safetyWithTroops = 0.f, m_safetyMin = 0.f, m_safetyMax = 0.f;
  u8 m_bEmitsSafety = 0;
  i32 m_safetySquads = 0;
  f32 m_roadBonus = 0.f, m_roadBonusMin = 0.f, m_roadBonusMax = 0.f;
  f32 m_fireRisks = 0.f, m_fireRisksMin = 0.f, m_fireRisksMax = 0.f;
  i32 m_fireSquads = 0;
  f32 m_summerFood = 0.f, m_autumnFood = 0.f, m_winterFood = 0.f, m_springFood = 0.f;
  f32 m_foodMin = 0.f, m_foodMax = 0.f, m_foodSupply = 0.f;
  u8 m_bProducesFood = 0;
  f32 m_water = 0.f, m_waterMin = 0.f, m_waterMax = 0.f;
  u8 m_bEmitsWater = 0;
  i32 m_technology = 0;
  krVector<krString> m_conditionNames;
  krVector<i32> m_conditionCounts;
  krVector<i32> m_conditionLevels;
  f32 m_environment = 0.f, m_environmentMin = 0.f, m_environmentMax = 0.f;
  u8 m_bEmitsEnvironment = 0;
  f32 m_health = 0.f, m_healthMin = 0.f, m_healthMax = 0.f;
  u8 m_bEmitsHealth = 0;
  f32 m_defensiveFire = 0.f, m_defensiveFireMin = 0.f, m_defensiveFireMax = 0.f;
  f32 m_defensiveFireDirection = 0.f, m_defensiveFireAngle = 0.f, m_defensiveFireHeight = 0.f;
  u8 m_defensiveFireReserved = 0;  // saved, never read from the file
  f32 m_defensiveObstacle = 0.f;
  u8 m_bObstacle = 0;
  f32 m_delayToShoot = 0.f;
  i32 m_efficacityShoot = 0, m_efficacityShootMalus = 0;
  f32 m_rangeShoot = 0.f, m_damageShoot = 0.f, m_artilleryPercentKill = 10.f;
  u8 m_bSuppliesFood = 0;
  i32 m_attackTarget = 0, m_lootTargetGold = 0, m_lootTargetFood = 0;

 private:
  void ReadConditions(krINI& ini);
  static const simTransmitterValue* Find(const char* key);

  std::unique_ptr<simFoodCalendar> m_pFoodCalendar;
  const simCatastropheStrength* m_pCatastrophe = nullptr;         // not owned
  const simCatastropheStrength* m_pLeisureCatastrophe = nullptr;  // not owned
};
