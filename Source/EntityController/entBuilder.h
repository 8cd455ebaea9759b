// The operations that span several entity kinds and the road graph: the
// periodic refresh of damage looks and the supply links that tell which
// granary or market feeds each house. One builder lives with the entity
// controller, which updates it every frame.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "EntityController/entManager.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

class entBase;
class entBridge;
class entGranary;
class entGranaryLink;
class entMarket;
class entGroup;
class entSquare;
class entStanding;
class entWall;
class entWallDefense;
class proPrototype;
class sgGraphic;
class sgNode;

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
  // Raises or lowers the mask's flag bits on a road-graph link (one of
  // linkOf's answers); without it the flags stay as they are.
  std::function<void(const void* link, u32 mask, bool raised)> setLinkFlags;
  // The entity's road distance; false without a linked connection.
  std::function<bool(entBase* entity, f32& distance)> roadDistance;
  // After every distance was set to the limit and the walks ran: the
  // entities of the list that may be nearer than the limit, in list order;
  // null when they are not known (every entity of the list is then read).
  std::function<const std::vector<entBase*>*(entList list, f32 limit)> reachedIn;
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

  // Supply links of producers, granaries and markets (entBuilderSupply.cpp).
  void LinkProducerToGranary(entBase* producer);
  void LinkGranaryToHouses(entGranary* granary);
  void LinkGranaryToProducers(entGranary* granary);
  void LinkMarketToHouses(entMarket* market);
  void LinkMarketToGranaries(entMarket* market);
  void LinkGranaryToMarkets(entGranary* granary);
  void CollectGranaryHouses(entGranary* granary);
  void CollectGranaryProducers(entGranary* granary);
  void CollectReachableGranaries(entGranaryLink* record);
  void SetProducerGranary(entBase* producer, entGranary* granary, f32 distance);
  // Every operational market, then every operational granary, relinked.
  void RelinkMarkets();
  void RelinkGranaries();
  // A granary just built takes its houses, producers and markets; a market
  // its houses and granaries.
  void LinkNewGranary(entGranary* granary);
  void LinkNewMarket(entMarket* market);

  // Defences and damage (entBuilderLayout.cpp).
  static constexpr f32 kBridgeSearchBox = 15000.f;
  static constexpr f32 kCrossingVoteDistanceSq = 2560000.f;
  static constexpr f32 kWaterLineDrop = 200.f;
  entBase* FindTowerNear(const kmPnt3<float>& point, f32 radius) const;
  entBase* FindKeepNear(const kmPnt3<float>& point, f32 radius) const;
  entBase* FindSoldierNear(const kmPnt3<float>& point, f32 radius) const;
  entBridge* FindBridgeAt(const kmPnt3<float>& point, f32 landMargin, f32 waterMargin) const;
  void CollectBuildingsInSphere(const kmPnt3<float>& centre, f32 radius, std::vector<entBase*>& out) const;
  bool DamageDefencesInRadius(const kmPnt3<float>& centre, f32 radius, f32 damage, bool side);

  // Wall defences (entBuilderDefences.cpp): searches, damage, roads through
  // walls and the relayout of a run.
  static constexpr f32 kNoDefenceDistance = 1e8f;
  static constexpr f32 kGateCostHeight = 1500.f;
  static constexpr f32 kRelayoutMargin = 2400.f;
  // A gate cost to show: the gate prototype's cost at a point above it.
  struct GatePrice {
    f32 cost = 0.f;
    kmPnt3<float> position{0.f, 0.f, 0.f};
  };
  // The targets a search found; each null when none.
  struct DefenceTarget {
    entBase* keep = nullptr;
    entBase* element = nullptr;  // a tower or a wall element
    entWallDefense* defence = nullptr;
    entBase* barracks = nullptr;
    entBase* ghost = nullptr;
  };
  entBase* FindBarrackGhostNear(const kmPnt3<float>& point, f32 radius) const;
  void AttachTowerToDefence(entWall* tower) const;
  // A wall defence's chain made again: its elements in their order along
  // the run, each element and tower listing the run among its defences.
  void RebuildWallDefenceChain(entWallDefense& defence) const;
  f32 NearestPointOnDefences(const kmPnt3<float>& point, kmPnt3<float>& out) const;
  // Among the buildings that wait for a road, the nearest door on its
  // footprint (distance in x and y); 100000000 when none waits.
  f32 FindNearestDoorApproach(kmPnt3<float>& out, const kmPnt3<float>& point) const;
  bool FindTowerOrElementNear(const kmPnt3<float>& point, kmPnt3<float>& position, f32 radius, entBase** element,
                              entWallDefense** defence) const;
  bool FindDefenceTargetNear(const kmPnt3<float>& point, kmPnt3<float>& position, f32 radius,
                             DefenceTarget& target) const;
  // The target of the troops placed under the cursor (radius 1000): a
  // barrack ghost only when the current placement entry's troops may join
  // it (TroopsPackageManager::CanJoinGhost); the ghost found before is
  // forgotten first.
  static constexpr f32 kTroopPlacementRadius = 1000.f;
  bool FindTroopPlacementTarget(const kmPnt3<float>& point, kmPnt3<float>& position, DefenceTarget& target) const;
  // Up to `wanted` towers and elements for an attacker, from the element of
  // the nearest run (walkable runs only with the flag) outwards along the
  // runs and across the towers they share; `wanted` drops by one for each.
  // True when it reached 0; false without a run within the distance or when
  // the runs ran out first.
  bool CollectDefenceTargets(const kmPnt3<float>& point, f32 maxDistance, u32& wanted, bool walkableOnly,
                             std::vector<entBase*>& towers, std::vector<entBase*>& elements) const;
  bool DamageSoldiersInSphere(const kmPnt3<float>& centre, f32 radius, f32 damage, bool side);
  void DamageEnemiesInSphere(const kmPnt3<float>& centre, f32 radius, f32 damage);
  bool AddRoadsThroughDefences(const std::vector<kmPnt3<float>>& polyline, u32 roadType);
  bool AddRoadCuttingDefences(const kmPnt3<float>& p, const kmPnt3<float>& q, u32 roadType, const entWallDefense* skip);
  bool RemoveGateOnSegment(const kmPnt3<float>& p, const kmPnt3<float>& q);
  bool CutSegmentAtDefences(const kmPnt3<float>& p, const kmPnt3<float>& q,
                            std::vector<std::pair<kmPnt3<float>, kmPnt3<float>>>& segments,
                            std::vector<GatePrice>& gates, const entWallDefense* skip);
  bool FindGateOnSegment(const kmPnt3<float>& p, const kmPnt3<float>& q, std::vector<GatePrice>& gates);
  bool RelayoutDefence(entWallDefense* defence);
  void RelayoutDefencesInRect(f32 xMin, f32 yMin, f32 xMax, f32 yMax);

  // Linear layout.
  // The element length of a linear prototype: "LengthWall", else
  // "DrawInLineStartingLength"; 0 when it has neither.
  static f32 ElementLength(const proPrototype* prototype);
  // Sets the element's height; answers the height difference along it.
  static f32 ComputeElementHeight(kmPnt3<float>& position, bool followTerrain, const kmPnt3<float>& s0,
                                  const kmPnt3<float>& s1, u32 i, u32 n, f32 heightOffset);
  // Turn by preTurn, stretch by scale along X, turn by heading, move to the
  // position; the X row then rises by slope.
  static kmMatrix4 ElementMatrix(f32 preTurn, f32 scale, f32 heading, const kmPnt3<float>& position, f32 slope);
  void BuildOutlineGroup(entGroup* group, const kmPnt3<float>& s0, const kmPnt3<float>& s1, const char* prototype);
  u32 LayoutPreview(const proPrototype* prototype, const kmPnt3<float>& start, const kmPnt3<float>& end,
                    const std::vector<sgGraphic*>& objects, std::vector<kmPnt3<float>>& anchors);
  u32 LayoutPreviewInner(const proPrototype* prototype, const kmPnt3<float>& start, const kmPnt3<float>& end,
                         const std::vector<sgGraphic*>& objects);
  static void GetDummyPosition(kmPnt3<float>& out, sgNode* object, const char* dummy);
  void PayElementCost(const kmPnt3<float>& position, const proPrototype* prototype);

  // Squares, chains and crossings.
  entSquare* CreateSquare(const proPrototype* prototype, const kmPnt3<float>& position, u32 gridSize,
                          const kmPnt3<float>& direction);
  entBase* AttachChain(const proPrototype* a, const proPrototype* b, const proPrototype* chain);
  void DetachChain(const proPrototype* chain);
  entBase* FindDecorOfPrototype(const proPrototype* prototype) const;
  static bool GetChainEnds(kmPnt3<float>& begin, kmPnt3<float>& end, const entBase* entity);
  void SplitPathAtWater(const std::vector<kmPnt3<float>>& path, std::vector<std::vector<kmPnt3<float>>>& pieces);
  bool FindBridgeForCrossing(const std::vector<kmPnt3<float>>& path, u32 first, u32 last, kmPnt3<float>& entry,
                             kmPnt3<float>& exit) const;

  void SetRoadDistances(const entRoadDistances& roads) { m_roads = roads; }
  const entRoadDistances& GetRoadDistances() const { return m_roads; }

 private:
  // The house-to-supplier search over the granary or market list.
  entBase* FindSupplier(entStanding* house, bool markets, f32& distance);
  // The distance field reset to the radius, then propagated from the
  // supplier; false without a road connection or a road graph.
  bool SpreadFrom(entBase* supplier, f32 radius);

  u32 m_unused = 0;
  f32 m_refreshTimer = 0.f;
  entRoadDistances m_roads;
};
