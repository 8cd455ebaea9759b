// The operations that span several entity kinds and the road graph: the
// periodic refresh of damage looks and the supply links that tell which
// granary or market feeds each house. One builder lives with the entity
// controller, which updates it every frame.
#pragma once

#include <functional>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"

class entBase;
class entStanding;

// The road graph's distance field as the supply links read it: one reset to
// a radius, propagations from suppliers, one downhill walk from a consumer.
// The road module fills it; without it no entity has a road connection.
struct entRoadDistances {
  // Every road point's distance back to the limit.
  std::function<void(f32 limit)> setAllPointDistances;
  // Seeds the ends of the entity's road link and propagates shorter distances.
  std::function<void(entBase* entity)> propagateFrom;
  // The road-graph link of the entity's connection; null when it has none.
  std::function<const void*(entBase* entity)> linkOf;
  // The link carrying the flag mask met walking downhill from the entity's
  // connection (at most 100 steps); null when none.
  std::function<const void*(entBase* entity, u32 mask, f32 limit)> findFlaggedLinkDownhill;
  // The entity's road distance; false without a linked connection.
  std::function<bool(entBase* entity, f32& distance)> roadDistance;
};

class entBuilder : public krProcessInstance<entBuilder> {
 public:
  static constexpr f32 kRefreshSeconds = 4.f;
  // Road-graph link flags of the links that serve a granary, a market.
  static constexpr u32 kGranaryLinkFlag = 1;
  static constexpr u32 kMarketLinkFlag = 4;

  entBuilder() : krProcessInstance(this) {}
  virtual ~entBuilder() = default;
  entBuilder(const entBuilder&) = delete;
  entBuilder& operator=(const entBuilder&) = delete;

  // Adds the frame's game time; every 4 s the damage looks are refreshed.
  void Update(i64 frameMs);
  void RequestDamageRefresh() { m_refreshTimer = kRefreshSeconds; }
  void RefreshDamageStates();
  f32 GetRefreshTimer() const { return m_refreshTimer; }

  // The first enemy whose name equals the text, case ignored.
  entBase* FindEnemyByName(const char* name) const;

  // Supply links of a house.
  void ConnectHouse(entStanding* house);
  void LinkHouseToGranary(entStanding* house);
  bool LinkHouseToMarket(entStanding* house);
  void CollectHouseGranaries(entStanding* house);
  void SetHouseGranary(entStanding* house, entBase* granary, f32 distance);
  void SetHouseMarket(entStanding* house, entBase* market, f32 distance);

  void SetRoadDistances(const entRoadDistances& roads) { m_roads = roads; }
  const entRoadDistances& GetRoadDistances() const { return m_roads; }

 private:
  // The house-to-supplier search over the granary or market list.
  entBase* FindSupplier(entStanding* house, bool markets, f32& distance);

  u32 m_unused = 0;
  f32 m_refreshTimer = 0.f;
  entRoadDistances m_roads;
};
