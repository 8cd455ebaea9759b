// The services of the entity kinds and the game screens that the city calls.
// The entity controller fills the houses, their taxes and the entities that
// cost upkeep; the construction panel fills its refresh and its free-price
// cheat.
// An empty slot answers as if its subsystem had nothing to offer: no house,
// no cost, no keep.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"

struct simCityFoodWorld;
struct simFoodBonusCandidate;
struct simFoodBonusLink;
struct simCityGridWorld;
struct simRoadConnectionSet;
struct entRoadLink;

// An entity that costs upkeep: live, no construction site, enabled, with a
// monthly cost above 0.
struct simUpkeepPayer {
  f32 monthlyCost = 0.f;
  bool operational = false;
  const char* prototypeName = nullptr;  // null or empty: no name
};

// A house as the city's population rules see it (the entity kinds fill it).
class simCityHouse {
 public:
  // Live: in the list and not removed; operational: the entity test of
  // work and supply (block delay, construction, enabled, hit points, active).
  virtual bool IsCityOperational() const = 0;
  // Counted in the total population: no construction site and enabled.
  virtual bool IsCityPopulated() const = 0;
  // Its residents housed: at work whatever its block delay (finished,
  // enabled, at least 0.1 hit points, not destroyed, active).
  virtual bool IsCityHoused() const = 0;
  virtual i32 GetRoomForNewcomers() = 0;
  virtual bool AddInhabitant() = 0;
  // The periodic step of the settling: arrivals, departures for lack of
  // food and emigration.
  virtual void PeriodicStep() = 0;
  // The monthly needs and morale.
  virtual void UpdateNeeds() = 0;
  virtual void AssignFreeUnits() = 0;
  // The level check; true when the level changed.
  virtual bool LevelStep() = 0;
  virtual void LowerBlockDelay(i32 days) = 0;
  virtual i32 GetUnits() const = 0;
  virtual i32 GetHouseLevel() const = 0;
  virtual i32 GetMonthlyIncome() const = 0;
  virtual f32 GetReceivedValue(u32 slot) const = 0;
  // The house's standing for the city's average: its morale.
  virtual i32 GetStandingValue() const = 0;
  // The jobs its residents hold, in units; 0 while the house is not active
  // (a construction site, closed, too damaged, ruined or inactive; a block
  // delay does not count).
  virtual i32 GetJobsHeld() const = 0;

 protected:
  ~simCityHouse() = default;
};

struct simCityServices {
  // Every live house, in the entity manager's list order.
  wdServiceSlot<void(std::vector<simCityHouse*>& houses)> houses;
  // The UpkeepCost of a prototype, 0 when it has none.
  wdServiceSlot<f32(const char* prototypeName)> prototypeUpkeepCost;
  // The monthly tax of every operational house.
  wdServiceSlot<void(std::vector<u32>& taxes)> houseTaxes;
  // Every entity that costs upkeep.
  wdServiceSlot<void(std::vector<simUpkeepPayer>& payers)> upkeepPayers;
  // Whether some keep carries the main-keep crown; clearing takes it off every keep.
  wdServiceSlot<bool()> hasMainKeep;
  wdServiceSlot<void()> clearMainKeep;
  // The construction panel re-evaluates its buttons after the gold changed.
  wdServiceSlot<void()> refreshConstructionPanel;
  // The construction panel re-evaluates its buttons at its next frame (a
  // house changed level).
  wdServiceSlot<void()> requestConstructionRefresh;
  // The game screens: the free-price cheat, the level name a loaded city
  // takes (their main-screen flag is genModuleChrono::IsMainScreenShown).
  wdServiceSlot<bool()> freePriceCheat;
  // The trailer mode hides (true) or brings back the floating icons, the
  // in-game interface and the in-game screen's root.
  wdServiceSlot<void(bool hidden)> trailerInterface;
  wdServiceSlot<const char*()> currentLevelName;
  // An advisor message with its two display times.
  wdServiceSlot<void(const char* key, i32 showMs, i32 stayMs)> showAdvisor;
  // Whether an AI army general is engaged in an attack.
  wdServiceSlot<bool()> generalEngaged;
  // The granaries, producers, houses and markets of the monthly food step.
  wdServiceSlot<void(simCityFoodWorld& world)> foodWorld;
  // The entity builder relinks every operational market to its houses and
  // granaries, then every operational granary to its houses and producers.
  wdServiceSlot<void()> relinkMarketsAndGranaries;
  // The candidates of the food-bonus links, each cleared of its old links,
  // and the links to make between them.
  wdServiceSlot<void(std::vector<simFoodBonusCandidate>& candidates)> foodBonusCandidates;
  wdServiceSlot<void(const std::vector<simFoodBonusCandidate>& candidates, const std::vector<simFoodBonusLink>& links)>
      linkFoodBonus;
  // What the city's grids read of the entities.
  wdServiceSlot<void(simCityGridWorld& world)> gridWorld;
  // The main keep's road connection and the entities the road connection
  // to it marks; false without a main keep.
  wdServiceSlot<bool(const entRoadLink*& keepRoad, simRoadConnectionSet& set)> roadConnection;
  // The troop packages: the month's gold upkeep of the player's troops, and
  // the monthly upkeep they pay from the treasury and the troops' food.
  wdServiceSlot<f32()> troopGoldUpkeep;
  wdServiceSlot<void()> troopMonthlyUpkeep;
  // After the houses offered their units: the employers still short of
  // workers wait again and show it.
  wdServiceSlot<void()> refreshEmployers;
  // The enemy armies of the entity manager check the calendar's date (day,
  // month, year) against their appearance date.
  wdServiceSlot<void(u32 day, u32 month, u32 year)> sendDateToEnemies;
  // The units of the player's troop packages.
  wdServiceSlot<u32()> playerTroopUnits;
  // The working buildings, fields and the rest of the entity manager's
  // second aggregate list lower their block delays by the days.
  wdServiceSlot<void(i32 days)> lowerWorkplaceBlockDelays;

  // The process's services.
  static simCityServices& Get() {
    static simCityServices services;
    return services;
  }
};
