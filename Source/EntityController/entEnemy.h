// A troop on the map: every troop package, the player's and the enemies',
// has one. It owns the troop's AI chief, carries the troop's name and the
// parameters of its enemy type, and can be held back until a calendar date.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"
#include "PrototypeController/proObjective.h"

class TroopsPackage;
class proEnemyType;
class proTaskChief;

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
  // A general's troop enters play: its chief forms an enemy troop from the
  // parameter block (new members around it) and is prepared; the troop no
  // longer waits.
  void FormTroop();
  // The members of the chief leave the world (a general's troop disbanded).
  void RemoveMembers();
  bool IsPlayerTroop() const;
  void GetUnitCounts(u32* units, u32* members) const;
  void PutOnHold();
  static entEnemy* FindByName(const char* name);
  // A level script arms the group (one more attack when it was not armed)
  // or disarms it; then ShowInfo, which launches an armed group in play.
  void Arm(bool enable);
  // The objective a level script gives: its kind, its target (kept when
  // null) and the soldiers; the two reals land swapped, the second given
  // in the first field.
  void SetScriptObjective(i32 kind, const char* target, f32 first, f32 second, i32 soldiers);
  // The share of the leader's soldiers alive, 100 - lost x 100 / initial;
  // 0 without a leader or soldiers. The global one sums the armed groups
  // that are not the player's.
  f32 GetLifePercent() const;
  static f32 GetGlobalLifePercent();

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
  const proObjective& GetParams() const { return m_params; }
  bool HasParams() const { return m_bHasParams != 0; }
  // The type's parameter block copied in.
  void CopyParams(const proEnemyType* type);

 private:
  // The block of the prototype's enemy type, when it has one.
  void CopyParamsFromPrototype();

  u32 m_appearanceMode = kAppearByDate;
  u64 m_values[2] = {0, 0};
  entEnemyDate m_date = kDefaultDate;
  u8 m_bWaiting = 1;
  proTaskChief* m_pChief = nullptr;  // owned
  krString m_name;
  proObjective m_params;
  u8 m_bHasParams = 0;
  u32 m_holdCount = 0;
  TroopsPackage* m_pPackage = nullptr;
};
