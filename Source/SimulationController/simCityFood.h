// The settlement's food as the city's monthly step sees it: the granaries
// (a keep is one too), the producers that deliver into them, the houses that
// eat and the markets that share the demand out. The entity kinds fill a
// simCityFoodWorld through the city's services; the city moves the food.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class simFoodGranary {
 public:
  // The entity tests: operational (block delay, construction, enabled, hit
  // points, preview, destroyed, active), live (hit points, preview,
  // destroyed, active) and enabled.
  virtual bool IsFoodOperational() const = 0;
  virtual bool IsFoodLive() const = 0;
  virtual bool IsFoodEnabled() const = 0;
  virtual bool IsFoodActive() const = 0;
  virtual f32 GetStock() const = 0;
  // No clamping; a negative amount takes food.
  virtual void AddFood(f32 amount) = 0;
  virtual void SetStock(f32 stock) { AddFood(stock - GetStock()); }
  // The capacity.
  virtual f32 GetSurface() const = 0;
  virtual kmPnt3<f32> GetFoodPosition() const = 0;
  virtual f32 GetMonthProduction(i32 month) const = 0;
  virtual f32 GetYearProduction() const = 0;
  virtual void UpdateForecast() = 0;

 protected:
  ~simFoodGranary() = default;
};

class simFoodHouse {
 public:
  virtual i32 GetFoodNeed() const = 0;
  virtual void SetFoodRatio(f32 ratio) = 0;
  virtual f32 GetFoodRatio() const = 0;
  virtual i32 GetFoodLevel() const = 0;
  virtual i32 GetFoodUnits() const = 0;
  virtual bool HasFoodMarket() const = 0;
  virtual bool HasOperationalFoodMarket() const = 0;
  // The granaries that reach the house, in the house's list order.
  virtual void GetFoodGranaries(std::vector<simFoodGranary*>& out) const = 0;

 protected:
  ~simFoodHouse() = default;
};

class simFoodMarket {
 public:
  virtual void BalanceShares() = 0;

 protected:
  ~simFoodMarket() = default;
};

// A producer of the month: an operational field, fixed field or building
// with a granary link record and a production this month.
struct simFoodProducer {
  f32 production = 0.f;      // this month's
  f32 nextProduction = 0.f;  // next month's
  kmPnt3<f32> position;
  // The granaries its link record reaches, in the record's order.
  std::vector<simFoodGranary*> granaries;
};

struct simCityFoodWorld {
  // Every entry of the granary list (granaries and keeps), in list order.
  std::vector<simFoodGranary*> granaries;
  std::vector<simFoodProducer> producers;
  // Every live house, in list order.
  std::vector<simFoodHouse*> houses;
  // Every operational market.
  std::vector<simFoodMarket*> markets;
  // The troops' monthly food upkeep.
  u32 troopsUpkeep = 0;
  // The number of active keeps.
  u32 activeKeeps = 0;
};

// A candidate of the food-bonus links: an entity of the field, fixed-field or
// building list, as the entity kinds describe it.
struct simFoodBonusCandidate {
  void* owner = nullptr;  // the entity, for the entity kinds
  bool field = false;     // a field or fixed field
  bool operational = false;
  const char* name = "";  // its prototype's name; empty without one
  // A field whose prototype has a non-zero receiver level.
  bool receiver = false;
  // Its prototype's emitter entries: the target prototype names and the
  // ranges, in the prototype's order.
  std::vector<const char*> targets;
  std::vector<i32> ranges;
  // An emitter's position (a field's centre); a receiver's centre and the
  // largest horizontal distance from it to a vertex of its outline.
  kmPnt3<f32> position;
  kmPnt3<f32> centre;
  f32 outlineRadius = 0.f;
};

struct simFoodBonusLink {
  u32 emitter;
  u32 receiver;
};

// The food-bonus links of the candidates, emitter by emitter in their order:
// a receiver whose prototype an emitter targets is linked when its outline
// radius plus the emitter's range for it is strictly above the distance
// between the emitter's position and its centre.
std::vector<simFoodBonusLink> simMatchFoodBonus(const std::vector<simFoodBonusCandidate>& candidates);
