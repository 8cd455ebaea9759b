// A tower: a wall element that stands on one or more wall defences (or
// alone), with its own damage look, its people places and the rules for
// offering gameplay actions while it is part of a wall. A barrack ghost,
// where troops wait in the open, is a tower too.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entWall.h"

class entTower : public entWall {
 public:
  u32 GetClassID() const override { return entCLASS_TOWER; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_TOWER)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entTower); }
  bool ChangePrototype(const proPrototype* prototype) override { return ReplacePrototype(prototype); }
  void Repair(bool free) override;
  void Destroy() override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_TOWER || entWall::IsKindOf(classId); }
  void OnHitPointsChanged(f32 oldValue, f32 newValue) override;
  bool UpdateDamageLOD(bool force) override;
  bool CanDoAction(u32 action) override;
  bool IsActionEnabled(u32 action) override;
  bool DoAction(u32 action) override;
  void DrawSpotList() override;
  void OnConstructionEnd(bool finished) override;
  // A new places list takes the member places of the tower's graphic.
  void CreatePeopleSpots() override;
  bool IsChainEnd() const override { return false; }

  // The recruitment hint goes with the first tower finished in a run of the
  // program; tests start a new run.
  static void ResetFirstTowerHint() { s_bFirstTowerHint = true; }

 private:
  bool IsWaitingTower() const;
  static inline bool s_bFirstTowerHint = true;
};
