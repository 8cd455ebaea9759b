// The garrison actions: soldiers placed in a building, defending it, and a
// building raised (or a tower or training camp joined) by a troop.
// Not built yet: their steps; the least forms pass on at once.
#pragma once

#include "Core/krStringBasic.h"
#include "Math/kmPnt3.h"
#include "PrototypeController/proActionBase.h"

class entBase;
class proPrototype;

class proActionPlaceDefender : public proActionOf<proActionPlaceDefender, proACTION_PLACE_DEFENDER> {
 public:
  static constexpr const char* kClassName = "proactionplacedefender";
  static constexpr u32 kVersion = 0;

  // Leaves the building's watcher list.
  void ReleaseReferences() override;
  i32 Execute(f32) override { return m_endResult; }
  bool ReleaseReference(proActionWatcherList* list) override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;

  // The building to defend, or null (one is ordered later). The position is
  // kept only with a building.
  void SetBuilding(entBase* building);
  // With a position: where a missing building is ordered.
  void SetBuilding(entBase* building, const kmPnt3<float>& position);
  entBase* GetBuilding() const { return m_pBuilding; }
  const kmPnt3<float>& GetPosition() const { return m_position; }
  // The troop package must still be handed to the building.
  void SetAssignPending(bool flag) { m_bAssignPending = flag ? 1 : 0; }
  bool IsAssignPending() const { return m_bAssignPending != 0; }
  // The troop package that takes the posts (an entity-side object).
  void SetTroopPackage(void* package) { m_pTroopPackage = package; }
  void* GetTroopPackage() const { return m_pTroopPackage; }

 private:
  entBase* m_pBuilding = nullptr;
  u8 m_flag = 0;
  f32 m_elapsed = 0.f;
  u8 m_bAssignPending = 0;
  void* m_pTroopPackage = nullptr;
  kmPnt3<float> m_position{0.f, 0.f, 0.f};
  u32 m_savedPackage = 0;
  u32 m_savedBuilding = 0;
};

class proActionDefender : public proActionOf<proActionDefender, proACTION_DEFENDER> {
 public:
  static constexpr const char* kClassName = "proactiondefender";
  i32 Execute(f32) override { return m_endResult; }
};

class proActionBuilding : public proActionOf<proActionBuilding, proACTION_BUILDING> {
 public:
  static constexpr const char* kClassName = "proactionbuilding";
  static constexpr u32 kVersion = 2;

  i32 Execute(f32) override { return m_endResult; }
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;

  // What to build and where (the position counts with SetPositionGiven).
  void Set(const proPrototype* prototype, f32 x, f32 y, f32 z);
  const proPrototype* GetPrototype() const { return m_pPrototype; }
  const kmPnt3<float>& GetPosition() const { return m_position; }
  entBase* GetBuilding() const { return m_pBuilding; }
  void SetOldBuilding(entBase* building) { m_pOldBuilding = building; }
  entBase* GetOldBuilding() const { return m_pOldBuilding; }
  void SetPositionGiven(bool flag) { m_bPositionGiven = flag ? 1 : 0; }
  bool IsPositionGiven() const { return m_bPositionGiven != 0; }
  bool IsToBuild() const { return m_bToBuild != 0; }
  void SetJoinCamp(bool flag) { m_bJoinCamp = flag ? 1 : 0; }
  bool IsJoinCamp() const { return m_bJoinCamp != 0; }
  void SetEnterTower(bool flag) { m_bEnterTower = flag ? 1 : 0; }
  bool IsEnterTower() const { return m_bEnterTower != 0; }

 private:
  const proPrototype* m_pPrototype = nullptr;
  kmPnt3<float> m_position{0.f, 0.f, 0.f};
  entBase* m_pBuilding = nullptr;
  entBase* m_pOldBuilding = nullptr;
  u8 m_bPositionGiven = 0;
  u8 m_bToBuild = 1;
  u8 m_bJoinCamp = 0;
  u8 m_bEnterTower = 0;
  u32 m_savedBuilding = 0;
  u32 m_savedOldBuilding = 0;
};
