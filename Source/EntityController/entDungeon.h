// The keep: a granary that is also the castle tower of a city. The first
// keep placed becomes the main keep, carries the crown and gets a garrison;
// a keep holds a troop package, times its defensive fire, is flagged while
// an AI general attacks it, and a keep of the AI may hold the generals
// record that keeps its territory repaired and garrisoned.
#pragma once

#include <memory>
#include <vector>

#include "Core/krMem.h"
#include "EntityController/entGranary.h"
#include "EntityController/entWall.h"

class entDungeonGenerals;

class entDungeon : public entGranary {
 public:
  static constexpr u32 kVersion = 4;
  // The first keep's garrison.
  static constexpr u32 kFirstGarrisonUnits = 5;
  static constexpr const char* kFirstGarrisonType = "BOWMAN";
  static constexpr const char* kCrownScene = "crown_V1.sg";
  // A new keep's shoot timer: past any delay, so the first shot is ready.
  static constexpr f32 kNewShootTimer = 4294967296.f;
  // The shortage marker type whose place the crown takes.
  static constexpr u32 kCrownMarkerType = 2;

  // What taking an inactive keep brings the player: the name's text key,
  // the food, gold and people it gives, the territory whose troops it
  // holds, and the prototypes of its items. Not part of the keep's record.
  struct Reward {
    krString nameKey;
    i32 food = 0;
    i32 gold = 0;
    i32 population = 0;
    const void* territory = nullptr;
    std::vector<const proPrototype*> items;
  };

  entDungeon() = default;
  ~entDungeon() override;

  // The keep's reward, null when it offers none.
  const Reward* GetReward() const { return m_pReward.get(); }
  void SetReward(std::unique_ptr<Reward> reward) { m_pReward = std::move(reward); }

  u32 GetClassID() const override { return entCLASS_DUNGEON; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_DUNGEON)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entDungeon); }
  bool ChangePrototype(const proPrototype* prototype) override;
  // A new places list takes the member places of the keep's graphic.
  void CreatePeopleSpots() override;
  void OnPlaced() override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_DUNGEON || entGranary::IsKindOf(classId); }
  void RemoveFromWorld() override;
  bool CanDoAction(u32 action) override;
  bool IsActionEnabled(u32 action) override;
  bool DoAction(u32 action) override;
  void* GetShortageMarker(u32 type) override;
  void SetTroopPackage(TroopsPackage* package) override;
  TroopsPackage* GetTroopPackage() override { return m_pTroopPackage; }
  void ReleaseTroopPackage(TroopsPackage* package) override;
  bool IsReadyToShoot() override;
  void ResetShootTimer() override { m_shootTimer = 0.f; }
  void AdvanceShootTimer(f32 seconds) override { m_shootTimer += seconds; }
  // The troop packages stationed at the keep, from the first arrival on.
  entWallTroopList* GetTroopList() override { return m_pTroopList.get(); }
  u32 GetTroopListUnitCount() override { return m_pTroopList ? m_pTroopList->GetUnitCount() : 0; }
  u32 GetTroopUnitCount() override;
  void AddToTroopList(TroopsPackage* entry) override;
  void RemoveFromTroopList(TroopsPackage* entry) override;

  // The crown over the main keep.
  bool HasCrown() const { return m_bCrown != 0; }
  void CreateCrown();
  void RemoveCrown();
  void RefreshCrown();
  // The city's main keep: the first keep of the keep list with the crown.
  static entDungeon* GetMainKeep();
  // The crown leaves the current main keep for the given one (null: none).
  static void SetMainKeep(entDungeon* keep);

  // The seat of an enemy village's or fief's lord, cleared once the
  // player takes the land.
  bool HasSeat() const { return m_seat != 0; }
  void SetSeat(bool seat) { m_seat = seat ? 1 : 0; }

  void SetUnderAttack() { m_underAttack = 1; }
  void ClearUnderAttack() { m_underAttack = 0; }
  bool IsUnderAttack() const { return m_underAttack == 1; }

  // A new package of the troop type with count units, given to the entity
  // and placed around it; false when no package can be made.
  static bool CreateGarrison(entBase* entity, u32 count, u8 playerTroop, const char* troopType);

  // The generals record (owned; the keep deletes the one it replaces).
  entDungeonGenerals* GetGenerals() const { return m_pGenerals; }
  void SetGenerals(entDungeonGenerals* record);
  void* GetGeneral() const { return m_pGeneral; }
  void SetGeneral(void* general) { m_pGeneral = general; }
  // What the script function "InitGeneralsToDungeons" does to the keeps:
  // every keep gets a new generals record over its territory.
  static void InitGeneralsToDungeons();

  f32 GetShootTimer() const { return m_shootTimer; }

 private:
  void DeleteGenerals();

  std::unique_ptr<entWallTroopList> m_pTroopList;
  std::unique_ptr<Reward> m_pReward;
  TroopsPackage* m_pTroopPackage = nullptr;
  f32 m_shootTimer = kNewShootTimer;
  void* m_pCrownIcon = nullptr;
  u8 m_bCrown = 0;
  u32 m_underAttack = 0;
  u32 m_seat = 0;
  void* m_pGeneral = nullptr;
  entDungeonGenerals* m_pGenerals = nullptr;  // owned

  // Saved keys and the crown byte, held until Link.
  u32 m_savedPackage = 0;
  u32 m_savedGeneral = 0;
  u8 m_savedCrown = 0;
};
