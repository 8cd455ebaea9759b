// A defensive wall: one straight run between two points, made of equal
// elements laid side by side (some of them gates), with towers standing on
// it. The run keeps the order of its elements, its towers and its end
// points, and answers for the whole wall as one entity: cost, hit points,
// repair, upgrade, destruction and damage looks.
#pragma once

#include <vector>

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class entWall;

class entWallDefense : public entBase {
 public:
  static constexpr u32 kVersion = 0;
  // The last segment parameter an element index is taken at.
  static constexpr f32 kLastParameter = 0.9999f;
  // Gate roads reach this far on either side of the wall.
  static constexpr f32 kGateRoadReach = 400.f;
  // A run needs this many elements before one may become a gate.
  static constexpr u32 kMinElementsForGate = 3;

  enum Direction { kDown = 0, kUp = 1 };

  // A walker along the runs: the run it walks and the entity it stands on.
  struct Walker {
    entWallDefense* defence = nullptr;
    entWall* current = nullptr;
    Direction direction = kUp;
  };

  u32 GetClassID() const override { return entCLASS_WALL_DEFENSE; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_WALL_DEFENSE)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entWallDefense); }
  const proPrototype* GetPrototype() const override;
  bool ChangePrototype(const proPrototype* prototype) override;
  void Repair(bool free) override;
  f32 GetRepairCost() override;
  f32 GetCost() const override;
  void Destroy() override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_WALL_DEFENSE || entBase::IsKindOf(classId); }
  bool RebuildAt(const kmMatrix4& matrix) override;
  void Refresh() override {}
  f32 GetMaxHitPoints() const override;
  bool UpdateDamageLOD(bool force) override;
  bool CanDoAction(u32 action) override;
  bool IsActionEnabled(u32 action) override;
  void DrawSpotList() override;
  f32 GetDamagePoints() const override;
  f32 GetConstructionDuration() const override;
  f32 GetDestructionDuration() const override;
  f32 GetDestructionCost() const override;
  f32 GetHitPoints() const override;
  TroopsPackage* GetTroopPackage() override;
  entBase* FindEntityUnder(const char* dummyName) override;
  f32 GetBoxTop() override;
  void CreatePeopleSpots() override;
  void SetActive(bool flag) override;

  void AddElement(entWall* element);
  void AddTower(entWall* tower);
  void SetSegment(const kmPnt3<float>& begin, const kmPnt3<float>& end);
  const kmPnt3<float>& GetBegin() const { return m_begin; }
  const kmPnt3<float>& GetEnd() const { return m_end; }
  const std::vector<entWall*>& GetElements() const { return m_elements; }
  const std::vector<entWall*>& GetTowers() const { return m_towers; }
  // The hostile flag of the defence and of all its elements.
  void SetHostileWithElements(bool flag);

  // The 2D projection parameter of a point on the segment (0 at the begin).
  f32 ParameterOf(const kmPnt3<float>& point) const;
  // The elements in their order along the segment, from its beginning.
  void SortElementsAlongSegment();
  u32 ElementIndexAt(f32 t) const;
  entWall* ElementAt(f32 t) const;
  bool IsWalkable() const;

  // Roads meeting the wall. The segment P-Q is the road, C where it crosses.
  bool MakeGateAt(const kmPnt3<float>& p, const kmPnt3<float>& q, const kmPnt3<float>& c, kmPnt3<float>* a,
                  kmPnt3<float>* b);
  bool RemoveGateAt(const kmPnt3<float>& p, const kmPnt3<float>& q, const kmPnt3<float>& c);
  bool GetElementAtCrossing(const kmPnt3<float>& p, const kmPnt3<float>& q, const kmPnt3<float>& c, kmPnt3<float>* a,
                            kmPnt3<float>* b, entWall** element) const;
  bool GetGateAtCrossing(const kmPnt3<float>& p, const kmPnt3<float>& q, const kmPnt3<float>& c, entWall** gate) const;
  void AddGateRoads();

  static bool FindNextAlong(Walker* walker);
  void TransferTroops(entWall* from, entWall* to);
  f32 GetUpgradeCost(const proPrototype* prototype) const;
  void SetSixthFlag(bool value);
  void SetTerritoryCells(const std::vector<void*>& cells);

 private:
  // The gate or plain element that takes element k's place.
  entWall* ReplaceElement(u32 k, u32 classId, const proPrototype* prototype);
  void GateRoadEnds(const entWall* gate, const kmPnt3<float>& p, const kmPnt3<float>& q, kmPnt3<float>* a,
                    kmPnt3<float>* b) const;
  // The two element indices a crossing at t puts a gate at; false when none.
  bool GateIndexAt(const kmPnt3<float>& c, u32* k) const;

  std::vector<entWall*> m_elements;
  std::vector<entWall*> m_towers;
  kmPnt3<float> m_begin{0.f, 0.f, 0.f};
  kmPnt3<float> m_end{0.f, 0.f, 0.f};

  std::vector<u32> m_savedElements;
  std::vector<u32> m_savedTowers;
};
