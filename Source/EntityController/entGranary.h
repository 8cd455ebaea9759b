// The granary: the working building that holds the city's food, one stock
// bounded by its prototype's "Surface". Fields and food buildings deliver
// into it, houses draw from it directly or through markets, and once a month
// it forecasts the next twelve months: what its producers make, what its
// consumers take and the share of their demand it can serve. It keeps both
// sides of every link it holds and undoes them when it leaves the world. A
// keep is a granary too.
#pragma once

#include <vector>

#include "Core/krMem.h"
#include "Core/krMemSTL.h"
#include "EntityController/entBuilding.h"
#include "Math/kmPnt2.h"
#include "SimulationController/simCityFood.h"

class entGranaryLink;

// The operational test without its block-delay condition: houses and
// markets count towards a demand while they wait.
inline bool entIsServedForFood(const entBase& e) {
  return !e.HasConstruction() && e.IsOpen() && e.GetHitPoints() >= entBase::kMinOperatingHitPoints && !e.IsRuined() &&
         !e.IsDestroyed() && e.IsActive();
}

class entMarketLink;
class entStanding;

class entGranary : public entBuilding, public simFoodGranary {
 public:
  static constexpr u32 kVersion = 2;
  static constexpr u32 kMonths = 12;
  static constexpr u32 kActionEmptyGranary = 15;
  static constexpr f32 kNewReserved5 = 10.f;

  entGranary() = default;
  ~entGranary() override;

  u32 GetClassID() const override { return entCLASS_GRANARY; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_GRANARY)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entGranary); }
  void AppendDebugText(std::vector<krStringBasic<char>>& lines) override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_GRANARY || entBuilding::IsKindOf(classId); }
  void RemoveFromWorld() override;
  bool CanDoAction(u32 action) override;
  bool IsActionEnabled(u32 action) override;
  bool DoAction(u32 action) override;
  void OnConstructionEnd(bool finished) override;
  // The link it hangs on is flagged as serving a granary.
  void ConnectToNearestRoad() override { ConnectAndFlagRoad(simROAD_SERVES_GRANARY); }

  // Stock and forecast.
  f32 GetSurface() const override;
  void AddFood(f32 amount) override { m_stock += amount; }
  void ClampStock();
  f32 GetStock() const override { return m_stock; }
  void SetStock(f32 stock) override { m_stock = stock; }
  f32 GetMonthProduction(i32 month) const override;
  f32 GetYearProduction() const override;
  void UpdateForecast() override;
  void EmptyIntoOtherGranaries();

  // What the city's food step asks.
  // Operational, and not the preview of a placement.
  bool IsFoodOperational() const override { return entIsOperational(*this) && !IsDetached(); }
  bool IsFoodLive() const override;
  bool IsFoodEnabled() const override { return IsOpen(); }
  bool IsFoodActive() const override { return IsActive(); }
  kmPnt3<f32> GetFoodPosition() const override;

  // Links; each add appends, each remove takes out every node holding the
  // object. With notify the other side is told.
  void AddSuppliedHouse(entStanding* house);
  void RemoveSuppliedHouse(entStanding* house);
  void AddProducer(entBase* producer);
  void RemoveProducer(entBase* producer);
  void AddDistributionHouse(entStanding* house, bool notify);
  void RemoveDistributionHouse(entStanding* house, bool notify);
  void ClearDistributionHouses();
  void AddGranaryLink(entGranaryLink* link, bool notify);
  void RemoveGranaryLink(entGranaryLink* link, bool notify);
  void ClearGranaryLinks();
  void AddMarketLink(entMarketLink* link, bool notify);
  void RemoveMarketLink(entMarketLink* link, bool notify);

  const krList<entStanding*>& GetSuppliedHouses() const { return m_suppliedHouses; }
  const krList<entBase*>& GetProducers() const { return m_producers; }
  const krList<entStanding*>& GetDistributionHouses() const { return m_distributionHouses; }
  const krList<entGranaryLink*>& GetGranaryLinks() const { return m_granaryLinks; }
  const krList<entMarketLink*>& GetMarketLinks() const { return m_marketLinks; }
  bool IsLinkExcluded() const { return m_bLinkExcluded != 0; }
  // As a loaded record sets it.
  void SetLinkExcluded(bool excluded) { m_bLinkExcluded = excluded ? 1 : 0; }

  // The last forecast.
  f32 GetDistributionRatio() const { return m_distributionRatio; }
  f32 GetMinProjectedStock() const { return m_minProjected; }
  f32 GetMaxProjectedStock() const { return m_maxProjected; }
  const f32* GetProductionForecast() const { return m_production; }
  const f32* GetConsumptionForecast() const { return m_consumption; }
  const f32* GetCappedProjection() const { return m_capped; }
  const f32* GetFlooredProjection() const { return m_floored; }
  const f32* GetCumulativeSupply() const { return m_cumulative; }
  const f32* GetStockHistory() const { return m_history; }

  // The forecast as drawn beside the granary's screen point (the debug
  // text's curves): one strip of the twelve months per curve, month i at
  // 10 x (i + 1) pixels right of the anchor and 50 - value x 100 / capacity
  // pixels below it. The production (only with producers) comes with its
  // 0 % and 100 % reference lines; the capped and floored projections and
  // the consumption always. Nothing without a capacity.
  struct ForecastLine {
    std::vector<kmPnt2<float>> points;
    u32 colour = 0;
  };
  static constexpr f32 kForecastStep = 10.f;
  static constexpr f32 kForecastHalfHeight = 50.f;
  static constexpr f32 kForecastReferenceLength = 120.f;
  std::vector<ForecastLine> ForecastLines(const kmPnt2<float>& anchor) const;

 private:
  bool OthersCanTakeFood() const;
  // The forecast lines at the granary's point on the screen.
  void DrawForecast() const;
  void ClearAllLinks();

  f32 m_minProjected = 0.f;
  f32 m_maxProjected = 0.f;
  f32 m_distributionRatio = 0.f;
  f32 m_reserved1 = 0.f;
  f32 m_reserved23[2] = {0.f, 0.f};
  f32 m_stock = 0.f;
  krList<entStanding*> m_suppliedHouses;
  krList<entBase*> m_producers;
  u8 m_bLinkExcluded = 0;
  u8 m_reserved4[4] = {0, 0, 0, 0};
  krList<entStanding*> m_distributionHouses;
  krList<entGranaryLink*> m_granaryLinks;
  f32 m_reserved5 = kNewReserved5;
  krList<entMarketLink*> m_marketLinks;
  f32 m_production[kMonths] = {};
  f32 m_consumption[kMonths] = {};
  f32 m_capped[kMonths] = {};
  f32 m_floored[kMonths] = {};
  f32 m_cumulative[kMonths] = {};
  f32 m_history[kMonths] = {};

  // Saved keys of the three saved lists, turned into entities by Link.
  std::vector<u32> m_savedSupplied, m_savedProducers, m_savedDistribution;
};
