// The recent life of the city for the information panels: five years of
// monthly samples of eight figures, the money that flowed in and out last
// month, a census of the houses by level, and the month's constructions,
// actions and costs by prototype. The calendar's month step drives it.
#pragma once

#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "FrameworkBase/wdModuleBase.h"

class simHistoric : public wdModuleBase, public krProcessInstance<simHistoric> {
 public:
  static constexpr u32 kVersion = 4;
  static constexpr u32 kSamples = 60;
  static constexpr u32 kSeries = 8;
  static constexpr u32 kCensusValues = 6;

  // The figures sampled each month, in the order of the series.
  enum Series : u32 {
    kGold,
    kDisplayedPopulation,
    kTotalPopulation,
    kExpectedFood,
    kFoodTotal,
    kAverageStanding,
    kHomeless,
    kSoldiers,
  };
  // The census values: population and taxes of three groups of house levels.
  enum Census : u32 {
    kHighPopulation,
    kHighTaxes,
    kMiddlePopulation,
    kMiddleTaxes,
    kLowPopulation,
    kLowTaxes,
  };

  struct Record {
    krString name;
    i32 amount = 0;
    f32 position[3] = {};
  };
  struct CostEntry {
    krString name;
    i32 count = 0;
    i32 unitCost = 0;
  };

  explicit simHistoric(wdControllerBase* controller);

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vProcess() override { SampleMonth(); }
  // Reading takes nothing unless the whole entry is sound: a version above 4,
  // a count larger than what remains or a truncated entry is refused with a
  // log line and the history is left as it was.
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  const char* GetName() const override { return "simHistoric"; }
  virtual bool m_bPostIgnite() { return true; }

  void Init();
  void SampleMonth();
  bool IsPopulationFalling() const;
  void TakeCensus();
  void SetMonthGold(i32 gold);
  void RollSpending();
  void RollUpkeep();
  void RollTaxes();
  void AddSpending(i32 amount) { m_d.spending[0] += amount; }
  void AddUpkeep(i32 amount) { m_d.upkeep[0] += amount; }
  void AddTaxes(i32 amount) { m_d.taxes[0] += amount; }
  i32 GetSpending() const { return m_d.spending[0]; }
  i32 GetLastSpending() const { return m_d.spending[1]; }
  i32 GetLastUpkeep() const { return m_d.upkeep[1]; }
  i32 GetLastTaxes() const { return m_d.taxes[1]; }
  void EstimateMonthlyCost();
  void AddConstructionRecord(const char* name, i32 amount, const f32 position[3]);
  void AddActionRecord(const char* name, i32 amount, const f32 position[3]);
  bool GetConstructionRecord(u32 index, Record& out) const;
  bool GetActionRecord(u32 index, Record& out) const;
  void ClearRecordLists();
  void CountCostEntity(const char* prototypeName);
  bool GetCostEntry(u32 index, CostEntry& out, i32& total) const;
  void ClearCostList() { m_d.costs.clear(); }

  // A sample of a series; 0 outside it.
  f32 GetSample(u32 series, u32 slot) const;
  u32 GetSeriesSize(u32 series) const { return series < kSeries ? static_cast<u32>(m_d.series[series].size()) : 0; }
  u32 GetCursor() const { return m_d.cursor; }
  i32 GetCensus(u32 i) const { return i < kCensusValues ? m_d.census[i] : 0; }
  i32 GetCensusTaxes() const { return m_d.censusTaxes; }
  i32 GetCostEstimate() const { return m_d.costEstimate; }
  i32 GetTroopUpkeep() const { return m_d.troopUpkeep; }
  void SetTroopUpkeep(i32 upkeep) { m_d.troopUpkeep = upkeep; }
  i32 GetMonthGold() const { return m_d.monthGold[0]; }
  i32 GetPreviousMonthGold() const { return m_d.monthGold[1]; }
  u32 GetCostCount() const { return static_cast<u32>(m_d.costs.size()); }

 private:
  // Everything the entry holds, moved as one.
  struct Data {
    std::vector<f32> series[kSeries];
    u32 cursor = 0;
    i32 lastMonth = 0;
    i32 reserved[2] = {};
    i32 reservedPair[2] = {};
    i32 census[kCensusValues] = {};
    i32 monthGold[2] = {};  // this month, previous month
    i32 spending[2] = {};   // running, last
    i32 upkeep[2] = {};
    i32 costEstimate = 0;
    i32 troopUpkeep = 0;
    i32 taxes[2] = {};
    i32 censusTaxes = 0;
    std::vector<Record> constructions;
    std::vector<Record> actions;
    std::vector<CostEntry> costs;
  };

  static bool SerializeData(krStreamIO* stream, u32 version, Data& d);
  static void AddRecord(std::vector<Record>& list, const char* name, i32 amount, const f32 position[3]);

  Data m_d;
};
