// One element of a defensive wall, and the base of towers and gates. An
// element knows the wall defences it belongs to and where it lies along
// each of them, the troop package stationed on it and the packages that man
// it. Its damage looks are the LOD indices 0 (intact), 1 (damaged) and the
// destroyed looks 2, 6, 10 and 14 that depend on its neighbours.
#pragma once

#include <vector>

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class TroopsPackage;
class entWallDefense;

// The destroyed looks of a wall element.
enum entWallLook : u32 {
  entWALL_LOOK_INTACT = 0,
  entWALL_LOOK_DAMAGED = 1,
  entWALL_LOOK_DESTROYED = 2,       // both neighbours standing
  entWALL_LOOK_NEXT_DOWN = 6,       // the next neighbour destroyed
  entWALL_LOOK_PREVIOUS_DOWN = 10,  // the previous neighbour destroyed
  entWALL_LOOK_BOTH_DOWN = 14,      // both destroyed
};

// The city's wall thresholds as fractions of the damage points: above the
// first an element is intact, above the second damaged, else destroyed.
f32 entWallDamagedFraction();
f32 entWallDestroyedFraction();

// The troop packages that man one element, with their total unit count.
class entWallTroopList {
 public:
  static constexpr u32 kVersion = 0;

  entWallTroopList() = default;
  // The listed packages belong to the troop manager: the list does not
  // reach them when it goes.
  ~entWallTroopList() = default;
  entWallTroopList(const entWallTroopList&) = delete;
  entWallTroopList& operator=(const entWallTroopList&) = delete;

  void Add(TroopsPackage* package);
  void Remove(TroopsPackage* package);
  // Every listed package forgets the list; the list empties.
  void Clear();
  void DrawRangeCircles();
  bool Serialize(krStreamIO* stream);
  void Link();

  const std::vector<TroopsPackage*>& GetPackages() const { return m_packages; }
  u32 GetUnitCount() const { return m_unitCount; }

 private:
  std::vector<TroopsPackage*> m_packages;
  u32 m_unitCount = 0;
  std::vector<u32> m_savedPackages;
};

class entWall : public entBase {
 public:
  static constexpr u32 kVersion = 3;
  // A new element is ready to shoot at once.
  static constexpr f32 kShootTimerAtStart = 4294967296.f;

  entWall() = default;
  ~entWall() override;

  u32 GetClassID() const override { return entCLASS_WALL; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_WALL)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entWall); }
  bool IsRuined() const override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_WALL || entBase::IsKindOf(classId); }
  void RemoveFromWorld() override;
  bool CanDoAction(u32 action) override;
  bool IsActionEnabled(u32 action) override;
  bool DoAction(u32 action) override;
  void DrawSpotList() override;
  void SetTroopPackage(TroopsPackage* package) override;
  TroopsPackage* GetTroopPackage() override { return m_pTroopPackage; }
  void ReleaseTroopPackage(TroopsPackage* package) override;
  void PlaceTroopFlag() override;
  bool IsReadyToShoot() override;
  void ResetShootTimer() override { m_shootTimer = 0.f; }
  void AdvanceShootTimer(f32 seconds) override { m_shootTimer += seconds; }
  entWallTroopList* GetTroopList() override { return m_pTroopList; }
  u32 GetTroopListUnitCount() override { return m_pTroopList ? m_pTroopList->GetUnitCount() : 0; }
  u32 GetTroopUnitCount() override;
  void AddToTroopList(TroopsPackage* package) override;
  void RemoveFromTroopList(TroopsPackage* package) override;
  // True for the first or the last element of its first wall defence.
  virtual bool IsChainEnd() const;

  void AddDefence(entWallDefense* defence);
  void RemoveDefence(entWallDefense* defence);
  void UpdateDefenceParameters();
  // -1 when the element does not belong to the defence.
  f32 GetDefenceParameter(const entWallDefense* defence) const;
  entWallDefense* GetWallDefense() const { return m_defences.empty() ? nullptr : m_defences.front(); }
  const std::vector<entWallDefense*>& GetDefences() const { return m_defences; }
  bool RepairElement();
  bool ReplacePrototype(const proPrototype* prototype);
  bool IsBelowDestroyedThreshold() const;

  f32 GetShootTimer() const { return m_shootTimer; }
  i32 GetExpectedUnits() const { return m_expectedUnits; }
  void AddExpectedUnits(i32 count) { m_expectedUnits += count; }
  i32 GetWaitingTroopKind() const { return m_waitingKind; }
  void SetWaitingTroopKind(i32 kind) { m_waitingKind = kind; }

  // The element's world position (x, y, z); the origin without a node.
  kmPnt3<float> GetWorldPosition() const;

 protected:
  bool SerializeWall(krStreamIO* stream);
  // The held package and the troop list from their saved keys.
  bool LinkTroops();

 private:
  // The element's bounding box, in white, where its scene node stands.
  void DrawBoundingBox();

  entWallTroopList* m_pTroopList = nullptr;  // owned
  std::vector<entWallDefense*> m_defences;
  std::vector<f32> m_parameters;
  TroopsPackage* m_pTroopPackage = nullptr;
  f32 m_shootTimer = kShootTimerAtStart;
  i32 m_expectedUnits = 0;
  i32 m_waitingKind = -1;

  u32 m_savedPackage = 0;
  std::vector<u32> m_savedDefences;
};
