// The training camp turns residents of houses into soldiers. The player
// orders troops; one troop at a time is in training, and every
// "TimeToRecruit" seconds a resident of a nearby house joins it. A full
// troop is parked at the camp under a flag until the player takes it out.
#pragma once

#include <vector>

#include "Core/krMem.h"
#include "EntityController/entBuilding.h"
#include "Math/kmPnt3.h"

class entTrainingCamp : public entBuilding {
 public:
  static constexpr u32 kVersion = 1;
  static constexpr u32 kUnitsPerTroop = 5;
  // The flag places stand at these dummies, numbered from 0.
  static constexpr const char* kTroopDummy = "dummy_troops";
  static constexpr u32 kLastTroopDummy = 4;
  // The manager places at most this many units, a troop at a time.
  static constexpr u32 kMaxPlacedUnits = 25;

  // A camp always has a places list: its flag places.
  entTrainingCamp();
  ~entTrainingCamp() override;

  u32 GetClassID() const override { return entCLASS_TRAINING_CAMP; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_TRAINING_CAMP)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entTrainingCamp); }
  void DisbandTroops() override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override {
    return classId == entCLASS_TRAINING_CAMP || entBuilding::IsKindOf(classId);
  }
  void OnConstructionEnd(bool finished) override;
  void SetTroopPackage(TroopsPackage* package) override;
  void ReleaseTroopPackage(TroopsPackage* package) override;
  void CreatePeopleSpots() override;

  // The panel's orders.
  bool CanRecruit(u32 troops) const;
  void AddRecruitOrder();
  void RemoveRecruitOrder();
  // After a load, once the troop packages are linked: the troop in training
  // is made again.
  void RestoreTraining();
  void RecallPlacedTroop();
  TroopsPackage* TakeParkedTroop();
  void RemoveLastFlag();
  f32 GetTrainingPercent() const;
  entBase* FindRecruitHouse();
  // Every frame with the game frame time.
  void UpdateRecruiting(f32 seconds);

  bool IsWaiting() const { return m_bWaiting != 0; }
  u32 GetOrderedTroops() const { return m_orderedTroops; }
  const std::vector<TroopsPackage*>& GetParkedTroops() const { return m_parked; }
  TroopsPackage* GetTroopInTraining() const { return m_pTraining; }
  f32 GetRecruitTimer() const { return m_recruitTimer; }
  const std::vector<entBase*>& GetFlags() const { return m_flags; }
  u32 GetPlaceCount() const;

 private:
  TroopsPackage* NewTroop() const;
  i32 Capacity() const;

  u8 m_bWaiting = 0;
  TroopsPackage* m_pTraining = nullptr;
  std::vector<TroopsPackage*> m_parked;
  f32 m_recruitTimer = 0.f;
  u8 m_reserved = 0;
  u32 m_orderedTroops = 0;
  std::vector<entBase*> m_flags;  // markers the entity manager keeps
  std::vector<i32> m_flagPlaces;  // the place each flag stands on, -1 for none
  std::vector<u32> m_savedParked;

  // Each advisor message shows once in a run of the program.
  static inline bool s_bRecruitMessageShown = false;
  static inline bool s_bMoveMessageShown = false;
};
