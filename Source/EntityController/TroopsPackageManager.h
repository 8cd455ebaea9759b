// The single owner of all troop packages: it keeps their list, deletes the
// released ones once per frame, draws their banners and strength bars,
// charges the player's troops their monthly upkeep, answers the counts the
// scripts, panels and city ask for, and keeps the troops the player holds
// under the mouse while placing them.
#pragma once

#include <list>
#include <unordered_set>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class TroopsPackage;
class entBase;
class proTaskChief;

// One group of units taken under the mouse.
struct TroopsPlacement {
  TroopsPackage* package = nullptr;
  u8 split = 0;  // take `count` units split off; else the whole troop
  i32 count = 0;
};

class TroopsPackageManager : public krProcessInstance<TroopsPackageManager> {
 public:
  // Units under the mouse at most, and per group taken.
  static constexpr u32 kMaxUnitsUnderMouse = 25;
  static constexpr u32 kGroupSize = 5;
  static constexpr u32 kTroopPosingType = 6;
  static constexpr f32 kPreviewScale = 3.f;

  TroopsPackageManager();
  ~TroopsPackageManager();
  TroopsPackageManager(const TroopsPackageManager&) = delete;
  TroopsPackageManager& operator=(const TroopsPackageManager&) = delete;

  // Lifecycle.
  void Register(TroopsPackage* package) { m_packages.push_back(package); }
  void Clear();
  void ProcessReleases();
  void QueueRelease(TroopsPackage* package);
  void UpdateDisplays();
  void ShowEditorFlags();
  void RefreshAfterLoad(bool resetState);

  // Upkeep.
  u32 MonthlyUpkeep();
  f32 TotalGoldUpkeep() const;
  i32 TotalFoodUpkeep() const;

  // Counts and searches.
  u32 CountPlayerUnits() const;
  u32 CountPlayerUnitsInTrainingCamps() const;
  u32 CountPlayerUnitsOnWalls() const;
  u32 CountPlayerUnitsInKeeps() const;
  u32 CountPlayerUnitsInMainKeep(const entBase* mainKeep) const;
  u32 CountEnemyUnitsInTerritory(const void* territory) const;
  bool CheckSoldierRatio(f32* percent) const;
  TroopsPackage* FindTargetPackage(proTaskChief* chief) const;

  // Territory actions.
  void SetTypeInTerritory(const void* territory, const char* typeName);
  void DisbandInTerritory(const void* territory, bool player);
  void QueueReleaseOfHome(const entBase* home);

  // Placement of troops under the mouse.
  bool CanPlaceKind(u32 kind) const;
  void BeginPlacement(TroopsPackage* package, entBase* home, i32 count, bool split);
  TroopsPlacement* CurrentPlacement() const { return m_placements.empty() ? nullptr : m_placements.back(); }
  TroopsPackage* PopPlacement();
  // Takes one entry out of the selection once its troops were ordered.
  TroopsPackage* PopPlacement(TroopsPlacement* entry);
  i32 CountPlacedUnits(const TroopsPackage* package) const;
  i32 CountPlacementUnits() const;
  i32 LastPlacementCount() const;
  // Whether the troops of the current placement entry may join the barrack
  // ghost: troops of its waiting kind, and no more than 25 with those it
  // already expects.
  bool CanJoinGhost(const entBase* ghost) const;
  u32 CountPlacementsOfHome(const entBase* home) const;
  TroopsPackage* FindPlacedPackageOfHome(const entBase* home) const;
  void RemovePlacementOfHome(const entBase* home);
  void RemoveFromPlacement(TroopsPackage* package);
  void EndPlacement(bool stop);
  void DropPreview();
  void CollectPlacedPackages(std::unordered_set<TroopsPackage*>& out) const;
  TroopsPackage* TakePlacedUnits(TroopsPackage* package);

  // The flag over a troop parked at a camp: the marker of the troop's kind
  // at the point, scaled as its prototype says, pointing at the camp.
  entBase* CreateCampFlag(const TroopsPackage* package, entBase* camp, const kmPnt3<float>& at) const;

  // The player clicks a troop's banner.
  void SelectTroopsOfFlag(entBase* clicked);
  void CallOutTroops(TroopsPackage* package);
  // The gameplay actions of an entity that holds a troop package.
  static bool IsTroopActionOffered(entBase* entity, u32 action);
  bool DoTroopAction(entBase* entity, u32 action);
  void TakeTroopsOut(entBase* entity);

  bool IsEditorTroopsMode() const { return m_bEditorTroops != 0; }
  void SetEditorTroopsMode(bool flag) { m_bEditorTroops = flag ? 1 : 0; }
  const std::list<TroopsPackage*>& GetPackages() const { return m_packages; }
  const std::vector<TroopsPackage*>& GetReleaseQueue() const { return m_releaseQueue; }
  const std::list<TroopsPlacement*>& GetPlacements() const { return m_placements; }
  entBase* GetPreview() const { return m_pPreview; }

 private:
  void StopPlacementWhenEmpty();
  void FreePlacement(TroopsPlacement* entry);

  std::list<TroopsPlacement*> m_placements;
  std::list<TroopsPackage*> m_packages;
  std::vector<TroopsPackage*> m_releaseQueue;
  entBase* m_pPreview = nullptr;
  u8 m_bEditorTroops = 0;
  krString m_previewNames[2];
};
