// A troop on the map: every troop package, the player's and the enemies',
// has one. It owns the troop's AI chief, carries the troop's name and the
// parameters of its enemy type, and can be held back until a calendar date.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"

class TroopsPackage;
class proEnemyType;
class proTaskChief;

// The parameters an enemy type gives its troops (the enemy type file's keys).
struct entEnemyTypeParams {
  i32 value = 0, speed = 0, escape = 0, delayShoot = 0, puppetKind = 0, objective = 0, seventh = 0;
  i32 humanResource = 0, damageBySoldier = 0;
  krString texts[4];
  i32 aggressiveness = 0, decalUnit = 0, canUseLadder = 0, horseFlag = 0, maxUnit = 0;
  i32 percentIncreaseOnce = 0, percentIncreaseMax = 0, distanceMax = 0, percentHit = 0;
  i32 rangeMax = 0, rangeMin = 0, rangeAttack = 0, factorAttack = 0, bomberHitPoints = 0, bomberCivilHitPoints = 0;
  u8 ram = 0, horses = 0, bowman = 0;
  i32 boatSpeed = 0, detectArtilleryRange = 0, detectArtilleryMaxMove = 0;
};

// A calendar date as the troops compare it.
struct entEnemyDate {
  u32 day = 0, month = 0, year = 0;
};

class entEnemy : public entBase {
 public:
  static constexpr u32 kVersion = 3;
  static constexpr u32 kAppearByDate = 1;
  static constexpr entEnemyDate kDefaultDate{10, 6, 2000};
  static constexpr u32 kNameField = 0;

  entEnemy();
  ~entEnemy() override;

  u32 GetClassID() const override { return entCLASS_ENEMY; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_ENEMY)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entEnemy); }
  void SetPrototype(const proPrototype* prototype, bool registerWorkers) override;
  void ShowInfo() override;
  void Destroy() override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_ENEMY || entBase::IsKindOf(classId); }
  bool HasEditorField(u32 index) override { return index == kNameField; }
  bool AcceptsEditorField(u32 index) override { return index == kNameField; }
  bool SetEditorField(u32 index, const char* text) override;
  bool GetEditorField(u32 index, krStringBasic<unsigned short>* text) override;
  void DrawSpotList() override;
  TroopsPackage* GetTroopPackage() override { return m_pPackage; }
  void DisbandTroops() override;
  // The city's periodic step hands every troop the calendar's date.
  virtual void CheckAppearanceDate(const entEnemyDate& date);
  // Every enemy of the entity manager checks the calendar's date.
  static void CheckAllAppearanceDates(const entEnemyDate& date);

  void InitFromEnemyType(const proEnemyType* type, const proPrototype* prototype);
  void PrepareChief();
  bool IsPlayerTroop() const;
  void GetUnitCounts(u32* units, u32* members) const;
  void PutOnHold();
  static entEnemy* FindByName(const char* name);

  proTaskChief* GetChief() const { return m_pChief; }
  void SetPackage(TroopsPackage* package) { m_pPackage = package; }
  bool IsWaiting() const { return m_bWaiting != 0; }
  void SetWaiting(bool flag) { m_bWaiting = flag ? 1 : 0; }
  u32 GetAppearanceMode() const { return m_appearanceMode; }
  void SetAppearanceMode(u32 mode) { m_appearanceMode = mode; }
  const entEnemyDate& GetAppearanceDate() const { return m_date; }
  void SetAppearanceDate(const entEnemyDate& date) { m_date = date; }
  u32 GetHoldCount() const { return m_holdCount; }
  const krString& GetTroopName() const { return m_name; }
  const entEnemyTypeParams& GetParams() const { return m_params; }
  bool HasParams() const { return m_bHasParams != 0; }

 private:
  // The block of the prototype's enemy type, when it has one.
  void CopyParamsFromPrototype();
  void CopyParams(const proEnemyType* type);

  u32 m_appearanceMode = kAppearByDate;
  u64 m_values[2] = {0, 0};
  entEnemyDate m_date = kDefaultDate;
  u8 m_bWaiting = 1;
  proTaskChief* m_pChief = nullptr;  // owned
  krString m_name;
  // Not built yet: the chief's task list record (the action layer's).
  entEnemyTypeParams m_params;
  u8 m_bHasParams = 0;
  u32 m_holdCount = 0;
  TroopsPackage* m_pPackage = nullptr;
};
