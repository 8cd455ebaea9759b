// The house: inhabitants counted in worker units (one unit stands for
// "FactorPopulation" people), who work for employers through the house's own
// worker pool. The values the simulation maps give the house decide its
// morale (0 to 100) and its level (0 to 9); it pays taxes, loses people when
// over-full or starving and takes newcomers when it has room. The city
// drives it through its population rules.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Core/krMem.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entMoralHistory.h"
#include "EntityController/entWorkerPool.h"
#include "SimulationController/simCityFood.h"
#include "SimulationController/simCityServices.h"

class proPuppetIA;
class simCityParams;

// The icons a house shows above itself: the mood pair and the four needs,
// numbered as the shortage markers are asked for.
enum entHouseIcon : i32 {
  entHOUSE_ICON_NONE = -1,
  entHOUSE_ICON_FAITH = 0,
  entHOUSE_ICON_HEALTH = 1,
  entHOUSE_ICON_FOOD = 5,
  entHOUSE_ICON_WATER = 6,
  entHOUSE_ICON_SAD = 7,
  entHOUSE_ICON_HAPPY = 8,
  entHOUSE_ICON_KINDS = 9,
};

// The received-value slots the house reads (the impact kinds).
enum entImpactSlot : u32 {
  entIMPACT_FAITH = 0,
  entIMPACT_SAFETY = 1,
  entIMPACT_TRADE = 4,
  entIMPACT_LEISURE = 5,
  entIMPACT_FOOD = 7,
  entIMPACT_WATER = 8,
  entIMPACT_HEALTH = 9,
  entIMPACT_ENVIRONMENT = 10,
  entIMPACT_FOOD_PRODUCTION = 12,
  entIMPACT_DEFENSIVE_FIRE = 13,
  entIMPACT_DEFENSE = 14,
  entIMPACT_COUNT = 15,
};

class entStanding : public entBuilding, public simCityHouse, public simFoodHouse {
 public:
  static constexpr u32 kVersion = 6;
  static constexpr f32 kNoDistance = 100000.f;
  static constexpr i64 kTimerOff = -1;
  static constexpr i32 kMaxLevel = 9;
  // No house holds more units: a record with more is refused (a level's
  // population is a few dozen).
  static constexpr i32 kMaxUnits = 1 << 16;

  entStanding();
  ~entStanding() override;

  u32 GetClassID() const override { return entCLASS_STANDING; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_STANDING)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entStanding); }
  bool ChangePrototype(const proPrototype*) override { return false; }
  void Repair(bool free) override;
  void AppendDebugText(std::vector<krStringBasic<char>>& lines) override;
  bool IsRuined() const override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_STANDING || entBuilding::IsKindOf(classId); }
  void RemoveFromWorld() override;
  // The level step.
  bool UpdateDamageLOD(bool force) override;
  void OnConstructionEnd(bool finished) override;
  void HideShortageMarkers() override;
  void* GetShortageMarker(u32 type) override;

  // What the city asks of its houses.
  bool IsCityOperational() const override;
  bool IsCityPopulated() const override { return !HasConstruction() && IsOpen(); }
  bool IsCityHoused() const override { return entIsActiveBuilding(*this); }
  i32 GetRoomForNewcomers() override;
  bool AddInhabitant() override;
  void PeriodicStep() override;
  void UpdateNeeds() override;
  void AssignFreeUnits() override;
  bool LevelStep() override { return UpdateDamageLOD(false); }
  void LowerBlockDelay(i32 days) override { ReduceBlockDelay(days); }
  i32 GetUnits() const override { return m_units; }
  i32 GetHouseLevel() const override { return m_level; }
  i32 GetMonthlyIncome() const override;
  f32 GetReceivedValue(u32 slot) const override { return slot < entIMPACT_COUNT ? m_received[slot] : 0.f; }
  // The fifteen received values, which the city's maps write.
  f32* GetReceivedValues() { return m_received; }
  i32 GetStandingValue() const override { return m_morale; }
  i32 GetJobsHeld() const override { return entIsActiveBuilding(*this) ? m_pool.GetMemberCount() : 0; }

  // What the city's food step asks; the food ratio is received value 12.
  i32 GetFoodNeed() const override;
  void SetFoodRatio(f32 ratio) override { m_received[entIMPACT_FOOD_PRODUCTION] = ratio; }
  f32 GetFoodRatio() const override { return m_received[entIMPACT_FOOD_PRODUCTION]; }
  i32 GetFoodLevel() const override { return m_level; }
  i32 GetFoodUnits() const override { return m_units; }
  bool HasFoodMarket() const override { return m_pMarket != nullptr; }
  bool HasOperationalFoodMarket() const override { return m_pMarket && entIsOperational(*m_pMarket); }
  void GetFoodGranaries(std::vector<simFoodGranary*>& out) const override;

  // The rules of the house.
  void RemoveInhabitant();
  void CheckEmigration();
  void RefreshEmptyHouseFood();
  void UpdateFoodTimers();
  bool CanGrow() const;
  i32 GetMoral() const { return m_morale; }
  i32 GetLevelNumber() const { return m_level + 1; }
  i32 GetPopulation() const;
  i32 GetWorkingPopulation() const;
  i32 GetMaxPopulation() const;
  i32 GetFreeUnits() const { return m_units - m_pool.GetMemberCount(); }
  i32 GetNextLevelThreshold() const;
  // Fills exactly twelve values oldest first; 0 (nothing written) for another size.
  i32 GetMoralHistory(f32* out, u32 count) const;
  static i32 NeedIndex(f32 value);
  i32 GetFaithIndex() const { return NeedIndex(m_received[entIMPACT_FAITH]); }
  i32 GetHealthIndex() const { return NeedIndex(m_received[entIMPACT_HEALTH]); }
  // The received value; water answers -1 below the shortage threshold, else 1.
  f32 GetMapValue(u32 slot) const;
  void SetReceivedValue(u32 slot, f32 value) {
    if (slot < entIMPACT_COUNT) m_received[slot] = value;
  }

  // Supply links.
  void SetGranary(entBase* granary);
  void SetMarket(entBase* market);
  entBase* GetGranary() const { return m_pGranary; }
  entBase* GetMarket() const { return m_pMarket; }
  f32 GetGranaryDistance() const { return m_granaryDistance; }
  f32 GetMarketDistance() const { return m_marketDistance; }
  void SetGranaryDistance(f32 d) { m_granaryDistance = d; }
  void SetMarketDistance(f32 d) { m_marketDistance = d; }
  // With notify the granary lists the house among its distribution houses
  // (or drops it); the clear always tells.
  void AddReachableGranary(entBase* granary, bool notify = true);
  void RemoveReachableGranary(entBase* granary, bool notify = true);
  void ClearReachableGranaries();
  const std::vector<entBase*>& GetReachableGranaries() const { return m_reachableGranaries; }
  bool HasOperationalGranary() const;
  void ForgetLinkedEntity(entBase* entity) {
    if (m_pLinkedEntity == entity) m_pLinkedEntity = nullptr;
  }
  // The poultry farm or kitchen garden tied to the house; it names the
  // house as its linked resource.
  void SetLinkedEntity(entBase* entity) { m_pLinkedEntity = entity; }
  entBase* GetLinkedEntity() const { return m_pLinkedEntity; }

  // Work.
  void DropEmployer(entBase* employer);
  entWorkerPool& GetWorkerPool() { return m_pool; }

  // State for the panels and tests.
  void SetUnits(i32 units);
  void SetLevel(i32 level) { m_level = level; }
  // The chimney: a house of level 4 or more, whole, with a "dummy_smoke" in
  // its model and no smoke yet may smoke; the smoke starts at that dummy.
  bool NeedsChimneySmoke() const;
  void CreateChimneySmoke();
  const entMoralHistory& GetHistory() const { return m_history; }
  i64 GetEmigrationTime() const { return m_emigrationTime; }
  i64 GetComeTimer() const { return m_comeTimer; }
  i64 GetLeaveTimer() const { return m_leaveTimer; }
  entHouseIcon GetNeedIcon() const { return m_needIcon; }
  entHouseIcon GetMoodIcon() const { return m_moodIcon; }
  u32 GetResidentCount() const { return static_cast<u32>(m_residents.size()); }
  const std::vector<proPuppetIA*>& GetResidents() const { return m_residents; }
  // The puppet leaves the residents and no longer lives here.
  void RemovePuppetIA(proPuppetIA* puppet);
  // One free unit goes to an employer, who becomes the resident's workplace.
  void AssignOneUnit(proPuppetIA* resident);
  // After a load: the residents without workplace get one, and every
  // resident chooses its behaviour anew.
  void ResetResidents();
  // Every resident on its way (not busy) checks that its errand's route
  // still exists.
  void RetryResidentTasks();

  // The adviser's house hints show once in a run of the program: the first
  // finished house, then the first and second level rises.
  static inline bool s_bFirstHouseHintShown = false;
  static inline u32 s_levelRises = 0;

 private:
  // The city's parameters, null outside a game.
  static const simCityParams* Params();
  f32 MinFoodWaterToEvolve() const;
  bool GrowthGateOpen() const;
  void ShowNeedIcon(entHouseIcon icon);
  void HideNeedIcons();
  void ShowMoodIcon(entHouseIcon icon);
  void HideMoodIcons();
  // A house keeps residents up to one more than this share of its units.
  u32 ResidentBound() const;
  void AddResident();
  void RemoveLastResident();
  // Every resident handed back to the puppet manager.
  void ReleaseResidents();
  // One free unit given to the nearest employer that waits; null when none.
  entBase* AssignUnitToEmployer();
  void RebuildLevelGraphic();
  bool SerializeHouse(krStreamIO* stream, bool loading);

  entMoralHistory m_history;
  i32 m_morale = 0;
  i32 m_units = 0;
  i32 m_level = 0;
  i64 m_emigrationTime = 0;
  entWorkerPool m_pool{true};
  f32 m_granaryDistance = kNoDistance;
  f32 m_marketDistance = kNoDistance;
  entBase* m_pGranary = nullptr;
  entBase* m_pMarket = nullptr;
  entBase* m_pLinkedEntity = nullptr;
  std::vector<entBase*> m_reachableGranaries;
  // The animated residents, made and owned by the puppet manager.
  std::vector<proPuppetIA*> m_residents;
  f32 m_received[entIMPACT_COUNT] = {};
  i64 m_spareTime = 0;
  // The icon of each group that shows, and the floating icons by kind.
  entHouseIcon m_needIcon = entHOUSE_ICON_NONE;
  entHouseIcon m_moodIcon = entHOUSE_ICON_NONE;
  void* m_icons[entHOUSE_ICON_KINDS] = {};
  i64 m_comeTimer = kTimerOff;
  i64 m_leaveTimer = kTimerOff;
  u8 m_bLeftWorld = 0;

  // Saved keys, turned into entities by Link.
  u32 m_savedGranary = 0, m_savedMarket = 0, m_savedLinked = 0;
  std::vector<u32> m_savedGranaries;
};

// Each house of the world that counts for the city (in the world and
// operational), for the services that report houses to the city's modules.
void entForEachCityHouse(const std::function<void(entStanding& house)>& visit);
