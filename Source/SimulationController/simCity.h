// The city of a running game: its treasury, tax rate, level and the figures
// its rules keep, with the companions that hold its parameters, catastrophes,
// difficulty and catastrophe list. One exists while a game runs, reached
// through GetInstance (null otherwise); its rules run on the calendar's days.
#pragma once

#include <set>
#include <string>

#include "Core/krProcessInstance.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "SimulationController/simCityCata.h"
#include "SimulationController/simCityParams.h"
#include "SimulationController/simCityVar.h"
#include "SimulationController/simDifficulty.h"

class entBase;
class krStreamIO;

class simCity : public krProcessInstance<simCity> {
 public:
  static constexpr u32 kVersion = 20;
  static constexpr u32 kImpactSlots = 15;
  static constexpr u32 kHouseStatistics = 9;
  static constexpr i32 kMissionWithoutUpset = 1;
  static constexpr u32 kDefenseRecomputeFlag = 14;
  static constexpr u32 kLoadRecomputeFlag = 11;
  static constexpr u32 kWallFeelingFlag = 11;
  // The scheduler runs at most once per this many game milliseconds.
  static constexpr i64 kMapPassInterval = 500;

  // Reads the parameters, "Difficulty.ini" and "player.ini"; registers the
  // console's gold commands.
  simCity();
  virtual ~simCity();
  simCity(const simCity&) = delete;
  simCity& operator=(const simCity&) = delete;

  // Name, mission, pending start values, keys and locks back to a new game's.
  void Reset();
  // Only a city still named "NONE" takes a name.
  void SetName(const char* name);
  const krString& GetName() const { return m_name; }

  // The city's own changes of its treasury: an amount added (its taxes,
  // its upkeep) and the treasury set (a start, a load, a script).
  void AddGold(f32 amount);
  void SetGold(f32 amount);
  f32 GetGold() const { return m_gold; }
  // The treasury's door for everything outside the city's own rules: the
  // running city's gold changes by the amount (a payment below 0, a refund
  // above 0); without a city nothing is paid.
  static void ChangeGold(f32 amount);
  // Whether the running city can pay the cost: a cost of 0 or less always,
  // any cost under the free-price cheat, else when its gold reaches the
  // cost. Without a city every cost can be paid: no treasury refuses it.
  static bool CanAfford(f32 cost);

  // The people a count of units stands for on screen: units x
  // "FactorPopulation" (a factor below 0 counts as 0).
  i32 PeopleOf(i32 units) const;
  // The same for the running city; without one a unit stands for
  // kDefaultPeoplePerUnit people, the factor's default.
  static i32 DisplayedPeople(i32 units);
  static constexpr i32 kDefaultPeoplePerUnit = 10;

  // The monthly and periodic rules of the calendar's day step.
  virtual void UpdateTaxEffects(i32 steps);
  // The month's taxes and upkeep; each answers what it moved.
  virtual u32 CollectTaxes();
  virtual f32 PayUpkeep();
  // Population and work: homeless people appear and settle in houses with
  // room, residents are given to employers, one house a day gains a level.
  virtual void GrowHomeless();
  virtual void SettleHomeless();
  virtual void UpdateEmployment();
  // The enemy armies waiting for a date are given the calendar's.
  virtual void SendDateToEnemies();
  virtual void RecomputeFoodMap(bool updateHouses);
  virtual void ComputeHouseStatistics();
  virtual void LevelUpOneHouse();
  virtual void TickBlockDelays(i32 days);
  virtual void RecomputeDefensiveFeelingMap(bool updateHouses);
  // The monthly food step: harvests into granaries, houses and troops fed,
  // forecasts and the city's food figures.
  virtual void DistributeFood();
  virtual void UpdateCityLevel();
  virtual void RecomputeDefensiveFireMap(bool updateHouses);
  virtual void RelinkMarketsAndGranaries();
  // The steps after a load: the old-situation fix-up, the recount of the
  // residents and food, the food links (not built yet).
  virtual void FixOldSituation() {}
  virtual void RecountTotals() {
    CountResidents();
    RecountFood();
  }
  // The food figures from the granaries as loaded, moving no food.
  void RecountFood();
  // The food a script sets: the granaries that can take food (live) share
  // the amount, each its integer share (the remainder is lost), and the
  // food total becomes the shares' sum. Without such a granary nothing
  // changes.
  void SetGranaryFood(u32 amount);
  // The truncated sum of the operational granaries' stocks.
  i32 GetGranaryFood() const;
  // The editor's food cheat: every granary of the list gets the amount,
  // its stock kept within 0..its capacity, and the food total becomes the
  // sum of the stocks (each partial sum truncated); 0 without a granary.
  void AddFoodToEveryGranary(f32 amount);
  // Food given to (or, below 0, taken from) the granaries: to the
  // operational ones with the most free room first, each filled to its
  // truncated room; what no granary takes is lost. The food total is then
  // recounted from the operational granaries.
  void GiveFood(i32 amount);
  // The pending start food goes to the first active granary once exactly
  // one keep is active.
  void ApplyStartFood();
  // The tutorial hints of the food step show once while the program runs.
  static void ResetFoodHints();
  virtual void RefreshBuildings() {}
  // The food-bonus links between the food buildings and the fields they
  // raise, rebuilt from nothing.
  virtual void UpdateFoodBonusLinks();
  // Every house's monthly needs and morale.
  virtual void UpdateHouseNeeds();
  // Every operational house runs its level check (after a load with the
  // rules switched off).
  void CheckAllHouseLevels();
  void CountResidents();
  u32 GetTotalPopulation() const;
  // The residents of the houses at work, in people: the population less
  // those of closed, damaged or unfinished houses.
  u32 CountHousedPopulation() const;
  u32 GetDisplayedPopulation() const;
  // The residents and the player's soldiers, in units.
  u32 GetResidentsAndSoldiers() const;
  // The jobs held by the residents of every house, in people.
  u32 CountWorkers() const;
  // A departing inhabitant or a destroyed house hands people back.
  void SetHomeless(u32 count) { m_homeless = count; }
  void AddHomeless(u32 count) { m_homeless += count; }
  u32 GetResidents() const { return m_residents; }
  i32 GetCityLevel() const { return m_cityLevel; }
  // The text key of the level's display name ("CITY_NAME_LEVEL_" and the
  // level in decimal), for the panels to localise.
  std::string GetCityLevelNameKey() const { return "CITY_NAME_LEVEL_" + std::to_string(m_cityLevel); }
  i32 GetHouseStatistic(u32 i) const { return i < kHouseStatistics ? m_houseStatistics[i] : 0; }
  f32 GetAverageStanding() const { return m_averageStanding; }
  u32 GetFoodTotal() const { return m_foodTotal; }
  f32 GetNextMonthProduction() const { return m_nextMonthProduction; }
  f32 GetYearProduction() const { return m_yearProduction; }
  u32 GetGranaryCapacity() const { return m_granaryCapacity; }
  static u32 GetExpectedProduction() { return s_expectedProduction; }
  u32 GetPendingStartFood() const { return m_pendingStartFood; }
  void SetPendingStartFood(u32 amount) { m_pendingStartFood = amount; }
  u32 GetMonthlyConsumption() const { return m_monthlyFood; }
  void SetMonthlyConsumption(u32 amount) { m_monthlyFood = amount; }
  i64 GetNextHomelessGrowth() const { return m_nextHomelessGrowth; }
  // Marks the entities connected by road to the main keep; false without one.
  virtual bool UpdateRoadConnection();

  void ClearMainKeep();
  void LockPrototypeDestruction(const char* name, bool lock);
  bool IsPrototypeDestructionLocked(const char* name) const;
  // The link step of a loaded game: the upset deadline, then the pending gold.
  void ApplyStartGold();

  // The city record, both directions. Reading takes nothing unless the whole
  // record is sound.
  bool Serialize(krStreamIO* stream);

  // The city's maps: one step of the rotating scheduler (every frame of a
  // running game), the rebuild of one map by its impact kind (no house
  // update; other kinds do nothing), and each map's rebuild, which with the
  // house update writes the result into the houses.
  void RunMapScheduler();
  void RecomputeMapOfKind(u32 kind);
  virtual void RecomputeFaithMap(bool updateHouses);
  virtual void RecomputeLeisureMap(bool updateHouses);
  virtual void RecomputeWaterMap(bool updateHouses);
  virtual void RecomputeHealthMap(bool updateHouses);
  static u32 GetMapStep() { return s_mapStep; }
  // The recompute flags, one per impact slot; a slot of 15 or more reads as set.
  bool IsRecomputeFlagSet(u32 slot) const { return slot >= kImpactSlots || m_recompute[slot] != 0; }
  void SetRecomputeFlag(u32 slot) {
    if (slot < kImpactSlots) m_recompute[slot] = 1;
  }
  void ClearRecomputeFlag(u32 slot) {
    if (slot < kImpactSlots) m_recompute[slot] = 0;
  }
  void InvalidateWallFeeling() { SetRecomputeFlag(kWallFeelingFlag); }
  bool IsRoadConnectionPending() const { return m_bRoadConnectionPending != 0; }
  void SetRoadConnectionPending(bool on) { m_bRoadConnectionPending = on ? 1 : 0; }
  i32 GetTaxRateIndex() const { return m_taxRateIndex; }
  // An index outside 0..4 is refused.
  bool SetTaxRateIndex(i32 index);
  f32 GetTaxLeisureEffect() const { return m_taxLeisureEffect; }
  f32 GetTaxWisdomEffect() const { return m_taxWisdomEffect; }
  i32 GetMissionId(u32 i) const { return i < 2 ? m_missionId[i] : -1; }
  // The city's game type; in the player city (type 1) the player's output
  // box is hidden when play starts and, while the overlay has modal
  // widgets, only those act. Not part of the city's record.
  static constexpr i32 kPlayerCityType = 1;
  i32 GetGameType() const { return m_gameType; }
  void SetGameType(i32 type) { m_gameType = type; }
  bool IsPlayerCity() const { return m_gameType == kPlayerCityType; }
  // The text keys of the objectives box's story and title, set by scripts.
  const krString& GetKeyHistory() const { return m_historyKey; }
  const krString& GetKeyTitle() const { return m_titleKey; }
  void SetKeyHistory(const krString& key) { m_historyKey = key; }
  void SetKeyTitle(const krString& key) { m_titleKey = key; }
  // While set, the tutorial box offers no way back; not saved, cleared by
  // the city's reset.
  static bool IsTutorialEnd() { return s_tutorialEnd != 0; }
  static void SetTutorialEnd(bool on) { s_tutorialEnd = on ? 1 : 0; }
  void SetMissionId(i32 id, i32 second) { m_missionId[0] = id, m_missionId[1] = second; }
  // The localisation keys of the mission's history and title, empty unless
  // the scripts set them.
  const krString& GetHistoryKey() const { return m_historyKey; }
  const krString& GetTitleKey() const { return m_titleKey; }
  u32 GetHomeless() const { return m_homeless; }
  // The food set aside for the troops at the last distribution, and the
  // share of soldiers in the population the city allows (percent).
  i32 GetTroopsFed() const { return m_troopsFed; }
  void SetTroopsFed(i32 food) { m_troopsFed = food; }
  f32 GetSoldiersLimit() const { return m_soldiersLimit; }
  void SetSoldiersLimit(f32 percent) { m_soldiersLimit = percent; }

  simCityParams* GetParams() { return &m_params; }
  const simCityParams* GetParams() const { return &m_params; }
  simCityVar* GetVariables() { return &m_variables; }
  simDifficultyTable* GetDifficulty() { return &m_difficulty; }
  simCityCata* GetCatastropheList() { return &m_cataList; }

  // The console's gold commands.
  static void OnAddMoreGold(krStringArray& words);
  static void OnSetGold(krStringArray& words);

 private:
  struct Record;
  bool SerializeRecord(krStreamIO* stream, u32 version, Record& record);
  void TakeRecord(Record& record, u32 version);

  u8 m_bRoadFullPass = 0;
  krString m_name;
  u8 m_recompute[kImpactSlots] = {};
  f32 m_averageStanding = 0.f;
  f32 m_gold = 0.f;
  u32 m_residents = 0;
  u32 m_foodTotal = 0;
  f32 m_nextMonthProduction = 0.f;
  u32 m_granaryCapacity = 0;
  u32 m_homeless = 0;
  i64 m_nextHomelessGrowth = 0;
  i32 m_missionId[2] = {-1, -1};
  i32 m_gameType = 0;
  f32 m_yearProduction = 0.f;
  u32 m_pendingStartGold = 0;
  u32 m_pendingStartFood = 0;
  f32 m_savedValue = 0.1f;
  i64 m_lastMapPass = 0;
  i32 m_taxRateIndex = 2;
  f32 m_taxLeisureEffect = 0.f;
  f32 m_taxWisdomEffect = 0.f;
  u32 m_monthlyFood = 0;
  i32 m_previousMonthlyFood = 0;
  i32 m_houseStatistics[kHouseStatistics] = {};
  i32 m_troopsFed = 0;
  u8 m_bRoadConnectionPending = 0;
  i32 m_cityLevel = 0;
  f32 m_soldiersLimit = 25.f;
  krString m_historyKey;
  krString m_titleKey;
  std::set<std::string> m_lockedPrototypes;
  // The producers' next-month total of the last distribution.
  static inline u32 s_expectedProduction = 0;

  // The leisure buildings a catastrophe switched off, switched on again
  // when it is over.
  std::set<const entBase*> m_leisureSwitchedOff;
  // Process-wide: the scheduler's step, never reset.
  static inline u32 s_mapStep = 0;
  static inline u8 s_tutorialEnd = 0;

  simCityParams m_params;
  simCityVar m_variables;
  simDifficultyTable m_difficulty;
  simCityCata m_cataList;
};
