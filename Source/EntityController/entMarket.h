// The market: a working building that serves food to the houses around it
// on behalf of the granaries within its road reach. Its houses' needs make
// its demand, which it shares among its granaries through one link each;
// every month it moves the shares by whole units until they add up to the
// demand. It owns its links and keeps both sides of every link.
#pragma once

#include "Core/krMem.h"
#include "Core/krMemSTL.h"
#include "EntityController/entBuilding.h"
#include "SimulationController/simCityFood.h"

class entGranary;
class entMarketLink;
class entStanding;

class entMarket : public entBuilding, public simFoodMarket {
 public:
  static constexpr u32 kVersion = 1;

  entMarket() = default;
  ~entMarket() override;

  u32 GetClassID() const override { return entCLASS_MARKET; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_MARKET)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entMarket); }
  void AppendDebugText(std::vector<krStringBasic<char>>& lines) override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_MARKET || entBuilding::IsKindOf(classId); }
  void RemoveFromWorld() override;
  void OnConstructionEnd(bool finished) override;
  // The link it hangs on is flagged as serving a market.
  void ConnectToNearestRoad() override { ConnectAndFlagRoad(simROAD_SERVES_MARKET); }

  // A new link {share 0, the granary, this market}, not yet listed.
  entMarketLink* MakeLink(entGranary* granary);
  // With notify the link's granary is told as well. Removing deletes the
  // record.
  void AddGranaryLink(entMarketLink* link, bool notify);
  void RemoveGranaryLink(entMarketLink* link, bool notify);
  bool HasGranary(const entGranary* granary) const;
  void AddHouse(entStanding* house);
  void RemoveHouse(entStanding* house);
  // Every house loses the market; every link leaves its granary and goes.
  void ReleaseAll();
  // The monthly step: the demand of its houses, then the shares moved one
  // unit at a time from a random link until they add up to it.
  void BalanceShares() override;

  f32 GetDemand() const { return m_demand; }
  bool IsLinkExcluded() const { return m_bLinkExcluded != 0; }
  const krList<entStanding*>& GetHouses() const { return m_houses; }
  const krList<entMarketLink*>& GetLinks() const { return m_links; }

 private:
  void DeleteLinks();

  f32 m_demand = 0.f;
  u8 m_bLinkExcluded = 0;
  krList<entStanding*> m_houses;
  krList<entMarketLink*> m_links;  // owned
  f32 m_reserved1 = 0.f;
  f32 m_reserved2 = 0.f;

  std::vector<u32> m_savedHouses;
};
